// PNG reading and writing through libpng 1.6.
//
// libpng reports errors by longjmp back to the set-up point, which skips C++ destructors. So the
// functions that call setjmp keep no object with a destructor alive: every piece of state they
// need after an error lives in a plain record owned by their caller.
#include "core/TEX/TEX_png.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// What the callbacks see: the file being read or written and its name for messages.
struct png_io {
    // Set for a read only. A write hands libpng a FILE through png_init_io, so this stays null
    // there and the write uses just the name.
    xmap_reader* file = nullptr;
    const char* name = "";
};

// Runs to its end before TEX_png_error jumps, so temporaries made for the alert call are gone by
// then and the longjmp skips no destructor of theirs.
void report_png_error(const char* name, const char* message)
{
    MACIBM_alert("PNG error!", message ? message : "", name ? name : "", "", 1, "core/TEX/TEX_png", __LINE__);
}

// A warning does not stop the work: the callback returns to libpng, which goes on. The string
// built here is destroyed before that, well away from a jump.
void log_png_warning(const char* name, const char* message)
{
    std::string line = "PNG warning! ";
    line += message ? message : "";
    line += ", ";
    line += name ? name : "";
    line += "\n";
    UTL_log_raw(line.c_str());
}

}  // namespace

extern "C" {

// libpng requires that an error handler never returns to it. The jump lands at the setjmp in
// decode or encode, which then returns false. The error pointer is the png_io given when the
// struct was created.
static void TEX_png_error(png_structp png, png_const_charp message)
{
    const auto* io = static_cast<const png_io*>(png_get_error_ptr(png));
    report_png_error(io ? io->name : "", message);
    png_longjmp(png, 1);
}

static void TEX_png_warning(png_structp png, png_const_charp message)
{
    const auto* io = static_cast<const png_io*>(png_get_error_ptr(png));
    log_png_warning(io ? io->name : "", message);
}

static void TEX_png_read_data(png_structp png, png_bytep out, png_size_t length)
{
    auto* io = static_cast<png_io*>(png_get_io_ptr(png));
    xmap_reader* r = io->file;
    // Checked before the copy so that a cut-off file never reads past the mapped bytes: with 10
    // bytes left and 16 asked, nothing is copied and the cursor stays. png_error does not come
    // back, since the error callback jumps.
    if (static_cast<std::size_t>(r->m_end - r->m_cursor) < length) {
        png_error(png, "PNG Read Error, overran end of buffer!");
        return;
    }
    std::memcpy(out, r->m_cursor, length);
    r->m_cursor += length;
}

// libpng's own blocks (rows, chunk data, the inflate window) are small; a request beyond this
// comes from a lying chunk length and is refused, which libpng turns into an error.
constexpr png_alloc_size_t k_png_block_max = png_alloc_size_t(16) << 20;

static png_voidp TEX_png_malloc(png_structp, png_alloc_size_t size)
{
    return size > k_png_block_max ? nullptr : UTL_try_malloc(size);
}
// Pairs with UTL_try_malloc, as do the std::free calls on the row tables below; a change of
// allocator has to change them together.
static void TEX_png_free(png_structp, png_voidp p) { std::free(p); }

}  // extern "C"

namespace {

// Every piece of the read that must survive a longjmp.
struct png_read_state {
    png_io io;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    // Belongs to the caller and may arrive with memory already in it. Null data means that decode
    // has to allocate.
    TEX_pixel_block* block = nullptr;
    bool allocated = false;  // this call allocated the block
    // inputs
    GLenum asked = 0;
    // In pixels; 0 asks for rows without padding.
    int row_width = 0;
    bool pow2 = false;
    int conversion = 0;
    int* normal_kind = nullptr;
    // outputs
    TEX_image_desc desc;
    std::int64_t canvas_width = 0;  // pixels per row, row_extra included
    std::int64_t canvas_rows = 0;
    // Distance in bytes from one row to the next, padding included. For GL_RG it counts three
    // bytes per pixel, because the two-byte layout is made only after decoding.
    std::int64_t row_size = 0;
    int bytes = 0;
    const char* refusal = nullptr;  // set when the image is refused outside libpng's errors
};

// Only the first non-empty "comment" text counts, whatever the case of its key; later ones are not
// looked at. If it names several kinds, the order of the tests decides, so separate alpha wins
// over metalness. Texts stored after the pixel data are not seen, as png_read_info stops at the
// first image chunk.
int kind_from_comment(png_structp png, png_infop info)
{
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        if (!text[i].key || strcasecmp(text[i].key, "comment") != 0) continue;
        if (!text[i].text || !text[i].text[0]) continue;
        const char* t = text[i].text;
        if (std::strstr(t, "NORMAL_SEPARATE_ALPHA")) return TEX_normal_separate_alpha;
        if (std::strstr(t, "NORMAL_HIGH_PRECISION")) return TEX_normal_high_precision;
        if (std::strstr(t, "NORMAL_METALNESS")) return TEX_normal_metalness;
        return TEX_normal_plain;
    }
    return TEX_normal_plain;
}

// Decodes with setjmp; no object with a destructor lives in this frame. True on success; on
// false, s.refusal says why unless libpng already reported the error.
bool decode(png_read_state& s)
{
    // An error in any libpng call below comes back here a second time with a non-zero value. The
    // row table and the block are reachable through s, so the caller can still release them.
    if (setjmp(png_jmpbuf(s.png))) return false;

    png_set_read_fn(s.png, &s.io, TEX_png_read_data);
    // The caller has already compared the 8 signature bytes. This count and the cursor set on the
    // next line must agree, or libpng would look for the signature or the first chunk at the wrong
    // place.
    png_set_sig_bytes(s.png, 8);
    s.io.file->m_cursor = s.io.file->m_begin + 8;
    png_read_info(s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
    s.desc.format = s.asked;
    s.desc.width = static_cast<std::int32_t>(width);
    s.desc.height = static_cast<std::int32_t>(height);
    s.desc.has_mipmaps = 0;

    // Transparency may be stored in a tRNS chunk instead of an alpha channel. Expanding turns it
    // into real alpha, palette entries into RGB and low-depth grey into 8 bits, which is why
    // has_alpha below counts tRNS too.
    const bool has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    if ((color_type == PNG_COLOR_TYPE_PALETTE && bit_depth <= 8) ||
        (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) || has_trns)
        png_set_expand(s.png);
    if (bit_depth == 16) png_set_strip_16(s.png);
    if (bit_depth < 8) png_set_packing(s.png);
    const bool has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) || has_trns;
    // A palette image has the colour bit set, so it counts as colour even if its entries are all
    // grey.
    const bool is_grey = (color_type & PNG_COLOR_MASK_COLOR) == 0;

    GLenum format = s.asked;
    // With 1, an RGB request on a file with alpha becomes RGBA, and an RGBA request on an opaque
    // file becomes RGB; GL_ALPHA and GL_RG stay as asked. With 2, grey with alpha becomes RGBA,
    // and only opaque grey becomes GL_ALPHA.
    if (s.conversion == 1) {
        if (has_alpha && format == GL_RGB) format = GL_RGBA;
        if (!has_alpha && format == GL_RGBA) format = GL_RGB;
    } else if (s.conversion == 2) {
        format = has_alpha ? GL_RGBA : (is_grey ? GL_ALPHA : GL_RGB);
    }
    s.desc.format = format;

    // The channel count must match the format: missing alpha is filled with 255, unwanted alpha is
    // dropped. This holds for GL_ALPHA as well, so its single byte is the grey level of the
    // picture and not the file's alpha.
    if (format == GL_RGBA && !has_alpha) png_set_filler(s.png, 255, PNG_FILLER_AFTER);
    else if (format != GL_RGBA && has_alpha) png_set_strip_alpha(s.png);

    if (format != GL_ALPHA) {
        if (is_grey) png_set_gray_to_rgb(s.png);
        double gamma = 0;
        // A gamma other than 1/2.2 is only printed; the pixels are not corrected and the read goes
        // on.
        if (png_get_gAMA(s.png, s.info, &gamma) && std::fabs(gamma - 0.45454545454545453) > 0.001)
            std::printf("BAD GAMMA: %s\n", s.io.name);
    } else if (!is_grey) {
        // 1 tells libpng to convert silently, even where red, green and blue differ; the negative
        // weights select its default ones.
        png_set_rgb_to_gray(s.png, 1, -1, -1);
    }

    if (s.normal_kind) {
        *s.normal_kind = kind_from_comment(s.png, s.info);
        // A single-channel result overrides whatever kind the comment named.
        if (format == GL_ALPHA) *s.normal_kind = TEX_normal_alpha;
    }

    switch (format) {
    case GL_ALPHA: s.bytes = 1; break;
    case GL_RGBA: s.bytes = 4; break;
    case GL_RGB:
    case GL_RG: s.bytes = 3; break;
    default: s.refusal = "the asked pixel format cannot be read from a PNG"; return false;
    }
    if (s.row_width != 0 && s.row_width < s.desc.width) {
        s.refusal = "row width is smaller than the image";
        return false;
    }
    // Padding in bytes. An RGB image 100 wide with row_width 128 gets 3 * 28 = 84, hence
    // canvas_width 100 + 84 / 3 = 128 and row_size 84 + 300 = 384. When pow2 is set as well, it
    // replaces the padding from row_width.
    std::int64_t extra = s.row_width ? s.bytes * (static_cast<std::int64_t>(s.row_width) - s.desc.width) : 0;
    if (s.pow2) extra = s.bytes * (static_cast<std::int64_t>(TEX_next_pow2(s.desc.width)) - s.desc.width);
    s.desc.row_extra = static_cast<std::int32_t>(extra);
    s.canvas_width = s.desc.width + extra / s.bytes;
    s.canvas_rows = s.pow2 ? TEX_next_pow2(s.desc.height) : s.desc.height;
    s.row_size = extra + static_cast<std::int64_t>(s.bytes) * s.desc.width;
    // Sizes are worked out in 64 bits and checked here, before the row table or the pixels are
    // allocated.
    if (!TEX_check_canvas(s.io.name, s.canvas_width, s.canvas_rows, s.row_size, s.canvas_rows)) return false;

    // Has to come before png_read_update_info, which fixes the output layout. With it set,
    // png_read_image runs all the passes of an interlaced file by itself.
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // The transformations must give exactly the row the block was laid out for.
    if (png_get_rowbytes(s.png, s.info) != static_cast<png_size_t>(s.bytes) * s.desc.width) {
        s.refusal = "decoded rows do not match the pixel format";
        return false;
    }

    s.rows = static_cast<png_bytep*>(UTL_try_malloc(sizeof(png_bytep) * height));
    if (!s.rows) {
        s.refusal = "no memory for the row table";
        return false;
    }
    const std::size_t total = static_cast<std::size_t>(s.row_size * s.canvas_rows);
    // Noted before TEX_prepare_block fills the pointer, and before png_read_image can jump out, so
    // that a failure releases only memory this call made.
    s.allocated = s.block->data == nullptr;
    if (!TEX_prepare_block(*s.block, total, true)) {
        s.allocated = false;
        s.refusal = "no room for the pixels";
        return false;
    }
    unsigned char* out = s.block->get();
    // libpng writes just the image's own bytes; the padding to the right and the rows beyond the
    // height would otherwise keep old memory contents.
    if (s.pow2 && (extra > 0 || s.desc.height < s.canvas_rows)) std::memset(out, 0, total);
    // The file starts with the top row and the block with the bottom one: for height 3, file row 0
    // goes to offset 2 * row_size and row 2 to offset 0. Extra pow2 rows therefore follow the
    // image's top row.
    for (png_uint_32 i = 0; i < height; ++i) s.rows[i] = out + (height - 1 - i) * s.row_size;
    png_read_image(s.png, s.rows);
    return true;
}

// Three bytes per pixel to two over the whole canvas, so the rows stay evenly spaced.
void compact_rg(png_read_state& s)
{
    // Going forward in place is sound because a pixel is written at 2 * i, never beyond its source
    // at 3 * i, and the next source starts further on. The third byte is dropped.
    unsigned char* p = s.block->get();
    const std::int64_t pixels = s.canvas_width * s.canvas_rows;
    for (std::int64_t i = 0; i < pixels; ++i) {
        p[2 * i] = p[3 * i];
        p[2 * i + 1] = p[3 * i + 1];
    }
    // Padding has to be restated for two bytes per pixel: a canvas of 128 and a width of 100 give
    // 56 where it was 84.
    s.desc.row_extra = static_cast<std::int32_t>(2 * (s.canvas_width - s.desc.width));
}

}  // namespace

// The state record lives in this frame, so it outlasts a jump inside decode and all releasing is
// done here. desc is written only on success, but normal_kind may already have been set when a
// read fails.
bool TEX_read_png(const char* name, xmap_reader& file, TEX_pixel_block& block, GLenum asked_format, int row_width,
                  bool pow2, int conversion, TEX_image_desc& desc, int* normal_kind)
{
    png_read_state s;
    s.io.file = &file;
    s.io.name = name ? name : "";
    s.block = &block;
    s.asked = asked_format;
    s.row_width = row_width;
    s.pow2 = pow2;
    s.conversion = conversion;
    s.normal_kind = normal_kind;

    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s.io, TEX_png_error, TEX_png_warning, nullptr,
                                     TEX_png_malloc, TEX_png_free);
    if (!s.png) {
        MACIBM_alert("PING-FILE ERROR!", "!png_ptr", s.io.name, "", 5, "core/TEX/TEX_png", __LINE__);
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        MACIBM_alert("PING-FILE ERROR!", "!info_ptr", s.io.name, "", 5, "core/TEX/TEX_png", __LINE__);
        return false;
    }
    if (!file.m_begin || file.size() < 8) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    if (png_sig_cmp(reinterpret_cast<png_const_bytep>(file.m_begin), 0, 8) != 0) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return TEX_reject(s.io.name, "no PNG signature");
    }
    // Caps before any pixel memory: image sides and the memory of any one ancillary chunk.
    const TEX_image_limits& lim = TEX_limits();
    png_set_user_limits(s.png, static_cast<png_uint_32>(lim.max_side), static_cast<png_uint_32>(lim.max_side));
    png_set_chunk_malloc_max(s.png, 8u << 20);

    const bool ok = decode(s);
    // The table may still be null if decode stopped early, which free accepts.
    std::free(s.rows);
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    if (!ok) {
        // A block that came with its own memory stays with the caller, though its contents may be
        // partly overwritten.
        if (s.allocated) block.reset();
        return s.refusal ? TEX_reject(s.io.name, s.refusal) : TEX_reject(s.io.name, "PNG data cannot be decoded");
    }
    if (s.desc.format == GL_RG) compact_rg(s);
    desc = s.desc;
    return true;
}

namespace {

struct png_write_state {
    png_io io;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    std::FILE* fp = nullptr;
    const TEX_image_desc* desc = nullptr;
    const unsigned char* pixels = nullptr;
    int channels = 1;
};

// Leaves the row table in the state for the caller to free, whether it returns normally or through
// the setjmp.
bool encode(png_write_state& s)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.fp);
    png_set_filter(s.png, 0, PNG_FILTER_NONE);
    png_set_compression_level(s.png, 9);
    png_set_compression_mem_level(s.png, 8);
    png_set_compression_strategy(s.png, 0);
    png_set_compression_window_bits(s.png, 15);
    png_set_compression_method(s.png, 8);
    png_set_compression_buffer_size(s.png, 8192);
    // Header data such as gamma and IHDR must be set before png_write_info, which writes those
    // chunks out.
    png_set_gAMA(s.png, s.info, static_cast<double>(1.0f / 2.2f));
    const int color_type = s.channels == 4   ? PNG_COLOR_TYPE_RGBA
                           : s.channels == 3 ? PNG_COLOR_TYPE_RGB
                                             : PNG_COLOR_TYPE_GRAY;
    const png_uint_32 w = static_cast<png_uint_32>(s.desc->width), h = static_cast<png_uint_32>(s.desc->height);
    png_set_IHDR(s.png, s.info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    s.rows = static_cast<png_bytep*>(UTL_try_malloc(sizeof(png_bytep) * h));
    if (!s.rows) return false;
    // Bytes between rows in memory: RGB, 5 wide, with row_extra 1 gives 16. libpng takes only the
    // first 15 of each.
    const std::size_t stride = static_cast<std::size_t>(s.channels) * w + static_cast<std::size_t>(s.desc->row_extra);
    // Reverses the bottom-up block, so the last row in memory is written first. The cast is there
    // because the row table holds non-const pointers; writing does not change the pixels.
    for (png_uint_32 i = 0; i < h; ++i) s.rows[h - 1 - i] = const_cast<png_bytep>(s.pixels + i * stride);
    png_write_image(s.png, s.rows);
    png_write_end(s.png, nullptr);
    return true;
}

}  // namespace

bool TEX_write_png(const std::string& path, const TEX_image_desc& desc, const unsigned char* pixels)
{
    int channels = 1;
    switch (desc.format) {
    case GL_ALPHA: channels = 1; break;
    case GL_RGB: channels = 3; break;
    case GL_RGBA: channels = 4; break;
    default:
        MACIBM_alert("Illegal pixel format for png-write.", path, "", "", 5, "core/TEX/TEX_png", __LINE__);
        channels = 1;
    }
    // Tested before the file is opened, so bad arguments leave an existing file untouched. A
    // negative row_extra would wrap to a huge stride.
    if (!pixels || desc.width < 1 || desc.height < 1 || desc.row_extra < 0) return false;
    std::string absolute = path;
    FILE_make_absolute(absolute);

    png_write_state s;
    s.io.name = path.c_str();
    s.desc = &desc;
    s.pixels = pixels;
    s.channels = channels;
    // Opening with "wb" empties an existing file at once; a failure after this point leaves that
    // file behind, empty or incomplete.
    s.fp = FILE_fopen_utf8(absolute, "wb");
    if (!s.fp) return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.io, TEX_png_error, TEX_png_warning);
    if (!s.png) {
        std::fclose(s.fp);
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_write_struct(&s.png, nullptr);
        std::fclose(s.fp);
        return false;
    }
    bool ok = encode(s);
    std::free(s.rows);
    png_destroy_write_struct(&s.png, &s.info);
    // A write that failed at close (a full disk) is a failed write.
    if (std::fclose(s.fp) != 0) ok = false;
    return ok;
}

// Any channel count other than 4 is taken as 3, so the pixels must hold at least three bytes each.
bool TEX_write_png_file(const std::string& path, int width, int height, int channels, const unsigned char* pixels)
{
    TEX_image_desc desc;
    desc.format = channels == 4 ? GL_RGBA : GL_RGB;
    desc.width = width;
    desc.height = height;
    desc.row_extra = 0;
    return TEX_write_png(path, desc, pixels);
}
