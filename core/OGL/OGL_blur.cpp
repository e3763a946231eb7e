// Gaussian blurs.
//   - kernels (CPU)
//   - plan of a GPU blur
//   - GPU blur: copies, passes, composite
#include "core/OGL/OGL_blur.h"

#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "platform/QORVIS_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

// ---- Kernels -----------------------------------------------------------------------------------

namespace {

// Fills 2n + 1 weights with the centre at out[n]. The negated test also sends a NaN to the
// identity kernel, so n = 1 with s = 0 gives 0, 1, 0 and no division by zero.
template <typename T>
void gaussian(T* out, int n, T s)
{
    if (!(s > T(0))) {
        for (int i = 0; i <= 2 * n; ++i) out[i] = T(0);
        out[n] = T(1);
        return;
    }
    const T scale = T(1) / std::sqrt(T(2) * T(M_PI) * s * s);
    for (int i = -n; i <= n; ++i) out[i + n] = std::exp(T(i * i) / (T(-2) * s * s)) * scale;
}

template <typename T>
void normalize(T* w, int n)
{
    // A sampled and cut-off Gaussian seldom sums to exactly 1, and any other sum would brighten or
    // darken the picture. A zero sum is left alone.
    T sum = 0;
    for (int i = 0; i <= 2 * n; ++i) sum += w[i];
    if (sum == T(0)) return;
    for (int i = 0; i <= 2 * n; ++i) w[i] /= sum;
}

// For a non-negative a and a positive b: 5 over 2 gives 3.
int ceil_div(int a, int b) { return (a + b - 1) / b; }

}  // namespace

void OGL_gaussian_kernel(double* out, int n, double s) { gaussian(out, n, s); }
void OGL_gaussian_kernel(float* out, int n, float s) { gaussian(out, n, s); }
void OGL_normalize_kernel(double* weights, int n) { normalize(weights, n); }
void OGL_normalize_kernel(float* weights, int n) { normalize(weights, n); }

// Merges neighbouring weights into one linearly filtered read, with their sum as weight and their
// weighted mean as offset. It reads 2n + 2 entries, so the caller pads the kernel with a zero. For
// n = 1, the weights 0.25, 0.5, 0.25, 0 give the pairs (0.75, -1/3) and (0.25, 1).
void OGL_kernel_to_linear_taps(const double* w, int n, float* pairs)
{
    for (int k = 0; k <= n; ++k) {
        const double a = w[2 * k], b = w[2 * k + 1], g = a + b;
        if (g != 0.0) {
            pairs[2 * k] = static_cast<float>(g);
            pairs[2 * k + 1] = static_cast<float>((2 * k - n) * a / g + (2 * k - n + 1) * b / g);
        } else {
            pairs[2 * k] = pairs[2 * k + 1] = 0.0f;
        }
    }
}

// Weights are in 256ths and truncated, so their sum can fall short of 256: s = 0.5 with factor 2
// gives 27, 201, 27, which is 255.
void OGL_integer_kernel(float s, float factor, std::vector<std::int32_t>& out)
{
    const int r = std::max(0, static_cast<int>(std::ceil(factor * s)));
    std::vector<float> w(static_cast<std::size_t>(2 * r + 1));
    OGL_gaussian_kernel(w.data(), r, s);
    OGL_normalize_kernel(w.data(), r);
    out.resize(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) out[i] = static_cast<std::int32_t>(w[i] * 256.0f);
    // Removing one entry at each end keeps the length odd and the centre in the middle. The kernel
    // is symmetric, so testing the last entry is enough.
    while (out.size() >= 2 && out.back() == 0) {
        out.pop_back();
        out.erase(out.begin());
    }
}

// The steps are in bytes, so swapping them turns a pass along rows into one along columns. Source
// and destination must not overlap, because later samples still read the inputs of earlier ones.
void OGL_convolve_8bit(const std::uint8_t* source, int source_step, int source_row_step, std::uint8_t* dest,
                       int dest_step, int dest_row_step, int length, int count, const std::vector<std::int32_t>& kernel)
{
    const int r = static_cast<int>(kernel.size() / 2);
    for (int line = 0; line < count; ++line) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(line) * source_row_step;
        std::uint8_t* out = dest + static_cast<std::ptrdiff_t>(line) * dest_row_step;
        for (int j = 0; j < length; ++j) {
            std::int32_t sum = 0;
            // Samples beyond the line's ends are left out without rescaling, so the ends darken.
            // With the kernel 27, 201, 27 and a constant 200, an inner sample gives 199 and the
            // first one 178.
            for (int t = std::max(j - r, 0); t <= std::min(j + r, length - 1); ++t)
                sum += kernel[static_cast<std::size_t>(t - j + r)] * in[static_cast<std::ptrdiff_t>(t) * source_step];
            out[static_cast<std::ptrdiff_t>(j) * dest_step] = static_cast<std::uint8_t>(std::clamp(sum >> 8, 0, 255));
        }
    }
}

// ---- Plan --------------------------------------------------------------------------------------

OGL_blur_plan OGL_plan_blur(const int src[4], float s, int W, int H, int max_kernel, bool full_size_first)
{
    OGL_blur_plan p;
    if (!(s > 0.0f)) s = 0.0f;
    // The setting is a user's: a kernel of one tap never shrinks (the halving would not end),
    // and the shader holds no more than k_blur_max_kernel tap pairs.
    max_kernel = std::clamp(max_kernel, 2, k_blur_max_kernel);
    // The picture is halved until the kernel's reach fits below max_kernel. For s = 45 and a limit
    // of 31 the reach is 90, then 45, then 23, so the factor is 4 and taps is 23. Staying below
    // the limit leaves room for the taps + 1 pairs sent to the shader.
    const int two_s = static_cast<int>(std::ceil(2.0f * s));
    int f = 1;
    if (two_s >= max_kernel)
        while (static_cast<int>(std::ceil(2.0f * s / static_cast<float>(f))) >= max_kernel) f *= 2;
    p.factor = f;
    p.taps = static_cast<int>(std::ceil(2.0f * s / static_cast<float>(f)));
    // Rounds the reach up to whole reduced texels: 90 at factor 4 gives 92.
    p.margin = ceil_div(two_s, f) * f;

    // An empty rectangle, or one wholly off the window, has nothing to blur.
    if (src[2] <= src[0] || src[3] <= src[1] || src[2] <= 0 || src[3] <= 0 || src[0] >= W || src[1] >= H) return p;
    // The margin brings in the surroundings that the kernel reads; at the window's edge it is cut
    // short.
    p.grown[0] = std::max(src[0] - p.margin, 0);
    p.grown[1] = std::max(src[1] - p.margin, 0);
    p.grown[2] = std::min(src[2] + p.margin, W);
    p.grown[3] = std::min(src[3] + p.margin, H);
    const int u = p.grown[2] - p.grown[0], v = p.grown[3] - p.grown[1];
    if (u <= 0 || v <= 0) return p;
    p.empty = false;

    p.full_size_first = full_size_first && f > 1;
    if (f == 1) {
        p.copies = 1;
    } else {
        p.copies = 0;
        // Counts one copy per halving: factor 4 takes two, or three with a full-size copy in
        // front.
        for (int g = p.full_size_first ? 1 : 2; g <= f; g *= 2) ++p.copies;
    }
    // The copies lie side by side in A, each half as wide as the one before, rounded up. A width
    // of 101 at factor 4 gives copies of 51 and 26, so a_width is 77 and last_x is 51. The first
    // copy is the tallest and sets the height.
    int c = (f == 1 || p.full_size_first) ? u : ceil_div(u, 2);
    p.a_width = 0;
    for (int i = 0; i < p.copies; ++i) {
        if (i == p.copies - 1) p.last_x = p.a_width;
        p.a_width += c;
        c = ceil_div(c, 2);
    }
    p.a_height = (f == 1 || p.full_size_first) ? v : ceil_div(v, 2);
    // Rounding up once by f gives the same size as the repeated halvings, so B matches the last
    // copy in A.
    p.b_width = ceil_div(u, f);
    p.b_height = ceil_div(v, f);
    return p;
}

// ---- GPU blur ----------------------------------------------------------------------------------

namespace {

std::unique_ptr<OGL_shader> s_blur;

// The four of the blur's contract, then the rectangle every read is clamped to, which keeps the
// passes on their own copy and makes a rectangle at the window's edge blur like one inside.
const char* const k_blur_uniforms[] = {"u_tex", "u_pixel", "u_taps", "u_filter_size", "u_clamp", nullptr};
// Indexes into k_blur_uniforms, so both must keep the same order.
enum { k_tex, k_pixel, k_taps, k_filter_size, k_clamp };
const OGL_shader_define k_blur_defines[] = {{"USE_ALPHA", 2}, {nullptr, 0}};

// The quads arrive in clip coordinates, so there is no transform to set before a draw.
void no_transform(GLenum, void*) {}

// One GL_QUADS draw of (x, y, s, t) corners, clockwise from the lower left.
void draw_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    // Two position and two texture floats per vertex, which makes the 16 floats below.
    OGL_immediate.set_layout(2, 0, 0, 2, 0);
    float* v = nullptr;
    OGL_immediate.reserve_arrays(GL_QUADS, 4, &v);
    const float corners[16] = {x0, y0, s0, t0, x0, y1, s0, t1, x1, y1, s1, t1, x1, y0, s1, t0};
    std::copy(corners, corners + 16, v);
    OGL_immediate.flush();
}

// Reads clamped to the texel centres of the part [x, x + w) x [y, y + h) of a texture.
void set_clamp(const OGL_shader_variant* variant, int x, int y, int w, int h, int tex_w, int tex_h)
{
    // The half-texel inset stops linear filtering from mixing in the neighbouring copy: a copy 26
    // wide at 51 in a texture 77 wide is read from 51.5/77 to 76.5/77.
    const GLint at = variant->uniform_location(k_clamp);
    if (at < 0) return;
    const float tw = static_cast<float>(tex_w), th = static_cast<float>(tex_h);
    g_gl.glUniform4f(at, (static_cast<float>(x) + 0.5f) / tw, (static_cast<float>(y) + 0.5f) / th,
                     (static_cast<float>(x + w) - 0.5f) / tw, (static_cast<float>(y + h) - 0.5f) / th);
}

void set_taps(const OGL_shader_variant* variant, const float* pairs, int count)
{
    const GLint at = variant->uniform_location(k_taps);
    if (at >= 0) g_gl.glUniform2fv(at, count, pairs);
}

}  // namespace

OGL_shader& OGL_blur_shader()
{
    // MAX_FILTER_SIZE is k_blur_max_kernel.
    if (!s_blur)
        s_blur = std::make_unique<OGL_shader>("blur.glsl", "blur.glsl", k_blur_uniforms, nullptr,
                                              OGL_standard_attributes, k_blur_defines,
                                              "#define MAX_FILTER_SIZE ((30+1)*2+1)\n");
    return *s_blur;
}

// The next OGL_blur_shader call builds it again.
void OGL_destroy_blur_shader() { s_blur.reset(); }

// Copies the source into A, blurs it horizontally into B and vertically back into A, then draws
// the result on the target that was current at the call. Rectangles are x0, y0, x1, y1 in pixels.
// A and B must be two different targets, since each pass reads one and writes the other, and both
// are resized here.
void OGL_blur_region(OGL_fbo* source, const int src[4], const int dst[4], float s, OGL_fbo* A, OGL_fbo* B,
                     int premultiplied, float alpha)
{
    const int W = OGL_ui_frame.window_width, H = OGL_ui_frame.window_height;
    if (dst[2] <= dst[0] || dst[3] <= dst[1]) return;
    // OpenGL does not let a blit from a multisampled buffer change the size, so a multisampled
    // screen is first copied at full size.
    const bool full_first = source == nullptr && QORVIS_get_fsaa_level() > 0;
    const OGL_blur_plan p = OGL_plan_blur(src, s, W, H, OGL_blur_max_kernel().get_int(), full_first);
    if (p.empty) return;
    // Queued geometry may belong to the picture about to be read, so it has to be drawn first.
    OGL_flush_immediate();
    const int f = p.factor, n = p.taps;
    const int* g = p.grown;
    const int u = g[2] - g[0], v = g[3] - g[1];

    A->set_size(p.a_width, p.a_height, 1);
    B->set_size(p.b_width, p.b_height, 1);

    // One entry more than the kernel fills; it stays zero as the pad for the last tap pair. The
    // deviation shrinks with the picture, so 45 at factor 4 becomes 11.25.
    std::vector<double> kernel(static_cast<std::size_t>(2 * n + 2), 0.0);
    OGL_gaussian_kernel(kernel.data(), n, static_cast<double>(s) / f);
    OGL_normalize_kernel(kernel.data(), n);
    std::vector<float> pairs(static_cast<std::size_t>(2 * (n + 1)));
    OGL_kernel_to_linear_taps(kernel.data(), n, pairs.data());

    // The source area into A, halved on the way unless the source is multisampled.
    if (!A->begin_draw()) return;
    OGL_context* c = OGL_current_context();
    const bool scissor_was_on = c->scissor_enabled != 0;
    // A scissor would clip the blits and passes as well, so it is off until the composite.
    OGL_disable_scissor();
    int viewport[4];
    std::copy(c->viewport[0], c->viewport[0] + 4, viewport);
    g_gl.glBindFramebufferEXT(GL_READ_FRAMEBUFFER, source ? source->m_framebuffer : 0);
    // F is the left edge of the current copy in A, C and E its width and height. The rounding must
    // match the plan, so that F ends at last_x.
    int F = 0;
    int C = (f == 1 || p.full_size_first) ? u : (u + 1) / 2;
    int E = (f == 1 || p.full_size_first) ? v : (v + 1) / 2;
    g_gl.glBlitFramebufferEXT(g[0], g[1], g[2], g[3], 0, 0, C, E, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Further halvings side by side in A, until the factor is reached (also for a factor of 2
    // after a full-size first copy).
    g_gl.glBindFramebufferEXT(GL_READ_FRAMEBUFFER, A->m_framebuffer);
    // k is the reduction reached so far. Source and destination are the same buffer, which works
    // because the two areas only touch and never overlap.
    for (int k = (f == 1 || p.full_size_first) ? 1 : 2; k < f; k *= 2) {
        const int C2 = (C + 1) / 2, E2 = (E + 1) / 2;
        g_gl.glBlitFramebufferEXT(F, 0, F + C, E, F + C, 0, F + C + C2, E2, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        F += C;
        C = C2;
        E = E2;
    }
    const float WA = static_cast<float>(p.a_width), HA = static_cast<float>(p.a_height);

    // Horizontal pass into B.
    if (!B->begin_draw()) {
        // Drawing into A is still open at this point and has to be ended before leaving.
        A->end_draw();
        if (scissor_was_on) OGL_enable_scissor();
        return;
    }
    OGL_Viewport(0, 0, p.b_width, p.b_height);
    OGL_shader& shader = OGL_blur_shader();
    const int use_alpha = premultiplied ? 1 : 0;
    const std::uint64_t index = shader.variant_index(&use_alpha);
    shader.use_variant(index);
    OGL_shader_variant* variant = shader.variant(index);
    OGL_set_blend_enabled(0);
    OGL_set_depth_state(c, 1, 1);
    OGL_set_predraw_hook(&no_transform, nullptr);
    variant->set_uniform_int(k_filter_size, n + 1);
    variant->set_uniform_int(k_tex, 0);
    // Tap offsets count texels, so this step turns them into texture coordinates along x only.
    variant->set_uniform_vec2(k_pixel, 1.0f / WA, 0.0f);
    set_taps(variant, pairs.data(), n + 1);
    set_clamp(variant, F, 0, C, E, p.a_width, p.a_height);
    OGL_set_current_color(1.0f, 1.0f, 1.0f, 1.0f);
    A->bind_color_texture(0);
    draw_quad(-1, -1, 1, 1, F / WA, 0, (F + C) / WA, E / HA);
    // A was never ended, so it becomes the target again for the vertical pass.
    B->end_draw();

    // Vertical pass back into the last copy of A.
    OGL_Viewport(F, 0, C, E);
    variant->set_uniform_vec2(k_pixel, 0.0f, 1.0f / static_cast<float>(p.b_height));
    set_clamp(variant, 0, 0, p.b_width, p.b_height, p.b_width, p.b_height);
    B->bind_color_texture(0);
    draw_quad(-1, -1, 1, 1, 0, 0, 1, 1);
    g_gl.glBindFramebufferEXT(GL_READ_FRAMEBUFFER, A->m_framebuffer);
    A->end_draw();

    OGL_Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor_was_on) OGL_enable_scissor();

    // Composite. The source rectangle maps into the copy by the scale of the copies, side by
    // side: a rectangle at the window's edge has no margin on that side.
    OGL_set_predraw_hook(&no_transform, nullptr);
    // A single tap with offset 0 makes the shader a plain read scaled by the tap's weight.
    variant->set_uniform_int(k_filter_size, 1);
    A->bind_color_texture(0);
    set_clamp(variant, F, 0, C, E, p.a_width, p.a_height);
    float tap[2] = {1.0f, 0.0f};
    if (premultiplied) {
        OGL_set_blend_enabled(1);
        // Premultiplied colour has to fade together with its alpha, so the weight scales both, and
        // the blend function does not multiply by the source alpha again.
        tap[0] = alpha;
        OGL_flush_immediate();
        g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // glBlendFunc went past the context's record of the blend mode, so that record is marked
        // unknown.
        c->blend_mode = OGL_BLEND_UNKNOWN;
    } else if (alpha < 1.0f) {
        OGL_set_blend_enabled(1);
        OGL_set_current_color(1.0f, 1.0f, 1.0f, alpha);
    }
    set_taps(variant, tap, 1);
    // With src from 100 to 200, a margin of 92 and factor 4, the grown area runs from 8 to 292 and
    // the copy is 71 wide. The scale is 0.25, so the source spans 23 to 48 within the copy.
    const float sx = static_cast<float>(C) / static_cast<float>(u), sy = static_cast<float>(E) / static_cast<float>(v);
    const float s0 = (static_cast<float>(F) + static_cast<float>(src[0] - g[0]) * sx) / WA;
    const float s1 = (static_cast<float>(F) + static_cast<float>(src[2] - g[0]) * sx) / WA;
    const float t0 = static_cast<float>(src[1] - g[1]) * sy / HA;
    const float t1 = static_cast<float>(src[3] - g[1]) * sy / HA;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    // Maps pixels to clip space: 960 in a window 1920 wide gives 0.
    draw_quad(static_cast<float>(dst[0]) / fw * 2 - 1, static_cast<float>(dst[1]) / fh * 2 - 1,
              static_cast<float>(dst[2]) / fw * 2 - 1, static_cast<float>(dst[3]) / fh * 2 - 1, s0, t0, s1, t1);
    // Puts ordinary alpha blending back, so that later draws do not inherit the premultiplied
    // function.
    if (premultiplied && c->blend_mode != OGL_BLEND_ALPHA) {
        c->presets[OGL_BLEND_ALPHA]();
        c->blend_mode = OGL_BLEND_ALPHA;
    }
}
