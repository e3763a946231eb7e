// Mip chains and the in-place utilities, against the formulas worked by hand.
#include "core/TEX/TEX_mipmap.h"
#include "core/TEX/TEX_utils.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {
using bytes = std::vector<std::uint8_t>;

// Only format, size and row padding are set here. Tests that need float pixels or a mip chain set
// is_float or has_mipmaps on the result before using it.
TEX_image_desc desc_of(GLenum format, int w, int h, int extra = 0)
{
    TEX_image_desc d;
    d.format = format;
    d.width = w;
    d.height = h;
    d.row_extra = extra;
    return d;
}
}  // namespace

// ---- Mipmaps -----------------------------------------------------------------------------------

TEST(tex_mip, box_chain_of_4x4_rgba)
{
    bytes src(64);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 5 + 1);
    // Three levels of four-byte pixels: 64 bytes for 4 x 4, 16 for 2 x 2 and 4 for 1 x 1. The
    // levels lie back to back, so level 1 starts at byte 64 and level 2 at byte 80. A last level
    // of -1 runs the chain down to 1 x 1.
    ASSERT_EQ(TEX_mip_output_bytes(4, 4, 4, 0, -1), 84u);
    bytes out(84, 0xEE);
    TEX_build_mipmaps(desc_of(GL_RGBA, 4, 4), TEX_mip_box, src.data(), out.data(), 0, -1);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
    // Level 1 pixel (0, 0): pixels (0,0), (1,0), (0,1), (1,1), truncated mean per channel.
    for (int c = 0; c < 4; ++c) {
        // The next pixel is 4 bytes on and the next row 16. For channel 0 the values are 1, 21, 81
        // and 101, which add up to 204 and give 51.
        const int sum = src[c] + src[4 + c] + src[16 + c] + src[20 + c];
        EXPECT_EQ(out[64 + c], sum / 4) << c;
    }
    // Level 2 is the mean of level 1.
    for (int c = 0; c < 4; ++c) {
        // The input is the already truncated level 1, not the 16 source pixels, so the rounding of
        // both steps adds up. Averaging the source directly could give a different byte.
        const int sum = out[64 + c] + out[68 + c] + out[72 + c] + out[76 + c];
        EXPECT_EQ(out[80 + c], sum / 4) << c;
    }
}

TEST(tex_mip, linear_light_average_of_black_and_white_is_187)
{
    for (GLenum format : {GL_RGBA, GL_RGB, GL_ALPHA}) {
        const int bpp = TEX_bytes_per_pixel(format);
        bytes src(4 * bpp, 0);
        // Pixels 1 and 2 are white, 0 and 3 black, so the linear mean is 0.5. Encoded as sRGB that
        // is about 187.5, expected here as 187, while a plain mean of the bytes would give 127.
        for (int p : {1, 2}) std::memset(&src[p * bpp], 255, bpp);
        // Pixels 0 and 3 are black but opaque, so all four alphas are 255 and their mean must stay
        // 255. In GL_ALPHA the single channel does go through the curve, which is why it expects
        // 187 as well.
        if (format == GL_RGBA) src[3] = src[15] = 255;  // alpha is averaged without the curve
        bytes out(TEX_mip_output_bytes(2, 2, bpp, 0, -1));
        TEX_build_mipmaps(desc_of(format, 2, 2), TEX_mip_linear_light, src.data(), out.data(), 0, -1);
        EXPECT_EQ(out[4 * bpp], 187) << format;
        if (format == GL_RGBA) {
            EXPECT_EQ(out[4 * bpp + 3], 255);
        }
    }
}

TEST(tex_mip, first_level_skips_the_levels_below)
{
    bytes src(256 * 256 * 4);
    // The left 128 columns hold 40 and the right 128 hold 120, in all four channels.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>((i / 4) % 256 < 128 ? 40 : 120);
    for (int mode : {TEX_mip_box, TEX_mip_linear_light}) {
        // Starting at level 2 means the output begins with the 64 x 64 level and has no room for
        // the larger ones. The sum is 5461 pixels, or 21844 bytes.
        const std::size_t n = TEX_mip_output_bytes(256, 256, 4, 2, -1);
        std::size_t expect = 0;
        for (int s = 64; s >= 1; s /= 2) expect += std::size_t(s) * s * 4;
        ASSERT_EQ(n, expect);
        bytes out(n + 16, 0xEE);
        TEX_build_mipmaps(desc_of(GL_RGBA, 256, 256), mode, src.data(), out.data(), 2, -1);
        EXPECT_EQ(out[n], 0xEE);  // nothing past the chain
        // Level 2 pixel (0,0) covers columns 0..3 (all 40); the 1 x 1 level the whole image.
        EXPECT_EQ(out[0], 40);
        // Byte n - 4 is the first channel of the 1 x 1 level. The box mean of 40 and 120 is 80. In
        // linear light the two are about 0.021 and 0.188, whose mean encodes to just under 91 and
        // is cut to 90.
        EXPECT_EQ(out[n - 4], mode == TEX_mip_box ? 80 : 90);
    }
}

TEST(tex_mip, one_pass_over_a_4x2_image)
{
    // Columns 0..3 of the bottom row and the top row, one channel.
    const bytes src = {0, 255, 0, 0, 255, 255, 0, 0};
    bytes out(TEX_mip_output_bytes(4, 2, 1, 0, -1), 0xEE);
    ASSERT_EQ(out.size(), 8u + 2 + 1);
    // The single-channel builder is called directly here, not through TEX_build_mipmaps. Once the
    // height has reached 1, the last step can only average across the width.
    TEX_mip_chain_srgb_1ch(4, 2, 1, 1, 0, src.data(), out.data(), 0, -1);
    EXPECT_EQ(out[8], TEX_linear_to_srgb(0.75f));  // three of four white
    EXPECT_EQ(out[9], 0);
    // The last pixel averages 0.75 and 0 in linear light, which equals three white pixels out of
    // eight.
    EXPECT_EQ(out[10], TEX_linear_to_srgb(3.0f / 8));
}

TEST(tex_mip, float_normal_map_widens_roughness)
{
    const float c = 0.25f;
    std::vector<float> src;
    // Four identical pixels leave the first three channels unchanged by averaging, so only the
    // fourth can move: it drops from 1.0 to about 0.99.
    for (int i = 0; i < 4; ++i) src.insert(src.end(), {0.5f, 0.5f, c, 1.0f});
    TEX_image_desc d = desc_of(GL_RGBA, 2, 2);
    d.is_float = 1;
    // Counted in floats, not bytes: 16 for the 2 x 2 level and 4 for the single pixel after it,
    // which therefore starts at index 16.
    std::vector<float> out(4 * 4 + 4, -1);
    TEX_build_mipmaps(d, TEX_mip_normal_map, reinterpret_cast<const unsigned char*>(src.data()),
                      reinterpret_cast<unsigned char*>(out.data()), 0, -1);
    EXPECT_FLOAT_EQ(out[16], 0.5f);
    EXPECT_FLOAT_EQ(out[17], 0.5f);
    EXPECT_FLOAT_EQ(out[18], c);
    EXPECT_NEAR(out[19], 0.99f, 1e-6);
}

TEST(tex_mip, normal_maps_in_bytes)
{
    // A flat normal stays flat; a 3-byte map keeps its data channel's mean.
    const bytes flat3 = {128, 128, 10, 128, 128, 30, 128, 128, 50, 128, 128, 70};
    bytes out3(12 + 3);
    TEX_build_mipmaps(desc_of(GL_RGB, 2, 2), TEX_mip_normal_map, flat3.data(), out3.data(), 0, -1);
    // A tolerance of 1 is needed because 128 is not the exact middle of 0..255, so decoding and
    // encoding may land on a neighbouring byte.
    EXPECT_NEAR(out3[12], 128, 1);
    EXPECT_NEAR(out3[13], 128, 1);
    EXPECT_EQ(out3[14], 40);
    const bytes flat4 = {128, 128, 10, 255, 128, 128, 30, 255, 128, 128, 50, 255, 128, 128, 70, 255};
    bytes out4(16 + 4);
    TEX_build_mipmaps(desc_of(GL_RGBA, 2, 2), TEX_mip_normal_map, flat4.data(), out4.data(), 0, -1);
    EXPECT_NEAR(out4[16], 128, 1);
    // The same drop as in the float case: 0.99 * 255 is about 252.
    EXPECT_NEAR(out4[19], 252, 2);  // smooth surface, widened by the tiny spread
}

TEST(tex_mip, box_filter_of_odd_row_is_half_the_mean)
{
    const bytes row = {10, 20, 30, 40, 50};
    bytes out(2, 0xEE);
    // Five pixels in boxes of two give two outputs, and the fifth pixel is dropped. The sums are
    // shifted by 2 even though each has only two samples, so 30 gives 7 and 70 gives 17. The
    // returned pointer is one past the last byte written.
    unsigned char* end = TEX_box_reduce_1ch(row.data(), 5, 1, 1, 5, 1, out.data());
    EXPECT_EQ(end, out.data() + 2);
    EXPECT_EQ(out, bytes({(10 + 20) >> 2, (30 + 40) >> 2}));
}

TEST(tex_mip, row_extra_is_skipped_and_odd_sizes_stay_in_bounds)
{
    // 2 x 2 RGB with 2 extra bytes per row; the extras must not leak in.
    const bytes src = {10, 10, 10, 30, 30, 30, 99, 99, 50, 50, 50, 70, 70, 70, 99, 99};
    bytes out(12 + 3);
    TEX_build_mipmaps(desc_of(GL_RGB, 2, 2, 2), TEX_mip_box, src.data(), out.data(), 0, -1);
    // Level 0 is written tightly packed: bytes 6 and 7 of the source row are left behind. Level 1
    // then averages 10, 30, 50 and 70 to 40, which any 99 in the sum would change.
    EXPECT_EQ(bytes(out.begin(), out.begin() + 6), bytes({10, 10, 10, 30, 30, 30}));
    EXPECT_EQ(out[12], 40);
    // Sizes that are no powers of two, through every builder (AddressSanitizer watches).
    for (int mode : {TEX_mip_linear_light, TEX_mip_normal_map, TEX_mip_box})
        for (GLenum f : {GL_ALPHA, GL_RG, GL_RGB, GL_RGBA})
            for (auto [w, h] : {std::pair{3, 5}, {7, 1}, {1, 6}}) {
                const int bpp = f == GL_RG ? 2 : TEX_bytes_per_pixel(f);
                bytes s(static_cast<std::size_t>(w) * h * bpp, 77);
                // The buffer has exactly the computed size, so one byte written too far leaves the
                // allocation. There are no value checks in this loop.
                bytes o(TEX_mip_output_bytes(w, h, bpp, 0, -1));
                TEX_build_mipmaps(desc_of(f, w, h), mode, s.data(), o.data(), 0, -1);
            }
}

// ---- Utilities ---------------------------------------------------------------------------------

TEST(tex_utils, flips_rows)
{
    bytes px(4 * 3 * 3);
    std::iota(px.begin(), px.end(), 0);
    const bytes orig = px;
    // The result tells whether transparency was found in DXT1 blocks, not whether the flip worked,
    // so false is the normal answer here. With three rows of 12 bytes, the middle one stays where
    // it is.
    EXPECT_FALSE(TEX_flip_image(GL_RGB, px.data(), 4, 3, px.size()));
    EXPECT_TRUE(std::equal(px.begin(), px.begin() + 12, orig.begin() + 24));
    EXPECT_TRUE(std::equal(px.begin() + 12, px.begin() + 24, orig.begin() + 12));
    EXPECT_TRUE(std::equal(px.begin() + 24, px.end(), orig.begin()));
}

TEST(tex_utils, flips_dxt5_block_rows)
{
    // 8 x 12: 2 blocks per row, 3 block rows. Each block: alpha bytes, index rows 0x11*k.
    bytes px(16 * 6);
    for (int b = 0; b < 6; ++b) {
        unsigned char* p = &px[b * 16];
        p[0] = static_cast<unsigned char>(b);
        // Alpha index rows 0..3 hold 0x001, 0x002, 0x003, 0x004.
        const std::uint64_t bits = 0x001ull | 0x002ull << 12 | 0x003ull << 24 | 0x004ull << 36;
        // Four pixels of 3 bits make a 12-bit row, so rows straddle bytes. The 48 bits are stored
        // low byte first in bytes 2 to 7.
        for (int i = 0; i < 6; ++i) p[2 + i] = static_cast<unsigned char>(bits >> (8 * i));
        for (int r = 0; r < 4; ++r) p[12 + r] = static_cast<unsigned char>(r + 1);
    }
    EXPECT_FALSE(TEX_flip_image(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, px.data(), 8, 12, px.size()));
    // Block rows swap places top to bottom, but the left and right block of a row keep their
    // order. The rows inside each block must be reversed too, which the two checks on the indices
    // cover.
    const int order[6] = {4, 5, 2, 3, 0, 1};
    for (int b = 0; b < 6; ++b) {
        const unsigned char* p = &px[b * 16];
        EXPECT_EQ(p[0], order[b]);
        std::uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= std::uint64_t(p[2 + i]) << (8 * i);
        EXPECT_EQ(bits, 0x004ull | 0x003ull << 12 | 0x002ull << 24 | 0x001ull << 36);
        EXPECT_EQ(bytes(p + 12, p + 16), bytes({4, 3, 2, 1}));
    }
}

TEST(tex_utils, dxt1_transparency_and_small_levels)
{
    // Both colours are 0x1234, stored low byte first. Equal colours select the mode where index 3
    // is transparent, but all indices are 0, so nothing is reported yet.
    bytes block = {0x34, 0x12, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_FALSE(TEX_flip_image(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, block.data(), 4, 4, 8));
    block[5] = 0x0C;  // one index 3
    EXPECT_TRUE(TEX_flip_image(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, block.data(), 4, 4, 8));
    // The index sat in row 1 (byte 5), and flipping four rows moves it to row 2 (byte 6).
    EXPECT_EQ(block[6], 0x0C);
    block[0] = 0x35;  // colour 0 > colour 1: four colours, no transparency
    EXPECT_FALSE(TEX_flip_image(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, block.data(), 4, 4, 8));

    bytes dxt3(16);
    std::iota(dxt3.begin(), dxt3.end(), 1);
    const bytes orig = dxt3;
    TEX_flip_image(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, dxt3.data(), 2, 2, 16);
    EXPECT_EQ(dxt3, orig);

    // A whole chain: 8 x 8 DXT1 down to 1 x 1, the transparent block in the last full level.
    TEX_image_desc d = desc_of(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8);
    d.has_mipmaps = 1;
    // has_mipmaps must be set before byte_size is asked, so that the chain is counted: 32 bytes
    // for 8 x 8, then one 8-byte block for each smaller level.
    bytes chain(d.byte_size(), 0);
    chain[32] = chain[34] = 1;
    chain[36] = 0x03;
    EXPECT_TRUE(d.flip_levels(chain.data()));
    // The 4 x 4 level starts at byte 32 and its index rows at 36, so row 0 moves to row 3 at byte
    // 39. One transparent level is enough to make the whole result true.
    EXPECT_EQ(chain[39], 0x03);
}

TEST(tex_utils, box_reduce_in_place)
{
    TEX_image_desc d = desc_of(GL_RGB, 6, 6);
    bytes px(6 * 6 * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i % 251);
    const bytes orig = px;
    d.box_reduce(px.data(), 3, 3);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) sum += orig[((y * 3 + j) * 6 + x * 3 + i) * 3 + c];
                // Nine samples are summed and shifted by 4, which divides by 16: nine samples of
                // 160 would give 90. The sums use the saved copy because the reduction overwrites
                // its own input.
                EXPECT_EQ(px[(y * 2 + x) * 3 + c], sum >> 4);
            }
}

TEST(tex_utils, transparent_pixels_take_opaque_neighbours_colour)
{
    // 5 x 5 RGBA, all transparent black, two opaque pixels near the corner (0,0).
    TEX_image_desc d = desc_of(GL_RGBA, 5, 5);
    bytes px(5 * 5 * 4, 0);
    auto at = [&](int x, int y) { return &px[(y * 5 + x) * 4]; };
    // The literals contain zero bytes, so they are copied by length and not as C strings.
    std::memcpy(at(2, 0), "\x64\x0A\x00\xFF", 4);
    std::memcpy(at(0, 2), "\xC8\x14\x02\x80", 4);
    d.fill_transparent_colors(px.data());
    // Both opaque pixels are two steps away and count equally despite alphas of 255 and 128: (100
    // + 200) / 2 is 150. Alpha itself stays 0.
    EXPECT_EQ(bytes(at(0, 0), at(0, 0) + 4), bytes({150, 15, 1, 0}));
    EXPECT_EQ(bytes(at(4, 4), at(4, 4) + 4), bytes({0, 0, 0, 0}));  // nothing within two pixels
    EXPECT_EQ(bytes(at(4, 0), at(4, 0) + 4), bytes({100, 10, 0, 0}));
}

TEST(tex_utils, height_to_normal)
{
    for (GLenum f : {GL_RGB, GL_RGBA}) {
        const int bpp = TEX_bytes_per_pixel(f);
        TEX_image_desc d = desc_of(f, 3, 2);
        bytes px(3 * 2 * bpp, 90);
        TEX_height_to_normal(px.data(), d, 1.0f);
        for (int p = 0; p < 6; ++p) {
            EXPECT_EQ(px[p * bpp], 127);
            EXPECT_EQ(px[p * bpp + 1], 127);
            // The flat height of 90 gives zero slope, stored as 127 in the first two channels. The
            // third channel keeps the height for RGB but is cleared for RGBA.
            EXPECT_EQ(px[p * bpp + 2], f == GL_RGBA ? 0 : 90);
        }
    }
    // A ramp to the right: slope (255 - 0) / 255 = 1 gives 254; the wrap back gives 0.
    TEX_image_desc d = desc_of(GL_RGB, 2, 1);
    bytes px = {0, 0, 0, 0, 0, 255};
    TEX_height_to_normal(px.data(), d, 1.0f);
    EXPECT_EQ(px[0], 254);
    EXPECT_EQ(px[3], 0);
}
