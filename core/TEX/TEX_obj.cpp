// Sections: the GL side and settings; deletion queue and scratch block; construction; loading a
// file; load_and_upload; scale; bind and release.
#include "core/TEX/TEX_obj.h"

#include "core/TEX/TEX_bmp.h"
#include "core/TEX/TEX_dds.h"
#include "core/TEX/TEX_image_file.h"
#include "core/TEX/TEX_mipmap.h"
#include "core/TEX/TEX_png.h"
#include "core/TEX/TEX_utils.h"
#include "core/files/FILE_ops.h"
#include "core/files/UTL_resource.h"
#include "core/files/xmap.h"
#include "core/thread/UTL_locked_queue.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

// ---- The GL side and settings ----------------------------------------------------------------

namespace {

// Without a GL side: names from a counter, nothing bound or deleted.
class memory_only_gpu final : public TEX_gpu {
public:
    void upload(TEX_obj& obj, TEX_upload&) override
    {
        // An object that already has a name keeps it, so a repeated load does not use up another
        // number.
        if (obj.m_gl_name.load() == 0) obj.set_gl_name(m_next.fetch_add(1));
    }
    void bind(GLenum, GLuint, int) override {}
    void delete_texture(GLuint) override {}
private:
    // Starts at 1 because 0 means "no GL name" in upload and in the destructor.
    std::atomic<GLuint> m_next{1};
};

// The GL side that textures go to, the settings loads read and the name drawn for a missing
// texture.
struct texture_state {
    memory_only_gpu memory_gpu;
    // Points at the member above until TEX_set_gpu swaps it, so TEX_get_gpu can dereference it
    // without a null test.
    std::atomic<TEX_gpu*> gpu{&memory_gpu};
    TEX_settings settings;
    // While this is set, its values take the place of resolution_level and comp_texes in settings;
    // the other settings are still read from there.
    std::atomic<const TEX_option_source*> option_source{nullptr};
    std::atomic<GLuint> fallback_name{0};
};

// constinit makes the compiler reject any run-time initialisation here, so constructors of other
// static objects can use this state before main starts.
constinit texture_state s_textures;

}  // namespace

TEX_gpu& TEX_get_gpu() { return *s_textures.gpu.load(); }
// Returns the side that was active, so a caller can put it back later. Null selects the
// memory-only side instead of leaving the pointer empty.
TEX_gpu* TEX_set_gpu(TEX_gpu* gpu) { return s_textures.gpu.exchange(gpu ? gpu : &s_textures.memory_gpu); }
TEX_settings& TEX_get_settings() { return s_textures.settings; }
void TEX_set_option_source(const TEX_option_source* source) { s_textures.option_source.store(source); }

int TEX_resolution_level()
{
    const TEX_option_source* source = s_textures.option_source.load();
    return source ? source->resolution_level() : s_textures.settings.resolution_level;
}

bool TEX_prefers_compressed()
{
    const TEX_option_source* source = s_textures.option_source.load();
    return source ? source->comp_texes() != 0 : s_textures.settings.comp_texes;
}
GLuint TEX_fallback_name() { return s_textures.fallback_name.load(); }
void TEX_set_fallback_name(GLuint name) { s_textures.fallback_name.store(name); }

// ---- Deletion queue and scratch block --------------------------------------------------------

namespace {

std::unique_ptr<UTL_locked_queue<GLuint>>& deletion_queue()
{
    static std::unique_ptr<UTL_locked_queue<GLuint>> q;
    return q;
}

// Static storage that textures may use as their pixels. Every place that frees or takes over
// m_pixels first compares it with this address, because passing it to free would be undefined
// behaviour.
alignas(16) unsigned char s_scratch[TEX_scratch_bytes];

// GL names are deleted directly only where the context lives.
bool on_gl_thread() { return !MACIBM_threads_running() || MACIBM_is_main_thread(); }

// Off the GL thread the name waits in the queue until TEX_flush_deleted_textures runs. The queue
// is created here if nothing has done so yet.
void delete_or_queue(GLuint name)
{
    if (on_gl_thread()) {
        TEX_get_gpu().delete_texture(name);
    } else {
        if (!deletion_queue()) TEX_create_deletion_queue();
        deletion_queue()->push(name);
    }
}

}  // namespace

// Replaces a queue that already exists, along with the names still in it, so it belongs before the
// first push.
void TEX_create_deletion_queue() { deletion_queue() = std::make_unique<UTL_locked_queue<GLuint>>(); }

// Must run where the GL context lives, since it calls delete_texture directly. The loop ends when
// the queue is empty or when a popped name is 0.
void TEX_flush_deleted_textures()
{
    if (!deletion_queue()) return;
    GLuint name = 0;
    while (deletion_queue()->try_pop(name) && name != 0) TEX_get_gpu().delete_texture(name);
}

void TEX_delete_texture_name(GLuint name) { delete_or_queue(name); }

unsigned char* TEX_scratch_block() { return s_scratch; }

// ---- Construction ----------------------------------------------------------------------------

TEX_obj::TEX_obj(int ref, GLuint gl_name, const std::string& path, int depth, std::uint32_t format, int missing_policy)
    : m_name(path), m_source(1), m_ref(ref), m_gl_name(gl_name), m_depth(depth), m_format(format),
      m_missing_policy(missing_policy), m_target(TEX_target_for(format))
{
}

// The object takes over pixels: the block has to come from malloc, or be the scratch block,
// because it is released with std::free. Source 0 marks an image that has no file behind it.
TEX_obj::TEX_obj(int ref, GLuint gl_name, std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
                 int has_mipmaps, const std::string& name)
    : m_name(name), m_source(0), m_pixels(pixels), m_has_mipmaps(has_mipmaps), m_ref(ref), m_gl_name(gl_name),
      m_width(width), m_height(height), m_depth(depth), m_format(format), m_missing_policy(4),
      m_target(TEX_target_for(format))
{
    report_npot_memory();
}

TEX_obj::~TEX_obj()
{
    const GLuint name = m_gl_name.load();
    // The fallback name is shared by all textures that failed to load, so destroying one of them
    // must not delete it.
    if (name != 0 && name != TEX_fallback_name()) TEX_delete_texture_name(name);
    if (m_pixels != TEX_scratch_block()) std::free(m_pixels);
}

void TEX_obj::report_npot_memory() const
{
    if (m_format == 0 && (!TEX_is_pow2(m_width) || !TEX_is_pow2(m_height)))
        MACIBM_alert("Error: texture buffer has non-power-of-2 dims", m_name, "", "", 4, "core/TEX/TEX_obj", __LINE__);
}

// Takes ownership of pixels under the same terms as the memory constructor. Handing in the block
// already held is allowed and frees nothing. Non-null pixels make the next load_and_upload use
// them even if the object was created from a path.
void TEX_obj::set_memory_image(unsigned char* pixels, int width, int height, int depth)
{
    // A block still held from an earlier call that was never uploaded would leak.
    if (m_pixels && m_pixels != pixels && m_pixels != TEX_scratch_block()) std::free(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_missing_policy = 4;
    report_npot_memory();
}

void TEX_obj::set_file(const std::string& path, int missing_policy)
{
    m_name = path;
    m_missing_policy = missing_policy;
}

// ---- Loading a file --------------------------------------------------------------------------

struct TEX_obj::loaded {
    TEX_image_desc desc;
    TEX_pixel_block block;  // pixels this load owns
    unsigned char* pixels = nullptr;
    TEX_color_info color;
    bool from_file = false;
};

namespace {

bool file_exists(const std::string& path) { return FILE_file_exists(path); }

// Taking the array by reference keeps its size in the type, so sizeof buf is 64 here and not the
// size of a pointer.
char* format_value(char (&buf)[64], double v)
{
    std::snprintf(buf, sizeof buf, "%1.0f", v);
    return buf;
}

// Reports and returns; the caller carries on with the size it has.
void check_size(const std::string& name, int v)
{
    if (v >= 1 && v <= 4096) return;
    char buf[64];
    MACIBM_alert("Trying to create a texture either less than 1 or greater than 2048!", name,
                 "value:", format_value(buf, v), 5, "core/TEX/TEX_obj", __LINE__);
}

void check_hw_size(const std::string& name, int v)
{
    if (v >= 1 && v <= TEX_get_settings().max_texture_size) return;
    char buf[64];
    MACIBM_alert("Trying to create a texture either less than 1 or greater than the hw size!", name,
                 "value:", format_value(buf, v), 5, "core/TEX/TEX_obj", __LINE__);
}

}  // namespace

// Picks the file, decodes it, shrinks it to the scale from choose_scale and leaves the result in
// img. A DDS is shrunk by skipping stored levels, other images by filtering. A false return sends
// load_and_upload to fail.
bool TEX_obj::load_file(loaded& img)
{
    const std::string path = TEX_choose_file(m_name, m_format, TEX_prefers_compressed(), file_exists);
    xmap_reader file;
    // At least 8 bytes are needed before the signature comparisons below may read from the start
    // of the file.
    if (!file.open(path) || file.size() < 8) return false;
    // Reset first, because the PNG reader is the one step here that is handed this field and a
    // reload could otherwise keep the kind of the previous image.
    m_normal_kind = TEX_normal_plain;
    const bool pow2 = !(m_format & TEX_fmt_no_pow2_canvas);
    const bool is_dds = std::memcmp(file.m_begin, "DDS ", 4) == 0;
    const unsigned char* dds_data = nullptr;
    bool ok = false;
    if (is_dds) {
        // A DDS without mipmaps is refused: the scaling below moves down the stored chain and has
        // no filter for compressed blocks.
        ok = TEX_read_dds_header(file, dds_data, img.desc) && img.desc.has_mipmaps;
        img.desc.depth = 1;
    } else {
        if (std::memcmp(file.m_begin, "BM", 2) == 0)
            ok = TEX_read_bmp(m_name.c_str(), file, img.block, img.color.pixel_format, 0, pow2, img.desc);
        if (!ok && TEX_has_png_signature(file.m_begin, file.size()))
            ok = TEX_read_png(m_name.c_str(), file, img.block, img.color.pixel_format, 0, pow2,
                              img.color.png_conversion, img.desc, &m_normal_kind);
    }
    if (!ok) return false;
    img.pixels = img.block.get();

    // Too large for the program: reported, then the ordinary failure path (not a fatal stop).
    if (img.desc.width > 4096 || img.desc.height > 4096) {
        MACIBM_alert(TRN_translate("Too large a texture!"), TRN_translate("Talvor can't load this!"), "", m_name, 2,
                     "core/TEX/TEX_obj", __LINE__);
        return false;
    }

    // Also sets m_width and m_height. The reciprocal r is the shrink factor: f = 0.25 gives r = 4.
    const float f = choose_scale(1.0f, img.desc.width, img.desc.height);
    float r = 1.0f / f;

    if (is_dds) {
        if (!TEX_is_pow2(img.desc.width) || !TEX_is_pow2(img.desc.height))
            MACIBM_alert("Error: the texture", m_name, "is DDS but its size is not power of 2.", "", 4,
                         "core/TEX/TEX_obj", __LINE__);
        // Each turn steps over the largest remaining level and halves r. With 1024 x 512 and r = 4
        // it skips 1024 x 512 and 512 x 256 and stops at 256 x 128.
        while (r > 1 && (img.desc.width > 1 || img.desc.height > 1)) {
            dds_data += TEX_level_bytes(img.desc.format, img.desc.width, img.desc.height, 0);
            img.desc.width = std::max(1, img.desc.width / 2);
            img.desc.height = std::max(1, img.desc.height / 2);
            r /= 2;
        }
        // The header check guaranteed the whole chain is in the file, so the rest of it is too.
        const std::size_t bytes = img.desc.byte_size();
        if (!TEX_prepare_block(img.block, bytes, true)) return false;
        img.pixels = img.block.get();
        std::memcpy(img.pixels, dds_data, bytes);
        // Both DXT1 formats share one block layout, so changing the label needs no change to the
        // data. The RGBA one makes the fourth code of three-colour blocks transparent.
        if (img.desc.flip_levels(img.pixels) && img.desc.format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
            img.desc.format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        // The sizes the loop really reached, held at 1 or more, replace the products computed by
        // choose_scale.
        m_width = img.desc.width;
        m_height = img.desc.height;
    } else {
        TEX_image_desc& d = img.desc;
        if ((!TEX_is_pow2(d.width) || !TEX_is_pow2(d.height)) &&
            !(m_format & (TEX_fmt_no_pow2_canvas | TEX_fmt_no_pow2_warning))) {
            const std::string line = "WARNING: texture " + m_name +
                                     " has a size that is not a power of 2; it may not render correctly.\n";
            UTL_log_raw(line.c_str());
        }
        // From here on the descriptor describes the power-of-2 canvas, for example 512 x 256 for a
        // 300 x 200 image. choose_scale ran earlier, so m_width and m_height still follow the size
        // the reader reported.
        if (!(m_format & TEX_fmt_no_pow2_canvas)) {
            d.width = TEX_next_pow2(d.width);
            d.height = TEX_next_pow2(d.height);
        }
        d.row_extra = 0;
        if (TEX_get_settings().good_minify) {
            const int nw = std::max(1, static_cast<int>(d.width / r));
            const int nh = std::max(1, static_cast<int>(d.height / r));
            const int mip = (m_format & TEX_fmt_mipmap) ? 1 : d.has_mipmaps;
            // Finds the first chain level at or below the wanted size. Going from 1024 x 512 to
            // 256 x 128 the larger ratio is 4, so skip becomes 2.
            int skip = 0;
            while ((1 << skip) < std::max(d.width / nw, d.height / nh)) ++skip;
            // Down to 1 x 1 as well: otherwise a one-pixel result would upload the whole image.
            if (mip || skip > 0) {
                TEX_image_desc next = d;
                next.width = nw;
                next.height = nh;
                next.has_mipmaps = mip;
                // With mipmaps the chain runs from level skip to its end; without them the single
                // level skip is built.
                const int last = mip ? -1 : skip;
                const int bpp = TEX_bytes_per_pixel(d.format) ? TEX_bytes_per_pixel(d.format) : 4;
                // The block has to hold what the builder writes and also what the new descriptor
                // claims, so the larger count is taken.
                const std::size_t bytes = std::max(next.byte_size(),
                                                   TEX_mip_output_bytes(d.width, d.height, bpp, skip, last));
                TEX_pixel_block out;
                if (!TEX_prepare_block(out, bytes, false)) return false;
                // The builder leaves its output untouched for modes and formats it does not
                // handle; clearing first means such a texture is zeros and not leftover memory.
                std::memset(out.get(), 0, bytes);
                TEX_build_mipmaps(d, static_cast<int>(m_format & TEX_fmt_mip_mode_mask), img.pixels, out.get(), skip,
                                  last);
                // The old block is the source of the build, so it can be replaced only after the
                // build has finished.
                img.block = std::move(out);
                img.pixels = img.block.get();
                d = next;
            }
        } else if (r != 1) {
            // Reduces within the same block. The factor is limited per axis so that it cannot
            // exceed the width or height.
            d.box_reduce(img.pixels, std::min(static_cast<int>(r), d.width), std::min(static_cast<int>(r), d.height));
        }
    }
    // Slices of a volume are stacked vertically in the file, and the scaling above treated the
    // stack as one tall image. A 64 x 1024 result with m_depth 16 becomes 16 slices of 64 x 64.
    img.desc.depth = std::max(1, m_depth);
    img.desc.height /= img.desc.depth;
    img.from_file = true;
    m_source = 1;
    return true;
}

// ---- load_and_upload -------------------------------------------------------------------------

bool TEX_obj::fail(loaded&)
{
    m_width = m_height = m_uploaded_width = m_uploaded_height = 2;
    m_gpu_bytes = 0;
    m_uploaded_format = GL_RGB;
    // A failed texture counts as ready too; the zero in m_gpu_bytes is what makes bind choose the
    // fallback name.
    m_ready.store(true);
    if (m_missing_policy == 0) return false;
    if (m_missing_policy == 4)
        MACIBM_alert(
            TRN_translate("Talvor tried to load a texture that you do not have."),
            TRN_translate("This probably indicates you need to reinstall Talvor."),
            TRN_translate("You can download the latest version from the Talvor web site. The missing file is:"), m_name,
            4, "core/TEX/TEX_obj", __LINE__);
    const std::string line = "WARNING: we are missing the texture: " + m_name + ".\n";
    UTL_log_raw(line.c_str());
    return false;
}

// Gets pixels from memory or file, adjusts them, describes the upload and hands it to the GL side.
// img is local and owns its block, so upload must be done with up.pixels when it returns.
bool TEX_obj::load_and_upload()
{
    loaded img;
    TEX_check_format_word(m_name, m_format);
    img.color = TEX_color_for(m_format);
    // When memory has run out, textures are given up without trying, except those with policy 4.
    if (UTL_is_out_of_memory() && m_missing_policy != 4) return fail(img);

    if (m_source == 1 && !m_pixels) {
        img.desc.format = img.color.pixel_format;
        if (!load_file(img)) return fail(img);
    } else {
        check_hw_size(m_name, m_width);
        check_hw_size(m_name, m_height);
        // Ownership moves to img, and m_pixels is cleared below so the destructor cannot free the
        // block again. The scratch block has no owner, so that pointer simply stays in place.
        if (m_pixels && m_pixels != TEX_scratch_block()) img.block.owned.reset(m_pixels);
        img.pixels = m_pixels;
        if (m_pixels != TEX_scratch_block()) m_pixels = nullptr;
        img.desc.format = img.color.pixel_format;
        img.desc.width = m_width;
        img.desc.height = m_height;
        img.desc.depth = m_depth;
        img.desc.has_mipmaps = m_has_mipmaps;
        img.desc.row_extra = 0;
    }

    const bool file_rgba = img.from_file && img.desc.format == GL_RGBA;
    if (file_rgba && !img.desc.has_mipmaps && img.pixels && (m_format & TEX_fmt_mip_mode_mask) == TEX_mip_linear_light)
        img.desc.fill_transparent_colors(img.pixels);
    // Runs after any size reduction, so heights are averaged first and the normals come from the
    // reduced image.
    if ((m_format & TEX_fmt_slope_map) && img.pixels) TEX_height_to_normal(img.pixels, img.desc, 1.0f);

    TEX_upload up;
    up.image = img.desc;
    up.pixels = img.pixels;
    up.target = m_target;
    up.formats = TEX_choose_gl_formats(m_format, img.desc.format, TEX_get_settings().framebuffer_srgb);
    up.direct = on_gl_thread();
    // Compares with the size and format of the previous upload, so it must be worked out before
    // those fields are overwritten below. An object that is not ready yet has no earlier image to
    // reuse.
    up.in_place = m_ready.load() && up.direct && m_target == GL_TEXTURE_2D &&
                  m_uploaded_format == up.formats.pixel_format && m_uploaded_width == img.desc.width &&
                  m_uploaded_height == img.desc.height && !(m_format & TEX_fmt_mipmap) && !up.formats.compressed &&
                  !(m_format & TEX_fmt_always_recreate);
    // False when load_file has already built the chain, since it then set has_mipmaps in the
    // descriptor.
    up.cpu_mip_levels = (m_format & TEX_fmt_mipmap) && !img.desc.has_mipmaps;

    m_uploaded_width = img.desc.width;
    m_uploaded_height = img.desc.height;
    m_uploaded_format = up.formats.pixel_format;
    TEX_image_desc gpu = img.desc;
    gpu.format = up.formats.internal_format;
    // Counted in the internal format, not the format of the source pixels. The cap keeps a huge
    // size from turning negative in the signed 32-bit field.
    m_gpu_bytes = static_cast<std::int32_t>(std::min<std::size_t>(gpu.byte_size(), 0x7FFFFFFF));

    TEX_get_gpu().upload(*this, up);

    // Raised after the upload and after m_gpu_bytes is set, so on a first load bind keeps using
    // the fallback name until both are in place.
    bool expected = false;
    m_ready.compare_exchange_strong(expected, true);
    return true;
}

// ---- Scale -----------------------------------------------------------------------------------

float TEX_obj::choose_scale(float hint, int w, int h)
{
    float c = (m_format & TEX_fmt_full_res) ? 1.0f : TEX_resolution_factor(TEX_resolution_level());
    // Doubling is clamped to 1 before the halving, so the two flags cancel at c = 0.25 (0.5, then
    // 0.25) but yield 0.5 at c = 1.
    if (m_format & TEX_fmt_double_res) c = std::min(std::max(2 * c, 0.0f), 1.0f);
    if (m_format & TEX_fmt_half_res) c = std::min(std::max(c / 2, 0.0f), 1.0f);
    float f = std::max({std::min(hint, c), 1.0f / std::max(1, w), 1.0f / std::max(1, h)});
    const float limit = static_cast<float>(TEX_get_settings().max_texture_size);
    while (w * f > limit || h * f > limit) f /= 2;
    m_width = static_cast<int>(w * f);
    m_height = static_cast<int>(h * f);
    check_size(m_name, w);
    check_size(m_name, h);
    check_size(m_name, m_width);
    check_size(m_name, m_height);
    return f;
}

// ---- Bind and run ----------------------------------------------------------------------------

void TEX_obj::bind(int unit)
{
    // Both tests are needed: a texture still loading is not ready, and a failed one is ready with
    // 0 bytes.
    const bool usable = m_ready.load() && m_gpu_bytes > 0;
    TEX_get_gpu().bind(m_target, usable ? m_gl_name.load() : TEX_fallback_name(), unit);
}

bool TEX_obj::run(int)
{
    // The result can be ignored because fail has already recorded the outcome in the object.
    load_and_upload();
    m_loading = false;
    // Comes last: no member is touched once this job has given up its use of the object.
    drop_use();
    return false;
}
