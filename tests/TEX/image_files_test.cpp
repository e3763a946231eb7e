// The PNG, BMP and DDS readers and the PNG writer, on tiny images built in the test.
#include "core/TEX/TEX_bmp.h"
#include "core/TEX/TEX_dds.h"
#include "core/TEX/TEX_image_file.h"
#include "core/TEX/TEX_png.h"
#include "tests/TEX/tex_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using namespace tex_fixture;

namespace {

// What a reader produced, copied out so that it outlives the pixel block. After a failed read,
// block stays empty.
struct read_result {
    bool ok = false;
    TEX_image_desc desc;
    std::vector<std::uint8_t> block;
    int normal_kind = 0;
};

// Runs the PNG reader on bytes in memory. As the table in conversions_follow_the_file shows,
// conversion 0 delivers exactly the format asked for, 1 lets the file's alpha decide between RGB
// and RGBA, and 2 takes the file's natural format.
read_result read_png(const std::string& bytes, GLenum asked, int conversion, bool pow2 = false, int row_width = 0)
{
    xmap_reader r;
    point_reader(r, bytes, "mem.png");
    TEX_pixel_block block;
    read_result out;
    out.ok = TEX_read_png("mem.png", r, block, asked, row_width, pow2, conversion, out.desc, &out.normal_kind);
    // The whole capacity is copied, not just the picture, so tests can also check the zeroed
    // canvas around it. A failed read must leave no block behind.
    if (out.ok) out.block.assign(block.get(), block.get() + block.capacity);
    else EXPECT_EQ(block.get(), nullptr);
    // The bytes belong to the caller's string, so the reader lets go of them before it is
    // destroyed.
    r.m_begin = r.m_cursor = r.m_end = nullptr;
    return out;
}

// The BMP counterpart of read_png. This reader takes no conversion argument and reports no normal
// map kind.
read_result read_bmp(const std::string& bytes, GLenum asked, bool pow2 = false, int row_width = 0)
{
    xmap_reader r;
    point_reader(r, bytes, "mem.bmp");
    TEX_pixel_block block;
    read_result out;
    out.ok = TEX_read_bmp("mem.bmp", r, block, asked, row_width, pow2, out.desc);
    if (out.ok) out.block.assign(block.get(), block.get() + block.capacity);
    r.m_begin = r.m_cursor = r.m_end = nullptr;
    return out;
}

// Lets tables be written with plain int literals, which would be narrowing errors in a braced list
// of bytes if they were not constants; each value must fit in 0 to 255.
std::vector<std::uint8_t> bytes(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// The bytes 1 to 18 are all different and listed top row first, so a swapped row, pixel or channel
// shows in any comparison.
png_spec rgb_3x2()
{
    png_spec s;
    s.width = 3;
    s.height = 2;
    s.color_type = PNG_COLOR_TYPE_RGB;
    s.rows = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, /* bottom */ 10, 11, 12, 13, 14, 15, 16, 17, 18});
    return s;
}

class tex_test : public ::testing::Test {
protected:
    // TEX_limits() is shared by all tests and memory_cap_is_checked_before_reserving lowers it, so
    // the defaults come back after each test, even a failed one.
    void TearDown() override { TEX_reset_limits(); }
    // Alerts and log text are caught here for each test, so a refused image can be judged by what
    // it reported.
    talvor_test::alert_recorder m_alerts;
    talvor_test::log_capture m_log;
};

}  // namespace

// ---- PNG ---------------------------------------------------------------------------------------

using tex_png = tex_test;

TEST_F(tex_png, rgb_on_power_of_two_canvas_is_bottom_up)
{
    const read_result r = read_png(make_png(rgb_3x2()), GL_RGB, 0, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.desc.format, GLenum(GL_RGB));
    EXPECT_EQ(r.desc.width, 3);
    EXPECT_EQ(r.desc.height, 2);
    // row_extra counts bytes: the canvas is 4 pixels wide for a picture of 3, and the one extra
    // RGB pixel takes 3 bytes. The block is then (9 + 3) * 2 = 24 bytes.
    EXPECT_EQ(r.desc.row_extra, 3);
    ASSERT_EQ(r.block.size(), 24u);
    // Block row 0 is the picture's bottom row; each row's fourth pixel is zero.
    EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin(), r.block.begin() + 12),
              bytes({10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin() + 12, r.block.end()),
              bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST_F(tex_png, conversions_follow_the_file)
{
    png_spec grey;
    grey.width = 2;
    grey.color_type = PNG_COLOR_TYPE_GRAY;
    grey.rows = bytes({40, 200});

    png_spec palette;
    palette.width = 2;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = bytes({255, 0, 0, 0, 0, 255});
    // A tRNS chunk may be shorter than the palette. Entry 0 gets alpha 128, and entry 1, which has
    // no value here, counts as opaque.
    palette.trns = bytes({128});
    palette.rows = bytes({0, 1});

    // Despite its name this is a single RGBA pixel with four 16-bit samples. PNG stores the high
    // byte first, so stripping 0x1234 to 8 bits leaves 0x12.
    png_spec grey16;
    grey16.width = 1;
    grey16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    grey16.bit_depth = 16;
    grey16.rows = bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});

    png_spec grey2bit;
    grey2bit.width = 4;
    grey2bit.color_type = PNG_COLOR_TYPE_GRAY;
    grey2bit.bit_depth = 2;
    // 0x1B is 00 01 10 11 in binary, four samples in one byte. Expansion multiplies each by 255 /
    // 3 = 85, giving 0, 85, 170 and 255.
    grey2bit.rows = bytes({0x1B});  // 0, 1, 2, 3

    // spec, asked and conversion go into the reader; format and pixels are what must come out,
    // bottom row first. For colour turned grey the weights are those of luminance: pure red gives
    // 0.2126 * 255 = 54 and pure blue 0.0722 * 255 = 18.
    struct row {
        const char* what;
        png_spec spec;
        GLenum asked;
        int conversion;
        GLenum format;
        std::vector<std::uint8_t> pixels;
    } const table[] = {
        {"grey as RGBA keeps RGBA with filler", grey, GL_RGBA, 0, GL_RGBA,
         bytes({40, 40, 40, 255, 200, 200, 200, 255})},
        {"grey natural format is ALPHA", grey, GL_RGB, 2, GL_ALPHA, bytes({40, 200})},
        {"palette with tRNS asked RGB follows alpha", palette, GL_RGB, 1, GL_RGBA,
         bytes({255, 0, 0, 128, 0, 0, 255, 255})},
        {"palette with tRNS asked RGB exactly", palette, GL_RGB, 0, GL_RGB, bytes({255, 0, 0, 0, 0, 255})},
        {"RGB asked RGBA without alpha becomes RGB", rgb_3x2(), GL_RGBA, 1, GL_RGB,
         bytes({10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"colour asked ALPHA turns grey", palette, GL_ALPHA, 0, GL_ALPHA, bytes({54, 18})},
        {"16-bit samples are stripped", grey16, GL_RGBA, 0, GL_RGBA, bytes({0x12, 0x56, 0x9A, 0xDE})},
        {"2-bit grey is expanded", grey2bit, GL_ALPHA, 0, GL_ALPHA, bytes({0, 85, 170, 255})},
        {"RG keeps two bytes of each pixel", rgb_3x2(), GL_RG, 0, GL_RG,
         bytes({10, 11, 13, 14, 16, 17, 1, 2, 4, 5, 7, 8})},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.what);
        const read_result r = read_png(make_png(t.spec), t.asked, t.conversion);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.desc.format, t.format);
        // Only the leading bytes are compared, since the block's capacity may exceed the picture.
        // The exact size is checked through byte_size() on the next line.
        EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin(), r.block.begin() + t.pixels.size()), t.pixels);
        EXPECT_EQ(r.desc.byte_size(), t.pixels.size());
    }
}

TEST_F(tex_png, interlaced_file_reads_like_a_plain_one)
{
    // At 9 x 7 all seven interlace passes hold pixels, and neither side is a multiple of the
    // 8-pixel pattern, so the passes have uneven widths.
    png_spec s;
    s.width = 9;
    s.height = 7;
    s.color_type = PNG_COLOR_TYPE_RGB;
    // Multiples of 7 modulo 256 do not repeat within 189 bytes, so a pixel put in the wrong place
    // cannot go unnoticed.
    for (int i = 0; i < 9 * 7 * 3; ++i) s.rows.push_back(static_cast<std::uint8_t>(i * 7));
    const read_result plain = read_png(make_png(s), GL_RGB, 0);
    s.interlace = true;
    const read_result laced = read_png(make_png(s), GL_RGB, 0);
    // Both reads must succeed first, because two failed ones would compare as equal empty blocks.
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(laced.ok);
    EXPECT_EQ(plain.block, laced.block);
}

TEST_F(tex_png, normal_kind_comes_from_the_first_comment_chunk)
{
    png_spec s = rgb_3x2();
    // The key is matched without regard to case. "Title" is passed over although its text is a
    // valid keyword, and "Comment" wins over the later "comment".
    s.texts = {
        {"Title", "NORMAL_SEPARATE_ALPHA"}, {"Comment", "NORMAL_METALNESS"}, {"comment", "NORMAL_HIGH_PRECISION"}};
    EXPECT_EQ(read_png(make_png(s), GL_RGB, 0).normal_kind, TEX_normal_metalness);
    s.texts = {{"comment", "nothing here"}};
    EXPECT_EQ(read_png(make_png(s), GL_RGB, 0).normal_kind, TEX_normal_plain);
    // Without a keyword the kind follows the format asked for, so the same file counts as plain
    // for RGB and as alpha for ALPHA.
    EXPECT_EQ(read_png(make_png(s), GL_ALPHA, 0).normal_kind, TEX_normal_alpha);
}

TEST_F(tex_png, gamma_other_than_one_over_2_2_is_noted)
{
    png_spec s = rgb_3x2();
    // An unusual gamma is only noted on stdout; the image still loads.
    s.gamma = 1.0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(read_png(make_png(s), GL_RGB, 0).ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BAD GAMMA: mem.png\n");
    // The gAMA chunk stores gamma as an integer count of 1/100000, so 1 / 2.2 comes back as
    // roughly 0.45455 and the reader has to compare with a tolerance.
    s.gamma = 1 / 2.2;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(read_png(make_png(s), GL_RGB, 0).ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(tex_png, malformed_files_are_refused)
{
    const std::string good = make_png(rgb_3x2());
    std::string bad_crc = good;
    // A PNG opens with 8 signature bytes, then 4 of length and 4 of type. IHDR's 13 data bytes
    // fill 16 to 28, which puts its CRC at 29 to 32.
    bad_crc[29] ^= 1;  // inside IHDR's CRC
    std::string zero_width = good;
    // The width is big-endian in bytes 16 to 19, so clearing the last of them turns 3 into 0.
    zero_width[16 + 3] = 0;
    png_spec big;
    // Well formed in every respect; only the width of 20000 goes past the reader's limit.
    big.width = 20000;
    big.height = 1;
    big.color_type = PNG_COLOR_TYPE_GRAY;
    big.rows.assign(20000, 7);
    png_spec tall;
    tall.width = 64;
    tall.height = 64;
    tall.color_type = PNG_COLOR_TYPE_RGB;
    tall.rows.assign(64 * 64 * 3, 9);
    const std::string tall_png = make_png(tall);
    // IHDR claims more rows than the compressed data holds.
    std::string lying = tall_png;
    lying[20 + 3] = 127;
    lying[29] = 0;

    const struct {
        const char* what;
        std::string bytes;
    } table[] = {
        {"empty", ""},
        {"seven bytes", good.substr(0, 7)},
        {"no signature", "GIF89a" + good.substr(6)},
        {"signature only", good.substr(0, 8)},
        {"cut in IHDR", good.substr(0, 20)},
        {"cut in image data", tall_png.substr(0, tall_png.size() / 2)},
        {"IHDR CRC wrong", bad_crc},
        {"zero width", zero_width},
        {"wider than the limit", make_png(big)},
        {"lying height", lying},
        {"garbage after signature", good.substr(0, 8) + std::string(200, '\x5A')},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        EXPECT_FALSE(read_png(t.bytes, GL_RGB, 0).ok);
        // The same bytes go through a second path, with the natural format and a power-of-two
        // canvas. For both calls read_png also checks that no block was left behind.
        EXPECT_FALSE(read_png(t.bytes, GL_RGBA, 2, true).ok);
    }
    // No fatal report for any of them: a broken image is an error the program survives.
    for (const auto& a : m_alerts.alerts()) EXPECT_LT(a.kind, 4) << a.lines[0] << " " << a.lines[1];
}

TEST_F(tex_png, memory_cap_is_checked_before_reserving)
{
    png_spec s;
    s.width = 64;
    s.height = 64;
    s.color_type = PNG_COLOR_TYPE_RGB;
    s.rows.assign(64 * 64 * 3, 1);
    const std::string file = make_png(s);
    // The picture needs 64 * 64 * 3 = 12288 bytes. A cap of 12287 refuses it and one of 12288 lets
    // it through, so the limit is inclusive.
    TEX_limits().max_bytes = 64 * 64 * 3 - 1;
    EXPECT_FALSE(read_png(file, GL_RGB, 0).ok);
    EXPECT_NE(m_log.text().find("Image mem.png refused: image is too large for memory"), std::string::npos);
    TEX_limits().max_bytes = 64 * 64 * 3;
    EXPECT_TRUE(read_png(file, GL_RGB, 0).ok);
}

TEST_F(tex_png, caller_block_must_be_large_enough)
{
    const std::string file = make_png(rgb_3x2());
    xmap_reader r;
    point_reader(r, file);
    // The 3 x 2 RGB picture needs 18 bytes. With 17 the reader must refuse before writing
    // anything, and the 0xEE filling shows whether it did.
    std::vector<std::uint8_t> mine(17, 0xEE);
    TEX_pixel_block block;
    block.use(mine.data(), mine.size());
    TEX_image_desc d;
    EXPECT_FALSE(TEX_read_png("mem.png", r, block, GL_RGB, 0, false, 0, d));
    EXPECT_EQ(mine, std::vector<std::uint8_t>(17, 0xEE));
    mine.resize(18);
    // resize() may have moved the vector's storage, so the block is given the new address along
    // with the new size.
    block.use(mine.data(), mine.size());
    EXPECT_TRUE(TEX_read_png("mem.png", r, block, GL_RGB, 0, false, 0, d));
    EXPECT_EQ(mine[0], 10);
    r.m_begin = r.m_cursor = r.m_end = nullptr;
}

TEST_F(tex_png, write_then_read_is_exact)
{
    talvor_test::temp_dir dir;
    const struct {
        // Odd widths with 3 channels give row lengths that are not multiples of 4, such as 15 for
        // 5 x 3, so any hidden row alignment would shift the pixels.
        int width, height, channels;
    } sizes[] = {{1, 1, 4}, {5, 3, 3}, {17, 9, 4}, {2, 31, 3}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.width * 100 + s.height);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(s.width) * s.height * s.channels);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const std::string path = dir.file("shot.png");
        ASSERT_TRUE(TEX_write_png_file(path, s.width, s.height, s.channels, px.data()));
        TEX_pixel_block block;
        TEX_image_desc d;
        ASSERT_TRUE(TEX_load_image_file(path, block, s.channels == 4 ? GL_RGBA : GL_RGB, 0, 0, d));
        EXPECT_EQ(d.width, s.width);
        EXPECT_EQ(d.height, s.height);
        EXPECT_EQ(std::vector<std::uint8_t>(block.get(), block.get() + px.size()), px);

        // Other decoders see the top row first, 8-bit, colour type 6 or 2, with gAMA.
        const std::string file = talvor_test::read_file(path);
        // Byte 25 is IHDR's colour type, 6 for RGBA and 2 for RGB. Byte 24, checked next, is the
        // bit depth.
        EXPECT_EQ(static_cast<unsigned char>(file[25]), s.channels == 4 ? 6 : 2);
        EXPECT_EQ(file[24], 8);
        EXPECT_NE(file.find("gAMA"), std::string::npos);
        // libpng's simplified reader decodes the file independently of TEX_read_png, so a
        // row-order mistake shared by our writer and reader would still be found.
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&img, file.data(), file.size()));
        img.format = s.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        std::vector<std::uint8_t> top_down(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, top_down.data(), 0, nullptr));
        const std::size_t row = static_cast<std::size_t>(s.width) * s.channels;
        // The pixels handed to the writer start with the bottom row, so the first decoded row must
        // equal the last one in px.
        EXPECT_TRUE(std::equal(top_down.begin(), top_down.begin() + row, px.end() - row));
    }
}

TEST_F(tex_png, write_honours_row_extra_and_grey)
{
    talvor_test::temp_dir dir;
    TEX_image_desc d;
    d.format = GL_ALPHA;
    d.width = 3;
    d.height = 2;
    d.row_extra = 1;
    // Each row is 3 pixels and 1 byte to skip. The 99s must not reach the file, so reading it back
    // gives 1 to 6 without gaps.
    const std::uint8_t px[] = {1, 2, 3, 99, 4, 5, 6, 99};
    ASSERT_TRUE(TEX_write_png(dir.file("a.png"), d, px));
    TEX_pixel_block block;
    TEX_image_desc back;
    ASSERT_TRUE(TEX_load_image_file(dir.file("a.png"), block, GL_ALPHA, 0, 0, back));
    EXPECT_EQ(std::vector<std::uint8_t>(block.get(), block.get() + 6), bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(TEX_write_png(dir.file("no/such/folder/a.png"), d, px));
}

// ---- BMP ---------------------------------------------------------------------------------------

using tex_bmp = tex_test;

TEST_F(tex_bmp, formats_and_magenta_key)
{
    // Bottom row: magenta, grey 30; top row: blue 200, white.
    const std::string file = make_bmp(2, 2, bytes({255, 0, 255, 30, 30, 30, 200, 0, 0, 255, 255, 255}));
    // The file stores blue, green, red, so its 200, 0, 0 reads back as 0, 0, 200. Only RGBA
    // applies the key, turning magenta into transparent black. ALPHA takes the plain mean of the
    // channels: (255 + 0 + 255) / 3 = 170 and 200 / 3 = 66.
    const struct {
        GLenum asked;
        std::vector<std::uint8_t> pixels;
    } table[] = {
        {GL_RGB, bytes({255, 0, 255, 30, 30, 30, 0, 0, 200, 255, 255, 255})},
        {GL_RGBA, bytes({0, 0, 0, 0, 30, 30, 30, 255, 0, 0, 200, 255, 255, 255, 255, 255})},
        {GL_ALPHA, bytes({170, 30, 66, 255})},
    };
    for (const auto& t : table) {
        const read_result r = read_bmp(file, t.asked);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.desc.format, t.asked);
        EXPECT_EQ(r.block, t.pixels);
    }
}

TEST_F(tex_bmp, canvas_row_width_and_top_down)
{
    const std::string file = make_bmp(3, 3, std::vector<std::uint8_t>(27, 9));
    const read_result canvas = read_bmp(file, GL_RGB, true);
    ASSERT_TRUE(canvas.ok);
    EXPECT_EQ(canvas.desc.row_extra, 3);
    // Both sides grow from 3 to 4, so a canvas row takes 4 * 3 = 12 bytes and the block 48. Bytes
    // 0 to 8 are picture, 9 to 11 extra, and row 1 starts at 12.
    ASSERT_EQ(canvas.block.size(), 48u);
    EXPECT_EQ(canvas.block[8], 9);
    EXPECT_EQ(canvas.block[9], 0);  // extra pixel of row 0
    EXPECT_EQ(canvas.block[12], 9);
    EXPECT_EQ(canvas.block[36], 0);  // fourth canvas row

    // A row width of 5 leaves 2 extra bytes per ALPHA row of 3 pixels, 15 bytes in all. A row
    // width below the picture's own, like the 2 tried below, is refused.
    const read_result wide = read_bmp(file, GL_ALPHA, false, 5);
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(wide.desc.row_extra, 2);
    EXPECT_EQ(wide.block.size(), 15u);
    EXPECT_FALSE(read_bmp(file, GL_ALPHA, false, 2).ok);

    // A negative height stores the top row first.
    const read_result down = read_bmp(make_bmp(1, -2, bytes({1, 1, 1, 2, 2, 2})), GL_ALPHA);
    ASSERT_TRUE(down.ok);
    // The file's first row, 1, is the top one here, and the block still begins with the bottom
    // row, 2.
    EXPECT_EQ(down.block, bytes({2, 1}));
}

TEST_F(tex_bmp, wrong_depth_and_compression_are_reported)
{
    // These two files are intact but of an unsupported kind, so they raise an alert that names the
    // problem. Damaged files, tested below, are refused without one.
    EXPECT_FALSE(read_bmp(make_bmp(1, 1, bytes({1, 2, 3}), 32), GL_RGB).ok);
    EXPECT_FALSE(read_bmp(make_bmp(1, 1, bytes({1, 2, 3}), 24, 1), GL_RGB).ok);
    const auto alerts = m_alerts.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, 4);
    EXPECT_EQ(alerts[0].lines[0], "Talvor attempted to load a bitmap texture with the wrong color depth.");
    EXPECT_EQ(alerts[0].lines[1], "We need 24-bit color.");
    EXPECT_EQ(alerts[0].lines[3], "The problem file was: mem.bmp");
    EXPECT_EQ(alerts[1].lines[0], "Talvor attempted to load a compressed bitmap texture.");
    EXPECT_EQ(alerts[1].lines[1], "We do not support compressed bitmaps.");
}

TEST_F(tex_bmp, malformed_files_are_refused)
{
    const std::string good = make_bmp(4, 4, std::vector<std::uint8_t>(48, 5));
    // Returns a copy of the good file with one little-endian 32-bit header field replaced. The
    // data offset sits at byte 10, the width at 18 and the height at 22.
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // The sizes aim at the arithmetic: 0x80000000 is the one negative height that cannot be
    // negated in 32 bits, and a width of 4000 asks for 48000 bytes of pixels where the file has
    // 48.
    const struct {
        const char* what;
        std::string bytes;
    } table[] = {
        {"empty", ""},
        {"short header", good.substr(0, 53)},
        {"truncated pixels", good.substr(0, good.size() - 1 - 3)},
        {"zero width", with32(18, 0)},
        {"negative width", with32(18, 0xFFFFFFF0u)},
        {"zero height", with32(22, 0)},
        {"huge width", with32(18, 1u << 30)},
        {"huge negative height", with32(22, 0x80000000u)},
        {"offset past the end", with32(10, 0xFFFFFF00u)},
        {"lying size", with32(18, 4000)},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        // Asking for a power-of-two canvas sends the sizes through the rounding as well as through
        // the size checks.
        EXPECT_FALSE(read_bmp(t.bytes, GL_RGBA, true).ok);
    }
    EXPECT_TRUE(m_alerts.alerts().empty());
}

// ---- DDS ---------------------------------------------------------------------------------------

using tex_dds = tex_test;

TEST_F(tex_dds, header_formats)
{
    // In the flags 0x4 announces a FourCC, 0x40 uncompressed RGB and 0x1 an alpha channel, so 0x45
    // sets all three.
    const struct {
        const char* fourcc;
        std::uint32_t flags;
        // A DXT1 block covers 4 x 4 pixels in 8 bytes: 8 x 8 takes four blocks, or 32 bytes, and
        // the 4, 2 and 1 pixel levels take one whole block each. DXT3 and DXT5 blocks have 16
        // bytes.
        std::size_t chain;  // bytes of an 8 x 8 chain
        GLenum format;
    } table[] = {
        {"DXT1", 0x4, 32 + 8 + 8 + 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"DXT3", 0x4, 64 + 16 + 16 + 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {"DXT5", 0x4, 64 + 16 + 16 + 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {nullptr, 0x40, 3 * (64 + 16 + 4 + 1), GL_BGR},
        {nullptr, 0x41, 4 * (64 + 16 + 4 + 1), GL_BGRA},
        {"DXT5", 0x45, 4 * (64 + 16 + 4 + 1), GL_BGRA},  // the RGB flag wins over a known FourCC
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.format);
        const std::string file = make_dds(8, 8, t.fourcc, t.flags, true, std::string(t.chain, 'x'));
        xmap_reader r;
        point_reader(r, file);
        const unsigned char* data = nullptr;
        TEX_image_desc d;
        ASSERT_TRUE(TEX_read_dds_header(r, data, d));
        EXPECT_EQ(d.format, t.format);
        EXPECT_EQ(d.has_mipmaps, 1);
        EXPECT_EQ(d.byte_size(), t.chain);
        // The result points into the file's own bytes, past 4 bytes of magic and 124 of header.
        // Nothing is copied, so data is valid only as long as the file's memory.
        EXPECT_EQ(data, reinterpret_cast<const unsigned char*>(file.data()) + 128);
        // One byte short of the announced chain is refused.
        const std::string short_file = file.substr(0, file.size() - 1);
        // The reader refers to the string's memory, so the shortened file needs a named variable
        // that outlives the call.
        point_reader(r, short_file);
        EXPECT_FALSE(TEX_read_dds_header(r, data, d));
        r.m_begin = r.m_cursor = r.m_end = nullptr;
    }
}

TEST_F(tex_dds, malformed_headers_are_refused)
{
    // 4096 bytes are exactly the top level of a 64 x 64 DXT5 image, 16 * 16 blocks of 16 bytes.
    // The last entry of the table is therefore refused for its smaller levels alone.
    const std::string payload(1 << 12, 'x');
    // An unknown FourCC is refused even beside the RGB flag, while header_formats shows a known
    // one being overruled by it. For the huge sides the top level alone would be 2^59 bytes, a
    // product that 32-bit arithmetic would wrap to 0.
    const struct {
        const char* what;
        std::string bytes;
    } table[] = {
        {"unknown FourCC", make_dds(4, 4, "DXT2", 0x4, false, payload)},
        {"unknown FourCC beside the RGB flag", make_dds(4, 4, "ABCD", 0x44, false, payload)},
        {"no pixel format", make_dds(4, 4, "DXT1", 0, false, payload)},
        {"short header", make_dds(4, 4, "DXT1", 0x4, false, "").substr(0, 100)},
        {"no magic", "DDX " + make_dds(4, 4, "DXT1", 0x4, false, payload).substr(4)},
        {"zero width", make_dds(0, 4, "DXT1", 0x4, false, payload)},
        {"huge sides", make_dds(1 << 30, 1 << 30, "DXT1", 0x4, true, payload)},
        {"negative side", make_dds(-4, 4, nullptr, 0x40, false, payload)},
        {"chain larger than the file", make_dds(64, 64, "DXT5", 0x4, true, payload)},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        xmap_reader r;
        point_reader(r, t.bytes);
        const unsigned char* data = nullptr;
        TEX_image_desc d;
        EXPECT_FALSE(TEX_read_dds_header(r, data, d));
        // A refusal must not hand out a pointer that a caller could take for pixel data.
        EXPECT_EQ(data, nullptr);
        r.m_begin = r.m_cursor = r.m_end = nullptr;
    }
}

TEST(tex_image, byte_size_table)
{
    // Mip levels halve each side down to 1: 4 x 4 RGBA gives 64 + 16 + 4 = 84. Compressed sides
    // round up to whole blocks, so 5 x 5 DXT1 takes 2 * 2 * 8 = 32. row_extra does not count for
    // the depth format, and a value that is no pixel format gives 0.
    const struct {
        GLenum format;
        int w, h, extra, mips;
        std::size_t bytes;
    } table[] = {
        {GL_RGBA, 4, 4, 0, 1, 84},
        {GL_RGB, 3, 2, 3, 0, 24},
        {GL_ALPHA, 8, 1, 0, 1, 8 + 4 + 2 + 1},
        {GL_RG, 2, 2, 0, 0, 8},
        {GL_DEPTH_COMPONENT24, 2, 2, 5, 0, 12},
        {GL_RGBA16F, 1, 1, 0, 0, 8},
        {GL_RGBA32F, 2, 1, 0, 1, 48},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 0, 32},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 1, 48},
        {GL_LINES, 4, 4, 0, 0, 0},
    };
    for (const auto& t : table) {
        TEX_image_desc d;
        d.format = t.format;
        d.width = t.w;
        d.height = t.h;
        d.row_extra = t.extra;
        d.has_mipmaps = t.mips;
        EXPECT_EQ(d.byte_size(), t.bytes) << std::hex << t.format;
    }
}

TEST_F(tex_test, load_image_file_picks_the_reader)
{
    talvor_test::temp_dir dir;
    talvor_test::write_file(dir.file("a.bmp"), make_bmp(1, 1, bytes({1, 2, 3})));
    // The neutral extension tells nothing, so this PNG can be recognised only by its content.
    talvor_test::write_file(dir.file("b.img"), make_png(rgb_3x2()));
    // Starts like a BMP but is far shorter than the 54-byte header, so it has to be refused.
    talvor_test::write_file(dir.file("c.img"), "BMxxxxx");
    TEX_pixel_block block;
    TEX_image_desc d;
    EXPECT_TRUE(TEX_load_image_file(dir.file("a.bmp"), block, GL_RGB, 0, 0, d));
    EXPECT_EQ(std::vector<std::uint8_t>(block.get(), block.get() + 3), bytes({3, 2, 1}));
    // Releases the pixels of the previous load, so the next one starts with an empty block.
    block.reset();
    EXPECT_TRUE(TEX_load_image_file(dir.file("b.img"), block, GL_RGB, 0, 0, d));
    EXPECT_EQ(d.width, 3);
    block.reset();
    EXPECT_FALSE(TEX_load_image_file(dir.file("c.img"), block, GL_RGB, 0, 0, d));
    EXPECT_FALSE(TEX_load_image_file(dir.file("missing.png"), block, GL_RGB, 0, 0, d));
}
