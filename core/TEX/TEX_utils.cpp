/*
 * Changes pixel blocks in place on the CPU: turns images and their mip levels upside down, shrinks
 * by averaging, spreads colour into transparent pixels and turns heights into slopes. For a flip,
 * flip_levels walks the levels and hands each to TEX_flip_image, which swaps plain rows directly
 * or picks a DXT block function. That function reverses the pixel rows inside the blocks, while
 * TEX_flip_image exchanges whole rows of blocks. A flag travels along this path and comes back
 * true once a DXT1 block is found to use transparency. No state is kept between calls.
 */
#include "core/TEX/TEX_utils.h"

#include "core/types/UTL_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Goes through a small stack buffer in pieces of up to 256 bytes, so long rows need no allocation.
// The two rows must not overlap.
void swap_rows(unsigned char* a, unsigned char* b, std::size_t n)
{
    unsigned char tmp[256];
    while (n) {
        const std::size_t k = std::min(n, sizeof tmp);
        std::memcpy(tmp, a, k);
        std::memcpy(a, b, k);
        std::memcpy(b, tmp, k);
        a += k;
        b += k;
        n -= k;
    }
}

// Bytes 4 to 7 of a DXT colour block hold one pixel row each, four 2-bit indices per byte, so
// reversing the bytes flips the block. The two end colours in bytes 0 to 3 stay.
void swap_index_rows(unsigned char* colour)
{
    std::swap(colour[4], colour[7]);
    std::swap(colour[5], colour[6]);
}

}  // namespace

// With c0 <= c1 a DXT1 block is in its three-colour mode, where index 3 means transparent. An
// index byte of 0x0C gives (0x0C >> 2) & 3 = 3, so its second pixel sets the flag. Once the flag
// is set the search is skipped, but the remaining blocks are still flipped.
bool TEX_flip_dxt1_blocks(unsigned char* b, int count, bool flag)
{
    for (int i = 0; i < count; ++i, b += 8) {
        if (!flag) {
            const unsigned c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
            if (c0 <= c1)
                for (int r = 4; r < 8 && !flag; ++r)
                    for (int s = 0; s < 8; s += 2) flag = flag || ((b[r] >> s) & 3) == 3;
        }
        swap_index_rows(b);
    }
    return flag;
}

// Alpha takes two bytes per pixel row, so rows 0 and 3 trade bytes 0-1 with 6-7, and rows 1 and 2
// trade 2-3 with 4-5. The flag passes through unchanged; it is there to share one signature with
// the DXT1 version.
bool TEX_flip_dxt3_blocks(unsigned char* b, int count, bool flag)
{
    for (int i = 0; i < count; ++i, b += 16) {
        std::swap(b[0], b[6]);
        std::swap(b[1], b[7]);
        std::swap(b[2], b[4]);
        std::swap(b[3], b[5]);
        swap_index_rows(b + 8);
    }
    return flag;
}

// The 3-bit alpha indices fill bytes 2 to 7, 12 bits per pixel row, so rows do not end on byte
// borders. They are gathered into one 48-bit number and the 12-bit groups reversed: row 0 moves
// from bits 0-11 to bits 36-47. The two end values in bytes 0 and 1 stay.
void TEX_flip_dxt5_alpha(unsigned char* block)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    std::uint64_t flipped = 0;
    for (int k = 0; k < 4; ++k) flipped |= ((bits >> (12 * k)) & 0xFFF) << (12 * (3 - k));
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<unsigned char>(flipped >> (8 * i));
}

bool TEX_flip_dxt5_blocks(unsigned char* b, int count, bool flag)
{
    for (int i = 0; i < count; ++i, b += 16) {
        TEX_flip_dxt5_alpha(b);
        swap_index_rows(b + 8);
    }
    return flag;
}

bool TEX_flip_image(GLenum format, unsigned char* pixels, int width, int height, std::size_t level_bytes)
{
    if (!pixels || width < 1 || height < 1) return false;
    switch (format) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_BGR:
    case GL_BGRA: {
        // Taken from the level's size, so padding is included and moves with its row. With an odd
        // height the middle row stays where it is.
        const std::size_t row = level_bytes / static_cast<std::size_t>(height);
        for (int i = 0; i < height / 2; ++i) swap_rows(pixels + i * row, pixels + (height - 1 - i) * row, row);
        return false;
    }
    default: break;
    }
    bool (*flip)(unsigned char*, int, bool) = nullptr;
    std::size_t block = 16;
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        flip = TEX_flip_dxt1_blocks;
        block = 8;
        break;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: flip = TEX_flip_dxt3_blocks; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: flip = TEX_flip_dxt5_blocks; break;
    default: MACIBM_alert("Illegal format!", "", "", "", 5, "core/TEX/TEX_utils", __LINE__); return false;
    }
    const int block_rows = height / 4, per_row = width / 4;
    // Rows of blocks are laid out by whole blocks across the level, partial ones included.
    const std::size_t stride = static_cast<std::size_t>((width + 3) / 4) * block;
    // A level too short for its rows of blocks is left as it was.
    if (static_cast<std::size_t>(block_rows) * stride > level_bytes) return false;
    bool flag = false;
    // Works from both ends inward: with 5 rows of blocks, 0 trades with 4 and 1 with 3. Row 2 has
    // no partner and is only flipped inside, after the loop.
    for (int i = 0; i < block_rows / 2; ++i) {
        unsigned char* a = pixels + i * stride;
        unsigned char* b = pixels + (block_rows - 1 - i) * stride;
        flag = flip(a, per_row, flag);
        flag = flip(b, per_row, flag);
        swap_rows(a, b, stride);
    }
    if (block_rows % 2) flag = flip(pixels + (block_rows / 2) * stride, per_row, flag);
    return flag;
}

bool TEX_image_desc::flip_levels(unsigned char* pixels) const
{
    if (!pixels || width < 1 || height < 1) return false;
    bool flag = false;
    int w = width, h = height;
    for (;;) {
        const std::size_t bytes = TEX_level_bytes(format, w, h, row_extra);
        // The call stands before the || on purpose: the other way round, a flag already set would
        // skip the flip of all further levels.
        flag = TEX_flip_image(format, pixels, w, h, bytes) || flag;
        pixels += bytes;
        // With has_mipmaps the buffer must hold the chain down to 1 x 1: 8 x 2 is followed by 4 x
        // 1, 2 x 1 and 1 x 1.
        if (!has_mipmaps || (w == 1 && h == 1)) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return flag;
}

// Updates width and height, so repeated calls step down a mip chain. Factors are clamped to the
// image, so 4 x 1 reduced by 2 and 2 becomes 2 x 1. Columns or rows that do not fill a block are
// dropped: width 5 by 2 gives 2. row_extra keeps its byte count in the smaller rows.
void TEX_image_desc::box_reduce(unsigned char* pixels, int fx, int fy)
{
    if (!pixels || width < 1 || height < 1) return;
    fx = std::clamp(fx, 1, width);
    fy = std::clamp(fy, 1, height);
    const int ch = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
    const int nw = width / fx, nh = height / fy;
    // Shifts that stand for the division by the block's pixel count when the factors are powers of
    // two. For 2 x 2 both are 1, so a sum of 401 becomes 401 >> 2 = 100, rounded down.
    int a = 0, b = 0;
    while ((1 << a) < fx) ++a;
    while ((1 << b) < fy) ++b;
    const std::size_t src_row = static_cast<std::size_t>(width) * ch + row_extra;
    const std::size_t out_row = static_cast<std::size_t>(nw) * ch + row_extra;
    // Each output pixel lies at or before the first byte of its source block, so working forward
    // in place never overwrites a source pixel still to be read.
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            std::uint64_t sum[4] = {};
            for (int j = 0; j < fy; ++j) {
                const unsigned char* p = pixels + (static_cast<std::size_t>(y) * fy + j) * src_row +
                                         static_cast<std::size_t>(x) * fx * ch;
                for (int i = 0; i < fx; ++i, p += ch)
                    for (int c = 0; c < ch; ++c) sum[c] += p[c];
            }
            unsigned char* o = pixels + y * out_row + static_cast<std::size_t>(x) * ch;
            for (int c = 0; c < ch; ++c) o[c] = static_cast<unsigned char>(sum[c] >> (a + b));
        }
    }
    width = nw;
    height = nh;
}

// Gives each pixel of alpha 0 the average colour of the pixels with non-zero alpha in the 5 x 5
// window around it. Alpha itself is not changed, and a pixel with no such neighbour keeps its
// colour.
void TEX_image_desc::fill_transparent_colors(unsigned char* pixels) const
{
    if (!pixels || format != GL_RGBA || width < 1 || height < 1) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4 + row_extra;
    // Window sums slide rather than being added up again for each pixel: the region overlays are
    // mostly transparent, and a program start under the sanitizers spent a tenth of its time in
    // the 25 reads each of their transparent pixels took. Per column, the red, green and blue sums
    // and the count of the opaque pixels in the rows of the window, which moves down to each row
    // that has a transparent pixel (an opaque image costs one look at each pixel), and the count
    // over all columns, which lets a row far from any opaque pixel pass at once. Only transparent
    // pixels are written and only opaque ones read, so the image is changed in place.
    std::vector<unsigned char> has_transparent(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* alpha = pixels + static_cast<std::size_t>(y) * row + 3;
        const unsigned char* const end = alpha + static_cast<std::size_t>(width) * 4;
        while (alpha < end && *alpha != 0) alpha += 4;
        has_transparent[static_cast<std::size_t>(y)] = alpha < end;
    }
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width) * 4, 0);
    std::uint32_t* const column = columns.data();
    std::uint32_t opaque_in_window = 0;
    // Removing a row subtracts exactly what adding it put in: pixels recoloured in between still
    // have alpha 0 and are skipped both times.
    auto add_row = [&](int y, bool add) {
        const unsigned char* p = pixels + static_cast<std::size_t>(y) * row;
        std::uint32_t* c = column;
        for (int x = 0; x < width; ++x, p += 4, c += 4) {
            if (p[3] == 0) continue;
            if (add) {
                c[0] += p[0], c[1] += p[1], c[2] += p[2], ++c[3], ++opaque_in_window;
            } else {
                c[0] -= p[0], c[1] -= p[1], c[2] -= p[2], --c[3], --opaque_in_window;
            }
        }
    };
    int first = 0, last = -1;  // the rows in the column sums
    for (int y = 0; y < height; ++y) {
        if (!has_transparent[static_cast<std::size_t>(y)]) continue;
        const int want_first = std::max(0, y - 2), want_last = std::min(height - 1, y + 2);
        // The new window shares no row with the old one, so the sums start afresh. If rows up to 2
        // are held and row 10 is next, first becomes 8 and last 7, and the loop below adds rows 8
        // to 12. The first row handled takes this path too.
        if (want_first > last) {
            std::fill(columns.begin(), columns.end(), 0u);
            opaque_in_window = 0;
            first = want_first;
            last = want_first - 1;
        }
        for (; first < want_first; ++first) add_row(first, false);
        while (last < want_last) add_row(++last, true);
        if (opaque_in_window == 0) continue;
        std::uint32_t r = 0, g = 0, b = 0, n = 0;
        // The window of x = 0 covers columns 0 to 2. Each step then adds column x + 3 and drops x
        // - 2, ready for the next pixel.
        for (const std::uint32_t* c = column; c < column + 4 * std::min(width, 3); c += 4)
            r += c[0], g += c[1], b += c[2], n += c[3];
        unsigned char* p = pixels + static_cast<std::size_t>(y) * row;
        for (int x = 0; x < width; ++x, p += 4) {
            if (p[3] == 0 && n != 0) {
                p[0] = static_cast<unsigned char>(r / n);
                p[1] = static_cast<unsigned char>(g / n);
                p[2] = static_cast<unsigned char>(b / n);
            }
            if (x + 3 < width) {
                const std::uint32_t* in = column + 4 * (x + 3);
                r += in[0], g += in[1], b += in[2], n += in[3];
            }
            if (x >= 2) {
                const std::uint32_t* out = column + 4 * (x - 2);
                r -= out[0], g -= out[1], b -= out[2], n -= out[3];
            }
        }
    }
}

// Reads the height from byte 2 of each pixel and writes the slopes towards the right and the next
// row into bytes 0 and 1. Neighbours wrap at the edges, so the result tiles. Byte 2 is replaced
// only for RGBA, whose alpha stays.
void TEX_height_to_normal(unsigned char* pixels, const TEX_image_desc& desc, float strength)
{
    if (!pixels || desc.width < 1 || desc.height < 1) return;
    const int bpp = desc.format == GL_RGBA ? 4 : 3;
    const int w = desc.width, h = desc.height;
    const std::size_t row = static_cast<std::size_t>(w) * bpp + desc.row_extra;
    // Copied out first, because the last column and row look back at pixels that have already been
    // overwritten.
    std::vector<float> heights(static_cast<std::size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            heights[static_cast<std::size_t>(r) * w + c] = pixels[r * row + c * bpp + 2] / 255.0f;
    auto at = [&](int r, int c) { return heights[static_cast<std::size_t>(r) * w + c]; };
    auto clamp_byte = [](float v, float hi) { return static_cast<unsigned char>(std::clamp(v, 0.0f, hi)); };
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const float here = at(r, c);
            const float dx = (at(r, (c + 1) % w) - here) * strength;
            const float dy = (at((r + 1) % h, c) - here) * strength;
            unsigned char* p = pixels + r * row + static_cast<std::size_t>(c) * bpp;
            // No slope gives 127, and slopes of -1 and 1 give 0 and 254; steeper ones are clamped.
            // Heights 0.2 and 0.4 at strength 2 give dx = 0.4 and a byte of 177.
            p[0] = clamp_byte((dx + 1) * 127, 254);
            p[1] = clamp_byte((dy + 1) * 127, 254);
            if (bpp == 4) p[2] = clamp_byte((dx * dx + dy * dy) * 127.5f, 255);
        }
    }
}
