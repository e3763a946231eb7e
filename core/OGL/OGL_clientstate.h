#pragma once
// The one path of vertex data to GL: an interleaved float layout at fixed attribute locations
// (0 a_vertex, 1 a_normal, 2 a_color, 9 a_texcoord0, 10 a_texcoord1), cached binds, and the two
// draw calls, which run the pre-draw hook once per change.
#include "core/OGL/OGL_context.h"

void OGL_bind_vertex_buffer(OGL_context* context, GLuint name);
void OGL_bind_index_buffer(OGL_context* context, GLuint name);
// Skips the layout when the non-null owner already owns it; a null owner always re-specifies.
void OGL_set_client_state(const void* owner, GLuint vertex_buffer, GLuint index_buffer, const void* base, int p, int n,
                          int c, int t0, int t1);
void OGL_set_vertex_layout(OGL_context* context, const void* base, int p, int n, int c, int t0, int t1);
OGL_context* OGL_set_predraw_hook(OGL_predraw_hook hook, void* argument);
void OGL_draw_arrays(GLenum mode, GLint first, GLsizei count);
void OGL_draw_elements(GLenum mode, GLsizei count, GLenum type, const void* indices);
GLenum sync_mode_for_tess(OGL_context* context, GLenum mode);
void OGL_unbind_program();
