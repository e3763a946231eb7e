/*
 * Builds PNG, BMP and DDS images as byte strings in memory, so a test can describe an image
 * without keeping a file for it. PNGs go through libpng, whose write callback appends each piece
 * to the result. BMP and DDS headers start as zero-filled strings that are patched at fixed
 * offsets with little-endian numbers, and the pixel data is appended behind them. For a PNG, the
 * palette, transparency, gamma and texts must be set before png_write_info, and the rows follow
 * it.
 */
#include "tests/TEX/tex_fixtures.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tex_fixture {

namespace {
void append(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// libpng does not allow an error handler to return, and no setjmp is set up here, so the process
// ends.
void fail(png_structp, png_const_charp msg)
{
    std::fprintf(stderr, "fixture: %s\n", msg);
    std::abort();
}

// Overwrites four existing bytes, low byte first, so s must already reach at + 4. 54 becomes 36 00
// 00 00 in hex.
void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

std::string make_png(const png_spec& spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        pal.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    if (!spec.trns.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(spec.trns.data()), static_cast<int>(spec.trns.size()), nullptr);
    if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
    std::vector<png_text> texts;
    for (const auto& [key, text] : spec.texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        // The texts only borrow the strings in spec, which outlive the call.
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(text.c_str());
        t.text_length = text.size();
        texts.push_back(t);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    png_write_info(png, info);
    const std::size_t row = png_get_rowbytes(png, info);
    // The row size comes from libpng, so depths below 8 bits and 16-bit samples are counted
    // correctly.
    if (spec.rows.size() < row * spec.height) throw std::runtime_error("fixture rows too short");
    std::vector<png_bytep> rows(spec.height);
    for (int i = 0; i < spec.height; ++i) rows[i] = const_cast<png_bytep>(spec.rows.data() + i * row);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string make_bmp(int width, int height, const std::vector<std::uint8_t>& bgr, int bits, int compression)
{
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits in the header, while the row count below
    // uses its absolute value.
    put32(s, 22, static_cast<std::uint32_t>(height));
    s[26] = 1;
    s[28] = static_cast<char>(bits);
    put32(s, 30, static_cast<std::uint32_t>(compression));
    const int rows = height < 0 ? -height : height;
    const std::size_t src_row = static_cast<std::size_t>(width) * 3, padded = (src_row + 3) & ~std::size_t(3);
    for (int i = 0; i < rows; ++i) {
        std::string r(padded, '\0');
        // BMP rows are padded to four bytes: 3 pixels take 9 bytes and are stored as 12. Rows that
        // bgr does not cover stay black.
        if (bgr.size() >= (i + 1) * src_row) std::memcpy(r.data(), bgr.data() + i * src_row, src_row);
        s += r;
    }
    // The file size is filled in last because it is known only now.
    put32(s, 2, static_cast<std::uint32_t>(s.size()));
    return s;
}

std::string make_dds(int width, int height, const char* fourcc, std::uint32_t pf_flags, bool mips,
                     const std::string& payload)
{
    std::string s(128, '\0');
    std::memcpy(s.data(), "DDS ", 4);
    put32(s, 4, 124);
    put32(s, 8, 0x1007 | (mips ? 0x20000u : 0u));
    put32(s, 12, static_cast<std::uint32_t>(height));
    put32(s, 16, static_cast<std::uint32_t>(width));
    put32(s, 76, 32);
    put32(s, 80, pf_flags);
    // Without a FourCC these four bytes stay zero.
    if (fourcc) std::memcpy(s.data() + 84, fourcc, 4);
    put32(s, 108, 0x1000 | (mips ? 0x400008u : 0u));
    return s + payload;
}

}  // namespace tex_fixture
