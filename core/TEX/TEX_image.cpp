/*
 * Holds the size arithmetic, limits and block handling that the image readers share. A reader
 * checks its canvas with TEX_check_canvas, then gets room from TEX_prepare_block, and leaves
 * through TEX_reject when something is wrong. The limits are one set for the whole process, handed
 * out by reference, so a change made through TEX_limits affects every later check until
 * TEX_reset_limits restores the defaults.
 */
#include "core/TEX/TEX_image.h"

#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"

#include <algorithm>

namespace {
TEX_image_limits s_limits;
}

TEX_image_limits& TEX_limits() { return s_limits; }
void TEX_reset_limits() { s_limits = TEX_image_limits(); }

std::int32_t TEX_next_pow2(std::int32_t v)
{
    // Gives 8 for 5, and 1 for anything up to 1. The cap keeps the shift inside a signed 32-bit
    // value, so a v above 2^30 gets 2^30.
    std::int32_t p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test,
// hence v > 0.
bool TEX_is_pow2(std::int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

bool TEX_is_dxt_format(GLenum format)
{
    return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

int TEX_bytes_per_pixel(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA: return 4;
    default: return 0;
    }
}

std::size_t TEX_level_bytes(GLenum format, std::int64_t w, std::int64_t h, std::int64_t e)
{
    // Every row carries the extra bytes, the last one too: 3 rows of 5 GL_RGB pixels with 9 extra
    // bytes take 3 * (15 + 9) = 72.
    auto rows = [&](std::int64_t bpp) { return static_cast<std::size_t>(h * (bpp * w + e)); };
    // Sides round up to whole 4 x 4 blocks and row extra is ignored, so a 5 x 3 DXT1 level takes 8
    // * 2 * 1 = 16 bytes.
    auto blocks = [&](std::int64_t bytes) { return static_cast<std::size_t>(bytes * ((w + 3) / 4) * ((h + 3) / 4)); };
    switch (format) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT32: return static_cast<std::size_t>(w * h * 4);
    case GL_DEPTH_COMPONENT24: return static_cast<std::size_t>(w * h * 3);
    case GL_DEPTH_COMPONENT16: return static_cast<std::size_t>(w * h * 2);
    case GL_RED:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_COMPRESSED_ALPHA: return rows(1);
    case GL_ALPHA16:
    case GL_RG:
    case GL_R16:
    case GL_R16F:
    case GL_R16I:
    case GL_ALPHA16F_ARB:
    case GL_ALPHA16I_EXT: return rows(2);
    case GL_RGB:
    case GL_RGB8:
    case GL_BGR:
    case GL_SRGB:
    case GL_SRGB8: return rows(3);
    case GL_RGBA:
    case GL_RGBA8:
    case GL_BGRA:
    case GL_RG16:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG16I:
    case GL_ALPHA32F_ARB:
    case GL_SRGB_ALPHA:
    case GL_SRGB8_ALPHA8:
    case GL_RED_INTEGER:
    case GL_ALPHA_INTEGER: return rows(4);
    case GL_RGB16:
    case GL_RGB16F:
    case GL_RGB16I: return rows(6);
    case GL_RGBA16:
    case GL_RG_INTEGER:
    case GL_RG32F:
    case GL_RGBA16F:
    case GL_RGBA16I: return rows(8);
    case GL_RGB32F:
    case GL_RGB_INTEGER: return rows(12);
    case GL_RGBA32F:
    case GL_RGBA_INTEGER: return rows(16);
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGB: return blocks(8);
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_RGBA: return blocks(16);
    default: return 0;
    }
}

std::size_t TEX_image_desc::byte_size() const
{
    if (width <= 0 || height <= 0) return 0;
    std::int64_t w = width, h = height;
    std::size_t total = TEX_level_bytes(format, w, h, row_extra);
    if (!has_mipmaps) return total;
    // A side that reaches 1 stays there while the other goes on halving. A 4 x 2 GL_RGBA image
    // without row extra sums 32 + 8 + 4 = 44 bytes. The same row_extra is added to the rows of
    // every level.
    while (w > 1 || h > 1) {
        w = std::max<std::int64_t>(1, w / 2);
        h = std::max<std::int64_t>(1, h / 2);
        total += TEX_level_bytes(format, w, h, row_extra);
    }
    return total;
}

bool TEX_prepare_block(TEX_pixel_block& block, std::size_t bytes, bool try_only)
{
    // Any block already present is only measured, never grown or replaced, even when an earlier
    // call allocated it.
    if (block.data) return bytes <= block.capacity;
    // Asks for at least one byte, so that a null result means failure even for an empty image.
    void* p = try_only ? UTL_try_malloc(bytes ? bytes : 1) : UTL_malloc(bytes ? bytes : 1);
    if (!p) return false;
    block.owned.reset(static_cast<unsigned char*>(p));
    block.data = block.owned.get();
    block.capacity = bytes;
    return true;
}

bool TEX_reject(const char* name, const char* reason)
{
    UTL_log(UTL_LOG_ERROR, "TEX", "Image %s refused: %s", name ? name : "", reason);
    return false;
}

bool TEX_check_canvas(const char* name, std::int64_t width, std::int64_t height, std::int64_t row_bytes,
                      std::int64_t rows)
{
    const TEX_image_limits& lim = TEX_limits();
    if (width < 1 || height < 1) return TEX_reject(name, "width or height is not positive");
    // Sides are bounded before the product below is formed. Both tests are needed: 16384 x 16384
    // passes the default side limit, yet at 4 bytes per pixel it takes 1 GiB against the default
    // 256 MiB.
    if (width > lim.max_side || height > lim.max_side) return TEX_reject(name, "width or height is too large");
    if (row_bytes < 0 || rows < 1) return TEX_reject(name, "bad row layout");
    // Both factors are at most a few times max_side, so the product fits in 64 bits.
    if (static_cast<std::uint64_t>(row_bytes) * static_cast<std::uint64_t>(rows) > lim.max_bytes)
        return TEX_reject(name, "image is too large for memory");
    return true;
}
