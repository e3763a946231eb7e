// Text and the batcher in a real window: atlas growth inside an open batch, sharp glyphs,
// outlines, clipping and the state a text replay leaves behind.
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "platform/QORVIS_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int k_width = 320, k_height = 160;
QORVIS_window* s_window = nullptr;

class ogl_text : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QORVIS_init(0)) return;
        s_window = QORVIS_create_gl_window(0, 0, k_width, k_height, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, nullptr,
                                           "text test");
        if (!s_window) return;
        QORVIS_make_current(s_window);
        if (!OGL_startup(s_window)) {
            QORVIS_destroy_window(s_window);
            s_window = nullptr;
            return;
        }
        OGL_set_ui_window_size(k_width, k_height);
    }
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        OGL_shutdown();
        QORVIS_destroy_window(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        b.init(1048576, 16384);
        clear();
        b.reset_color();
    }
    static void clear()
    {
        OGL_disable_scissor();
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<unsigned char> read_back()
    {
        OGL_flush_immediate();
        std::vector<unsigned char> pixels(k_width * k_height * 4);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static const unsigned char* at(const std::vector<unsigned char>& p, int x, int y)
    {
        return &p[(static_cast<std::size_t>(y) * k_width + x) * 4];
    }
    // Pixels whose colour passes the test.
    template <class F>
    static int count(const std::vector<unsigned char>& p, F f)
    {
        int n = 0;
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x) n += f(at(p, x, y)) ? 1 : 0;
        return n;
    }

    OGL_draw_batcher b;
};

// Its own suite, so that `ctest -R ogl_font_growth_in_batch` finds it.
class ogl_font_growth_in_batch : public ogl_text {};

TEST_F(ogl_font_growth_in_batch, first_frame_equals_a_warm_frame)
{
    // A font with nothing pre-rendered: the second run's new glyphs grow the atlas while the
    // first run's quads are still queued in the same batch.
    OGL_font font(99);
    font.setup("RESOURCE:Roboto-Regular.ttf", 0, 0, 0, 18, 1);
    font.add_face(OGL_fallback_face, 18);
    const std::string first = "Queued before growth";
    std::string second;
    for (char32_t c = 0x4E00; c < 0x4E00 + 120; c += 7) {
        second += static_cast<char>(0xE0 | (c >> 12));
        second += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        second += static_cast<char>(0x80 | (c & 0x3F));
    }
    std::vector<unsigned char> frames[2];
    for (auto& frame : frames) {
        clear();
        b.add_text(0, &font, 56, 56, 8, 120, first, 0, 9999, 0, 1);
        b.add_text(0, &font, 56, 56, 8, 20, second, 0, 300, 0, 1);
        b.flush_and_reset();
        frame = read_back();
    }
    EXPECT_GT(count(frames[0], [](const unsigned char* q) { return q[0] > 128; }), 100);
    EXPECT_TRUE(frames[0] == frames[1]) << "the first frame differs from the warm one";
}

TEST_F(ogl_text, glyphs_are_sharp_and_outlines_show)
{
    // Stems of a bold face on the pixel grid reach full coverage even from a fractional pen.
    OGL_font bold(2);
    bold.setup("RESOURCE:Roboto-Bold.ttf", 0, 0, 0, 24, 1);
    b.add_text(0, &bold, 56, 56, 10.6f, 100.3f, "lllll", nullptr, 0, 9999, 0, 1);
    b.flush_and_reset();
    auto p = read_back();
    EXPECT_GT(count(p, [](const unsigned char* q) { return q[0] >= 250; }), 5 * 10);

    // The outlined heading: white letters in a red band.
    clear();
    b.reset_color();
    OGL_font* heading = OGL_gui_font(2);
    b.add_text(0, heading, 56, 1, 10, 60, "HOME", nullptr, 0, 9999, 0, 1);
    b.flush_and_reset();
    p = read_back();
    EXPECT_GT(count(p, [](const unsigned char* q) { return q[0] > 200 && q[1] > 200 && q[2] > 200; }), 200);
    EXPECT_GT(count(p, [](const unsigned char* q) { return q[0] > 150 && q[1] < 120 && q[2] < 120; }), 50);
}

TEST_F(ogl_text, line_breaks_tabs_and_the_returned_pen)
{
    OGL_font* f = OGL_gui_font(4);
    const float lh = f->line_height();
    // With a wrap width the pen moves down a line per line; without one, line breaks stay on the
    // baseline.
    EXPECT_FLOAT_EQ(f->draw_string(56, 10, 100, "one\ntwo", nullptr, 0, 300, 0, 1, 0, 0, 0), std::floor(100 - lh) - lh);
    EXPECT_FLOAT_EQ(f->draw_string(56, 10, 100, "one\ntwo", nullptr, 0, 9999, 0, 1, 0, 0, 0), 100);
    EXPECT_FLOAT_EQ(f->draw_string(56, 10, 100, "", nullptr, 0, 300, 0, 1, 0, 0, 0), 100);
    // A tab advances the pen and makes no quad.
    f->begin_batch(56, 56, 1, 0);
    f->draw_string(56, 10, 50, "\t", nullptr, 0, 9999, 0, 1, 0, 0, 0);
    EXPECT_EQ(OGL_font_quads().count(), 0);
    f->draw_string(56, 10, 50, "a", nullptr, 0, 9999, 0, 1, 0, 0, 0);
    EXPECT_EQ(OGL_font_quads().count(), 1);
    f->end_batch();
    EXPECT_EQ(OGL_font_quads().count(), 0);
}

TEST_F(ogl_text, triangle_lists_draw_after_the_streams_are_made_again)
{
    // A second init replaces the streams; the replay must not keep using the first ones.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        b.init(1048576, 16384);
        clear();
        b.reset_color();
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        b.set_color(0, 1, 0, 1);
        float* v = b.reserve_vertices(GL_TRIANGLES, 6);
        ASSERT_NE(v, nullptr);
        const float w = k_width, h = k_height;
        const float quad[24] = {0, 0, 0, 0, 0, h, 0, 0, w, h, 0, 0, 0, 0, 0, 0, w, h, 0, 0, w, 0, 0, 0};
        std::copy(quad, quad + 24, v);
        b.flush_and_reset();
        auto p = read_back();
        EXPECT_EQ(at(p, 10, 10)[1], 255);
        EXPECT_EQ(at(p, k_width - 10, k_height - 10)[1], 255);
    }
}

TEST_F(ogl_text, clip_and_order_of_geometry_and_text)
{
    // Untextured geometry over the whole window, clipped to its left half, with text over it.
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    b.set_clip(0, 0, k_width / 2.0f, k_height);
    b.set_color(0, 0, 1, 1);
    float* v = b.reserve_vertices(GL_TRIANGLE_FAN, 4);
    ASSERT_NE(v, nullptr);
    const float quad[16] = {0, 0, 0, 0, 0, k_height, 0, 0, k_width, k_height, 0, 0, k_width, 0, 0, 0};
    std::copy(quad, quad + 16, v);
    OGL_font* f = OGL_gui_font(8);
    b.add_text(0, f, 56, 56, 20, 70, "WWWWWWWWWWWWWWWWW", nullptr, 0, 9999, 0, 1);
    b.flush_and_reset();
    auto p = read_back();
    EXPECT_EQ(at(p, 5, 5)[2], 255);          // geometry inside the clip
    EXPECT_EQ(at(p, k_width - 5, 5)[2], 0);  // outside it
    // Text drawn after the geometry, on top of it, and clipped too.
    EXPECT_GT(count(p, [](const unsigned char* q) { return q[0] > 200 && q[2] > 200; }), 30);
    int right = 0;
    for (int y = 0; y < k_height; ++y)
        for (int x = k_width / 2 + 1; x < k_width; ++x) right += at(p, x, y)[0] > 0;
    EXPECT_EQ(right, 0);
    // The text replay put back the colour the geometry left, not the text's.
    const float* c = OGL_current_context()->color;
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    b.clear_clip();
}

}  // namespace
