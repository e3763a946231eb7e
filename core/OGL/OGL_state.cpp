/*
 * Changes GL state through the thread's context record. The blending, depth and scissor setters
 * first flush queued immediate geometry, so that it is drawn with the state it was queued under,
 * and then change the record and GL together. A blend mode selects one of three preset functions
 * that the current family has placed in the context, so mode and family can change independently.
 * Scissor rectangles in modelview units pass through OGL_rect_to_window and end in
 * OGL_set_scissor_pixels. Saved blend families live in the context, saved scissors in a struct the
 * caller owns.
 */
#include "core/OGL/OGL_state.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_ubo.h"
#include "core/TEX/TEX_format.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// ---- Buffer bindings -----------------------------------------------------------------------------

namespace {

// Null means the target has no record; OGL_bind_buffer then returns without binding.
OGL_buffer_binding* binding_entry(OGL_context* c, GLenum target)
{
    switch (target) {
    case GL_ARRAY_BUFFER: return &c->array_binding;
    case GL_ELEMENT_ARRAY_BUFFER: return &c->element_binding;
    case GL_PIXEL_PACK_BUFFER: return &c->pixel_pack_binding;
    case GL_UNIFORM_BUFFER: return &c->uniform_points[0];
    default: return nullptr;
    }
}

}  // namespace

void OGL_bind_buffer(GLenum target, GLuint name)
{
    OGL_context* c = OGL_current_context();
    OGL_buffer_binding* entry = binding_entry(c, target);
    if (!entry) return;
    // Size -1 marks a whole-buffer bind. A range recorded for uniform point 0 therefore never
    // compares equal to it, even with the same name and offset 0.
    const OGL_buffer_binding wanted{name, 0, -1};
    if (*entry == wanted) return;
    *entry = wanted;
    g_gl.glBindBuffer(target, name);
}

void OGL_bind_buffer_range(int point, const OGL_ubo_buffer& buffer)
{
    OGL_context* c = OGL_current_context();
    // Offset and size take part in the comparison, so another range of the same buffer is bound
    // again. The point is used as an index unchecked.
    const OGL_buffer_binding wanted{buffer.buffer, static_cast<std::int64_t>(buffer.buffer_offset), buffer.size};
    if (c->uniform_points[point] == wanted) return;
    c->uniform_points[point] = wanted;
    g_gl.glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), buffer.buffer,
                           static_cast<GLintptr>(buffer.buffer_offset), buffer.size);
}

// ---- Blending ------------------------------------------------------------------------------------

namespace {

void plain_alpha() { g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }
void plain_additive() { g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE); }
void premultiplied() { g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }
// Colour blends as in plain_alpha, but target alpha accumulates coverage: 0.5 drawn over 0.5 gives
// 0.5 + 0.5 * 0.5 = 0.75, where plain_alpha would give 0.5.
void separate_alpha()
{
    g_gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
// Adds colour and leaves the target's alpha as it was.
void separate_additive() { g_gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE); }
// Besides the blend function this routes shader outputs 0 to 4 to the five attachments, so it
// needs a framebuffer object bound.
void gbuffer_alpha()
{
    static const GLenum buffers[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                      GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    g_gl.glDrawBuffers(5, buffers);
    g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
// Output 0 goes to attachment 3 alone; the other attachments are not written.
void gbuffer_additive()
{
    static const GLenum buffer = GL_COLOR_ATTACHMENT3;
    g_gl.glDrawBuffers(1, &buffer);
    g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

// Rows are blend families, columns are blend modes, in the order of the enums in the header.
const OGL_blend_preset k_presets[3][3] = {
    {plain_alpha, plain_additive, premultiplied},
    {separate_alpha, separate_additive, premultiplied},
    {gbuffer_alpha, gbuffer_additive, gbuffer_alpha},
};

}  // namespace

// Resets the record without calling GL, so GL must already have the plain alpha function set.
void OGL_context::reset_blend_presets()
{
    for (int i = 0; i < 3; ++i) presets[i] = k_presets[0][i];
    blend_mode = 0;
    blend_family = 0;
    family_depth = 0;
}

// The family must be 0 to 2, since it picks a row of k_presets.
void OGL_context::apply_blend_family(int f)
{
    if (f == blend_family) return;
    OGL_flush_immediate();
    blend_family = f;
    for (int i = 0; i < 3; ++i) presets[i] = k_presets[f][i];
    // The mode number stays the same, so OGL_set_blend_mode would see no change; the new family's
    // function has to be issued here. An unknown mode issues nothing and waits for the next mode
    // change.
    if (blend_mode >= 0 && blend_mode <= 2) presets[blend_mode]();
}

void OGL_set_blend_enabled(int on)
{
    OGL_context* c = OGL_current_context();
    // Only the value 1 switches blending on; any other value switches it off.
    if (on == 1) {
        if (c->blend) return;
        OGL_flush_immediate();
        c->blend = 1;
        g_gl.glEnable(GL_BLEND);
    } else {
        if (!c->blend) return;
        OGL_flush_immediate();
        c->blend = 0;
        g_gl.glDisable(GL_BLEND);
    }
}

void OGL_set_blend_mode(int mode)
{
    OGL_context* c = OGL_current_context();
    if (c->blend_mode == mode) return;
    OGL_flush_immediate();
    // The mode indexes presets directly and must be 0 to 2. OGL_BLEND_UNKNOWN is a value for the
    // record, not an argument.
    c->presets[mode]();
    c->blend_mode = mode;
}

void OGL_set_blend_family(int family) { OGL_current_context()->apply_blend_family(family); }

void OGL_push_blend_family()
{
    OGL_context* c = OGL_current_context();
    // Levels deeper than the stack are counted but not kept, so pushes and pops stay paired; the
    // pop of such a level leaves the family as the level set it.
    if (c->family_depth < static_cast<int>(std::size(c->family_stack)))
        c->family_stack[c->family_depth] = c->blend_family;
    ++c->family_depth;
}

void OGL_pop_blend_family()
{
    OGL_context* c = OGL_current_context();
    // A pop without a matching push is ignored.
    if (c->family_depth <= 0) return;
    --c->family_depth;
    if (c->family_depth < static_cast<int>(std::size(c->family_stack)))
        c->apply_blend_family(c->family_stack[c->family_depth]);
}

// ---- Depth ---------------------------------------------------------------------------------------

void OGL_set_depth_state(OGL_context* c, int no_depth_test, int no_depth_writes)
{
    // The arguments say "off" and the record says "on", so equal truth values mean a change. With
    // no_depth_test 1 and depth_test 1 the test is about to be switched off, and the queue is
    // flushed once before either state changes.
    if ((no_depth_test != 0) == (c->depth_test != 0) || (no_depth_writes != 0) == (c->depth_write != 0))
        OGL_flush_immediate();
    if (no_depth_test) {
        if (c->depth_test) {
            c->depth_test = 0;
            g_gl.glDisable(GL_DEPTH_TEST);
        }
    } else if (!c->depth_test) {
        c->depth_test = 1;
        g_gl.glEnable(GL_DEPTH_TEST);
    }
    if (no_depth_writes) {
        if (c->depth_write) {
            c->depth_write = 0;
            g_gl.glDepthMask(GL_FALSE);
        }
    } else if (!c->depth_write) {
        c->depth_write = 1;
        g_gl.glDepthMask(GL_TRUE);
    }
}

// ---- Scissor -------------------------------------------------------------------------------------

void OGL_enable_scissor()
{
    OGL_context* c = OGL_current_context();
    if (c->scissor_enabled) return;
    OGL_flush_immediate();
    c->scissor_enabled = 1;
    g_gl.glEnable(GL_SCISSOR_TEST);
}

void OGL_disable_scissor()
{
    OGL_context* c = OGL_current_context();
    if (!c->scissor_enabled) return;
    OGL_flush_immediate();
    c->scissor_enabled = 0;
    g_gl.glDisable(GL_SCISSOR_TEST);
}

void OGL_set_scissor_pixels(float x, float y, float width, float height)
{
    OGL_context* c = OGL_current_context();
    // Rounds outward so partly covered pixels stay inside: x 10.4 with width 5.2 gives 10 to 16,
    // six pixels.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const int x1 = static_cast<int>(std::ceil(x + width));
    const int y1 = static_cast<int>(std::ceil(y + height));
    if (x0 != c->scissor_x0 || y0 != c->scissor_y0 || x1 != c->scissor_x1 || y1 != c->scissor_y1) {
        OGL_flush_immediate();
        c->scissor_x0 = x0;
        c->scissor_y0 = y0;
        c->scissor_x1 = x1;
        c->scissor_y1 = y1;
        // Crossed edges become an empty box, since GL rejects a negative width or height.
        g_gl.glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    }
    // Runs even when the box is unchanged, because scissoring may have been switched off since.
    OGL_enable_scissor();
}

void OGL_rect_to_window(const OGL_context* c, const float in[4], float out[4])
{
    // Takes two opposite corners through modelview, projection, the divide by w and the viewport.
    // Matrices are column-major, hence the index 4 * k + r. In a viewport of 800 by 600 at the
    // origin, a corner at normalized (0, 0) lands on (400, 300). The corners are not sorted, so a
    // mirrored axis leaves its pair reversed.
    const int* vp = c->viewport[0];
    for (int corner = 0; corner < 2; ++corner) {
        const float p[4] = {in[2 * corner], in[2 * corner + 1], 0.0f, 1.0f};
        float eye[4], clip[4];
        for (int r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += static_cast<float>(c->modelview[4 * k + r]) * p[k];
            eye[r] = s;
        }
        for (int r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += static_cast<float>(c->projections[0][4 * k + r]) * eye[k];
            clip[r] = s;
        }
        const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
        float wx = static_cast<float>(vp[0]) + (nx + 1.0f) * 0.5f * static_cast<float>(vp[2]);
        float wy = static_cast<float>(vp[1]) + (ny + 1.0f) * 0.5f * static_cast<float>(vp[3]);
        wx = std::clamp(wx, static_cast<float>(vp[0]), static_cast<float>(vp[0] + vp[2]));
        wy = std::clamp(wy, static_cast<float>(vp[1]), static_cast<float>(vp[1] + vp[3]));
        out[2 * corner] = wx;
        out[2 * corner + 1] = wy;
    }
}

void OGL_set_scissor_rect(float x, float y, float width, float height)
{
    const float in[4] = {x, y, x + width, y + height};
    float w[4];
    OGL_rect_to_window(OGL_current_context(), in, w);
    OGL_set_scissor_pixels(w[0], w[1], w[2] - w[0], w[3] - w[1]);
}

OGL_scissor_state& OGL_push_scissor(OGL_scissor_state& s, float x, float y, float width, float height)
{
    OGL_context* c = OGL_current_context();
    s.x0 = c->scissor_x0;
    s.y0 = c->scissor_y0;
    s.x1 = c->scissor_x1;
    s.y1 = c->scissor_y1;
    s.enabled = c->scissor_enabled;
    const float in[4] = {x, y, x + width, y + height};
    float w[4];
    OGL_rect_to_window(c, in, w);
    // A nested scissor can only shrink the active one: 100 to 300 with 250 to 400 inside gives 250
    // to 300. Rectangles that do not meet give a negative width, which OGL_set_scissor_pixels
    // turns into an empty box.
    if (c->scissor_enabled) {
        w[0] = std::max(w[0], static_cast<float>(c->scissor_x0));
        w[1] = std::max(w[1], static_cast<float>(c->scissor_y0));
        w[2] = std::min(w[2], static_cast<float>(c->scissor_x1));
        w[3] = std::min(w[3], static_cast<float>(c->scissor_y1));
    }
    OGL_set_scissor_pixels(w[0], w[1], w[2] - w[0], w[3] - w[1]);
    return s;
}

void OGL_pop_scissor(const OGL_scissor_state& s)
{
    // The saved edges are whole numbers, so rounding leaves them alone. When scissoring was off,
    // the box itself is not restored; record and GL still agree on it.
    if (s.enabled)
        OGL_set_scissor_pixels(static_cast<float>(s.x0), static_cast<float>(s.y0), static_cast<float>(s.x1 - s.x0),
                               static_cast<float>(s.y1 - s.y0));
    else OGL_disable_scissor();
}

// ---- Other state ---------------------------------------------------------------------------------

void OGL_invalidate_texture_bindings()
{
    // After this the next bind of a nonzero name on any unit reaches GL.
    for (auto& target : OGL_current_context()->bound_textures)
        for (auto& t : target) t = 0;
}

void OGL_reset_2d_state()
{
    OGL_set_graphics_state(1, 0, 1, 0, 1, 1);
    OGL_unbind_program();
    OGL_context* c = OGL_current_context();
    if (c->polygon_offset) {
        c->polygon_offset = 0;
        g_gl.glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The flag is inverted: nonzero means culling is off.
    if (c->culling_off) {
        c->culling_off = 0;
        g_gl.glEnable(GL_CULL_FACE);
    }
    OGL_invalidate_texture_bindings();
}

OGL_fbo* OGL_current_render_target() { return OGL_current_context()->current_target; }

int OGL_current_target_kind() { return OGL_current_context()->target_kind; }

bool OGL_target_is_srgb()
{
    if (!g_ogl_caps.framebuffer_srgb) return false;
    const OGL_fbo* target = OGL_current_render_target();
    return target == nullptr || (target->m_format & TEX_fmt_srgb) != 0;
}

void OGL_attach_texture(GLenum attachment, GLenum target, GLuint texture, int layer, int level)
{
    // For a cube map, layer carries the face's GL enum; any other value attaches the whole cube as
    // a layered target further down. A 2D array does the same for layer -1, while a 3D texture
    // takes layer as its slice.
    if (target == GL_TEXTURE_CUBE_MAP && layer >= static_cast<int>(GL_TEXTURE_CUBE_MAP_POSITIVE_X) &&
        layer <= static_cast<int>(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)) {
        g_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, static_cast<GLenum>(layer), texture, level);
    } else if (target == GL_TEXTURE_2D_ARRAY && layer != -1) {
        g_gl.glFramebufferTextureLayerARB(GL_FRAMEBUFFER, attachment, texture, level, layer);
    } else if (target == GL_TEXTURE_3D) {
        g_gl.glFramebufferTexture3DEXT(GL_FRAMEBUFFER, attachment, GL_TEXTURE_3D, texture, level, layer);
    } else if (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_2D_ARRAY) {
        g_gl.glFramebufferTextureARB(GL_FRAMEBUFFER, attachment, texture, level);
    } else {
        g_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, target, texture, level);
    }
}
