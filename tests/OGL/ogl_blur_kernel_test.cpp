// The blur's arithmetic: plans (factor, taps, margin, work-target sizes), kernels, linear taps,
// the integer kernel and the 8-bit convolution.
#include "core/OGL/OGL_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct plan_case {
    float s;
    int rect[4];
    bool full_first;
    int factor, taps, margin;
    int grown[4];
    int copies, a_width, a_height, b_width, b_height, last_x;
};

TEST(ogl_blur_plan, factor_taps_margin_and_work_sizes)
{
    const plan_case cases[] = {
        // Short kernel: one full-size copy.
        {7.5f, {100, 100, 200, 150}, false, 1, 15, 15, {85, 85, 215, 165}, 1, 130, 80, 130, 80, 0},
        // 2s = 40 reaches the limit of 30: one half-size copy.
        {20.0f, {100, 100, 200, 150}, false, 2, 20, 40, {60, 60, 240, 190}, 1, 90, 65, 90, 65, 0},
        // Factor 4: a half-size copy and a quarter-size one beside it.
        {40.0f, {100, 100, 200, 150}, false, 4, 20, 80, {20, 20, 280, 230}, 2, 130 + 65, 105, 65, 53, 130},
        // A multisampled window keeps the first copy at full size, and still halves to factor 2.
        {20.0f, {100, 100, 200, 150}, true, 2, 20, 40, {60, 60, 240, 190}, 2, 180 + 90, 130, 90, 65, 180},
        // No blur at all: the unit impulse.
        {0.0f, {10, 10, 20, 20}, false, 1, 0, 0, {10, 10, 20, 20}, 1, 10, 10, 10, 10, 0},
        // At the window's corner the area grows only inward.
        {20.0f, {0, 0, 100, 60}, false, 2, 20, 40, {0, 0, 140, 100}, 1, 70, 50, 70, 50, 0},
        {7.5f, {260, 180, 320, 240}, false, 1, 15, 15, {245, 165, 320, 240}, 1, 75, 75, 75, 75, 0},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s=" << c.s << " rect x0=" << c.rect[0] << " full=" << c.full_first);
        const OGL_blur_plan p = OGL_plan_blur(c.rect, c.s, 320, 240, 30, c.full_first);
        ASSERT_FALSE(p.empty);
        EXPECT_EQ(p.factor, c.factor);
        EXPECT_EQ(p.taps, c.taps);
        EXPECT_EQ(p.margin, c.margin);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.grown[i], c.grown[i]) << i;
        EXPECT_EQ(p.copies, c.copies);
        EXPECT_EQ(p.a_width, c.a_width);
        EXPECT_EQ(p.a_height, c.a_height);
        EXPECT_EQ(p.b_width, c.b_width);
        EXPECT_EQ(p.b_height, c.b_height);
        EXPECT_EQ(p.last_x, c.last_x);
    }
}

// A kernel limit from the settings outside what the shader holds is brought inside it.
TEST(ogl_blur_plan, kernel_limits_out_of_range_are_clamped)
{
    const int rect[4] = {100, 100, 200, 150};
    const struct {
        int max_kernel;
        int factor, taps;
    } rows[] = {{1, 64, 1}, {0, 64, 1}, {-5, 64, 1}, {500, 1, 40}, {63, 1, 40}, {30, 2, 20}};
    for (const auto& r : rows) {
        const OGL_blur_plan p = OGL_plan_blur(rect, 20.0f, 320, 240, r.max_kernel, false);
        EXPECT_EQ(p.factor, r.factor) << r.max_kernel;
        EXPECT_EQ(p.taps, r.taps) << r.max_kernel;
        EXPECT_LT(p.taps, k_blur_max_kernel) << r.max_kernel;
    }
    // The strongest blur still ends within the shader's taps.
    EXPECT_LT(OGL_plan_blur(rect, 1e6f, 320, 240, 1000, false).taps, k_blur_max_kernel);
}

TEST(ogl_blur_plan, empty_and_off_window_rectangles_plan_nothing)
{
    const int rects[][4] = {
        {50, 50, 50, 90},      // no width
        {50, 90, 100, 90},     // no height
        {90, 50, 50, 100},     // reversed
        {330, 10, 400, 50},    // right of the window, within reach of the margin
        {-100, -50, -10, -5},  // below and left
        {10, 240, 50, 300},    // above
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << "," << r[2] << "," << r[3]);
        EXPECT_TRUE(OGL_plan_blur(r, 20.0f, 320, 240, 30, false).empty);
    }
}

TEST(ogl_blur_kernel, linear_taps_pair_neighbouring_weights)
{
    const double w[4] = {0.25, 0.5, 0.25, 0.0};
    float pairs[4];
    OGL_kernel_to_linear_taps(w, 1, pairs);
    EXPECT_FLOAT_EQ(pairs[0], 0.75f);
    EXPECT_FLOAT_EQ(pairs[1], -1.0f / 3.0f);
    EXPECT_FLOAT_EQ(pairs[2], 0.25f);
    EXPECT_FLOAT_EQ(pairs[3], 1.0f);

    // No strength: one pair, the texel itself.
    double impulse[2] = {};
    OGL_gaussian_kernel(impulse, 0, 0.0);
    OGL_normalize_kernel(impulse, 0);
    OGL_kernel_to_linear_taps(impulse, 0, pairs);
    EXPECT_FLOAT_EQ(pairs[0], 1.0f);
    EXPECT_FLOAT_EQ(pairs[1], 0.0f);
}

TEST(ogl_blur_kernel, gaussian_weights_sum_to_one_and_zero_strength_is_an_impulse)
{
    std::vector<double> w(31);
    OGL_gaussian_kernel(w.data(), 15, 7.5);
    EXPECT_NEAR(w[15], 1.0 / std::sqrt(2.0 * M_PI * 7.5 * 7.5), 1e-12);
    OGL_normalize_kernel(w.data(), 15);
    double sum = 0;
    for (double x : w) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(w[0], w[30]);

    float f[5];
    OGL_gaussian_kernel(f, 2, 0.0f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f[i], i == 2 ? 1.0f : 0.0f) << i;  // never 0/0

    float zeros[3] = {};
    OGL_normalize_kernel(zeros, 1);
    EXPECT_EQ(zeros[1], 0.0f);
}

TEST(ogl_blur_kernel, integer_kernels)
{
    struct {
        float s, factor;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {1.0f, 2.0f, {13, 62, 103, 62, 13}},
        {0.25f, 2.0f, {255}},  // (0, 255, 0) trimmed
        {0.0f, 2.0f, {256}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> k;
        OGL_integer_kernel(c.s, c.factor, k);
        EXPECT_EQ(k, c.expected) << "s=" << c.s;
    }
}

TEST(ogl_blur_kernel, convolution_darkens_the_ends_and_runs_on_strided_lines)
{
    const std::vector<std::int32_t> k = {13, 62, 103, 62, 13};
    // Two lines of 6, interleaved (step 2, row step 1), into a transposed destination.
    std::uint8_t in[12];
    for (int i = 0; i < 6; ++i) {
        in[2 * i] = 200;
        in[2 * i + 1] = 0;
    }
    in[2 * 3 + 1] = 255;
    std::uint8_t out[12] = {};
    OGL_convolve_8bit(in, 2, 1, out, 1, 6, 6, 2, k);
    EXPECT_EQ(out[2], (253 * 200) >> 8);              // all five taps inside
    EXPECT_EQ(out[0], ((62 + 103 + 13) * 200) >> 8);  // two taps left out
    EXPECT_LT(out[0], out[1]);
    EXPECT_EQ(out[6 + 3], (103 * 255) >> 8);
    EXPECT_EQ(out[6 + 1], (13 * 255) >> 8);
    EXPECT_EQ(out[6 + 0], 0);
}

}  // namespace
