// Sections: the bound-texture table; levels by target; the upload; installing.
#include "core/OGL/OGL_texture.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/TEX_obj.h"
#include "core/thread/UTL_thread.h"

#include <algorithm>

// ---- The bound-texture table -----------------------------------------------------------------

int OGL_texture_target_index(GLenum target)
{
    // The results index the rows of bound_textures, so a new target needs a row there too.
    switch (target) {
    case GL_TEXTURE_2D: return 0;
    case GL_TEXTURE_3D: return 1;
    case GL_TEXTURE_RECTANGLE: return 2;
    case GL_TEXTURE_CUBE_MAP: return 3;
    case GL_TEXTURE_2D_ARRAY: return 4;
    case GL_TEXTURE_2D_MULTISAMPLE: return 5;
    default: return -1;
    }
}

namespace {

// Tells whether this thread may draw the immediate queue: any thread before threading starts, only
// the main thread afterwards.
bool on_gl_thread() { return !MACIBM_threads_running() || MACIBM_is_main_thread(); }

}  // namespace

void OGL_bind_texture(GLenum target, GLuint name, int unit)
{
    const int row = OGL_texture_target_index(target);
    if (row < 0 || unit < 0 || unit >= OGL_TEXTURE_UNITS) return;
    OGL_context* c = OGL_current_context();
    // Without a context there is no table to compare with, so the bind is issued unconditionally.
    if (c) {
        if (c->bound_textures[row][unit] == name) return;
        c->bound_textures[row][unit] = name;
    }
    // Queued primitives sample what is bound when they are drawn, so draw them first.
    if (on_gl_thread()) OGL_flush_immediate();
    // Unit 0 is active on entry and made active again on exit. The branch for unit 0 depends on
    // that, as it never selects a unit itself.
    if (unit > 0) {
        g_gl.glActiveTexture(GL_TEXTURE0 + unit);
        g_gl.glBindTexture(target, name);
        g_gl.glActiveTexture(GL_TEXTURE0);
    } else {
        g_gl.glBindTexture(target, name);
    }
}

// ---- Levels by target ------------------------------------------------------------------------

namespace {

// What the level functions share during one upload. It refers to the caller's TEX_upload and must
// not outlive it.
struct level_walk {
    const TEX_upload& up;
    std::uint32_t format;
    GLenum target;
    GLenum internal;
    bool in_place;

    std::size_t bytes(int w, int h) const
    {
        // Float formats take four times the size TEX_level_bytes reports, so 1024 becomes 4096.
        const std::size_t b = TEX_level_bytes(up.image.format, w, h, up.image.row_extra);
        return (format & TEX_fmt_float) ? 4 * b : b;
    }
    // The image may carry levels the format does not ask for; they count only when both agree.
    bool own_levels() const { return up.image.has_mipmaps && (format & TEX_fmt_mipmap); }
    bool mipmapped() const { return format & TEX_fmt_mipmap; }
};

// Uploads level 0 and then continues in one of three ways: with levels stored in the image, with
// levels reduced here on the CPU, or not at all. An 8 by 2 image with a full chain goes 8x2, 4x1,
// 2x1, 1x1.
void upload_2d(const level_walk& k, unsigned char* pixels)
{
    const TEX_gl_formats& f = k.up.formats;
    int w = k.up.image.width, h = k.up.image.height;
    unsigned char* p = pixels;
    TEX_image_desc level = k.up.image;
    for (int lod = 0;; ++lod) {
        // Replaces texels in storage that already exists, so size and format must match it. Null
        // pixels leave the contents alone.
        if (k.in_place) {
            if (p) g_gl.glTexSubImage2D(GL_TEXTURE_2D, lod, 0, 0, w, h, f.pixel_format, f.pixel_type, p);
        } else if (f.compressed) {
            g_gl.glCompressedTexImage2D(k.target, lod, f.internal_format, w, h, 0, static_cast<GLsizei>(k.bytes(w, h)),
                                        p);
        } else {
            g_gl.glTexImage2D(k.target, lod, static_cast<GLint>(f.internal_format), w, h, 0, f.pixel_format,
                              f.pixel_type, p);
        }
        if (w == 1 && h == 1) break;
        if (k.own_levels()) {
            // Stored levels lie back to back, so the step is the size of the level just sent.
            if (p) p += k.bytes(w, h);
        } else if (k.up.cpu_mip_levels) {
            // The reduction overwrites the caller's pixels, and the next pass uploads from the
            // same pointer. The descriptor must hold the size before halving; an axis already at 1
            // is reduced by 1, meaning not at all.
            if (p) {
                level.width = w;
                level.height = h;
                level.box_reduce(p, w > 1 ? 2 : 1, h > 1 ? 2 : 1);
            }
        } else {
            break;
        }
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

// Pixels are ordered by level, then by face: with 64 bytes per face at level 0, level 1 starts at
// byte 384. For a mipmapped format, non-null pixels must contain the whole chain.
void upload_cube(const level_walk& k, const unsigned char* pixels)
{
    const TEX_gl_formats& f = k.up.formats;
    int w = k.up.image.width, h = k.up.image.height;
    const unsigned char* p = pixels;
    for (int lod = 0;; ++lod) {
        for (int face = 0; face < 6; ++face) {
            g_gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, lod, static_cast<GLint>(k.internal), w, h, 0,
                              f.pixel_format, f.pixel_type, p);
            if (p) p += k.bytes(w, h);
        }
        // Testing the width alone is enough because cube faces are square.
        if (!k.mipmapped() || w == 1) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

void upload_levels(const level_walk& k, unsigned char* pixels)
{
    const TEX_gl_formats& f = k.up.formats;
    // A depth of 0 counts as one layer.
    const int w = k.up.image.width, h = k.up.image.height, d = std::max(1, k.up.image.depth);
    switch (k.target) {
    // Storage with four samples per pixel; GL accepts no pixel data for such a texture.
    case GL_TEXTURE_2D_MULTISAMPLE: g_gl.glTexImage2DMultisample(k.target, 4, k.internal, w, h, GL_FALSE); break;
    case GL_TEXTURE_2D_ARRAY:
        g_gl.glTexImage3D(k.target, 0, static_cast<GLint>(k.internal), w, h, d, 0, f.pixel_format, f.pixel_type,
                          pixels);
        if (k.mipmapped())
            for (int lod = 1, lw = w, lh = h; lw > 1 || lh > 1; ++lod) {
                lw = std::max(1, lw / 2);
                lh = std::max(1, lh / 2);
                g_gl.glTexImage3D(k.target, lod, static_cast<GLint>(k.internal), lw, lh, d, 0, f.pixel_format,
                                  f.pixel_type, pixels);
            }
        break;
    case GL_TEXTURE_CUBE_MAP: upload_cube(k, pixels); break;
    case GL_TEXTURE_3D:
        g_gl.glTexImage3D(k.target, 0, static_cast<GLint>(k.internal), w, h, d, 0, f.pixel_format, f.pixel_type,
                          pixels);
        break;
    default: upload_2d(k, pixels); break;
    }
}

void set_parameters(GLenum target, std::uint32_t format, GLenum image_format)
{
    // Multisample textures have no wrap or filter state, and setting it is a GL error.
    if (target == GL_TEXTURE_2D_MULTISAMPLE) return;
    g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, (format & TEX_fmt_clamp_s) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    const GLint wrap_t = (format & TEX_fmt_clamp_t) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap_t);
    // The third axis has no flag of its own and follows T.
    if (target == GL_TEXTURE_3D) g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap_t);
    // A value of 1 means no anisotropic filtering.
    if (g_ogl_caps.aniso_avail) g_gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    if (format & TEX_fmt_nearest) {
        g_gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        // A mipmap filter is chosen only for mipmapped formats; on a texture with level 0 alone it
        // would make the texture incomplete.
        g_gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                             (format & TEX_fmt_mipmap) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        g_gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Makes shadow samplers work: a lookup compares its reference with the stored depth and passes
    // when the reference is less or equal.
    if (image_format == GL_DEPTH_COMPONENT) {
        g_gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        g_gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// ---- The upload ------------------------------------------------------------------------------

class gl_texture_gpu final : public TEX_gpu {
public:
    void upload(TEX_obj& obj, TEX_upload& up) override
    {
        // A load off the main thread fills a fresh name and publishes it only when complete, so
        // the main thread never samples a half-uploaded texture.
        GLuint used = obj.m_gl_name.load();
        // An object without a name gets one stored at once. A direct upload refills the existing
        // name; any other upload fills a second name that replaces the first at the end.
        if (used == 0) {
            g_gl.glGenTextures(1, &used);
            obj.set_gl_name(used);
        } else if (!up.direct) {
            g_gl.glGenTextures(1, &used);
        }
        OGL_bind_texture(up.target, used, 0);
        // Rows are packed without padding. Under GL's default alignment of 4, a row of five 3-byte
        // pixels would be read as 16 bytes instead of 15.
        g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

        const level_walk walk{up, obj.m_format, up.target, up.formats.internal_format,
                              up.in_place && g_ogl_caps.subtex_avail != 0};
        upload_levels(walk, up.pixels);

        if (up.formats.compressed) {
            // GL answers level queries for a cube map per face, not for the cube target.
            const GLenum face = up.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : up.target;
            GLint compressed = 0, size = 0;
            g_gl.glGetTexLevelParameteriv(face, 0, GL_TEXTURE_COMPRESSED, &compressed);
            if (compressed) {
                g_gl.glGetTexLevelParameteriv(face, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
                // A full mip chain adds about a third (1/4 + 1/16 + ...), so 1000 bytes are
                // counted as 1330.
                obj.m_gpu_bytes = static_cast<std::int32_t>(size * ((obj.m_format & TEX_fmt_mipmap) ? 1.33 : 1.0));
            }
        }
        set_parameters(up.target, obj.m_format, up.image.format);

        // A direct upload leaves the texture bound to unit 0 and has no name to exchange.
        if (up.direct) return;
        OGL_bind_texture(up.target, 0, 0);
        // Comes before the exchange, so the name is published only after the fence step.
        OGL_fence_finish(g_ogl_caps);
        GLuint old = obj.m_gl_name.load();
        // A failed exchange reloads old, so when the loop ends old is the name that was really
        // replaced. For a first upload old already equals used and nothing is exchanged.
        while (old != used && !obj.m_gl_name.compare_exchange_weak(old, used)) {
        }
        // The fallback texture's name is never deleted here.
        if (old != used && old != 0 && old != TEX_fallback_name()) TEX_delete_texture_name(old);
    }

    void bind(GLenum target, GLuint name, int unit) override { OGL_bind_texture(target, name, unit); }

    void delete_texture(GLuint name) override
    {
        if (name == 0) return;
        g_gl.glDeleteTextures(1, &name);
        // GL unbinds a deleted texture and may hand its name out again. A stale table entry would
        // then make OGL_bind_texture skip a bind that is needed.
        if (OGL_current_context()) OGL_invalidate_texture_bindings();
    }
};

gl_texture_gpu s_gl_gpu;

}  // namespace

// ---- Installing ------------------------------------------------------------------------------

void OGL_install_texture_gpu()
{
    TEX_settings& s = TEX_get_settings();
    // Without a known driver limit the existing setting stays.
    if (g_ogl_caps.max_texture_size > 0) s.max_texture_size = g_ogl_caps.max_texture_size;
    s.framebuffer_srgb = g_ogl_caps.framebuffer_srgb != 0;
    s.good_minify = OGL_textures_good_minify().get_float() != 0.0f;
    TEX_set_gpu(&s_gl_gpu);
}

void OGL_uninstall_texture_gpu() { TEX_set_gpu(nullptr); }
