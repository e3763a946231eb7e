// The "imageset" scene: every interface image on a neutral page, each state row of the strips,
// nine-slices at several sizes laid out by the toolkit's own geometry, the palette swatches and
// the cursors.
#include "tools/gallery/gallery_scenes.h"

#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <string>

namespace {

// One cell of an image as the widgets draw it: through the toolkit's image cache (the texture
// manager loads and uploads it) and its nine-slice geometry, tinted with the image colour.
void draw_cell(const std::string& image, float left, float bottom, float width, float height, int col, int row,
               int cols, int rows, int h_mode, int v_mode, int aspect = 0)
{
    const int l = static_cast<int>(left), b = static_cast<int>(bottom);
    OGL_batcher().reset_color();  // the textured state the batcher draws in
    GUI_draw_nine_slice_default(image, l, b, l + static_cast<int>(width), b + static_cast<int>(height), col, row, cols,
                                rows, h_mode, v_mode, aspect);
    // The cell is queued in the batcher; this page mixes it with immediate drawing, so draw it now.
    OGL_batcher().flush_and_reset();
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
}

// Whole image, nine-sliced both ways.
void nine(const std::string& image, float x, float y, float w, float h, int row = 0, int rows = 1)
{
    draw_cell(image, x, y, w, h, 0, row, 1, rows, 3, 3);
}

// Natural size at the lower left of the rectangle.
void natural(const std::string& image, float x, float y, int col = 0, int row = 0, int cols = 1, int rows = 1)
{
    draw_cell(image, x, y, 400, 400, col, row, cols, rows, 0, 0);
}

// Page colours: entries set up for this page.
constexpr int k_page = 100, k_card = 101, k_card_edge = 102, k_well = 103, k_shade = 99;

void card(float x, float y, float w, float h)
{
    OGL_fill_rect(k_card_edge, 1.0f, x - 1, y - 1, w + 2, h + 2);
    OGL_fill_rect(k_card, 1.0f, x, y, w, h);
}

void draw_imageset(int width, int height)
{
    OGL_set_color_entry(OGL_color_table, k_page, 0.925f, 0.933f, 0.945f);
    OGL_set_color_entry(OGL_color_table, k_card, 1.0f, 1.0f, 1.0f);
    OGL_set_color_entry(OGL_color_table, k_card_edge, 0.85f, 0.87f, 0.89f);
    OGL_set_color_entry(OGL_color_table, k_well, 0.58f, 0.62f, 0.66f);
    OGL_set_color_entry(OGL_color_table, k_shade, 0.08f, 0.10f, 0.13f);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    OGL_fill_rect(k_page, 1.0f, 0, 0, W, H);
    const float m = 20;

    // Card 1 (top): push buttons, every row of each strip, stretched to a button's size.
    float top = H - m;
    const float c1h = 4 * 44 + 24;
    card(m, top - c1h, W - 2 * m, c1h);
    const char* strips[4] = {"button_minor.png", "button_minor_disableable.png", "button_tertiary.png",
                             "button_tertiary_disableable.png"};
    for (int s = 0; s < 4; ++s) {
        const int rows = s % 2 == 0 ? 3 : 4;
        const float y = top - 12 - 44 * static_cast<float>(s + 1) + 6;
        for (int r = 0; r < rows; ++r)
            nine(strips[s], m + 16 + 140 * static_cast<float>(r + (rows == 3)), y, 124, 34, r, rows);
    }
    // The focus rings around sample buttons, 2 points outside as the widgets draw them.
    const float fx = m + 16 + 140 * 4 + 24;
    nine("button_minor.png", fx, top - 50, 124, 34, 0, 3);
    nine("focus_res_major.png", fx - 2, top - 52, 128, 38);
    nine("button_tertiary.png", fx, top - 94, 124, 34, 0, 3);
    nine("focus_res_tertiary.png", fx - 2, top - 96, 128, 38);
    nine("button_tertiary.png", fx, top - 138, 124, 34, 0, 3);
    nine("focus_res_tertiary_glow_only.png", fx - 2, top - 140, 128, 38);
    nine("button_minor.png", fx, top - 182, 124, 34, 0, 3);
    nine("focus_res_minor.png", fx - 2, top - 184, 128, 38);
    // Settings icon rows.
    for (int r = 0; r < 4; ++r)
        natural("button_settings_gray.png", fx + 160 + 36 * static_cast<float>(r), top - 46, 0, r, 1, 4);
    // Larger and smaller stretches of one button.
    nine("button_minor.png", fx + 160, top - 100, 180, 44, 0, 3);
    nine("button_tertiary.png", fx + 160, top - 140, 80, 26, 0, 3);
    nine("button_minor_disableable.png", fx + 250, top - 140, 90, 26, 0, 4);
    nine("button_tertiary.png", fx + 160, top - 184, 180, 34, 2, 3);

    // Card 2: toggles, every row at natural size, with the focus rings.
    top -= c1h + m;
    const float c2h = 92;
    card(m, top - c2h, W - 2 * m, c2h);
    const char* toggles[3] = {"dg_checkbox.png", "dg_radiobutton.png", "dg_radiobutton_large.png"};
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 6; ++r)
            natural(toggles[t], m + 16 + 34 * static_cast<float>(r) + 230 * static_cast<float>(t), top - 36, 0, r, 1,
                    6);
    const float tx = m + 16 + 230 * 3;
    natural("dg_checkbox.png", tx, top - 36, 0, 5, 1, 6);
    nine("focus_res_checkbox.png", tx - 2, top - 38, 20, 20);
    natural("dg_radiobutton.png", tx + 40, top - 36, 0, 5, 1, 6);
    nine("focus_res_radio.png", tx + 38, top - 38, 20, 20);
    natural("dg_radiobutton_large.png", tx + 80, top - 38, 0, 2, 1, 6);
    nine("focus_res_radio.png", tx + 78, top - 40, 24, 24);
    // Help-tip anchors and the floating-window cells.
    natural("help_tip_anchor.png", tx + 130, top - 30);
    natural("help_tip_anchor_inverted.png", tx + 160, top - 30);
    natural("floating_window.png", tx + 200, top - 40, 0, 1, 3, 2);
    natural("floating_window.png", tx + 230, top - 40, 1, 0, 3, 2);
    // A separator across the card.
    draw_cell("separator_hor_tight.png", m + 16, top - 56, W - 2 * m - 32, 1, 0, 0, 1, 1, 3, 1);
    // The list rows of the dropdown, each at a field's width.
    for (int r = 0; r < 5; ++r) {
        const float x = m + 16 + 150 * static_cast<float>(r);
        OGL_fill_rect(k_card_edge, 1.0f, x - 1, top - 85, 142, 24);
        nine("button_rad_v11_dropdown.png", x, top - 84, 140, 22, r, 5);
    }

    // Card 3: fields, dropdown, sliders and scroll bars at several sizes.
    top -= c2h + m;
    const float c3h = 250;
    card(m, top - c3h, W - 2 * m, c3h);
    float y = top - 16 - 20;
    draw_cell("fill_box_text.png", m + 16, y, 160, 20, 0, 0, 1, 2, 3, 3);
    draw_cell("fill_box_text.png", m + 192, y, 260, 20, 0, 1, 1, 2, 3, 3);
    draw_cell("fill_box_text.png", m + 468, y - 24, 100, 44, 0, 0, 1, 2, 3, 3);
    draw_cell("fill_box_text_spacious.png", m + 584, y - 12, 240, 32, 0, 0, 1, 2, 3, 3);
    y -= 64;
    draw_cell("dropdown.png", m + 16, y, 200, 30, 0, 0, 1, 1, 3, 1);
    draw_cell("dropdown.png", m + 232, y, 120, 30, 0, 0, 1, 1, 3, 1);
    // An open dropdown: field, rows, separator, cap, on the hairline of its list window.
    const float dx = m + 380, dw = 220;
    OGL_fill_rect(k_card_edge, 1.0f, dx, y - 117, dw, 117);
    draw_cell("dropdown_expanded.png", dx, y, dw, 30, 0, 0, 1, 1, 3, 1);
    const int list_rows[4] = {0, 3, 2, 0};
    float ly = y;
    for (int i = 0; i < 4; ++i) {
        ly -= i == 3 ? 33 : 24;
        nine("button_rad_v11_dropdown.png", dx + 1, ly, dw - 2, 24, list_rows[i], 5);
    }
    OGL_fill_rect(k_card, 1.0f, dx + 1, ly + 24, dw - 2, 9);
    draw_cell("dropdown_popup_separator.png", dx + 1, ly + 24, dw - 2, 9, 0, 0, 1, 1, 3, 1);
    draw_cell("dropdown_expanded_bottom.png", dx, ly - 12, dw, 12, 0, 0, 1, 1, 3, 0);
    // Progress bars: track and fill (the fill never narrower than its image).
    float py = y + 8;
    for (float f : {0.0f, 0.35f, 0.8f, 1.0f}) {
        const float bx = m + 640, bw = 300;
        draw_cell("slider_bg_graph.png", bx, py, bw, 8, 0, 0, 1, 1, 3, 1);
        const float fw = f * bw < 12 ? 12 : f * bw;
        draw_cell("slider_fg_h_hover.png", bx, py, fw, 8, 0, 0, 1, 1, 3, 1);
        py -= 26;
    }
    // Scroll bars.
    const float sx = W - m - 200;
    const float sy = top - c3h + 16;
    draw_cell("scrollbar_v.png", sx, sy + 24, 12, 170, 0, 0, 1, 1, 1, 3);
    natural("scroll_btn_v.png", sx, sy + 194, 0, 1, 2, 2);
    natural("scroll_btn_v.png", sx, sy + 12, 0, 0, 2, 2);
    draw_cell("scrollbar_thumb_v.png", sx, sy + 90, 12, 60, 0, 0, 1, 1, 1, 3);
    draw_cell("scrollbar_h.png", sx + 24, sy, 140, 12, 0, 0, 1, 1, 3, 1);
    natural("scroll_btn_h.png", sx + 12, sy, 0, 0, 2, 2);
    natural("scroll_btn_h.png", sx + 164, sy, 1, 1, 2, 2);
    draw_cell("scrollbar_thumb_h.png", sx + 60, sy, 50, 12, 0, 0, 1, 1, 3, 1);
    natural("scrollbar_corner.png", sx, sy);
    // Focus rings stretched to three sizes.
    nine("focus_res_major.png", m + 16, top - c3h + 16, 60, 30);
    nine("focus_res_square.png", m + 92, top - c3h + 16, 140, 40);
    nine("focus_res_tertiary_glow_only.png", m + 248, top - c3h + 16, 220, 60);

    // Card 4 (bottom): palette swatches, the palette image, the loading backdrop, the cursors.
    top -= c3h + m;
    const float c4h = top - m;
    card(m, m, W - 2 * m, c4h);
    for (int n = 0; n < 8; ++n) {
        GUI_set_palette_color(n);
        const float x = m + 16 + 44 * static_cast<float>(n);
        OGL_fill_rect(k_card_edge, 1.0f, x - 1, top - 16 - 41, 38, 42);
        OGL_fill_rect(GUI_palette_entry, 1.0f, x, top - 16 - 40, 36, 40);
    }
    natural("palette.png", m + 16, top - 236);
    // The loading backdrop scaled to cover a 16:9 frame.
    const std::string backdrop = "image_background_screenshot_ins.png";
    GUI_draw_image(backdrop, 4, static_cast<int>(m + 96), static_cast<int>(top - 236), static_cast<int>(m + 96 + 272),
                   static_cast<int>(top - 236 + 153), 1.0f);
    // Cursors on a darker well, so their white fill and dark edge both show.
    const float wx = m + 392, ww = W - 2 * m - 408;
    const float wh = 160;
    OGL_fill_rect(k_well, 1.0f, wx, top - 16 - wh, ww, wh);
    // A loading screen in miniature: the backdrop with a translucent bar and a progress bar.
    const float lh = c4h - 32 - wh - 16, lw = lh * 16 / 9;
    GUI_draw_image(backdrop, 4, static_cast<int>(wx), static_cast<int>(m + 16), static_cast<int>(wx + lw),
                   static_cast<int>(m + 16 + lh), 1.0f);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_fill_rect(k_shade, 0.55f, wx, m + 16, lw, 34);
    draw_cell("slider_bg_graph.png", wx + 16, m + 29, lw - 32, 8, 0, 0, 1, 1, 3, 1);
    draw_cell("slider_fg_h_hover.png", wx + 16, m + 29, (lw - 32) * 0.6f, 8, 0, 0, 1, 1, 3, 1);
    // The same backdrop stretched (fit 3) beside it, for comparison.
    GUI_draw_image(backdrop, 3, static_cast<int>(wx + lw + 16), static_cast<int>(m + 16), static_cast<int>(wx + ww),
                   static_cast<int>(m + 16 + lh), 1.0f);
    const char* cursors[] = {"mc_rot1",        "mc_rot1_lft",   "mc_rot1_rgt",        "mc_rot2",     "mc_rot2_lft",
                             "mc_rot2_rgt",    "mc_rot3",       "mc_rot3_lft",        "mc_rot3_rgt", "mc_up_dn",
                             "mc_dn",          "mc_up",         "mc_lft_rgt",         "mc_lft",      "mc_rgt",
                             "mc_button",      "mc_handle",     "mc_handle_dragging", "mc_butn_up",  "mc_butn_dn",
                             "mc_four_arrows", "mc_splitter_h", "mc_splitter_v",      "mc_text"};
    float cx = wx + 16, cy = top - 16 - 64;
    for (const char* name : cursors) {
        const float cw = GUI_get_image(std::string(name) + ".png").point_width();
        if (cx + cw > wx + ww - 12) {
            cx = wx + 16;
            cy -= 72;
        }
        natural(std::string(name) + ".png", cx, cy);
        cx += cw + 16;
    }
}

}  // namespace

void gallery_draw_imageset(int width, int height) { draw_imageset(width, height); }
