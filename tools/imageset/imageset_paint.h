#pragma once
// A small painter for the interface images: an RGBA canvas whose first row is the bottom one (as
// the toolkit counts cells), and anti-aliased shapes measured by signed distance. Coordinates are
// pixel units with y up; pixel (x, y) covers [x, x+1) x [y, y+1) and is sampled at its centre.
#include <functional>
#include <string>
#include <vector>

struct paint_color {
    float r = 0, g = 0, b = 0, a = 1;  // 0..1, not premultiplied
};

// 0..255 channels.
paint_color paint_rgb(int r, int g, int b, float a = 1.0f);
// Mixes a toward b by t.
paint_color paint_mix(const paint_color& a, const paint_color& b, float t);
// Lighter (f > 0, toward white) or darker (f < 0, toward black) by |f|.
paint_color paint_shade(const paint_color& c, float f);
// Halfway to its own grey by `amount`, with the alpha multiplied by `alpha`.
paint_color paint_mute(const paint_color& c, float amount, float alpha);

struct paint_box {
    float x0, y0, x1, y1;
    paint_box inset(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

class paint_canvas {
public:
    paint_canvas(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    paint_color at(int x, int y) const { return m_px[static_cast<std::size_t>(y) * m_width + x]; }
    // Lays c over the pixel with the given coverage (0..1).
    void blend(int x, int y, const paint_color& c, float coverage);
    // 8-bit rows of 3 (RGB) or 4 (RGBA) channels, bottom row first.
    std::vector<unsigned char> bytes(int channels) const;
    // Raw access for whole-picture generators.
    std::vector<paint_color>& pixels() { return m_px; }

private:
    int m_width, m_height;
    std::vector<paint_color> m_px;
};

// Signed distances (negative inside).
float paint_sd_round_box(float px, float py, const paint_box& b, float radius);
float paint_sd_segment(float px, float py, float ax, float ay, float bx, float by);

// A colour that may vary with the position (gradients).
using paint_fill = std::function<paint_color(float x, float y)>;
paint_fill paint_solid(const paint_color& c);
// Vertical gradient over [y0, y1]: `bottom` at y0, `top` at y1.
paint_fill paint_vertical(const paint_color& bottom, const paint_color& top, float y0, float y1);

// Shapes, each visiting only the pixels of its bounds (clipped to the canvas and to `clip` when
// given).
void paint_round_box(paint_canvas& c, const paint_box& b, float radius, const paint_fill& fill);
// A band of `width` just inside the box's edge.
void paint_round_frame(paint_canvas& c, const paint_box& b, float radius, float width, const paint_color& color);
// A soft halo outside the box fading to nothing over `spread` pixels.
void paint_round_glow(paint_canvas& c, const paint_box& b, float radius, float spread, const paint_color& color);
void paint_disc(paint_canvas& c, float cx, float cy, float r, const paint_fill& fill);
void paint_ring(paint_canvas& c, float cx, float cy, float r, float width, const paint_color& color);
// An open polyline stroked with round ends and joins.
void paint_polyline(paint_canvas& c, const std::vector<float>& xy, float width, const paint_color& color);
// A filled convex or concave polygon (even-odd), anti-aliased at its edges.
void paint_polygon(paint_canvas& c, const std::vector<float>& xy, const paint_color& color);
// The polygon with an outline of `width` around it in `edge` (cursor look).
void paint_outlined_polygon(paint_canvas& c, const std::vector<float>& xy, const paint_color& fill,
                            const paint_color& edge, float width);
