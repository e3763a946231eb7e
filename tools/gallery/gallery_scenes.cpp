/*
 * Draws the rectangle scene and the benchmark's field of rectangles directly through the immediate
 * drawing calls, keeping no state between frames. Both start by filling the whole window with the
 * background, then paint from back to front, so the order of calls decides what lies on top.
 * Positions are worked out from the window size with y running upwards, and colours are indices
 * into the colour table.
 */
#include "tools/gallery/gallery_scenes.h"

#include "core/OGL/OGL_immediate_draw.h"

namespace {

// Colour-table entries of the swatch sheet: the brand blues and accents, the chrome greys,
// then the light and warm family.
const int k_swatches[3][8] = {
    {34, 37, 39, 47, 50, 38, 51, 52},
    {33, 35, 36, 40, 43, 44, 45, 46},
    {97, 98, 99, 100, 101, 102, 103, 0},
};
const int k_accents[8] = {34, 37, 39, 47, 50, 51, 52, 46};

constexpr int k_background = 41;
constexpr int k_panel = 42;
constexpr int k_panel_edge = 43;
constexpr int k_swatch_edge = 44;

void panel(float x, float y, float w, float h)
{
    OGL_fill_rect(k_panel, 1.0f, x, y, w, h);
    // One less than the size puts the far edges on the panel's last pixels: at x = 24 and w = 100
    // the fill covers 24 to 123, and the outline ends at 123.
    OGL_frame_rect(k_panel_edge, 1.0f, x, y, w - 1.0f, h - 1.0f);
}

void draw_rects(int width, int height)
{
    const float m = 24.0f;
    OGL_fill_rect(k_background, 1.0f, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    // Swatch sheet: three rows of eight filled swatches with a hairline edge.
    const float top_h = 304.0f;
    const float top_y = static_cast<float>(height) - m - top_h;
    const float top_w = static_cast<float>(width) - 2.0f * m;
    panel(m, top_y, top_w, top_h);
    const float sw = 96.0f, sh = 72.0f, gap = 14.0f;
    const float grid_w = 8.0f * sw + 7.0f * gap, grid_h = 3.0f * sh + 2.0f * gap;
    // Centres the grid in the panel. It is 8 * 96 + 7 * 14 = 866 wide, so in a window of 1280 it
    // starts at 24 + (1232 - 866) / 2 = 207.
    const float gx = m + (top_w - grid_w) / 2.0f, gy = top_y + (top_h - grid_h) / 2.0f;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) {
            const float x = gx + static_cast<float>(col) * (sw + gap);
            // y grows upwards, so the row is flipped to put the table's first row at the top.
            const float y = gy + static_cast<float>(2 - row) * (sh + gap);
            OGL_fill_rect(k_swatches[row][col], 1.0f, x, y, sw, sh);
            OGL_frame_rect(k_swatch_edge, 1.0f, x - 1.0f, y - 1.0f, sw + 1.0f, sh + 1.0f);
        }

    // Lower left: nested outlines, and filled tiles with outlines at half alpha.
    const float low_h = top_y - 2.0f * m;
    const float half_w = (top_w - m) / 2.0f;
    panel(m, m, half_w, low_h);
    const float cx = m + 24.0f, cy = m + 24.0f, side = low_h - 48.0f;
    for (int i = 0; i < 8; ++i) {
        // Each outline is 24 smaller than the one around it, 168 in total for the last. The side
        // is the window height less 424, so the nest needs a window higher than 592.
        const float inset = 12.0f * static_cast<float>(i);
        OGL_frame_rect(k_accents[i], 1.0f, cx + inset, cy + inset, side - 2.0f * inset, side - 2.0f * inset);
    }
    const float tx = cx + side + 24.0f;
    // The tiles get the width the square leaves over. At 1280 x 800 the square is 376 wide and the
    // tiles 156; a higher window makes them narrower.
    const float tw = m + half_w - 24.0f - tx;
    for (int i = 0; i < 4; ++i) {
        const float ty = cy + static_cast<float>(i) * (side / 4.0f);
        // Only the fill is half transparent; the outline drawn over it is opaque.
        OGL_fill_rect(k_accents[i], 0.5f, tx, ty + 4.0f, tw, side / 4.0f - 8.0f);
        OGL_frame_rect(k_accents[i], 1.0f, tx, ty + 4.0f, tw - 1.0f, side / 4.0f - 9.0f);
    }

    // Lower right: lines, level, upright and fanned out.
    const float rx = 2.0f * m + half_w;
    panel(rx, m, half_w, low_h);
    const float lx = rx + 24.0f, lw = half_w - 48.0f;
    const float ly = m + low_h - 24.0f;
    for (int i = 0; i < 8; ++i) {
        const float y = ly - static_cast<float>(i) * 10.0f;
        OGL_draw_line(k_accents[i], 1.0f, lx, y, lx + lw * 0.5f - 12.0f, y);
    }
    for (int i = 0; i < 8; ++i) {
        const float x = lx + lw * 0.5f + 12.0f + static_cast<float>(i) * 12.0f;
        OGL_draw_line(k_accents[i], 1.0f, x, ly - 70.0f, x, ly);
    }
    const float fx = lx, fy = m + 24.0f, reach = low_h - 140.0f;
    for (int i = 0; i <= 16; ++i) {
        const float t = static_cast<float>(i) / 16.0f;
        // The end points slide along a straight slope, from directly above the corner at t = 0 to
        // directly right of it at t = 1, which makes 17 lines.
        OGL_draw_line(k_accents[i % 8], 1.0f, fx, fy, fx + lw * t, fy + reach * (1.0f - t));
    }
}

}  // namespace

void gallery_draw_rects(int width, int height) { draw_rects(width, height); }

void gallery_draw_rect_field(int count, int width, int height)
{
    OGL_fill_rect(k_background, 1.0f, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    const int columns = 100;
    const float cw = static_cast<float>(width) / columns;
    // Rounds up so that a part-filled last row still gets its space: 250 items need 3 rows. A
    // count of 0 gives 0 rows, which the next line turns into 1 to avoid dividing by zero.
    const int rows = (count + columns - 1) / columns;
    const float ch = static_cast<float>(height) / static_cast<float>(rows > 0 ? rows : 1);
    for (int i = 0; i < count; ++i) {
        // Item 205 lands in column 5 of row 2, with row 0 at the bottom.
        const float x = static_cast<float>(i % columns) * cw, y = static_cast<float>(i / columns) * ch;
        OGL_fill_rect(k_accents[i % 8], 1.0f, x + 1.0f, y + 1.0f, cw - 2.0f, ch - 2.0f);
    }
    // Outlines and lines get passes of their own, so every outline lies over all the fills and
    // every diagonal over both.
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % columns) * cw, y = static_cast<float>(i / columns) * ch;
        OGL_frame_rect(k_swatch_edge, 1.0f, x, y, cw - 1.0f, ch - 1.0f);
    }
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % columns) * cw, y = static_cast<float>(i / columns) * ch;
        OGL_draw_line(0, 1.0f, x, y, x + cw, y + ch);
    }
}
