#include "core/OGL/OGL_font_effects.h"
#include "core/OGL/OGL_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

const OGL_font_effect g_font_effects[OGL_font_effect_count] = {
    {0, 0, 0, 0, 0, nullptr, OGL_effect_box_identity, OGL_effect_plain_render},
    {1, 0, 0, 0, 0, OGL_effect_outline_init, OGL_effect_outline_metric, OGL_effect_outline_render},
    {0, 0, 0, 0, 0, OGL_effect_glow_init, OGL_effect_glow_metric, OGL_effect_glow_render},
    {1, 0, 0, 0, 0, OGL_effect_split_init, OGL_effect_box_identity, OGL_effect_split_render},
};

namespace {

// Copies a bitmap into one channel of the cell; bytes that fall outside the cell are dropped.
void copy_bitmap(const OGL_glyph_bitmap& b, int x, int y, unsigned char* cell, int step, int stride, int w, int h,
                 int channel)
{
    for (int r = 0; r < b.rows; ++r) {
        const int cy = y + r;
        if (cy < 0 || cy >= h) continue;
        for (int c = 0; c < b.width; ++c) {
            const int cx = x + c;
            if (cx < 0 || cx >= w) continue;
            cell[cy * stride + cx * step + channel] = b.buffer[r * b.width + c];
        }
    }
}

// Glow radius in whole pixels; a strength of 0 (or less) means no blur at all.
int glow_extent(float amount) { return amount > 0 ? static_cast<int>(std::ceil(2 * amount)) : 0; }

}  // namespace

void OGL_effect_outline_init(OGL_font_effect& e, float s, std::int32_t p)
{
    e.amount = s;
    e.stroke_factor = s;
    e.overhang_px = e.margin_px = static_cast<std::int32_t>(std::ceil(p * s));
}

void OGL_effect_glow_init(OGL_font_effect& e, float s, std::int32_t p)
{
    e.amount = p * s;
    e.overhang_px = e.margin_px = glow_extent(e.amount);
}

void OGL_effect_split_init(OGL_font_effect& e, float s, std::int32_t p)
{
    e.amount = p > 0 ? s * 255 * 2 / p : 0;
    e.overhang_px = e.margin_px = 0;
}

void OGL_effect_box_identity(const OGL_font_effect&, const OGL_glyph_box& glyph, const OGL_glyph_box&,
                             OGL_glyph_box& cell)
{
    cell = glyph;
}

void OGL_effect_outline_metric(const OGL_font_effect&, const OGL_glyph_box& g, const OGL_glyph_box& s,
                               OGL_glyph_box& cell)
{
    cell = {std::min(g.x0, s.x0), std::min(g.y0, s.y0), std::max(g.x1, s.x1), std::max(g.y1, s.y1)};
}

void OGL_effect_glow_metric(const OGL_font_effect& e, const OGL_glyph_box& g, const OGL_glyph_box&, OGL_glyph_box& cell)
{
    const int m = glow_extent(e.amount);
    cell = {g.x0 - m, g.y0 - m, g.x1 + m, g.y1 + m};
}

void OGL_effect_plain_render(const OGL_font_effect&, const OGL_glyph_bitmap& g, int gx, int gy, const OGL_glyph_bitmap*,
                             int, int, unsigned char* cell, int step, int stride, int w, int h)
{
    copy_bitmap(g, gx, gy, cell, step, stride, w, h, 0);
}

void OGL_effect_outline_render(const OGL_font_effect&, const OGL_glyph_bitmap& g, int gx, int gy,
                               const OGL_glyph_bitmap* s, int sx, int sy, unsigned char* cell, int step, int stride,
                               int w, int h)
{
    copy_bitmap(g, gx, gy, cell, step, stride, w, h, 0);
    if (s) copy_bitmap(*s, sx, sy, cell, step, stride, w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = cell + y * stride + x * step;
            if (p[1]) p[0] = static_cast<unsigned char>(p[0] * (255 - p[1]) / 255);
        }
}

void OGL_effect_glow_render(const OGL_font_effect& e, const OGL_glyph_bitmap& g, int gx, int gy,
                            const OGL_glyph_bitmap*, int, int, unsigned char* cell, int step, int stride, int w, int h)
{
    copy_bitmap(g, gx, gy, cell, step, stride, w, h, 0);
    // A zero deviation has no kernel (its weights divide by zero): the glyph stays as it is.
    if (!(e.amount > 0) || w <= 0 || h <= 0) return;
    std::vector<std::int32_t> k;
    OGL_integer_kernel(e.amount, 2, k);
    // Rows into a column-major buffer, then its columns back into the cell.
    std::vector<unsigned char> tmp(static_cast<std::size_t>(w) * h);
    OGL_convolve_8bit(cell, step, stride, tmp.data(), h, 1, w, h, k);
    OGL_convolve_8bit(tmp.data(), 1, h, cell, stride, step, h, w, k);
}

void OGL_effect_split_render(const OGL_font_effect& e, const OGL_glyph_bitmap& g, int gx, int gy,
                             const OGL_glyph_bitmap*, int, int, unsigned char* cell, int step, int stride, int w, int h)
{
    copy_bitmap(g, gx, gy, cell, step, stride, w, h, 0);
    for (int r = 0; r < h; ++r) {
        const int d = std::abs(r - h / 2);
        for (int x = 0; x < w; ++x) {
            unsigned char* p = cell + r * stride + x * step;
            const int v = p[0];
            const int keep = std::clamp(v - static_cast<int>(d * e.amount), 0, 255);
            p[0] = static_cast<unsigned char>(keep);
            p[1] = static_cast<unsigned char>(v - keep);
        }
    }
}
