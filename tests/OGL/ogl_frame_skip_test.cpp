// Frames whose picture would not change, in a real window: what still reaches GL, what makes a
// frame draw again (every kind of change the picture can take, input, captures, uploads the
// fingerprint cannot judge), drawing into render targets, and the periodic refresh.
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_transform.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int k_skip_width = 200, k_skip_height = 120;

QORVIS_window* s_skip_window = nullptr;

struct scene {
    float x = 10;
    int colour = 34;
    float alpha = 1.0f;
    float clear = 0.0f;
    double shift = 0;  // through the transform block, not the vertices
};

struct frame_result {
    bool drew = false;
    std::size_t raster = 0;  // clears and draws that reached GL
    std::size_t swaps = 0;
    std::vector<unsigned char> pixels;  // of a frame that drew
};

// Watching starts with the recorder already standing, so the recorder sees what reaches GL.
class watching {
public:
    watching() { OGL_set_skip_unchanged_frames(true); }
    ~watching() { OGL_set_skip_unchanged_frames(false); }
    watching(const watching&) = delete;
    watching& operator=(const watching&) = delete;
};

class unchanged_frames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_skip_window = ogl_test::open_live_window(k_skip_width, k_skip_height, "unchanged frames");
    }
    static void TearDownTestSuite() { ogl_test::close_live_window(s_skip_window); }
    void SetUp() override
    {
        if (!s_skip_window) TALVOR_WINDOW_MISSING("no display");
        OGL_set_ui_window_size(k_skip_width, k_skip_height);
        OGL_set_current_platform_window(s_skip_window);
    }

    static void draw(const scene& s)
    {
        OGL_setup_ui_projection();
        if (s.shift != 0) {
            double m[16];
            std::memcpy(m, OGL_ui_view.modelview, sizeof m);
            m[12] += s.shift;
            OGL_load_modelview(m);
        }
        OGL_clear_to_color(s.clear, s.clear, s.clear);
        OGL_fill_rect(s.colour, s.alpha, s.x, 10, 40, 30);
    }
    static std::vector<unsigned char> read_window()
    {
        OGL_flush_immediate();
        std::vector<unsigned char> p(static_cast<std::size_t>(k_skip_width) * k_skip_height * 4);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, k_skip_width, k_skip_height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static frame_result run_frame(const scene& s, OGL_gl_recorder& rec)
    {
        rec.clear();
        frame_result r;
        r.drew = !OGL_frame_is_dry();
        draw(s);
        if (r.drew) r.pixels = read_window();
        OGL_end_frame();
        r.raster = rec.count("glClear") + rec.draw_calls();
        r.swaps = rec.swaps();
        return r;
    }
    // Runs frames of the scene until the next one will leave its drawing out; how many drew.
    static int settle(const scene& s, OGL_gl_recorder& rec)
    {
        int drawn = 0;
        for (int i = 0; i < 12 && !OGL_frame_is_dry(); ++i) drawn += run_frame(s, rec).drew;
        EXPECT_TRUE(OGL_frame_is_dry()) << "the picture never settled";
        return drawn;
    }
};

TEST_F(unchanged_frames, a_settled_picture_stops_reaching_gl_and_every_change_draws_again)
{
    OGL_gl_recorder rec;
    watching on;
    scene sc;
    // The first frames fill the stream buffers of each frame slot (mapped once, which the
    // fingerprint cannot judge); then two frames of the same picture, and the next leaves it out.
    const frame_result first = run_frame(sc, rec);
    ASSERT_TRUE(first.drew);
    EXPECT_GT(first.raster, 0u);
    EXPECT_EQ(first.swaps, 1u);
    EXPECT_GE(settle(sc, rec), 1);
    std::vector<unsigned char> shown = first.pixels;
    for (int i = 0; i < 5; ++i) {
        const frame_result r = run_frame(sc, rec);
        EXPECT_FALSE(r.drew);
        EXPECT_EQ(r.raster, 0u) << "no clear or draw reaches the window";
        EXPECT_EQ(r.swaps, 0u) << "the picture on screen stays";
    }

    const struct {
        const char* what;
        void (*change)(scene&);
    } rows[] = {
        {"moved by one pixel (vertices)", [](scene& s) { s.x += 1; }},
        {"moved by the transform (uniform block)", [](scene& s) { s.shift = 7; }},
        {"another colour", [](scene& s) { s.colour = 51; }},
        {"half transparent", [](scene& s) { s.alpha = 0.5f; }},
        {"another background", [](scene& s) { s.clear = 0.25f; }},
    };
    for (const auto& row : rows) {
        row.change(sc);
        EXPECT_FALSE(run_frame(sc, rec).drew) << row.what << ": the frame that learns of it was already left out";
        const frame_result r = run_frame(sc, rec);
        ASSERT_TRUE(r.drew) << row.what;
        EXPECT_GT(r.raster, 0u) << row.what;
        EXPECT_EQ(r.swaps, 1u) << row.what;
        EXPECT_NE(r.pixels, shown) << row.what << ": the change is in the picture";
        shown = r.pixels;
        EXPECT_EQ(settle(sc, rec), 1) << row.what << ": one more frame to see it hold still";
    }
}

TEST_F(unchanged_frames, a_still_picture_is_drawn_again_after_30_frames_left_out)
{
    OGL_gl_recorder rec;
    watching on;
    scene sc;
    settle(sc, rec);
    std::vector<int> drawn;
    for (int i = 1; i <= 62; ++i)
        if (run_frame(sc, rec).drew) drawn.push_back(i);
    EXPECT_EQ(drawn, (std::vector<int>{31, 62}));
}

TEST_F(unchanged_frames, input_and_captures_make_the_frame_draw_at_once_or_next)
{
    OGL_gl_recorder rec;
    watching on;
    scene sc;
    settle(sc, rec);
    OGL_draw_next_frame();  // before anything was drawn: this frame draws
    EXPECT_FALSE(OGL_frame_is_dry());
    EXPECT_TRUE(run_frame(sc, rec).drew);

    settle(sc, rec);
    rec.clear();
    draw(sc);
    OGL_draw_next_frame();  // after this frame reached the window: the next one draws
    EXPECT_TRUE(OGL_frame_is_dry());
    OGL_end_frame();
    EXPECT_EQ(rec.swaps(), 0u);
    EXPECT_TRUE(run_frame(sc, rec).drew);
}

TEST_F(unchanged_frames, uploads_count_as_changes_and_render_targets_are_still_drawn)
{
    OGL_gl_recorder rec;
    watching on;
    scene sc;
    settle(sc, rec);

    // New texels: the fingerprint cannot tell what they show, so the picture is drawn again.
    GLuint texture = 0;
    g_gl.glGenTextures(1, &texture);
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {1, 2, 3, 4};
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FALSE(run_frame(sc, rec).drew);
    EXPECT_STREQ(OGL_frame_skip_stats().last_change, "glTexImage2D");
    EXPECT_TRUE(run_frame(sc, rec).drew);
    g_gl.glDeleteTextures(1, &texture);

    // A frame that leaves the window out still draws into a render target: a later frame may
    // use what it holds.
    settle(sc, rec);
    OGL_fbo target(OGL_fbo_library_format, OGL_fbo_own_depth, 8, 8, 1, "kept");
    rec.clear();
    ASSERT_TRUE(target.begin_draw());
    OGL_setup_ui_projection();
    OGL_clear_to_color(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(rec.count("glClear"), 1u);
    unsigned char pixel[4] = {};
    g_gl.glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    target.end_draw();
    draw(sc);
    OGL_end_frame();
}

}  // namespace
