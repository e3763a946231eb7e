/*
 * Does 4x4 matrix arithmetic on arrays the caller owns, works out std140 sizes and alignments, and
 * paints coverage patterns into pixel squares. No state is kept between calls. Products and
 * inverses are built in a local array and copied out last, so out may be one of the inputs. The
 * fill function calls a pattern function once per pixel and stores the answer as alpha.
 */
#include "core/OGL/OGL_matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

void OGL_identity_matrix(double m[16])
{
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void OGL_ortho_matrix(double m[16], double l, double r, double b, double t, double n, double f)
{
    // Each pair of bounds must differ, since the difference is a divisor. With l = 0 and r = 800,
    // m[0] is 0.0025 and m[12] is -1, so x = 0 maps to -1 and x = 800 to 1.
    for (int i = 0; i < 16; ++i) m[i] = 0.0;
    m[0] = 2.0 / (r - l);
    m[5] = 2.0 / (t - b);
    m[10] = -2.0 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0;
}

bool OGL_invert_matrix(double out[16], const double in[16])
{
    // Rows of the 4 x 8 matrix [in | I]; row r, column c of `in` is in[4c + r].
    double w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            w[r][c] = in[4 * c + r];
            w[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        // Largest magnitude up by pairwise swaps from the bottom.
        for (int r = 3; r > col; --r)
            if (std::fabs(w[r][col]) > std::fabs(w[r - 1][col])) std::swap(w[r], w[r - 1]);
        const double pivot = w[col][col];
        // After the swaps, a zero here means the column is zero from this row down, so there is no
        // pivot. Nothing has been written to out yet.
        if (pivot == 0.0) return false;
        for (int r = col + 1; r < 4; ++r) {
            if (w[r][col] == 0.0) continue;
            const double factor = w[r][col] / pivot;
            for (int c = col; c < 8; ++c) w[r][c] -= factor * w[col][c];
        }
    }
    for (int r = 3; r >= 0; --r) {
        // Copied first, because the division below overwrites w[r][r] on its way.
        const double pivot = w[r][r];
        for (int c = 0; c < 8; ++c) w[r][c] /= pivot;
        for (int above = r - 1; above >= 0; --above) {
            const double factor = w[above][r];
            if (factor == 0.0) continue;
            for (int c = 0; c < 8; ++c) w[above][c] -= factor * w[r][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = w[r][c + 4];
    return true;
}

void OGL_mat4_multiply(double out[16], const double a[16], const double b[16])
{
    double t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[4 * k + r] * b[4 * c + k];
            t[4 * c + r] = s;
        }
    std::memcpy(out, t, sizeof t);
}

void OGL_rigid_inverse(double out[16], const double m[16])
{
    double t[16];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) t[4 * c + r] = m[4 * r + c];
    t[3] = m[3];
    t[7] = m[7];
    t[11] = m[11];
    t[15] = m[15];
    // The new translation is minus the transposed rotation times the old one: without rotation,
    // (5, 0, 0) becomes (-5, 0, 0).
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (int j = 0; j < 3; ++j) s += m[4 * i + j] * m[12 + j];
        t[12 + i] = -s;
    }
    std::memcpy(out, t, sizeof t);
}

void OGL_mat4_to_float(float out[16], const double m[16])
{
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
}

int OGL_std140_size(int kind, int count)
{
    if (count < 2) {
        switch (kind) {
        case 1:
        case 5: return 4;
        case 2: return 8;
        case 3: return 12;
        case 4: return 16;
        case 6: return 64;
        default: return 0;
        }
    }
    // Array elements are padded to 16 bytes: three floats take 48, not 12.
    if (kind >= 1 && kind <= 5) return 16 * count;
    if (kind == 6) return 64 * count;
    return 0;
}

int OGL_std140_alignment(int kind, int count)
{
    if (count >= 2) return 16;
    switch (kind) {
    case 1:
    case 5: return 4;
    case 2: return 8;
    case 3:
    case 4:
    case 6: return 16;
    default: return 0;
    }
}

void OGL_fill_pattern(std::uint32_t* image, int stride, int n, OGL_pattern_fn pattern)
{
    const float w = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Samples pixel centres between 0.25 and 1.25: with n = 4, x is 0.375, 0.625, 0.875
            // and 1.125.
            const float x = (static_cast<float>(j) + 0.5f) / static_cast<float>(n) + 0.25f;
            const float y = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) + 0.25f;
            const std::uint32_t a = pattern(x, y, w);
            // Bytes in memory R, G, B, A.
            image[i * stride + j] = 0x00FFFFFFu | (a << 24);
        }
}

std::uint8_t OGL_pattern_soft_disc(float x, float y, float w)
{
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float lo = 0.25f - w / 2.0f, hi = 0.25f + w / 2.0f;
    float v;
    if (lo == hi) {
        v = 127.5f;
    } else {
        // Falls from 255 to 0 over a width of w around radius 0.25: with w = 0.25, d = 0.25 gives
        // 127.5, stored as 127.
        v = 255.0f - 255.0f / (hi - lo) * (d - lo);
        // Clamped before the cast, which is undefined for values a byte cannot hold.
        if (v < 0.0f) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
    }
    return static_cast<std::uint8_t>(v);
}

std::uint8_t OGL_pattern_square(float x, float y, float)
{
    return (x >= 0.25f && x <= 0.75f && y >= 0.25f && y <= 0.75f) ? 255 : 0;
}
