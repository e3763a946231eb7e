// The drawing materials on the live driver: images come through the texture manager into the
// per-frame cache and leave it when a frame no longer uses them, every state row of a strip
// draws its own colour, and grey text reads on the installer's pages as it is drawn there.
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_state.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_texture.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/tman.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int k_width = 320, k_height = 240;
QORVIS_window* s_window = nullptr;

class resources_gl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = ogl_test::open_live_window(k_width, k_height, "resources test"); }
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        GUI_reset_resources();
        ogl_test::close_live_window(s_window);
    }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(s_window);
        OGL_set_ui_window_size(k_width, k_height);
        GUI_reset_state();
        GUI_reset_resources();
        TEX_manager().init();
    }
    void TearDown() override
    {
        if (!s_window) return;
        GUI_reset_resources();
        TEX_manager().reset_for_testing();
        OGL_invalidate_texture_bindings();
    }
    static std::vector<unsigned char> read_window()
    {
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
        std::vector<unsigned char> px(static_cast<std::size_t>(k_width) * k_height * 4);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

TEST_F(resources_gl, images_live_in_the_cache_while_frames_use_them)
{
    const gui_image_entry& e = GUI_get_image("dg_checkbox.png");
    ASSERT_NE(e.texture, nullptr);
    EXPECT_FALSE(e.missing);
    EXPECT_EQ(e.width, 16);
    EXPECT_EQ(e.height, 96);
    EXPECT_GE(e.tex_width, 16);
    EXPECT_FLOAT_EQ(e.point_height(), 96);
    TEX_obj* texture = e.texture;
    EXPECT_EQ(GUI_get_image("dg_checkbox.png").texture, texture);
    EXPECT_EQ(GUI_image_cache_size(), 1u);

    // A "2x" name shows the same pixels at twice the size, from the same texture.
    const gui_image_entry& doubled = GUI_get_image("dg_checkbox2x.png");
    EXPECT_FLOAT_EQ(doubled.point_height(), 192);
    EXPECT_EQ(doubled.texture->m_gl_name.load(), texture->m_gl_name.load());
    EXPECT_FLOAT_EQ(GUI_get_image("dg_checkbox.png").point_height(), 96);

    // The next frame uses only the palette image: the check box leaves at the idle pass.
    GUI_update_frame(gui_rect{0, 0, k_width, k_height});
    GUI_get_image("palette.png");
    EXPECT_EQ(GUI_image_cache_size(), 3u);
    GUI_idle();
    EXPECT_EQ(GUI_image_cache_size(), 1u);
    EXPECT_FLOAT_EQ(GUI_get_image("palette.png").point_width(), 64);
}

// Each row of the strips, stretched into a button-sized rectangle, shows its colour on screen.
TEST_F(resources_gl, every_row_of_a_strip_draws_its_own_colour)
{
    struct strip {
        const char* name;
        int rows;
        std::vector<std::array<int, 3>> colours;  // over black, at the centre
    };
    // Disabled is 40 percent over black, blended in linear light (the window is sRGB); the other
    // primary rows are opaque. The secondary rows are translucent grey.
    const std::vector<strip> strips = {
        {"button_minor_disableable.png", 4, {{42, 67, 83}, {22, 120, 181}, {20, 108, 163}, {40, 131, 187}}},
        {"button_tertiary.png", 3, {{63, 67, 72}, {77, 82, 87}, {80, 84, 89}}},
    };
    for (const strip& s : strips) {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_batcher().reset_color();  // the batcher replays in the textured 2D state
        for (int row = 0; row < s.rows; ++row)
            GUI_draw_nine_slice_default(s.name, 10 + 75 * row, 100, 10 + 75 * row + 70, 134, 0, row, 1, s.rows, 3, 3,
                                        0);
        const std::vector<unsigned char> px = read_window();
        for (int row = 0; row < s.rows; ++row) {
            const unsigned char* p = &px[(static_cast<std::size_t>(117) * k_width + 45 + 75 * row) * 4];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], s.colours[row][k], 10) << s.name << " row " << row;
        }
    }
}

// The batcher form queues into the batcher it is given, never into the process-wide one, and by
// default stretches the whole image over the rectangle.
TEST_F(resources_gl, the_batcher_form_draws_into_the_given_batcher)
{
    OGL_batcher().flush_and_reset();
    const int global_before = OGL_batcher().vertex_fill();
    OGL_draw_batcher own;
    own.init(65536, 4096);
    g_gl.glClearColor(0, 0, 0, 1);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
    own.reset_color();
    GUI_draw_nine_slice(&own, "button_tertiary.png", 10, 100, 80, 134, {0, 0, 1, 3, 3, 3, 0}, GUI_tint_entry, 1.0f);
    EXPECT_GT(own.vertex_fill(), 0);
    EXPECT_EQ(OGL_batcher().vertex_fill(), global_before);
    own.flush_and_reset();
    const std::vector<unsigned char> px = read_window();
    const unsigned char* p = &px[(static_cast<std::size_t>(117) * k_width + 45) * 4];
    EXPECT_NEAR(p[0], 63, 10);
    own.destroy_streams();
}

double relative_luminance(const unsigned char* c)
{
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const double v = c[k] / 255.0;
        sum += weight[k] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// Measured on the drawn pixels, as a screenshot of the page shows them: the grey body text of the
// licence points, the usage-data opt-in, the disk-space report, the pickers' messages and the file
// question, on the main window's page and on its step rows, reaches 4.5:1 where its strokes are
// fully inked.
TEST_F(resources_gl, grey_body_text_reads_on_the_pages_it_is_drawn_on)
{
    const struct {
        const char* what;
        int background;
    } cases[] = {{"the main window's page", 43}, {"the current step's row", 42}, {"another step's row", 40}};
    for (const auto& c : cases) {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_batcher().reset_color();
        OGL_fill_rect(c.background, 1.0f, 0, 0, k_width, k_height);
        gui_text_style style;
        GUI_text_style_for_id(7, style);
        const std::string text = "You have enough free disk space: 18.4 GB. HIM";
        GUI_draw_styled_text(&OGL_batcher(), style, 8, 100, text.data(), text.data() + text.size(), 0, 0, 0, 1.0f);
        const std::vector<unsigned char> px = read_window();
        const unsigned char* page = &px[(static_cast<std::size_t>(200) * k_width + 5) * 4];
        double ink = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) ink = std::max(ink, relative_luminance(&px[i]));
        const double ratio = (ink + 0.05) / (relative_luminance(page) + 0.05);
        EXPECT_GE(ratio, 4.5) << "grey text on " << c.what << ": " << ratio << ":1";
    }
}

}  // namespace
