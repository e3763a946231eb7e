#pragma once
// Gaussian blurs. On the GPU a rectangle of the window (or of a render target) is blurred
// through two work targets and composited onto the current target; the kernel stays short by
// downsampling in powers of two, and is read with one bilinear fetch per pair of taps. On the
// CPU an integer kernel and a separable 8-bit convolution serve the glyph glow.
#include <cstdint>
#include <vector>

class OGL_fbo;
class OGL_shader;

// The sizes one blur works with, from the strength s (standard deviation in window pixels), the
// window size, the source rectangle and the kernel limit.
struct OGL_blur_plan {
    int factor = 1;     // downsampling factor f
    int taps = 0;       // n: the kernel runs over -n..n at the downsampled scale
    int margin = 0;     // h: how far the source grows on each side, a multiple of f
    int grown[4] = {};  // the grown source area, clamped to the window
    int copies = 0;     // downsampled copies side by side in work target A
    bool full_size_first = false;
    int a_width = 0, a_height = 0;  // work target A
    int b_width = 0, b_height = 0;  // work target B, also the size of the last copy
    int last_x = 0;                 // where the last copy starts in A
    bool empty = true;              // nothing to blur: no work, no drawing
};
// The most tap pairs the blur shader holds (its MAX_FILTER_SIZE); plans keep the kernel limit
// within 2 and this.
constexpr int k_blur_max_kernel = (30 + 1) * 2 + 1;
OGL_blur_plan OGL_plan_blur(const int source[4], float s, int window_width, int window_height, int max_kernel,
                            bool full_size_first);

// Blurs source_rect (x0, y0, x1, y1 in window pixels) of `source` (null: the window) with
// strength s and draws the result over dest_rect of the current target. The work targets are
// the caller's and are resized here. Premultiplied: the result is premultiplied colour drawn at
// the opacity alpha; otherwise it is tinted with alpha. Empty or off-window rectangles draw
// nothing.
void OGL_blur_region(OGL_fbo* source, const int source_rect[4], const int dest_rect[4], float s, OGL_fbo* work_a,
                     OGL_fbo* work_b, int premultiplied, float alpha);
// The blur shader ("blur.glsl", define USE_ALPHA), made on first use.
OGL_shader& OGL_blur_shader();
void OGL_destroy_blur_shader();

// w(i) = exp(i^2 / (-2 s^2)) / sqrt(2 pi s^2) for i = -n..n into out[0..2n]. The double version
// gives the unit impulse for s = 0; so does the float version, which would otherwise divide 0
// by 0.
void OGL_gaussian_kernel(double* out, int n, double s);
void OGL_gaussian_kernel(float* out, int n, float s);
// Divides the 2n + 1 weights by their sum; a zero sum leaves them alone.
void OGL_normalize_kernel(double* weights, int n);
void OGL_normalize_kernel(float* weights, int n);
// Folds 2n + 2 weights (the kernel and a trailing 0) into n + 1 pairs (weight, texel offset).
void OGL_kernel_to_linear_taps(const double* weights, int n, float* pairs);
// 2r + 1 weights summing to about 256, r = ceil(factor x s), with zero ends trimmed.
void OGL_integer_kernel(float s, float factor, std::vector<std::int32_t>& out);
// Convolves `count` lines of `length` bytes with the integer kernel; taps outside a line are
// left out, so the ends come out darker.
void OGL_convolve_8bit(const std::uint8_t* source, int source_step, int source_row_step, std::uint8_t* dest,
                       int dest_step, int dest_row_step, int length, int count,
                       const std::vector<std::int32_t>& kernel);
