#pragma once
// Cached GL state setters: each compares with the calling thread's record and calls GL only on
// a change. Code that changes GL state behind them must invalidate what it touched.
#include "core/OGL/OGL_context.h"

struct OGL_ubo_buffer;

// ---- Buffer bindings -----------------------------------------------------------------------------
// GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_UNIFORM_BUFFER (which shares
// the entry of uniform binding point 0).
void OGL_bind_buffer(GLenum target, GLuint name);
void OGL_bind_buffer_range(int point, const OGL_ubo_buffer& buffer);

// ---- Blending ------------------------------------------------------------------------------------
enum OGL_blend_mode { OGL_BLEND_ALPHA = 0, OGL_BLEND_ADDITIVE = 1, OGL_BLEND_PREMULTIPLIED = 2, OGL_BLEND_UNKNOWN = 3 };
enum OGL_blend_family { OGL_FAMILY_PLAIN = 0, OGL_FAMILY_SEPARATE_ALPHA = 1, OGL_FAMILY_GBUFFER = 2 };
void OGL_set_blend_enabled(int on);
void OGL_set_blend_mode(int mode);
void OGL_set_blend_family(int family);
void OGL_push_blend_family();
void OGL_pop_blend_family();

// ---- Depth ---------------------------------------------------------------------------------------
// Nonzero arguments switch the depth test and depth writes off.
void OGL_set_depth_state(OGL_context* context, int no_depth_test, int no_depth_writes);

// ---- Scissor -------------------------------------------------------------------------------------
struct OGL_scissor_state {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t enabled = 0;
};
void OGL_set_scissor_pixels(float x, float y, float width, float height);
void OGL_set_scissor_rect(float x, float y, float width, float height);
OGL_scissor_state& OGL_push_scissor(OGL_scissor_state& state, float x, float y, float width, float height);
void OGL_pop_scissor(const OGL_scissor_state& state);
void OGL_disable_scissor();
void OGL_enable_scissor();
// A rectangle in modelview units to window pixels, clamped to viewport 0.
void OGL_rect_to_window(const OGL_context* context, const float in[4], float out[4]);

// ---- Other state ---------------------------------------------------------------------------------
void OGL_invalidate_texture_bindings();
// The common 2D defaults; run when a window's drawing starts.
void OGL_reset_2d_state();
// True when drawing lands in a target that encodes to sRGB: with the capability, the window or
// a render target whose format word has the sRGB bit.
bool OGL_target_is_srgb();
// The render target in use (null: the window) and its kind (1: it stores floats); render
// targets set both while they are drawn into.
OGL_fbo* OGL_current_render_target();
int OGL_current_target_kind();
void OGL_attach_texture(GLenum attachment, GLenum texture_target, GLuint texture, int layer_or_face, int level);
