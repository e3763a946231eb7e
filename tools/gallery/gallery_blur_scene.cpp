// The "blur" scene: bright striped artwork behind two frosted-glass panels, a card in the middle
// and a sheet flush with the window's right edge. Each panel blurs what lies under it through a
// pair of pool render targets, masked to its rounded outline with the stencil buffer, then gets
// a light frost, a soft edge and a shadow outside it.
#include "tools/gallery/gallery_scenes.h"

#include "core/OGL/OGL_blur.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <cmath>
#include <vector>

namespace {

struct rgba {
    float r, g, b, a;
};
struct point {
    float x, y;
};

rgba with_alpha(rgba c, float a) { return {c.r, c.g, c.b, a}; }
rgba mix(rgba p, rgba q, float t)
{
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

const rgba k_blue{0.086f, 0.471f, 0.710f, 1.0f};
const rgba k_orange{0.984f, 0.690f, 0.231f, 1.0f};
const rgba k_teal{0.125f, 0.788f, 0.667f, 1.0f};
const rgba k_magenta{0.910f, 0.282f, 0.549f, 1.0f};
const rgba k_violet{0.486f, 0.361f, 1.0f, 1.0f};
const rgba k_lime{0.627f, 0.863f, 0.275f, 1.0f};
const rgba k_white{1.0f, 1.0f, 1.0f, 1.0f};
const rgba k_black{0.0f, 0.0f, 0.0f, 1.0f};

void color(const rgba& c) { OGL_set_current_color(c.r, c.g, c.b, c.a); }
void vertex(const rgba& c, float x, float y)
{
    color(c);
    OGL_Vertex2f(x, y);
}

// A rounded rectangle's outline, clockwise in the y-up frame, grown by `grow`; radii per corner
// (bottom-left, top-left, top-right, bottom-right).
std::vector<point> outline(float x, float y, float w, float h, const float radii[4], float grow)
{
    // Growing keeps the corners' centres: a radius that would turn negative becomes a sharp corner.
    const int k_steps = 10;
    x -= grow;
    y -= grow;
    w += 2 * grow;
    h += 2 * grow;
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = std::fmax(radii[i] + grow, 0.0f);
    struct corner {
        float cx, cy, r, from;
    };
    const corner corners[4] = {
        {x + r[1], y + h - r[1], r[1], 180.0f},
        {x + w - r[2], y + h - r[2], r[2], 90.0f},
        {x + w - r[3], y + r[3], r[3], 0.0f},
        {x + r[0], y + r[0], r[0], -90.0f},
    };
    std::vector<point> out;
    for (const corner& c : corners)
        for (int i = 0; i <= k_steps; ++i) {
            const float a = (c.from - 90.0f * static_cast<float>(i) / k_steps) * 3.14159265f / 180.0f;
            out.push_back({c.cx + c.r * std::cos(a), c.cy + c.r * std::sin(a)});
        }
    return out;
}

// Filled rounded rectangle, shaded from `bottom` to `top`, with a one-pixel feathered rim so
// its edge is smooth without multisampling.
void fill_round(float x, float y, float w, float h, const float radii[4], rgba bottom, rgba top)
{
    const std::vector<point> in = outline(x, y, w, h, radii, -0.5f), out = outline(x, y, w, h, radii, 0.5f);
    auto shade = [&](float py) { return mix(bottom, top, std::fmin(std::fmax((py - y) / h, 0.0f), 1.0f)); };
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_Begin(GL_TRIANGLE_FAN);
    vertex(shade(y + h / 2), x + w / 2, y + h / 2);
    for (const point& p : in) vertex(shade(p.y), p.x, p.y);
    vertex(shade(in[0].y), in[0].x, in[0].y);
    OGL_End();
    OGL_Begin(GL_QUAD_STRIP);
    for (std::size_t i = 0; i <= in.size(); ++i) {
        const point& o = out[i % out.size()];
        const point& n = in[i % in.size()];
        vertex(shade(n.y), n.x, n.y);
        vertex(with_alpha(shade(o.y), 0.0f), o.x, o.y);
    }
    OGL_End();
}

void fill_round(float x, float y, float w, float h, float r, rgba c)
{
    const float radii[4] = {r, r, r, r};
    fill_round(x, y, w, h, radii, c, c);
}

// A ring from the outline grown by `from` (colour `inner`) to grown by `to` (colour `outer`).
void ring(float x, float y, float w, float h, const float radii[4], float from, float to, rgba inner, rgba outer)
{
    const std::vector<point> a = outline(x, y, w, h, radii, from), b = outline(x, y, w, h, radii, to);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_Begin(GL_QUAD_STRIP);
    for (std::size_t i = 0; i <= a.size(); ++i) {
        const point& p = b[i % b.size()];
        const point& q = a[i % a.size()];
        vertex(inner, q.x, q.y);
        vertex(outer, p.x, p.y);
    }
    OGL_End();
}

void disc(float cx, float cy, float r, rgba centre, rgba rim)
{
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_Begin(GL_TRIANGLE_FAN);
    vertex(centre, cx, cy);
    const int n = 72;
    for (int i = 0; i <= n; ++i) {
        const float a = -2.0f * 3.14159265f * static_cast<float>(i) / n;
        vertex(rim, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    OGL_End();
}

// ---- Artwork -----------------------------------------------------------------------------------

void artwork(float W, float H)
{
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_Begin(GL_QUADS);
    const rgba bottom{0.10f, 0.06f, 0.20f, 1.0f}, top{0.04f, 0.08f, 0.16f, 1.0f};
    vertex(bottom, 0, 0);
    vertex(top, 0, H);
    vertex(top, W, H);
    vertex(bottom, W, 0);
    OGL_End();

    // Slanted stripes across the window.
    const rgba stripes[6] = {k_blue, k_orange, k_teal, k_magenta, k_violet, k_lime};
    const float band = 54.0f, gap = 30.0f, slant = 0.55f * H;
    int i = 0;
    for (float x = -slant; x < W; x += band + gap, ++i) {
        const rgba c = stripes[i % 6];
        OGL_Begin(GL_QUADS);
        vertex(with_alpha(c, 0.95f), x, 0);
        vertex(with_alpha(c, 0.55f), x + slant, H);
        vertex(with_alpha(c, 0.55f), x + slant + band, H);
        vertex(with_alpha(c, 0.95f), x + band, 0);
        OGL_End();
    }
    // Soft glows of colour.
    disc(0.30f * W, 0.62f * H, 0.22f * H, with_alpha(k_orange, 0.95f), with_alpha(k_orange, 0.0f));
    disc(0.78f * W, 0.30f * H, 0.30f * H, with_alpha(k_magenta, 0.9f), with_alpha(k_magenta, 0.0f));
    disc(0.55f * W, 0.85f * H, 0.18f * H, with_alpha(k_teal, 0.9f), with_alpha(k_teal, 0.0f));
    disc(0.12f * W, 0.15f * H, 0.20f * H, with_alpha(k_violet, 0.9f), with_alpha(k_violet, 0.0f));
    // Crisp shapes, so the blur has edges to soften.
    fill_round(0.50f * W - 0.06f * H, 0.50f * H, 0.12f * H, 0.12f * H, 0.06f * H, k_white);
    fill_round(0.04f * W, 0.75f * H, 0.16f * W, 0.05f * H, 0.025f * H, with_alpha(k_lime, 1.0f));
    OGL_flush_immediate();
}

// ---- Frosted panels ----------------------------------------------------------------------------

struct pool {
    OGL_fbo a{OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "library fbo"};
    OGL_fbo b{OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "library fbo"};
};

void stencil_mode(GLenum func, int ref, GLenum pass)
{
    OGL_flush_immediate();
    g_gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, func, ref, 0xFF);
    g_gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, pass);
}

void frosted_panel(pool& targets, float W, float H, float x, float y, float w, float h, const float radii[4],
                   float strength)
{
    // The panel's outline into the stencil buffer.
    OGL_flush_immediate();
    g_gl.glEnable(GL_STENCIL_TEST);
    g_gl.glClear(GL_STENCIL_BUFFER_BIT);
    g_gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    stencil_mode(GL_ALWAYS, 1, GL_REPLACE);
    fill_round(x, y, w, h, radii, k_white, k_white);
    OGL_flush_immediate();
    g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // A soft shadow outside the panel, a little below it.
    stencil_mode(GL_NOTEQUAL, 1, GL_KEEP);
    ring(x, y - 8.0f, w, h, radii, -2.0f, 30.0f, with_alpha(k_black, 0.38f), with_alpha(k_black, 0.0f));
    ring(x, y - 2.0f, w, h, radii, -1.0f, 6.0f, with_alpha(k_black, 0.18f), with_alpha(k_black, 0.0f));

    // What lies under the panel, blurred into it.
    stencil_mode(GL_EQUAL, 1, GL_KEEP);
    const int rect[4] = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::ceil(x + w)),
                         static_cast<int>(std::ceil(y + h))};
    OGL_blur_region(nullptr, rect, rect, strength, &targets.a, &targets.b, 0, 1.0f);
    OGL_setup_ui_projection();
    (void)W, (void)H;

    // Frost: a milky veil, lighter at the top.
    fill_round(x, y, w, h, radii, with_alpha(k_white, 0.10f), with_alpha(k_white, 0.22f));
    OGL_flush_immediate();
    g_gl.glDisable(GL_STENCIL_TEST);

    // A bright rim inside the edge, fading inward, and a feathered outer edge.
    ring(x, y, w, h, radii, -0.5f, 0.5f, with_alpha(k_white, 0.38f), with_alpha(k_white, 0.38f));
    ring(x, y, w, h, radii, -4.0f, -0.5f, with_alpha(k_white, 0.0f), with_alpha(k_white, 0.10f));
    ring(x, y, w, h, radii, 0.5f, 1.5f, with_alpha(k_white, 0.20f), with_alpha(k_white, 0.0f));
    OGL_flush_immediate();
}

// Placeholder content: shapes where a product would put text and controls.
void card_content(float x, float y, float w, float h)
{
    const float pad = 28.0f, top = y + h - pad;
    disc(x + pad + 26.0f, top - 26.0f, 26.0f, with_alpha(k_teal, 1.0f), with_alpha(k_blue, 1.0f));
    fill_round(x + pad + 68.0f, top - 20.0f, 0.42f * w, 13.0f, 6.5f, with_alpha(k_white, 0.92f));
    fill_round(x + pad + 68.0f, top - 44.0f, 0.26f * w, 10.0f, 5.0f, with_alpha(k_white, 0.50f));
    fill_round(x + pad, top - 78.0f, w - 2 * pad, 1.0f, 0.0f, with_alpha(k_white, 0.22f));
    const float widths[4] = {0.86f, 0.72f, 0.80f, 0.54f};
    for (int i = 0; i < 4; ++i)
        fill_round(x + pad, top - 110.0f - 26.0f * static_cast<float>(i), widths[i] * (w - 2 * pad), 10.0f, 5.0f,
                   with_alpha(k_white, 0.38f));
    // Two buttons: the main one filled, the other a glass outline.
    const float bw = 132.0f, bh = 40.0f, by = y + pad;
    const float radii[4] = {bh / 2, bh / 2, bh / 2, bh / 2};
    fill_round(x + w - pad - bw, by, bw, bh, radii, mix(k_blue, k_white, 0.0f), mix(k_blue, k_white, 0.18f));
    fill_round(x + w - pad - bw + 40.0f, by + 15.0f, bw - 80.0f, 10.0f, 5.0f, with_alpha(k_white, 0.95f));
    fill_round(x + w - 2 * pad - 2 * bw + 12.0f, by, bw, bh, bh / 2, with_alpha(k_white, 0.16f));
    fill_round(x + w - 2 * pad - 2 * bw + 52.0f, by + 15.0f, bw - 80.0f, 10.0f, 5.0f, with_alpha(k_white, 0.80f));
}

void sheet_content(float x, float y, float w, float h)
{
    const float pad = 24.0f;
    const rgba icons[5] = {k_orange, k_teal, k_magenta, k_violet, k_lime};
    for (int i = 0; i < 5; ++i) {
        const float row = y + h - pad - 30.0f - 58.0f * static_cast<float>(i);
        fill_round(x + pad, row, 30.0f, 30.0f, 9.0f, icons[i]);
        fill_round(x + pad + 44.0f, row + 17.0f, 0.44f * w, 10.0f, 5.0f, with_alpha(k_white, 0.88f));
        fill_round(x + pad + 44.0f, row + 2.0f, 0.28f * w, 8.0f, 4.0f, with_alpha(k_white, 0.42f));
        if (i < 4)
            fill_round(x + pad + 44.0f, row - 14.0f, w - 2 * pad - 44.0f, 1.0f, 0.0f, with_alpha(k_white, 0.16f));
    }
    // A switch, on.
    const float sx = x + w - pad - 52.0f, sy = y + h - pad - 26.0f;
    fill_round(sx, sy, 52.0f, 28.0f, 14.0f, k_teal);
    disc(sx + 38.0f, sy + 14.0f, 11.0f, k_white, k_white);
    // A wide button at the foot.
    fill_round(x + pad, y + pad, w - 2 * pad, 44.0f, 22.0f, with_alpha(k_white, 0.18f));
    fill_round(x + w / 2 - 44.0f, y + pad + 17.0f, 88.0f, 10.0f, 5.0f, with_alpha(k_white, 0.85f));
}

}  // namespace

void gallery_draw_blur(int width, int height)
{
    // Made once and kept to the end of the process.
    static pool* targets = new pool();
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    artwork(W, H);

    const float card_w = std::round(0.42f * W), card_h = std::round(0.56f * H);
    const float card_x = std::round(0.08f * W), card_y = std::round(0.22f * H);
    const float r = 22.0f, round_all[4] = {r, r, r, r};
    frosted_panel(*targets, W, H, card_x, card_y, card_w, card_h, round_all, 24.0f);
    card_content(card_x, card_y, card_w, card_h);

    // The sheet sits on the right edge: rounded only where it meets the artwork.
    const float sheet_w = std::round(0.30f * W), sheet_y = std::round(0.08f * H), sheet_h = H - 2 * sheet_y;
    const float sheet_x = W - sheet_w;
    const float round_left[4] = {r, r, 0.0f, 0.0f};
    frosted_panel(*targets, W, H, sheet_x, sheet_y, sheet_w, sheet_h, round_left, 32.0f);
    sheet_content(sheet_x, sheet_y, sheet_w, sheet_h);
    OGL_flush_immediate();
}
