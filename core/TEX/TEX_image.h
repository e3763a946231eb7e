#pragma once
// The description of an image in memory, shared by the readers, the mipmap builders, the
// utilities and the upload. Pixel blocks are bottom-up: the first row is the picture's bottom row.
#include "core/TEX/TEX_gl_enums.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct TEX_image_desc {
    GLenum format = 0;  // pixel format of the block, or an internal format during the upload
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t row_extra = 0;    // bytes after each row beyond width x bytes per pixel
    std::int32_t has_mipmaps = 0;  // 1: the whole chain down to 1 x 1 follows level 0
    std::int32_t is_float = 0;     // samples are 32-bit floats
    std::int32_t depth = 1;

    // Bytes of the image: every level when has_mipmaps is 1, else level 0. 0 for an unknown
    // format.
    std::size_t byte_size() const;

    // Flips every level upside down in place (rows, or DXT block rows); true when a DXT1 level
    // uses its transparent colour. The block must hold byte_size() bytes.
    bool flip_levels(unsigned char* pixels) const;
    // Shrinks the image in place by integer factors (>= 1) and updates width and height.
    void box_reduce(unsigned char* pixels, int fx, int fy);
    // RGBA only: fully transparent pixels take the mean colour of the opaque ones in the 5 x 5
    // window around them.
    void fill_transparent_colors(unsigned char* pixels) const;
};

// Bytes of one level of w x h pixels in the given format with e extra bytes per row; 0 for an
// unknown format.
std::size_t TEX_level_bytes(GLenum format, std::int64_t w, std::int64_t h, std::int64_t e);
// Bytes per pixel of the uncompressed 8-bit formats the readers produce (GL_ALPHA/RED 1, GL_RG 2,
// GL_RGB/BGR 3, GL_RGBA/BGRA 4); 0 otherwise.
int TEX_bytes_per_pixel(GLenum format);
bool TEX_is_dxt_format(GLenum format);
// The smallest power of two at or above v (v >= 1).
std::int32_t TEX_next_pow2(std::int32_t v);
bool TEX_is_pow2(std::int64_t v);

// What the PNG reader found in a file's text chunks.
enum TEX_normal_kind {
    TEX_normal_alpha = 1,
    TEX_normal_plain = 2,
    TEX_normal_separate_alpha = 3,
    TEX_normal_high_precision = 4,
    TEX_normal_metalness = 6,
};

// Caps checked by every reader before it reserves memory: a side outside 1..max_side or a block
// of more than max_bytes is refused. Tests and fuzz targets lower them.
struct TEX_image_limits {
    std::int32_t max_side = 16384;
    std::size_t max_bytes = std::size_t(256) << 20;
};
TEX_image_limits& TEX_limits();
void TEX_reset_limits();

// A pixel block owned by the caller, allocated with UTL_malloc / UTL_try_malloc (freed with free).
struct TEX_free_deleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using TEX_pixel_ptr = std::unique_ptr<unsigned char, TEX_free_deleter>;

// A block handed to a reader: empty to let the reader allocate one, or the caller's own block of
// `capacity` bytes, which the reader writes into only when the image fits.
struct TEX_pixel_block {
    TEX_pixel_ptr owned;            // what a reader allocated
    unsigned char* data = nullptr;  // where the pixels are (owned.get() or the caller's block)
    std::size_t capacity = 0;
    unsigned char* get() const { return data; }
    // Forgets any block.
    void reset()
    {
        owned.reset();
        data = nullptr;
        capacity = 0;
    }
    // Uses the caller's block (not owned).
    void use(unsigned char* block, std::size_t bytes)
    {
        owned.reset();
        data = block;
        capacity = bytes;
    }
};

// Makes room for `bytes` in the block: allocates when it is empty (with UTL_try_malloc when
// try_only, else UTL_malloc), or checks the caller's capacity. False when it cannot.
bool TEX_prepare_block(TEX_pixel_block& block, std::size_t bytes, bool try_only);
// Logs why a reader refused an image (one line naming the file) and gives false.
bool TEX_reject(const char* name, const char* reason);
// Checks a width x height canvas of row_bytes per row against the limits; logs and gives false
// when it does not fit.
bool TEX_check_canvas(const char* name, std::int64_t width, std::int64_t height, std::int64_t row_bytes,
                      std::int64_t rows);
