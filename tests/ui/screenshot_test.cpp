// Screenshots of a real window: size, orientation, tightly packed rows of odd widths, unique
// names, names that try to leave the output folder, folders that cannot be written.
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_startup.h"
#include "core/types/UTL_memory.h"
#include "core/ui/qtim_class.h"
#include "platform/QORVIS_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QORVIS_window* s_main = nullptr;    // 800 x 600
// Doubles as the ready flag: it stays null, or is set back to null, when a setup step fails, and
// SetUp tests it.
QORVIS_window* s_narrow = nullptr;  // 801 x 50: 3 x 801 is not a multiple of 4

// Returns what the file tool says about the file, without its name (-b) but with the closing
// newline, or an empty string if the pipe cannot be opened.
std::string file_type(const std::string& path)
{
    std::string out;
    if (FILE* p = popen(("file -b '" + path + "'").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// RGB rows, top row first.
std::vector<unsigned char> read_png(const std::string& path, int& w, int& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set before the size is worked out, as PNG_IMAGE_SIZE depends on it: three bytes a pixel. The
    // stride of 0 passed below means rows with no padding.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return pixels;
}

// Clears just one rectangle, because glClear respects the scissor box. y counts from the bottom,
// so y = 300 starts the upper half of a 600-row window.
void fill(int x, int y, int w, int h, float r, float g, float b)
{
    g_gl.glEnable(GL_SCISSOR_TEST);
    g_gl.glScissor(x, y, w, h);
    g_gl.glClearColor(r, g, b, 1.0f);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
    g_gl.glDisable(GL_SCISSOR_TEST);
}

// These windows are not the window manager's: the capture takes the size of the one in use.
bool window_in_use_size(int& w, int& h)
{
    const QORVIS_rect r = QORVIS_get_window_rect(OGL_current_platform_window());
    w = r.right - r.left;
    h = r.bottom - r.top;
    return true;
}

// The windows and GL state last for the whole suite, while each test gets its own temporary folder
// as working directory, so relative paths such as Output/shot_1.png land there.
class screenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QORVIS_init(0)) return;
        s_main = QORVIS_create_gl_window(0, 0, 800, 600, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, nullptr, "capture");
        if (s_main) s_narrow = QORVIS_create_gl_window(0, 0, 801, 50, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, s_main, "odd");
        if (!s_narrow) return;
        QORVIS_make_current(s_main);
        if (!OGL_startup(s_main)) s_narrow = nullptr;
    }
    static void TearDownTestSuite()
    {
        if (!s_main) return;
        QORVIS_make_current(s_main);
        OGL_shutdown();
        QORVIS_destroy_window(s_narrow);
        QORVIS_destroy_window(s_main);
        s_main = s_narrow = nullptr;
    }
    void SetUp() override
    {
        if (!s_narrow) TALVOR_WINDOW_MISSING("no display");
        fs::current_path(m_dir.path());
        use(s_main);
        qtim_class::get().reset();
        qtim_class::get().set_main_window_size_source(&window_in_use_size);
    }
    void TearDown() override
    {
        // Leaves the temporary folder before m_dir is destroyed.
        fs::current_path(m_old);
        use(s_main);
        qtim_class::get().set_main_window_size_source(nullptr);
    }
    // Switches both the GL context and the window that window_in_use_size asks about; changing one
    // alone would pair one window's pixels with another's size.
    static void use(QORVIS_window* w)
    {
        QORVIS_make_current(w);
        OGL_set_current_platform_window(w);
    }
    // One frame: request, capture, swap.
    static bool shoot(const std::string& name)
    {
        qtim_class& q = qtim_class::get();
        q.request_screenshot(name);
        // The capture has to read the frame before OGL_end_frame swaps it away.
        q.per_frame();
        OGL_end_frame();
        EXPECT_FALSE(q.screenshot_requested());
        return q.last_screenshot_ok();
    }

    fs::path m_old = fs::current_path();
    talvor_test::temp_dir m_dir;
    talvor_test::log_capture m_log;
};

TEST_F(screenshot, whole_frame_top_row_first_with_unique_names)
{
    // Four different colours, so that a flipped or mirrored picture, or swapped red and blue,
    // shows up at the corners.
    fill(0, 0, 400, 300, 0, 0, 1);      // bottom left blue
    fill(400, 0, 400, 300, 1, 1, 1);    // bottom right white
    fill(0, 300, 400, 300, 1, 0, 0);    // top left red
    fill(400, 300, 400, 300, 0, 1, 0);  // top right green
    OGL_gl_recorder rec;
    ASSERT_TRUE(shoot("shot"));
    EXPECT_EQ(qtim_class::get().last_screenshot_path(), "Output/shot_1.png");
    EXPECT_EQ(rec.swaps(), 1u);
    EXPECT_EQ(file_type("Output/shot_1.png"), "PNG image data, 800 x 600, 8-bit/color RGB, non-interlaced\n");
    int w = 0, h = 0;
    const std::vector<unsigned char> p = read_png("Output/shot_1.png", w, h);
    ASSERT_EQ(p.size(), 800u * 600u * 3u);
    // Image coordinates, with y counting down: bottom left is (0, 599), which starts at byte (599
    // * 800 + 0) * 3 = 1437600.
    const struct {
        int x, y;
        unsigned char rgb[3];
    } corners[] = {{0, 0, {255, 0, 0}}, {799, 0, {0, 255, 0}}, {0, 599, {0, 0, 255}}, {799, 599, {255, 255, 255}}};
    for (const auto& c : corners)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p[(c.y * 800 + c.x) * 3 + i], c.rgb[i]) << c.x << "," << c.y;

    // The same frame again (the back buffer after a swap is undefined, so it is drawn again).
    fill(0, 0, 800, 600, 0, 0, 0);
    ASSERT_TRUE(shoot("shot"));
    EXPECT_EQ(qtim_class::get().last_screenshot_path(), "Output/shot_2.png");
    // An empty name leaves just the number, with its own count: _1, not _3.
    ASSERT_TRUE(shoot(""));
    EXPECT_EQ(qtim_class::get().last_screenshot_path(), "Output/_1.png");
    EXPECT_EQ(rec.swaps(), 3u);
}

// A picture held still is left undrawn; a capture must still find it in the frame it reads.
TEST_F(screenshot, a_still_picture_is_drawn_for_the_capture)
{
    // The destructor switches skipping off again even when a failed ASSERT leaves the test early.
    struct watching {
        watching() { OGL_set_skip_unchanged_frames(true); }
        ~watching() { OGL_set_skip_unchanged_frames(false); }
    } on;
    auto picture = [] {
        fill(0, 0, 800, 600, 0, 0, 1);    // blue
        fill(0, 300, 400, 300, 1, 0, 0);  // top left red
    };
    // Repeats the same picture until frames count as unchanged and are left undrawn, giving up
    // after 12.
    auto settle = [&] {
        for (int i = 0; i < 12 && !OGL_frame_is_dry(); ++i) {
            picture();
            OGL_end_frame();
        }
        ASSERT_TRUE(OGL_frame_is_dry());
    };
    auto corners_right = [](const std::string& path) {
        int w = 0, h = 0;
        const std::vector<unsigned char> p = read_png(path, w, h);
        ASSERT_EQ(p.size(), 800u * 600u * 3u) << path;
        EXPECT_EQ(p[0], 255) << path << ": top left red";
        EXPECT_EQ(p[2], 0) << path;
        const std::size_t last = (599u * 800u + 799u) * 3u;
        EXPECT_EQ(p[last + 2], 255) << path << ": bottom right blue";
        EXPECT_EQ(p[last], 0) << path;
    };
    qtim_class& q = qtim_class::get();

    // Asked before the frame draws (the test shell runs first): that frame draws.
    settle();
    // The request alone ends the dry state, so the picture drawn next reaches the buffer and
    // per_frame can capture it in the same frame.
    q.request_screenshot("asked_early");
    EXPECT_FALSE(OGL_frame_is_dry());
    picture();
    q.per_frame();
    OGL_end_frame();
    EXPECT_FALSE(q.screenshot_requested());
    corners_right("Output/asked_early_1.png");

    // Asked after a frame left its drawing out: the capture waits for the next frame.
    settle();
    // The frame is still dry here, so this drawing is left out and the request that follows must
    // stay pending. shoot would not do, as it expects the request to be finished within one frame.
    picture();
    q.request_screenshot("asked_late");
    q.per_frame();
    EXPECT_TRUE(q.screenshot_requested());
    OGL_end_frame();
    EXPECT_FALSE(OGL_frame_is_dry());
    picture();
    q.per_frame();
    OGL_end_frame();
    EXPECT_FALSE(q.screenshot_requested());
    corners_right("Output/asked_late_1.png");
}

TEST_F(screenshot, odd_width_rows_stay_aligned)
{
    use(s_narrow);
    fill(0, 0, 801, 50, 0, 0, 0);
    // A row is 801 * 3 = 2403 bytes. Padding to GL's default alignment of 4 would make it 2404, so
    // each row would slip one more byte and the stripe would drift out of column 400.
    fill(400, 0, 1, 50, 1, 1, 1);  // a one-pixel stripe in column 400
    ASSERT_TRUE(shoot("stripe"));
    int w = 0, h = 0;
    const std::vector<unsigned char> p = read_png("Output/stripe_1.png", w, h);
    ASSERT_EQ(w, 801);
    ASSERT_EQ(h, 50);
    for (int y = 0; y < h; ++y)
        for (int x = 398; x <= 402; ++x) EXPECT_EQ(p[(y * 801 + x) * 3], x == 400 ? 255 : 0) << x << "," << y;
}

TEST_F(screenshot, names_outside_the_output_folder_and_unwritable_folders_fail)
{
    // A file of this name keeps the folder Output/blocked from being created, so the last name
    // fails though it stays inside Output.
    talvor_test::write_file("Output/blocked", "a file where a folder is asked for");
    // a/../../evil enters a folder first and then climbs out of Output, so looking at the start of
    // the name alone would miss it.
    const char* names[] = {"../evil", "/tmp/evil", "a/../../evil", "blocked/shot"};
    for (const char* name : names) {
        EXPECT_FALSE(shoot(name)) << name;
        EXPECT_FALSE(qtim_class::get().last_screenshot_error().empty()) << name;
    }
    EXPECT_FALSE(fs::exists("evil_1.png"));
    EXPECT_FALSE(fs::exists("/tmp/evil_1.png"));
    EXPECT_FALSE(fs::exists("a"));
    EXPECT_NE(m_log.text().find("Screenshot not written"), std::string::npos);
    // The request is done all the same, and the next one works.
    EXPECT_TRUE(shoot("fine"));
}

TEST(capture_rect, centred_and_limited)
{
    // Each side is limited on its own and the cut is split evenly: (5000 - 4096) / 2 = 452. An odd
    // remainder rounds down, so 4097 against 4096 starts at 0.
    const struct {
        int w, h, limit;
        qtim_capture_rect r;
    } rows[] = {
        {1024, 768, 4096, {0, 0, 1024, 768}},
        {5000, 1000, 4096, {452, 0, 4096, 1000}},
        {5000, 4500, 2048, {1476, 1226, 2048, 2048}},
        {4097, 4097, 4096, {0, 0, 4096, 4096}},
    };
    for (const auto& row : rows) EXPECT_EQ(qtim_capture_rect_for(row.w, row.h, row.limit), row.r) << row.w;
}

// At three bytes a pixel, 5000 x 3000 needs 45000000 bytes and even 4096 x 3000 needs 36864000,
// both above the 16 MiB the test allocator grants; 2048 x 2048 needs 12582912 and fits.
TEST_F(screenshot, no_memory_for_a_large_capture_takes_the_middle_2048)
{
    qtim_class& q = qtim_class::get();
    // The size is made up while the real window stays 800 x 600, so the checks look at the read's
    // arguments and the file's size, not at pixels.
    q.set_main_window_size_source([](int& w, int& h) {
        w = 5000;
        h = 3000;
        return true;
    });
    // Only the capture's own buffer fails; the PNG writer still gets its memory.
    UTL_set_allocator_for_testing([](std::size_t n) { return n > (std::size_t(16) << 20) ? nullptr : std::malloc(n); });
    OGL_gl_recorder rec;
    q.request_screenshot("big");
    q.per_frame();
    UTL_set_allocator_for_testing(nullptr);
    UTL_reset_memory_for_testing();
    ASSERT_EQ(rec.count("glReadPixels"), 1u);
    for (const OGL_gl_call& c : rec.calls()) {
        if (std::string(c.name) == "glReadPixels") {
            // The first four arguments are x, y, width and height; the offsets centre the square:
            // (5000 - 2048) / 2 = 1476 and (3000 - 2048) / 2 = 476.
            EXPECT_EQ(std::vector<double>(c.args.begin(), c.args.begin() + 4),
                      (std::vector<double>{1476, 476, 2048, 2048}));
        }
    }
    EXPECT_EQ(file_type("Output/big_1.png").substr(0, 36), "PNG image data, 2048 x 2048, 8-bit/c");
}

}  // namespace
