/*
 * Draws anti-aliased shapes into a floating-point RGBA canvas by measuring how far a pixel's
 * centre lies from the shape's edge. A shape function works out its bounds, lets for_pixels walk
 * the canvas pixels near them, turns the signed distance into a coverage and hands it with a
 * colour to paint_canvas::blend. Since blend composites over what is already there, the order of
 * calls matters: later shapes lie on top of earlier ones. The bytes method converts the finished
 * picture to 8-bit channels.
 */
#include "tools/imageset/imageset_paint.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Area of a pixel covered by the inside of a distance field, for a one-pixel wide edge.
float coverage(float d) { return clamp01(0.5f - d); }

unsigned char to_byte(float v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0f)); }

// Calls f(x, y, px, py) for every pixel whose centre lies in the box grown by `grow`.
template <typename F>
void for_pixels(const paint_canvas& c, float x0, float y0, float x1, float y1, float grow, F f)
{
    // A shape far off the canvas, or the reversed bounds of an empty point list, leaves the first
    // index above the last, so the loops do not run.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0 - grow)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0 - grow)));
    const int ix1 = std::min(c.width() - 1, static_cast<int>(std::ceil(x1 + grow)));
    const int iy1 = std::min(c.height() - 1, static_cast<int>(std::ceil(y1 + grow)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) f(x, y, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

// Signed distance to a closed polygon, negative inside (even-odd rule).
float sd_polygon(float px, float py, const std::vector<float>& xy)
{
    const std::size_t n = xy.size() / 2;
    float d = 1e9f;
    bool inside = false;
    // j trails i by one point and starts at the last, which closes the polygon without a repeated
    // first point.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const float ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * j], by = xy[2 * j + 1];
        d = std::min(d, paint_sd_segment(px, py, ax, ay, bx, by));
        // Counts edges crossed by a ray toward +x. Comparing both ends with > counts a shared
        // vertex once and skips horizontal edges, so by - ay is not zero in the division.
        if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) inside = !inside;
    }
    return inside ? -d : d;
}

void bounds_of(const std::vector<float>& xy, float& x0, float& y0, float& x1, float& y1)
{
    // Starts reversed so that the first point replaces all four limits; with no points they stay
    // reversed and for_pixels visits nothing.
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        x0 = std::min(x0, xy[i]);
        x1 = std::max(x1, xy[i]);
        y0 = std::min(y0, xy[i + 1]);
        y1 = std::max(y1, xy[i + 1]);
    }
}

}  // namespace

paint_color paint_rgb(int r, int g, int b, float a)
{
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

paint_color paint_mix(const paint_color& a, const paint_color& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

paint_color paint_shade(const paint_color& c, float f)
{
    // The target keeps c's alpha, so shading changes the colour channels but not the opacity.
    const paint_color target = f > 0 ? paint_color{1, 1, 1, c.a} : paint_color{0, 0, 0, c.a};
    return paint_mix(c, target, std::fabs(f));
}

paint_color paint_mute(const paint_color& c, float amount, float alpha)
{
    // The weights add up to 1, so a colour that is already grey keeps its brightness.
    const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    paint_color m = paint_mix(c, {grey, grey, grey, c.a}, amount);
    m.a *= alpha;
    return m;
}

paint_canvas::paint_canvas(int width, int height)
    : m_width(width), m_height(height), m_px(static_cast<std::size_t>(width) * height, paint_color{0, 0, 0, 0})
{
}

void paint_canvas::blend(int x, int y, const paint_color& c, float cov)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const float a = clamp01(c.a * cov);
    if (a <= 0.0f) return;
    paint_color& d = m_px[static_cast<std::size_t>(y) * m_width + x];
    // Source-over for colours that are not premultiplied: the sums are weighted by alpha and
    // divided by the resulting alpha. Alpha 0.5 over a pixel of alpha 0.5 gives 0.5 + 0.25 = 0.75,
    // the new colour weighing 2/3. Over an empty pixel k is 0 and the colour is taken unchanged.
    const float out_a = a + d.a * (1.0f - a);
    if (out_a <= 0.0f) return;
    const float k = d.a * (1.0f - a);
    d.r = (c.r * a + d.r * k) / out_a;
    d.g = (c.g * a + d.g * k) / out_a;
    d.b = (c.b * a + d.b * k) / out_a;
    d.a = out_a;
}

std::vector<unsigned char> paint_canvas::bytes(int channels) const
{
    std::vector<unsigned char> out;
    out.reserve(m_px.size() * static_cast<std::size_t>(channels));
    for (const paint_color& c : m_px) {
        out.push_back(to_byte(c.r));
        out.push_back(to_byte(c.g));
        out.push_back(to_byte(c.b));
        if (channels == 4) out.push_back(to_byte(c.a));
    }
    return out;
}

float paint_sd_round_box(float px, float py, const paint_box& b, float radius)
{
    const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
    // Half sizes of the box shrunk by the radius; the distance is measured to that box and the
    // radius taken off at the end, which rounds the corners. For a box 0..10 with radius 2, the
    // point (5, 12) has qy = 7 - 3 = 4 and ends at 4 - 2 = 2.
    const float hx = (b.x1 - b.x0) * 0.5f - radius, hy = (b.y1 - b.y0) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float paint_sd_segment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // Clamping t makes points beyond an end measure to that end, which gives strokes their round
    // caps. A segment of zero length would divide by zero, so it counts as its start point.
    const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

paint_fill paint_solid(const paint_color& c)
{
    return [c](float, float) { return c; };
}

paint_fill paint_vertical(const paint_color& bottom, const paint_color& top, float y0, float y1)
{
    // Captures copies, so the fill may outlive the arguments. Beyond y0 and y1 the end colours
    // continue.
    return [=](float, float y) { return paint_mix(bottom, top, clamp01((y - y0) / (y1 - y0))); };
}

void paint_round_box(paint_canvas& c, const paint_box& b, float radius, const paint_fill& fill)
{
    for_pixels(c, b.x0, b.y0, b.x1, b.y1, 1, [&](int x, int y, float px, float py) {
        const float cov = coverage(paint_sd_round_box(px, py, b, radius));
        if (cov > 0) c.blend(x, y, fill(px, py), cov);
    });
}

void paint_round_frame(paint_canvas& c, const paint_box& b, float radius, float width, const paint_color& color)
{
    for_pixels(c, b.x0, b.y0, b.x1, b.y1, 1, [&](int x, int y, float px, float py) {
        const float d = paint_sd_round_box(px, py, b, radius);
        // The second term cuts away the inside deeper than `width`. With a width of 2, d = -1 is
        // fully covered, d = -2 half and d = -3 not at all.
        const float cov = std::min(coverage(d), coverage(-d - width));
        if (cov > 0) c.blend(x, y, color, cov);
    });
}

void paint_round_glow(paint_canvas& c, const paint_box& b, float radius, float spread, const paint_color& color)
{
    for_pixels(c, b.x0, b.y0, b.x1, b.y1, spread + 1, [&](int x, int y, float px, float py) {
        const float d = paint_sd_round_box(px, py, b, radius);
        if (d <= -0.5f || d >= spread) return;
        const float t = clamp01(d / spread);
        const float fade = (1.0f - t) * (1.0f - t);
        // coverage(-d) keeps the halo out of the box, with a soft start at its edge. With a spread
        // of 8, a pixel at d = 4 gets (1 - 0.5) squared, a quarter of the colour's alpha.
        c.blend(x, y, color, fade * coverage(-d));
    });
}

void paint_disc(paint_canvas& c, float cx, float cy, float r, const paint_fill& fill)
{
    for_pixels(c, cx - r, cy - r, cx + r, cy + r, 1, [&](int x, int y, float px, float py) {
        const float d = std::hypot(px - cx, py - cy) - r;
        const float cov = coverage(d);
        if (cov > 0) c.blend(x, y, fill(px, py), cov);
    });
}

void paint_ring(paint_canvas& c, float cx, float cy, float r, float width, const paint_color& color)
{
    for_pixels(c, cx - r, cy - r, cx + r, cy + r, 1, [&](int x, int y, float px, float py) {
        const float d = std::hypot(px - cx, py - cy) - r;
        const float cov = std::min(coverage(d), coverage(-d - width));
        if (cov > 0) c.blend(x, y, color, cov);
    });
}

void paint_polyline(paint_canvas& c, const std::vector<float>& xy, float width, const paint_color& color)
{
    float x0, y0, x1, y1;
    bounds_of(xy, x0, y0, x1, y1);
    const float half = width * 0.5f;
    for_pixels(c, x0, y0, x1, y1, half + 1, [&](int x, int y, float px, float py) {
        float d = 1e9f;
        // Takes the nearest segment and blends once per pixel, so a translucent colour does not
        // darken where segments meet or cross. Fewer than two points draw nothing.
        for (std::size_t i = 0; i + 3 < xy.size(); i += 2)
            d = std::min(d, paint_sd_segment(px, py, xy[i], xy[i + 1], xy[i + 2], xy[i + 3]));
        const float cov = coverage(d - half);
        if (cov > 0) c.blend(x, y, color, cov);
    });
}

void paint_polygon(paint_canvas& c, const std::vector<float>& xy, const paint_color& color)
{
    float x0, y0, x1, y1;
    bounds_of(xy, x0, y0, x1, y1);
    for_pixels(c, x0, y0, x1, y1, 1, [&](int x, int y, float px, float py) {
        const float cov = coverage(sd_polygon(px, py, xy));
        if (cov > 0) c.blend(x, y, color, cov);
    });
}

void paint_outlined_polygon(paint_canvas& c, const std::vector<float>& xy, const paint_color& fill,
                            const paint_color& edge, float width)
{
    float x0, y0, x1, y1;
    bounds_of(xy, x0, y0, x1, y1);
    for_pixels(c, x0, y0, x1, y1, width + 1, [&](int x, int y, float px, float py) {
        const float d = sd_polygon(px, py, xy);
        const float outer = coverage(d - width);
        if (outer <= 0) return;
        // The edge colour goes under the whole shape and the fill over it, so no gap shows between
        // them; a translucent fill lets the edge colour through.
        c.blend(x, y, edge, outer);
        const float inner = coverage(d);
        if (inner > 0) c.blend(x, y, fill, inner);
    });
}
