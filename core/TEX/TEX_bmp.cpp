/*
 * Turns an uncompressed 24-bit BMP in a mapped file into a bottom-up pixel block. The header
 * fields are read in file order, then colour depth, compression, size and file length are checked,
 * and the padded canvas is measured against the shared limits before the block is reserved and
 * filled. The description is written before the last of these checks, so it and the pixels count
 * only when the result is true.
 */
#include "core/TEX/TEX_bmp.h"

#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"
#include "translation/TRN_translate.h"

#include <cstring>

namespace {

// The 14-byte file header plus the 40-byte info header; the fields read below end at byte 34.
constexpr std::size_t k_header_bytes = 54;
const char* const k_addon_line =
    "You may need to remove the third-party add-on that caused this, or rerun the Talvor installer.";

}  // namespace

bool TEX_read_bmp(const char* name, xmap_reader& file, TEX_pixel_block& block, GLenum asked_format, int row_width,
                  bool pow2, TEX_image_desc& desc)
{
    if (!file.m_begin || file.m_end <= file.m_begin) return false;
    int channels = 1;
    switch (asked_format) {
    case GL_ALPHA: channels = 1; break;
    case GL_RGB: channels = 3; break;
    case GL_RGBA: channels = 4; break;
    default:
        MACIBM_alert("Illegal desired format for bmp.", name ? name : "", "", "", 4, "core/TEX/TEX_bmp", __LINE__);
        channels = 1;
    }
    // The header is read whole before any field is trusted.
    if (file.size() < k_header_bytes) return TEX_reject(name, "BMP header is truncated");

    file.m_byte_order = 0;
    file.m_cursor = file.m_begin;
    file.read_int16();  // "BM"
    file.read_int32();  // file size
    file.read_int16();
    file.read_int16();
    const std::uint32_t offset = static_cast<std::uint32_t>(file.read_int32());
    file.read_int32();  // second header size
    const std::int32_t width = file.read_int32();
    const std::int32_t height = file.read_int32();
    file.read_int16();
    const int bits = file.read_int16();
    const std::int32_t compression = file.read_int32();

    const std::string problem = TRN_translate("The problem file was: ") + std::string(name ? name : "");
    if (bits != 24) {
        MACIBM_alert(TRN_translate("Talvor attempted to load a bitmap texture with the wrong color depth."),
                     TRN_translate("We need 24-bit color."), TRN_translate(k_addon_line), problem, 4,
                     "core/TEX/TEX_bmp", __LINE__);
        return false;
    }
    if (compression != 0) {
        MACIBM_alert(TRN_translate("Talvor attempted to load a compressed bitmap texture."),
                     TRN_translate("We do not support compressed bitmaps."), TRN_translate(k_addon_line), problem, 4,
                     "core/TEX/TEX_bmp", __LINE__);
        return false;
    }

    // A negative height marks a top-down file.
    const bool top_down = height < 0;
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    const std::int64_t rows = top_down ? -static_cast<std::int64_t>(height) : height;
    const std::int64_t w = width;
    const TEX_image_limits& lim = TEX_limits();
    if (w < 1 || rows < 1) return TEX_reject(name, "BMP width or height is not positive");
    if (w > lim.max_side || rows > lim.max_side) return TEX_reject(name, "BMP width or height is too large");
    if (row_width != 0 && row_width < w) return TEX_reject(name, "row width is smaller than the image");

    // Every row the header announces must lie inside the file.
    const std::int64_t src_row = (3 * w + 3) & ~std::int64_t(3);
    // Source rows are padded to a multiple of 4 bytes, but the last row may lack its padding. With
    // width 5, 2 rows and offset 54, src_row is 18 & ~3 = 16 and needed is 54 + 16 + 15 = 85.
    const std::int64_t needed = static_cast<std::int64_t>(offset) + (rows - 1) * src_row + 3 * w;
    if (needed > static_cast<std::int64_t>(file.size())) return TEX_reject(name, "BMP pixel data is truncated");

    desc = TEX_image_desc();
    desc.format = asked_format;
    desc.width = width;
    desc.height = static_cast<std::int32_t>(rows);
    desc.has_mipmaps = 0;
    std::int64_t extra = row_width ? channels * (static_cast<std::int64_t>(row_width) - w) : 0;
    // The power-of-two canvas replaces any row_width padding. Width 5 in GL_RGB grows to 8, so
    // extra is 3 * (8 - 5) = 9 bytes and a row takes 24.
    if (pow2) extra = channels * (TEX_next_pow2(width) - w);
    desc.row_extra = static_cast<std::int32_t>(extra);
    const std::int64_t canvas_rows = pow2 ? TEX_next_pow2(desc.height) : rows;
    const std::int64_t row_size = extra + channels * w;
    // Padding can push the canvas past limits that the picture alone met, so the padded size is
    // checked, and before any memory is reserved.
    if (!TEX_check_canvas(name, w + extra / channels, canvas_rows, row_size, canvas_rows)) return false;
    const std::size_t bytes = static_cast<std::size_t>(row_size * canvas_rows);
    if (!TEX_prepare_block(block, bytes, false)) return TEX_reject(name, "no memory for the pixels");
    unsigned char* out = block.get();
    // The loop below writes only the picture's own pixels, so the margin has to be cleared first.
    if (pow2 && (extra > 0 || rows < canvas_rows)) std::memset(out, 0, bytes);

    const auto* src = reinterpret_cast<const unsigned char*>(file.m_begin) + offset;
    for (std::int64_t i = 0; i < rows; ++i) {
        // An ordinary BMP is bottom-up like the block, so only a top-down file is read from its
        // last row backwards.
        const unsigned char* s = src + (top_down ? rows - 1 - i : i) * src_row;
        unsigned char* d = out + i * row_size;
        for (std::int64_t j = 0; j < w; ++j, s += 3) {
            const unsigned char b = s[0], g = s[1], r = s[2];
            switch (channels) {
            // The sum is an int, so it cannot wrap at 255; the division drops the fraction, and
            // 10, 20 and 31 give 20.
            case 1: *d++ = static_cast<unsigned char>((b + g + r) / 3); break;
            case 3:
                *d++ = r;
                *d++ = g;
                *d++ = b;
                break;
            default:
                // Only exact magenta becomes transparent; 254,0,255 stays an opaque colour.
                if (r == 255 && g == 0 && b == 255) {
                    std::memset(d, 0, 4);
                } else {
                    d[0] = r;
                    d[1] = g;
                    d[2] = b;
                    d[3] = 255;
                }
                d += 4;
            }
        }
    }
    return true;
}
