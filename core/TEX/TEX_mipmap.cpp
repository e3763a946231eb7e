// Sections: level arithmetic; box filters; box chains; conversions; one-pass chains; dispatch.
#include "core/TEX/TEX_mipmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Level arithmetic ------------------------------------------------------------------------

namespace {

// Halving drops the fraction and stops at 1: width 13 gives 6, 3, 1. Shifting an int by its full
// width or more is undefined, hence the early answer for large i.
int level_w(int w, int i) { return i >= 31 ? 1 : std::max(1, w >> i); }

// Smallest a with d x 2^a >= w.
int shift_for(int d, int w)
{
    // For d = 2 and w = 8 the result is 2. The 64-bit shift cannot overflow before it reaches w,
    // and since d is at least 1 the loop ends.
    int a = 0;
    while ((static_cast<std::int64_t>(d) << a) < w) ++a;
    return a;
}

int chain_end(int width, int height, int last)
{
    // Gives an exclusive end. An 8 x 8 image has 4 levels, so last = 1 gives 2, while a negative
    // last or one past the chain gives 4.
    const int levels = TEX_mip_level_count(width, height);
    return (last < 0 || last + 1 > levels) ? levels : last + 1;
}

// Level 0 without the source's row extra.
unsigned char* copy_level0(const unsigned char* src, int width, int height, int bpp, std::size_t src_row,
                           unsigned char* out)
{
    // Only the pixels of each row are copied, so level 0 comes out tightly packed like the levels
    // after it; the returned pointer is where the next level starts.
    const std::size_t row = static_cast<std::size_t>(width) * bpp;
    for (int y = 0; y < height; ++y) std::memcpy(out + y * row, src + y * src_row, row);
    return out + row * height;
}

}  // namespace

int TEX_mip_level_count(int width, int height)
{
    // The longer side decides: 8 x 2 goes through 8, 4, 2, 1 and has 4 levels.
    int m = std::max(width, height), n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

std::size_t TEX_mip_output_bytes(int width, int height, int bytes_per_pixel, int first, int last)
{
    // Counts tightly packed rows, which is how the chains write them. For 8 x 8 at 4 bytes per
    // pixel, levels 1 to 2 take 64 + 16 = 80 bytes; an empty range gives 0.
    const int end = chain_end(width, height, last);
    std::size_t total = 0;
    for (int i = std::max(0, first); i < end; ++i)
        total += static_cast<std::size_t>(level_w(width, i)) * level_w(height, i) * bytes_per_pixel;
    return total;
}

// ---- Box filters -----------------------------------------------------------------------------

namespace {

// Averages boxes of source pixels straight down to level k. N is how many channels are summed and
// written, bpp how far apart source pixels lie, and row the source stride with its padding. The
// result is tightly packed at N bytes per pixel, and the returned pointer is its end, so calls can
// be chained.
template <int N>
unsigned char* box_reduce(const unsigned char* src, int w, int h, int bpp, std::size_t row, int k, unsigned char* out)
{
    const int d = level_w(w, k), e = level_w(h, k);
    const int bw = w / d, bh = h / e;
    // With power-of-two sides this is the log2 of the box's pixel count, so the shift below is the
    // division. Going from 8 x 4 to level 1 gives 2 x 2 boxes and a shift of 1 + 1 = 2.
    const int shift = shift_for(d, w) + shift_for(e, h);
    for (int y = 0; y < e; ++y) {
        for (int x = 0; x < d; ++x) {
            // 64 bits, since a box can cover a whole large image: 16384 x 16384 samples of 255 do
            // not fit in 32.
            std::uint64_t sum[N] = {};
            for (int j = 0; j < bh; ++j) {
                const unsigned char* p = src + static_cast<std::size_t>(y * bh + j) * row +
                                         static_cast<std::size_t>(x * bw) * bpp;
                for (int i = 0; i < bw; ++i, p += bpp)
                    for (int c = 0; c < N; ++c) sum[c] += p[c];
            }
            // The shift truncates: 10 + 11 + 11 + 11 = 43 gives 10.
            for (int c = 0; c < N; ++c) *out++ = static_cast<unsigned char>(sum[c] >> shift);
        }
    }
    return out;
}

unsigned char to_byte(double v)
{
    // Written as a negated test so that NaN also becomes 0; converting NaN or an out-of-range
    // value to a byte would be undefined. Fractions are dropped, not rounded.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<unsigned char>(v);
}

}  // namespace

// This and its siblings give the template instances names of one common signature, so box_chain
// and one_pass can take any of them as a box_fn.
unsigned char* TEX_box_reduce_1ch(const unsigned char* s, int w, int h, int bpp, std::size_t row, int k,
                                  unsigned char* o)
{
    return box_reduce<1>(s, w, h, bpp, row, k, o);
}
unsigned char* TEX_box_reduce_2ch(const unsigned char* s, int w, int h, int bpp, std::size_t row, int k,
                                  unsigned char* o)
{
    return box_reduce<2>(s, w, h, bpp, row, k, o);
}
unsigned char* TEX_box_reduce_3ch(const unsigned char* s, int w, int h, int bpp, std::size_t row, int k,
                                  unsigned char* o)
{
    return box_reduce<3>(s, w, h, bpp, row, k, o);
}
unsigned char* TEX_box_reduce_4ch(const unsigned char* s, int w, int h, int bpp, std::size_t row, int k,
                                  unsigned char* o)
{
    return box_reduce<4>(s, w, h, bpp, row, k, o);
}

namespace {

// The normal-map box filter over pixels that read gives as (x, y, channel 2) in 0..1, writing
// the re-normalised normal and the mean of channel 2 with write.
template <class Read, class Write>
unsigned char* normal_box(const unsigned char* src, int w, int h, int bpp, std::size_t row, int k, unsigned char* out,
                          Read read, Write write)
{
    const int d = level_w(w, k), e = level_w(h, k);
    const int bw = w / d, bh = h / e;
    const double count = std::ldexp(1.0, shift_for(d, w) + shift_for(e, h));
    for (int y = 0; y < e; ++y) {
        for (int x = 0; x < d; ++x) {
            double sx = 0, sy = 0, sz = 0, sc = 0;
            for (int j = 0; j < bh; ++j) {
                const unsigned char* p = src + static_cast<std::size_t>(y * bh + j) * row +
                                         static_cast<std::size_t>(x * bw) * bpp;
                for (int i = 0; i < bw; ++i, p += bpp) {
                    double v[3];
                    read(p, v);
                    // Stored values run from 0 to 1 and directions from -1 to 1, so 0.5 stands for
                    // no tilt.
                    const double nx = v[0] * 2 - 1, ny = v[1] * 2 - 1;
                    sx += nx;
                    sy += ny;
                    // Only x and y are stored, so z is rebuilt from the unit length. Quantised x
                    // and y can be slightly too long together, and the clamp keeps the root real.
                    sz += std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                    sc += v[2];
                }
            }
            // The sum is scaled to unit length directly, so the normal needs no division by the
            // pixel count; only channel 2 does. Tilts of x = 0.6 and -0.6 have z = 0.8 each and
            // sum to (0, 0, 1.6), which is written as 0.5, 0.5.
            const double l = std::sqrt(sx * sx + sy * sy + sz * sz);
            // The length is 0 only when the tilts cancel and no pixel has any z; the factor 1 then
            // avoids dividing by zero.
            const double inv = l > 0 ? 1 / l : 1;
            out = write(out, sx * inv * 0.5 + 0.5, sy * inv * 0.5 + 0.5, sc / count);
        }
    }
    return out;
}

}  // namespace

// Bytes are scaled to 0..1 for the filter and back with truncation, so an exactly flat result of
// 0.5 is stored as 127. Channel 2 is a plain mean and takes no part in the normalising.
unsigned char* TEX_box_reduce_normal(const unsigned char* src, int w, int h, int bpp, std::size_t row, int k,
                                     unsigned char* out)
{
    return normal_box(
        src, w, h, bpp, row, k, out,
        [](const unsigned char* p, double* v) {
            for (int c = 0; c < 3; ++c) v[c] = p[c] / 255.0;
        },
        [](unsigned char* o, double nx, double ny, double c) {
            o[0] = to_byte(nx * 255);
            o[1] = to_byte(ny * 255);
            o[2] = to_byte(c * 255);
            return o + 3;
        });
}

// Pixels are three 32-bit floats, copied with memcpy because a byte pointer promises no float
// alignment. Unlike the byte version, nothing is clamped to a range on writing.
unsigned char* TEX_box_reduce_normal_float(const unsigned char* src, int w, int h, int bpp, std::size_t row, int k,
                                           unsigned char* out)
{
    return normal_box(
        src, w, h, bpp, row, k, out,
        [](const unsigned char* p, double* v) {
            float f[3];
            std::memcpy(f, p, sizeof f);
            for (int c = 0; c < 3; ++c) v[c] = f[c];
        },
        [](unsigned char* o, double nx, double ny, double c) {
            const float r[3] = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(c)};
            std::memcpy(o, r, sizeof r);
            return o + sizeof r;
        });
}

// ---- Box chains ------------------------------------------------------------------------------

namespace {

using box_fn = unsigned char* (*)(const unsigned char*, int, int, int, std::size_t, int, unsigned char*);

// Builds levels first to last one after another in out. The first reduced level is taken from the
// source in a single step, and each later one from the level just written. On a 16 x 16 image with
// first = 2, the source goes directly to 4 x 4, then 2 x 2 and 1 x 1. The reducer must write bpp
// bytes per pixel, since its output is read back with that step.
void box_chain(box_fn reduce, int width, int height, int bpp, int row_extra, const unsigned char* src,
               unsigned char* out, int first, int last)
{
    const int end = chain_end(width, height, last);
    if (first < 0) first = 0;
    if (first >= end) return;
    // Only the source has extra bytes per row; generated levels are read back with a stride of
    // width times bpp.
    const std::size_t src_row = static_cast<std::size_t>(width) * bpp + row_extra;
    if (first == 0) {
        // Level 0 is copied, not filtered, and level 1 is still reduced from the source itself.
        out = copy_level0(src, width, height, bpp, src_row, out);
        first = 1;
        if (first >= end) return;
    }
    unsigned char* level = out;
    out = reduce(src, width, height, bpp, src_row, first, out);
    for (int i = first + 1; i < end; ++i) {
        const int w = level_w(width, i - 1), h = level_w(height, i - 1);
        // The start has to be noted before reduce advances out, because the next round reads this
        // level as its source.
        unsigned char* next = out;
        out = reduce(level, w, h, bpp, static_cast<std::size_t>(w) * bpp, 1, out);
        level = next;
    }
}

}  // namespace

// One parameter list for all chains lets them share a table in TEX_build_mipmaps_8bit. The chains
// ignore channels and bytes_per_channel, as each has its pixel size fixed.
#define TEX_CHAIN_PARAMS                                                                                 \
    int width, int height, int channels, int bytes_per_channel, int row_extra, const unsigned char *src, \
        unsigned char *out, int first, int last
void TEX_mip_chain_box_1ch(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_1ch, width, height, 1, row_extra, src, out, first, last);
}
void TEX_mip_chain_box_2ch(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_2ch, width, height, 2, row_extra, src, out, first, last);
}
void TEX_mip_chain_box_3ch(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_3ch, width, height, 3, row_extra, src, out, first, last);
}
void TEX_mip_chain_box_4ch(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_4ch, width, height, 4, row_extra, src, out, first, last);
}
void TEX_mip_chain_normal(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_normal, width, height, 3, row_extra, src, out, first, last);
}
// 12 bytes per pixel: three floats of 4 bytes.
void TEX_mip_chain_normal_float(TEX_CHAIN_PARAMS)
{
    box_chain(TEX_box_reduce_normal_float, width, height, 12, row_extra, src, out, first, last);
}

// ---- Conversions -----------------------------------------------------------------------------

namespace {

// The sRGB decoding curve for all 256 byte values, computed once so that decoding a pixel is a
// lookup instead of a pow call.
struct srgb_table {
    float v[256];
    srgb_table()
    {
        for (int c = 0; c < 256; ++c) {
            const float f = c / 255.0f;
            v[c] = f <= 0.04045f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
        }
    }
};
// Filled during static initialisation, so static initialisers in other files must not rely on the
// conversions that read it.
const srgb_table k_srgb;

}  // namespace

float TEX_srgb_to_linear(unsigned char c) { return k_srgb.v[c]; }

unsigned char TEX_linear_to_srgb(float v)
{
    // The straight segment also takes zero and negative values, keeping them away from pow. A
    // linear 0.5 encodes to about 0.735, or 187.5 on the byte scale, and is stored as 187.
    const float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.41666f) - 0.055f;
    return to_byte(e * 255.0f);
}

void TEX_srgb_to_linear_rgb(const unsigned char* p, float* out)
{
    for (int c = 0; c < 3; ++c) out[c] = k_srgb.v[p[c]];
}

void TEX_srgb_to_linear_rgba(const unsigned char* p, float* out)
{
    TEX_srgb_to_linear_rgb(p, out);
    // Alpha is not sRGB-encoded, so it is only scaled.
    out[3] = p[3] / 255.0f;
}

// Takes sums, not means: scale is one over the number of pixels added. Clearing acc here lets
// one_pass start the next block at once.
void TEX_linear_to_srgb_rgb(float* acc, float scale, unsigned char* out)
{
    for (int c = 0; c < 3; ++c) {
        out[c] = TEX_linear_to_srgb(acc[c] * scale);
        acc[c] = 0;
    }
}

void TEX_linear_to_srgb_rgba(float* acc, float scale, unsigned char* out)
{
    TEX_linear_to_srgb_rgb(acc, scale, out);
    // Alpha is averaged apart from the colours, which are not weighted by it, so transparent
    // pixels count fully towards the colour.
    out[3] = to_byte(acc[3] * scale * 255.0f);
    acc[3] = 0;
}

namespace {

// Means of x, z, y, channel 2 and roughness to (nx, ny, channel 2, smoothness).
void normal_from_means(const float* acc, float scale, float* r)
{
    // The slots hold x, z, y in that order, as decode_normal fills them; both functions must
    // change together.
    const float x = acc[0] * scale, z = acc[1] * scale, y = acc[2] * scale;
    const float c = acc[3] * scale, rough = acc[4] * scale;
    const float l = std::sqrt(x * x + y * y + z * z);
    // The mean of unit normals gets shorter the more they disagree, and kappa measures how closely
    // they agree. The l < 1 test avoids a zero divisor when all agree; 10000 then adds next to
    // nothing.
    const float kappa = l < 1 ? (3 * l - l * l * l) / (1 - l * l) : 10000.0f;
    // The spread of the normals is added to the squared roughness, so bumps lost in a small level
    // make it rougher. With l = 0.9, kappa is 1.971 / 0.19 = 10.37; a roughness of 0.5 becomes
    // sqrt(0.25 + 0.096) = 0.59, and the smoothness written is 0.41.
    const float widened = std::sqrt(rough * rough + 1 / kappa);
    const float inv = l > 0 ? 1 / l : 1;
    r[0] = x * inv * 0.5f + 0.5f;
    r[1] = y * inv * 0.5f + 0.5f;
    r[2] = c;
    r[3] = std::max(0.0f, 1 - widened);
}

}  // namespace

void TEX_normal_accum_to_rgba8(float* acc, float scale, unsigned char* out)
{
    float r[4];
    normal_from_means(acc, scale, r);
    for (int c = 0; c < 4; ++c) out[c] = to_byte(r[c] * 255.0f);
    // All five sums are cleared although only four values are written; the fifth is the roughness.
    std::fill(acc, acc + 5, 0.0f);
}

void TEX_normal_accum_to_float4(float* acc, float scale, float* out)
{
    normal_from_means(acc, scale, out);
    std::fill(acc, acc + 5, 0.0f);
}

// ---- One-pass chains -------------------------------------------------------------------------

namespace {

// Levels are indexed by their number. A power-of-two int side is at most 2^30, which gives 31
// levels.
constexpr int k_max_levels = 32;

// One pixel of the source: decoded into up to 5 floats.
using decode_fn = void (*)(const unsigned char* p, float* out);
// Writes the output pixel from the accumulator times the scale and clears the accumulator.
using encode_fn = void (*)(float* acc, float scale, unsigned char* out);

void decode_srgb1(const unsigned char* p, float* o) { o[0] = k_srgb.v[p[0]]; }
void encode_srgb1(float* a, float s, unsigned char* o)
{
    o[0] = TEX_linear_to_srgb(a[0] * s);
    a[0] = 0;
}

void decode_normal(float x, float y, float c2, float c3, float* o)
{
    o[0] = x;
    // The clamp guards the root when rounded x and y exceed unit length together.
    o[1] = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
    o[2] = y;
    o[3] = c2;
    // The fourth channel holds smoothness; it is averaged as roughness, and normal_from_means
    // turns it back.
    o[4] = 1 - c3;
}
void decode_normal8(const unsigned char* p, float* o)
{
    decode_normal(p[0] / 255.0f * 2 - 1, p[1] / 255.0f * 2 - 1, p[2] / 255.0f, p[3] / 255.0f, o);
}
void decode_normalf(const unsigned char* p, float* o)
{
    float f[4];
    std::memcpy(f, p, sizeof f);
    decode_normal(f[0] * 2 - 1, f[1] * 2 - 1, f[2], f[3], o);
}
void encode_normalf(float* a, float s, unsigned char* o)
{
    float r[4];
    TEX_normal_accum_to_float4(a, s, r);
    // Goes through a local array because the output bytes need not be aligned for floats.
    std::memcpy(o, r, sizeof r);
}

// Morton-order walk: every source pixel once, added to the accumulator of each requested level;
// a level's pixel is written when its block is complete. The walk needs power-of-two sides;
// other sizes take the plain box chain (or nothing without one).
void one_pass(decode_fn decode, encode_fn encode, int floats, int in_bpp, int out_bpp, box_fn fallback, int width,
              int height, int row_extra, const unsigned char* src, unsigned char* out, int first, int last)
{
    if (!TEX_is_pow2(width) || !TEX_is_pow2(height)) {
        if (fallback) box_chain(fallback, width, height, in_bpp, row_extra, src, out, first, last);
        return;
    }
    const int end = chain_end(width, height, last);
    if (first < 0) first = 0;
    if (first >= end) return;
    const std::size_t src_row = static_cast<std::size_t>(width) * in_bpp + row_extra;
    if (first == 0) {
        // Copied with the input pixel size, while later levels use out_bpp, so the two must be
        // equal for a uniform chain; the callers below pass equal values.
        out = copy_level0(src, width, height, in_bpp, src_row, out);
        first = 1;
        if (first >= end) return;
    }
    // One running block per level: where the level starts, its width, how many source pixels make
    // one output pixel, how many have been added so far, and their sums.
    struct level {
        unsigned char* start;
        int w;
        std::int64_t v;
        std::int64_t count;
        float acc[5];
    } lv[k_max_levels] = {};
    unsigned char* cursor = out;
    for (int i = first; i < end; ++i) {
        level& L = lv[i];
        L.w = level_w(width, i);
        // An 8 x 2 image at level 2 is 2 x 1, so each output pixel takes 4 * 2 = 8 source pixels.
        L.v = static_cast<std::int64_t>(width / L.w) * (height / level_w(height, i));
        L.start = cursor;
        cursor += static_cast<std::size_t>(L.w) * level_w(height, i) * out_bpp;
    }

    const int m = std::min(width, height);
    int n = 0;
    while ((1 << n) < m) ++n;
    // The low bits of j walk one m x m square, m being the shorter side; the bits above them
    // number the squares along the longer side.
    const std::uint64_t low_mask = static_cast<std::uint64_t>(m) * m - 1;
    const std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    float px[5];
    for (std::uint64_t j = 0; j < total; ++j) {
        // Even bits of low form x and odd bits form y. In this order the pixels of any block, at
        // any level, come one after another, which is why a single accumulator per level is
        // enough.
        const std::uint64_t low = j & low_mask;
        std::uint32_t x = 0, y = 0;
        for (int b = 0; b < n; ++b) {
            x |= static_cast<std::uint32_t>((low >> (2 * b)) & 1) << b;
            y |= static_cast<std::uint32_t>((low >> (2 * b + 1)) & 1) << b;
        }
        // The high part is the square's number times m * m, so shifting by n leaves its offset in
        // pixels. In an 8 x 2 image, j = 5 has low = 1, giving x = 1, y = 0, and along = 4 >> 1 =
        // 2, so it reads pixel (3, 0).
        const std::uint32_t along = static_cast<std::uint32_t>((j & ~low_mask) >> n);
        if (width > height) x += along;
        else if (height > width) y += along;
        decode(src + y * src_row + static_cast<std::size_t>(x) * in_bpp, px);
        for (int i = first; i < end; ++i) {
            level& L = lv[i];
            for (int c = 0; c < floats; ++c) L.acc[c] += px[c];
            if (++L.count == L.v) {
                // The block's last pixel is enough to place it, since all its pixels share x >> i
                // and y >> i. In the 8 x 2 image, j = 7 is pixel (3, 1) and completes pixel (1, 0)
                // of level 1.
                const std::size_t at = (static_cast<std::size_t>(y >> i) * L.w + (x >> i)) * out_bpp;
                encode(L.acc, 1.0f / static_cast<float>(L.v), L.start + at);
                // encode has cleared the sums; the count must restart with them or the next block
                // would never complete.
                L.count = 0;
            }
        }
    }
}

}  // namespace

void TEX_mip_chain_srgb_1ch(TEX_CHAIN_PARAMS)
{
    // The last function named is the fallback for sides that are not powers of two; it averages
    // the stored bytes without linearising them.
    one_pass(decode_srgb1, encode_srgb1, 1, 1, 1, TEX_box_reduce_1ch, width, height, row_extra, src, out, first, last);
}

void TEX_mip_chain_srgb_3ch(TEX_CHAIN_PARAMS)
{
    one_pass(TEX_srgb_to_linear_rgb, TEX_linear_to_srgb_rgb, 3, 3, 3, TEX_box_reduce_3ch, width, height, row_extra, src,
             out, first, last);
}

void TEX_mip_chain_srgb_4ch(TEX_CHAIN_PARAMS)
{
    one_pass(TEX_srgb_to_linear_rgba, TEX_linear_to_srgb_rgba, 4, 4, 4, TEX_box_reduce_4ch, width, height, row_extra,
             src, out, first, last);
}

void TEX_mip_chain_normal_rgba(TEX_CHAIN_PARAMS)
{
    // Five floats are accumulated for four bytes out, because z is carried along to measure how
    // far the normals spread. The fallback is a plain average of the four bytes, with no
    // normalising and no added roughness.
    one_pass(decode_normal8, TEX_normal_accum_to_rgba8, 5, 4, 4, TEX_box_reduce_4ch, width, height, row_extra, src, out,
             first, last);
}

void TEX_mip_chain_normal_rgba_float(TEX_CHAIN_PARAMS)
{
    // No float box filter for four channels: other sizes build nothing.
    one_pass(decode_normalf, encode_normalf, 5, 16, 16, nullptr, width, height, row_extra, src, out, first, last);
}
#undef TEX_CHAIN_PARAMS

// ---- Dispatch --------------------------------------------------------------------------------

namespace {

// BGR needs no case of its own in the filters for colour, because they treat the colour channels
// alike. The default of 4 covers GL_RGBA and GL_BGRA, and every format not listed.
int pixel_bytes_for_mips(GLenum format)
{
    switch (format) {
    case GL_RED:
    case GL_ALPHA: return 1;
    case GL_RG: return 2;
    case GL_RGB:
    case GL_RGB8:
    case GL_BGR:
    case GL_SRGB:
    case GL_SRGB8: return 3;
    default: return 4;
    }
}

}  // namespace

void TEX_build_mipmaps(const TEX_image_desc& src, int mode, const unsigned char* src_pixels, unsigned char* out,
                       int first, int last)
{
    // Returns without writing on a null pointer or an empty image. The caller provides out, with
    // room for what TEX_mip_output_bytes counts.
    if (!src_pixels || !out || src.width < 1 || src.height < 1) return;
    const int bpp = pixel_bytes_for_mips(src.format);
    // The same number means bytes per pixel on the 8-bit path and floats per pixel on the float
    // path, so a GL_RGB float image steps 3 * 4 = 12 bytes.
    if (src.is_float) TEX_build_mipmaps_float(src, mode, bpp, src_pixels, out, first, last);
    else TEX_build_mipmaps_8bit(src, mode, bpp, src_pixels, out, first, last);
}

void TEX_build_mipmaps_8bit(const TEX_image_desc& s, int mode, int bpp, const unsigned char* src, unsigned char* out,
                            int first, int last)
{
    using chain_fn = void (*)(int, int, int, int, int, const unsigned char*, unsigned char*, int, int);
    // Rows are bytes per pixel less one, columns follow the mode: linear light, normal map, box.
    // One-byte images have no normal filter and use the box instead; two-byte images use the box
    // in every mode.
    static const chain_fn k_table[4][3] = {
        {TEX_mip_chain_srgb_1ch, TEX_mip_chain_box_1ch, TEX_mip_chain_box_1ch},
        {TEX_mip_chain_box_2ch, TEX_mip_chain_box_2ch, TEX_mip_chain_box_2ch},
        {TEX_mip_chain_srgb_3ch, TEX_mip_chain_normal, TEX_mip_chain_box_3ch},
        {TEX_mip_chain_srgb_4ch, TEX_mip_chain_normal_rgba, TEX_mip_chain_box_4ch},
    };
    int column;
    switch (mode) {
    case TEX_mip_linear_light: column = 0; break;
    case TEX_mip_normal_map: column = 1; break;
    case TEX_mip_box: column = 2; break;
    // An unknown mode leaves out untouched.
    default: return;
    }
    // Keeps the row index inside the table.
    if (bpp < 1 || bpp > 4) return;
    k_table[bpp - 1][column](s.width, s.height, bpp, 1, s.row_extra, src, out, first, last);
}

void TEX_build_mipmaps_float(const TEX_image_desc& s, int mode, int floats, const unsigned char* src,
                             unsigned char* out, int first, int last)
{
    // Float images get levels only as normal maps with three or four floats per pixel; any other
    // mode or count writes nothing, so out keeps what it held.
    if (mode != TEX_mip_normal_map) return;
    if (floats == 3) TEX_mip_chain_normal_float(s.width, s.height, 3, 4, s.row_extra, src, out, first, last);
    else if (floats == 4) TEX_mip_chain_normal_rgba_float(s.width, s.height, 4, 4, s.row_extra, src, out, first, last);
}
