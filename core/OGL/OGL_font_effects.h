#pragma once
// Glyph effects: what a font writes into a glyph's atlas cell (plain coverage, a stroked
// outline, a blurred glow, a two-tone split) and how large the cell is.
#include <cstdint>

// A glyph bitmap: 8-bit coverage, bottom row first, rows `width` bytes apart.
struct OGL_glyph_bitmap {
    int rows = 0;
    int width = 0;
    const unsigned char* buffer = nullptr;
};

// x0, y0, x1, y1 in pixels relative to the pen on the baseline, y up; x1 and y1 exclusive.
struct OGL_glyph_box {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct OGL_font_effect {
    std::int32_t two_channel;
    float amount;
    float stroke_factor;
    std::int32_t overhang_px;
    std::int32_t margin_px;
    void (*init)(OGL_font_effect& effect, float strength, std::int32_t pixel_size);
    void (*metric)(const OGL_font_effect& effect, const OGL_glyph_box& glyph, const OGL_glyph_box& stroke,
                   OGL_glyph_box& cell);
    void (*render)(const OGL_font_effect& effect, const OGL_glyph_bitmap& glyph, int glyph_x, int glyph_y,
                   const OGL_glyph_bitmap* stroke, int stroke_x, int stroke_y, unsigned char* cell, int pixel_step,
                   int row_stride, int cell_width, int cell_height);
};

constexpr int OGL_font_effect_count = 4;
extern const OGL_font_effect g_font_effects[OGL_font_effect_count];

void OGL_effect_outline_init(OGL_font_effect& effect, float strength, std::int32_t pixel_size);
void OGL_effect_glow_init(OGL_font_effect& effect, float strength, std::int32_t pixel_size);
void OGL_effect_split_init(OGL_font_effect& effect, float strength, std::int32_t pixel_size);

void OGL_effect_box_identity(const OGL_font_effect& effect, const OGL_glyph_box& glyph, const OGL_glyph_box& stroke,
                             OGL_glyph_box& cell);
void OGL_effect_outline_metric(const OGL_font_effect& effect, const OGL_glyph_box& glyph, const OGL_glyph_box& stroke,
                               OGL_glyph_box& cell);
void OGL_effect_glow_metric(const OGL_font_effect& effect, const OGL_glyph_box& glyph, const OGL_glyph_box& stroke,
                            OGL_glyph_box& cell);

void OGL_effect_plain_render(const OGL_font_effect& effect, const OGL_glyph_bitmap& glyph, int glyph_x, int glyph_y,
                             const OGL_glyph_bitmap* stroke, int stroke_x, int stroke_y, unsigned char* cell,
                             int pixel_step, int row_stride, int cell_width, int cell_height);
void OGL_effect_outline_render(const OGL_font_effect& effect, const OGL_glyph_bitmap& glyph, int glyph_x, int glyph_y,
                               const OGL_glyph_bitmap* stroke, int stroke_x, int stroke_y, unsigned char* cell,
                               int pixel_step, int row_stride, int cell_width, int cell_height);
void OGL_effect_glow_render(const OGL_font_effect& effect, const OGL_glyph_bitmap& glyph, int glyph_x, int glyph_y,
                            const OGL_glyph_bitmap* stroke, int stroke_x, int stroke_y, unsigned char* cell,
                            int pixel_step, int row_stride, int cell_width, int cell_height);
void OGL_effect_split_render(const OGL_font_effect& effect, const OGL_glyph_bitmap& glyph, int glyph_x, int glyph_y,
                             const OGL_glyph_bitmap* stroke, int stroke_x, int stroke_y, unsigned char* cell,
                             int pixel_step, int row_stride, int cell_width, int cell_height);
