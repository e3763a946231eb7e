// The popups page run live, as a user sees it: the settings popup fades in over 0.25 s on the
// shell's clock, so a shot taken part way shows it between the dimmed main screen and its own
// colours, and the later the shot, the nearer its end. The gallery runs as a separate process
// with a deterministic clock (1/30 s a frame); its shots are read back here.
#include <png.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using rgb = std::array<int, 3>;

struct picture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // RGB, rows from the top
    rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

bool read_png(const fs::path& file, picture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

int distance(const rgb& a, const rgb& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class gallery_fade : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("talvor-fade-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "home" / "config");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The popups page shot at a time of its clock.
    picture shot_at(const char* seconds) { return shot("popups", std::string("--shot-at ") + seconds); }

    // A page's shot with the options given.
    picture shot(const char* page, const std::string& options)
    {
        const fs::path file = m_dir / ("shot_" + std::to_string(++m_shots) + ".png");
        const std::string command = "HOME='" + (m_dir / "home").string() + "' XDG_CONFIG_HOME='" +
                                    (m_dir / "home" / "config").string() + "' ASAN_OPTIONS=detect_leaks=0 '" +
                                    TALVOR_GALLERY + "' --page " + page + " --size 800x600 " + options + " --shot '" +
                                    file.string() + "' --log_path='" + (m_dir / "log.txt").string() +
                                    "' > /dev/null 2>&1";
        picture p;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(read_png(file, p)) << file;
        return p;
    }

    fs::path m_dir;
    int m_shots = 0;
};

TEST_F(gallery_fade, the_popup_fades_in_over_the_dimming_main_screen)
{
    // Frames 2 (a quarter of the way) and 4 (just over half), and long after the end.
    const picture early = shot_at("0.06"), middle = shot_at("0.125"), end = shot_at("1");
    ASSERT_EQ(end.width, 800);
    ASSERT_EQ(end.height, 600);
    // The popup (500 x 320) is centred: x 150..650, y 140..460 from the top. A point of its
    // "Done" button, bright blue over the dark main screen; and a point of the main screen to
    // its right, which the barrier dims.
    struct probe {
        int x, y;
        const char* what;
    };
    for (const probe& p : {probe{590, 432, "the popup's button"}, probe{700, 300, "the dimmed main screen"}}) {
        const rgb last = end.at(p.x, p.y);
        const int early_gap = distance(early.at(p.x, p.y), last), middle_gap = distance(middle.at(p.x, p.y), last);
        EXPECT_GT(middle_gap, 30) << p.what << ": half way it has not reached its end";
        EXPECT_GT(early_gap, middle_gap + 20) << p.what << ": nearer its end as the popup comes in";
    }
}

// A page's default shot shows its subject once it has come in, and --fade-at holds a live page's
// toolkit clock at that moment of the fades.
TEST_F(gallery_fade, default_shots_show_the_subject_and_fade_at_holds_the_moment)
{
    struct probe {
        int x, y;
        const char* what;
    };
    const probe popup_button{590, 432, "the popup's button"};
    const struct {
        const char* page;
        const char* options;
        const char* reference;  // the shot's expected look: --shot-at this time
        bool same;              // false: far from that look
        probe where;
    } cases[] = {
        {"popups", "", "1", true, popup_button},
        {"popups", "--fade-at 1", "1", true, popup_button},
        {"popups", "--fade-at 0.06", "1", false, popup_button},
        // "Release notes" (x 496..752, y 168..330 from the top) fades in over a second; the
        // default shot shows it well on its way (half way, as its label says), not just begun.
        {"windows", "", "0", false, {700, 200, "the fading window"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.options + ", " + c.where.what);
        const picture got = shot(c.page, c.options), reference = shot(c.page, std::string("--shot-at ") + c.reference);
        ASSERT_EQ(got.width, 800);
        const int gap = distance(got.at(c.where.x, c.where.y), reference.at(c.where.x, c.where.y));
        if (c.same) EXPECT_LT(gap, 24);
        else EXPECT_GT(gap, 30);
    }
}

}  // namespace
