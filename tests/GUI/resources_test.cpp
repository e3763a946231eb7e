// The drawing materials without a display: the embedded interface images (names, sizes, rows,
// state colours, palette), name resolution, the nine-slice layout, cursors, and the deferred
// report of a missing image.
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/OGL/OGL_color_table.h"
#include "core/GUI/GUI_state.h"
#include "core/TEX/TEX_image_file.h"
#include "core/files/UTL_resource.h"
#include "core/types/UTL_hooks.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct rgba {
    int r, g, b, a;
};

// An embedded image decoded as RGBA, rows from the bottom.
struct decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> px;
    rgba at(int x, int y) const
    {
        const unsigned char* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

decoded decode(const std::string& name)
{
    decoded d;
    TEX_pixel_block block;
    TEX_image_desc desc;
    if (!TEX_load_image_file("RESOURCE:" + name, block, GL_RGBA, 0, 0, desc)) return d;
    d.width = desc.width;
    d.height = desc.height;
    d.px.assign(block.get(), block.get() + static_cast<std::size_t>(desc.width) * desc.height * 4);
    return d;
}

int lighten(int c, float f) { return static_cast<int>(std::lround(c + (255 - c) * f)); }
int darken(int c, float f) { return static_cast<int>(std::lround(c * (1 - f))); }

class resources_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUI_reset_state();
        GUI_reset_resources();
        GUI_set_env(&env);
    }
    void TearDown() override
    {
        GUI_reset_resources();
        GUI_set_env(nullptr);
    }
    struct scaled_env : gui_test::fake_env {
        float scale = 1.0f;
        float ui_scale() override { return scale; }
    } env;
};

// Every image the toolkit and the installer name, with the size and cell grid their code
// assumes.
struct expected_image {
    const char* name;
    int width, height, rows;
};
const expected_image k_images[] = {
    {"button_minor.png", 48, 108, 3},
    {"button_minor_disableable.png", 48, 144, 4},
    {"button_tertiary.png", 48, 108, 3},
    {"button_tertiary_disableable.png", 48, 144, 4},
    {"button_settings_gray.png", 24, 96, 4},
    {"dg_checkbox.png", 16, 96, 6},
    {"dg_radiobutton.png", 16, 96, 6},
    {"dg_radiobutton_large.png", 20, 120, 6},
    {"focus_res_major.png", 24, 24, 1},
    {"focus_res_minor.png", 24, 24, 1},
    {"focus_res_tertiary.png", 24, 24, 1},
    {"focus_res_tertiary_glow_only.png", 24, 24, 1},
    {"focus_res_checkbox.png", 24, 24, 1},
    {"focus_res_radio.png", 22, 22, 1},
    {"focus_res_square.png", 24, 24, 1},
    {"fill_box_text.png", 60, 40, 2},
    {"fill_box_text_spacious.png", 60, 64, 2},
    {"dropdown.png", 120, 30, 1},
    {"dropdown_expanded.png", 120, 30, 1},
    {"dropdown_expanded_bottom.png", 120, 12, 1},
    {"dropdown_popup_separator.png", 120, 9, 1},
    {"button_rad_v11_dropdown.png", 48, 120, 5},
    {"separator_hor_tight.png", 30, 1, 1},
    {"slider_bg_graph.png", 60, 8, 1},
    {"slider_fg_h_hover.png", 12, 8, 1},
    {"slider_handle_empty.png", 8, 16, 2},
    {"scroll_btn_v.png", 24, 24, 2},
    {"scroll_btn_h.png", 24, 24, 2},
    {"scrollbar_v.png", 12, 24, 1},
    {"scrollbar_h.png", 24, 12, 1},
    {"scrollbar_thumb_v.png", 12, 24, 1},
    {"scrollbar_thumb_h.png", 24, 12, 1},
    {"scrollbar_corner.png", 12, 12, 1},
    {"floating_window.png", 51, 34, 2},
    {"help_tip_anchor.png", 16, 8, 1},
    {"help_tip_anchor_inverted.png", 16, 8, 1},
    {"palette.png", 64, 128, 8},
    {"image_background_screenshot_ins.png", 1920, 1080, 1},
    {"white.png", 0, 0, 1},
};

TEST_F(resources_test, every_named_image_is_embedded_with_its_size_and_rows)
{
    for (const expected_image& s : k_images) {
        SCOPED_TRACE(s.name);
        const decoded d = decode(s.name);
        ASSERT_GT(d.width, 0) << "not embedded or not readable";
        if (s.width == 0) continue;
        EXPECT_EQ(d.width, s.width);
        EXPECT_EQ(d.height, s.height);
        EXPECT_EQ(d.height % s.rows, 0);
        // Found whatever the letter case of the request.
        std::string upper = s.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(FILE_resource_exists(upper));
    }
}

// Cursor images exist for ids 3 to 25 (and the dragged handle), at the size their hot spot
// was measured on, with the hot spot inside.
TEST_F(resources_test, cursor_images_match_the_cursor_table)
{
    struct size {
        int w, h;
    };
    const size sizes[GUI_cursor_count] = {{0, 0},   {0, 0},   {0, 0},   {62, 29}, {31, 29}, {31, 29}, {62, 36},
                                          {31, 36}, {31, 36}, {64, 47}, {32, 47}, {32, 47}, {19, 48}, {19, 24},
                                          {19, 24}, {64, 18}, {32, 18}, {32, 18}, {31, 33}, {31, 33}, {31, 32},
                                          {31, 32}, {40, 40}, {31, 33}, {31, 33}, {20, 20}};
    for (int id = 0; id < GUI_cursor_count; ++id) {
        const std::string name = std::string(GUI_cursor_name(id)) + ".png";
        SCOPED_TRACE(name);
        if (id < 3) {
            EXPECT_FALSE(FILE_resource_exists(name));
            continue;
        }
        const decoded d = decode(name);
        ASSERT_EQ(d.width, sizes[id].w);
        ASSERT_EQ(d.height, sizes[id].h);
        const auto hot = GUI_cursor_hotspot(id);
        EXPECT_LT(hot[0], d.width);
        EXPECT_LT(hot[1], d.height);
        // Something is drawn: not a blank image.
        int opaque = 0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) opaque += d.at(x, y).a > 200;
        EXPECT_GT(opaque, 20);
    }
    EXPECT_EQ(decode("mc_handle_dragging.png").width, 31);
    EXPECT_STREQ(GUI_cursor_name(26), "mc_default");
    EXPECT_STREQ(GUI_cursor_name(-1), "mc_default");
    EXPECT_EQ(GUI_cursor_hotspot(1), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(GUI_cursor_hotspot(26), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(GUI_cursor_hotspot(18), (std::array<int, 2>{15, 19}));
}

// Each state row shows its intended colour at a probe point inside the shape, and no two rows
// of a strip look alike.
struct row_probe {
    const char* name;
    int rows;
    float fx, fy;  // probe within the cell, as fractions
    struct want {
        int r, g, b, a;
    };
    std::vector<want> rows_want;  // a of -1: alpha not checked; r of -1: colour not checked
};

TEST_F(resources_test, each_state_row_has_its_colour)
{
    const int B[3] = {22, 120, 181};
    auto hover = [&](int i) { return lighten(B[i], 0.08f); };
    auto press = [&](int i) { return darken(B[i], 0.10f); };
    const std::vector<row_probe> probes = {
        // Primary push button: normal, pressed, hover (and disabled first when it has one).
        {"button_minor.png",
         3,
         0.5f,
         0.5f,
         {{B[0], B[1], B[2], 255}, {press(0), press(1), press(2), 255}, {hover(0), hover(1), hover(2), 255}}},
        {"button_minor_disableable.png",
         4,
         0.5f,
         0.5f,
         {{-1, 0, 0, 102},
          {B[0], B[1], B[2], 255},
          {press(0), press(1), press(2), 255},
          {hover(0), hover(1), hover(2), 255}}},
        // Secondary: translucent grey, more opaque when pressed, fainter when disabled.
        {"button_tertiary.png", 3, 0.5f, 0.5f, {{107, 113, 120, 87}, {103, 109, 116, 140}, {118, 124, 131, 113}}},
        {"button_tertiary_disableable.png",
         4,
         0.5f,
         0.5f,
         {{114, 121, 128, 36}, {107, 113, 120, 87}, {103, 109, 116, 140}, {118, 124, 131, 113}}},
        // Check box rows as the layout builder maps the states: on+disabled (faded), disabled,
        // normal, hover, pressed, on (also on+pressed). Probed beside the check mark.
        {"dg_checkbox.png",
         6,
         0.3f,
         0.75f,
         {{-1, 0, 0, 102},
          {240, 241, 242, 179},
          {255, 255, 255, 255},
          {235, 244, 251, 255},
          {214, 226, 236, 255},
          {B[0], B[1], B[2], 255}}},
        {"dg_radiobutton.png",
         6,
         0.25f,
         0.5f,
         {{-1, 0, 0, 102},
          {240, 241, 242, 179},
          {255, 255, 255, 255},
          {235, 244, 251, 255},
          {214, 226, 236, 255},
          {B[0], B[1], B[2], 255}}},
        {"dg_radiobutton_large.png",
         6,
         0.25f,
         0.5f,
         {{-1, 0, 0, 102},
          {240, 241, 242, 179},
          {255, 255, 255, 255},
          {235, 244, 251, 255},
          {214, 226, 236, 255},
          {B[0], B[1], B[2], 255}}},
        // Dropdown list rows (a dark panel under white text): normal, pressed, hover, on (the
        // primary blue), on + pressed.
        {"button_rad_v11_dropdown.png",
         5,
         0.5f,
         0.5f,
         {{46, 52, 60, 255},
          {darken(46, 0.18f), darken(52, 0.18f), darken(60, 0.18f), 255},
          {lighten(46, 0.12f), lighten(52, 0.12f), lighten(60, 0.12f), 255},
          {B[0], B[1], B[2], 255},
          {press(0), press(1), press(2), 255}}},
    };
    for (const row_probe& p : probes) {
        const decoded d = decode(p.name);
        ASSERT_GT(d.width, 0) << p.name;
        const int ch = d.height / p.rows;
        std::vector<rgba> seen;
        for (int row = 0; row < p.rows; ++row) {
            SCOPED_TRACE(std::string(p.name) + " row " + std::to_string(row));
            const rgba c = d.at(static_cast<int>(p.fx * d.width), row * ch + static_cast<int>(p.fy * ch));
            const auto& w = p.rows_want[row];
            if (w.r >= 0) {
                EXPECT_NEAR(c.r, w.r, 10);
                EXPECT_NEAR(c.g, w.g, 10);
                EXPECT_NEAR(c.b, w.b, 10);
            }
            EXPECT_NEAR(c.a, w.a, 10);
            for (const rgba& o : seen)
                EXPECT_GT(std::abs(o.r - c.r) + std::abs(o.g - c.g) + std::abs(o.b - c.b) + std::abs(o.a - c.a), 12)
                    << "two rows look alike";
            seen.push_back(c);
        }
    }
}

// Contrast as the accessibility guidelines measure it: relative luminances of two sRGB colours.
using rgb3 = std::array<double, 3>;

double relative_luminance(const rgb3& c)
{
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double v = c[k] / 255.0;
        sum += weight[k] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double contrast(const rgb3& a, const rgb3& b)
{
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

rgb3 table_color(int entry)
{
    const float* e = OGL_color_table.entries[entry];
    return {e[0] * 255.0, e[1] * 255.0, e[2] * 255.0};
}

rgb3 text_color_of_style(int style_id)
{
    gui_text_style s;
    GUI_text_style_for_id(style_id, s);
    return table_color(s.color_index);
}

// The centre of a strip's row, laid over what lies below it.
rgb3 row_over(const decoded& d, int rows, int row, const rgb3& below)
{
    const rgba c = d.at(d.width / 2, row * (d.height / rows) + d.height / rows / 2);
    const double a = c.a / 255.0;
    return {c.r * a + below[0] * (1 - a), c.g * a + below[1] * (1 - a), c.b * a + below[2] * (1 - a)};
}

// Texts read on what they are drawn on: body text at 4.5:1 at least, disabled text at 3:1, on
// the installer's dark panels and on every state row of the images they lie on.
TEST_F(resources_test, texts_reach_their_contrast_on_panels_fields_and_state_rows)
{
    const rgb3 panel = table_color(42), deep_panel = table_color(41), backdrop = table_color(33);
    const rgb3 white = table_color(56);
    // A disabled button draws its text at half alpha over its face.
    const auto disabled_on = [](const rgb3& face) {
        const rgb3 text = table_color(STYLE_DISABLED_TEXT_COLOR);
        return rgb3{(text[0] + face[0]) / 2, (text[1] + face[1]) / 2, (text[2] + face[2]) / 2};
    };
    const decoded primary = decode("button_minor_disableable.png"),
                  secondary = decode("button_tertiary_disableable.png");
    const decoded field = decode("dropdown.png"), list = decode("button_rad_v11_dropdown.png");
    ASSERT_GT(primary.width, 0);
    ASSERT_GT(secondary.width, 0);
    ASSERT_GT(field.width, 0);
    ASSERT_GT(list.width, 0);
    const struct {
        const char* what;
        rgb3 text, background;
        double minimum;
    } cases[] = {
        // Path labels and headers (the grey styles) on the panels.
        {"grey label on the panel", text_color_of_style(7), panel, 4.5},
        {"grey label on the deep panel", text_color_of_style(7), deep_panel, 4.5},
        {"grey body text on the main window's page", text_color_of_style(7), table_color(43), 4.5},
        {"grey step text on another step's row", text_color_of_style(7), table_color(40), 4.5},
        {"grey header on the backdrop", text_color_of_style(24), backdrop, 4.5},
        {"closed dropdown field", text_color_of_style(39), row_over(field, 1, 0, panel), 4.5},
        // Push buttons over the panel, rows from the bottom: disabled, normal, pressed, hover.
        {"disabled primary button", disabled_on(row_over(primary, 4, 0, panel)), row_over(primary, 4, 0, panel), 3.0},
        {"disabled secondary button", disabled_on(row_over(secondary, 4, 0, panel)), row_over(secondary, 4, 0, panel),
         3.0},
        {"primary button", white, row_over(primary, 4, 1, panel), 4.5},
        {"primary button, pressed", white, row_over(primary, 4, 2, panel), 4.5},
        {"secondary button", white, row_over(secondary, 4, 1, panel), 4.5},
        {"secondary button, pressed", white, row_over(secondary, 4, 2, panel), 4.5},
        {"secondary button, hover", white, row_over(secondary, 4, 3, panel), 4.5},
        // Dropdown list rows: normal, pressed, hover, on, on + pressed.
        {"list row", white, row_over(list, 5, 0, panel), 4.5},
        {"list row, pressed", white, row_over(list, 5, 1, panel), 4.5},
        {"list row, hover", white, row_over(list, 5, 2, panel), 4.5},
        {"list row, on", white, row_over(list, 5, 3, panel), 4.5},
        {"list row, on and pressed", white, row_over(list, 5, 4, panel), 4.5},
    };
    for (const auto& c : cases) {
        const double ratio = contrast(c.text, c.background);
        EXPECT_GE(ratio, c.minimum) << c.what << ": " << ratio << ":1";
    }
    // Hover only lightens the primary blue a little; its bold caption stays a large-text 3:1.
    EXPECT_GE(contrast(white, row_over(primary, 4, 3, panel)), 3.0) << "primary button, hover";
}

TEST_F(resources_test, palette_bands_hold_the_brand_colours)
{
    const int want[8][3] = {{22, 120, 181},  {255, 177, 36}, {43, 29, 4},    {255, 255, 255},
                            {113, 120, 128}, {215, 138, 1},  {255, 177, 36}, {255, 255, 255}};
    for (int n = 0; n < 8; ++n) {
        const std::array<float, 3> c = GUI_palette_color(n);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c[k], static_cast<float>(want[n][k]) / 255.0f) << n;
    }
}

TEST_F(resources_test, resolution_finds_resources_and_remembers_only_hits)
{
    gui_resolved_image r = GUI_resolve_image_path("DG_Checkbox.png");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, "RESOURCE:DG_Checkbox.png");
    EXPECT_EQ(r.scale, 1.0f);

    // "2x": looked for without it, shown at half density.
    r = GUI_resolve_image_path("dg_checkbox2x.png");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, "RESOURCE:dg_checkbox.png");
    EXPECT_EQ(r.variant, 0);
    EXPECT_EQ(r.scale, 0.5f);

    env.scale = 1.5f;
    EXPECT_EQ(GUI_resolution_suffix(1.0f), "@1.5x");
    env.scale = 2.0f;
    EXPECT_EQ(GUI_resolution_suffix(1.0f), "@2x");
    EXPECT_EQ(GUI_resolution_suffix(0.5f), "@4x");
    env.scale = 1.0f;
    EXPECT_EQ(GUI_resolution_suffix(1.0f), "");

    EXPECT_FALSE(GUI_resolve_image_path("no_such.png").found);
    GUI_remember_image_path("no_such.png", "RESOURCE:white.png", 0, 1.0f);
    EXPECT_TRUE(GUI_resolve_image_path("no_such.png").found);
    // A stray file in the working folder never stands in for a resource.
    talvor_test::temp_dir dir;
    talvor_test::write_file(dir.file("stray.png"), "x");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.file(""));
    const bool stray_found = GUI_resolve_image_path("stray.png").found;
    std::filesystem::current_path(before);
    EXPECT_FALSE(stray_found);
    EXPECT_TRUE(GUI_resolve_image_path(dir.file("stray.png")).found);
}

// ---- Nine-slice layout ---------------------------------------------------------------------

// A 24 x 24 ring keeps 8-pixel corners on screen and in the texture at every size.
TEST_F(resources_test, nine_slice_corners_keep_their_size)
{
    const gui_image_metrics ring{24, 24, 32, 32, 1.0f};
    const int sizes[][2] = {{24, 24}, {30, 28}, {100, 40}, {300, 200}};
    for (const auto& sz : sizes) {
        SCOPED_TRACE(std::to_string(sz[0]) + "x" + std::to_string(sz[1]));
        const gui_nine_slice_grid g = GUI_layout_cell(ring, 10, 20, 10 + sz[0], 20 + sz[1], 0, 0, 1, 1, 3, 3, 0);
        EXPECT_FLOAT_EQ(g.x[0], 10);
        EXPECT_FLOAT_EQ(g.x[1] - g.x[0], 8);
        EXPECT_FLOAT_EQ(g.x[3] - g.x[2], 8);
        EXPECT_FLOAT_EQ(g.x[3], 10.0f + static_cast<float>(sz[0]));
        EXPECT_FLOAT_EQ(g.y[1] - g.y[0], 8);
        EXPECT_FLOAT_EQ(g.y[3], 20.0f + static_cast<float>(sz[1]));
        // One texel per point in the corners: 8 of 32 texels.
        EXPECT_FLOAT_EQ(g.s[1] - g.s[0], 8.0f / 32);
        EXPECT_FLOAT_EQ(g.s[3] - g.s[2], 8.0f / 32);
        EXPECT_FLOAT_EQ(g.t[3], 24.0f / 32);
    }
}

TEST_F(resources_test, layout_cases)
{
    const gui_image_metrics img{20, 10, 32, 16, 1.0f};
    // Natural size, centred, origin rounded down.
    gui_nine_slice_grid g = GUI_layout_cell(img, 0, 0, 45, 25, 0, 0, 1, 1, 1, 1, 0);
    EXPECT_FLOAT_EQ(g.x[0], 12);
    EXPECT_FLOAT_EQ(g.x[3], 32);
    EXPECT_FLOAT_EQ(g.y[0], 7);
    EXPECT_FLOAT_EQ(g.y[3], 17);
    // Right and top alignment.
    g = GUI_layout_cell(img, 0, 0, 45, 25, 0, 0, 1, 1, 2, 2, 0);
    EXPECT_FLOAT_EQ(g.x[0], 25);
    EXPECT_FLOAT_EQ(g.y[0], 15);

    // A square cell with aspect 1 in 200 x 100 fits at 100 x 100 centred; aspect 2 covers at
    // 200 x 200, centred vertically.
    const gui_image_metrics sq{64, 64, 64, 64, 1.0f};
    g = GUI_layout_cell(sq, 0, 0, 200, 100, 0, 0, 1, 1, 4, 4, 1);
    EXPECT_FLOAT_EQ(g.x[0], 50);
    EXPECT_FLOAT_EQ(g.x[3], 150);
    EXPECT_FLOAT_EQ(g.y[3] - g.y[0], 100);
    g = GUI_layout_cell(sq, 0, 0, 200, 100, 0, 0, 1, 1, 4, 4, 2);
    EXPECT_FLOAT_EQ(g.x[3] - g.x[0], 200);
    EXPECT_FLOAT_EQ(g.y[0], -50);
    EXPECT_FLOAT_EQ(g.y[3], 150);

    // Narrower than two borders: the grid folds, nothing is clamped.
    g = GUI_layout_cell(sq, 0, 0, 30, 64, 0, 0, 1, 1, 3, 3, 0);
    EXPECT_LT(g.x[2], g.x[1]);

    // Cell (1, 0) of a 2 x 2 sheet in a texture larger than the image.
    g = GUI_layout_cell({24, 24, 32, 32, 1.0f}, 0, 0, 12, 12, 1, 0, 2, 2, 1, 1, 0);
    EXPECT_FLOAT_EQ(g.s[0], 12.0f / 32);
    EXPECT_FLOAT_EQ(g.s[3], 24.0f / 32);
    EXPECT_FLOAT_EQ(g.t[0], 0);
    EXPECT_FLOAT_EQ(g.t[3], 12.0f / 32);

    // A "2x" image (scale 0.5) is twice its pixel size in points.
    g = GUI_layout_cell({20, 10, 32, 16, 0.5f}, 0, 0, 100, 100, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_FLOAT_EQ(g.x[3], 40);
    EXPECT_FLOAT_EQ(g.y[3], 20);

    // A grid of no columns gives finite numbers.
    g = GUI_layout_cell(img, 0, 0, 40, 40, 0, 0, 0, 0, 3, 3, 0);
    for (float v : g.x) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(g.s[0], 20.0f / 32 / 2);
}

TEST_F(resources_test, mesh_and_fit_modes)
{
    const std::uint16_t first[18] = {1, 0, 4, 1, 4, 5, 2, 1, 5, 2, 5, 6, 3, 2, 6, 3, 6, 7};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(gui_nine_slice_mesh::indices[i], first[i]);
        EXPECT_EQ(gui_nine_slice_mesh::indices[i + 18], first[i] + 4);
        EXPECT_EQ(gui_nine_slice_mesh::indices[i + 36], first[i] + 8);
    }
    const gui_nine_slice_grid g = GUI_layout_cell({24, 24, 32, 32, 1.0f}, 0, 0, 48, 48, 0, 0, 1, 1, 3, 3, 0);
    const gui_nine_slice_mesh m = GUI_nine_slice_mesh(g);
    // Vertex 4j + i is (x_i, y_j, s_i, t_j).
    EXPECT_FLOAT_EQ(m.vertices[4 * 6 + 0], g.x[2]);
    EXPECT_FLOAT_EQ(m.vertices[4 * 6 + 1], g.y[1]);
    EXPECT_FLOAT_EQ(m.vertices[4 * 6 + 2], g.s[2]);
    EXPECT_FLOAT_EQ(m.vertices[4 * 6 + 3], g.t[1]);

    const int want[5][3] = {{3, 1, 0}, {1, 3, 0}, {3, 3, 0}, {4, 4, 0}, {4, 4, 2}};
    int h, v, a;
    for (int fit = 0; fit < 5; ++fit) {
        ASSERT_TRUE(GUI_fit_modes(fit, h, v, a));
        EXPECT_EQ(h, want[fit][0]);
        EXPECT_EQ(v, want[fit][1]);
        EXPECT_EQ(a, want[fit][2]);
    }
    EXPECT_FALSE(GUI_fit_modes(5, h, v, a));
    EXPECT_FALSE(GUI_fit_modes(-1, h, v, a));
}

// ---- The missing-image report ---------------------------------------------------------------

struct alert_seen {
    std::string lines[4];
    int kind;
    std::string file;
    int line;
};
std::vector<alert_seen> g_alerts;

void record_alert(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4, int kind,
                  const char* file, int line)
{
    g_alerts.push_back({{l1, l2, l3, l4}, kind, file, line});
}

TEST_F(resources_test, a_missing_image_is_reported_after_the_pass_once)
{
    g_alerts.clear();
    talvor_test::log_capture log;
    const MACIBM_alert_fn previous = MACIBM_set_alert_hook(&record_alert);

    const gui_image_entry& e = GUI_get_image("no_such.png");
    EXPECT_TRUE(e.missing);
    EXPECT_EQ(e.point_width(), 0.0f);
    GUI_get_image("no_such.png");
    // Nothing interrupts the pass that asked.
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_NE(log.text().find("Missing resource: no_such.png"), std::string::npos);

    GUI_idle();
    MACIBM_set_alert_hook(previous);
    ASSERT_EQ(g_alerts.size(), 1u);
    const alert_seen& a = g_alerts[0];
    EXPECT_EQ(a.lines[0], "Talvor is missing a required resource:");
    EXPECT_EQ(a.lines[1], "no_such.png");
    EXPECT_EQ(a.lines[2], "Please report this to Talvor technical support at support@talvor.example.");
    EXPECT_EQ(a.lines[3], "Be sure to include the name of the file listed above in your report.");
    EXPECT_EQ(a.kind, 4);
    EXPECT_EQ(a.file, "core/GUI/GUI_utils");
    EXPECT_EQ(a.line, 368);
    EXPECT_EQ(GUI_image_cache_size(), 0u);
}

}  // namespace
