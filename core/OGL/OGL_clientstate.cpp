/*
 * Keeps the vertex state in the current OGL_context next to GL's own, so that binds, attribute
 * enables and patch sizes reach GL only when they change. Callers set buffers and layout first and
 * then draw; each draw call runs the pending pre-draw hook, converts the mode for tessellation and
 * only then issues the GL draw.
 */
#include "core/OGL/OGL_clientstate.h"

#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/types/UTL_hooks.h"

namespace {

void bind_cached(OGL_context* c, GLenum target, GLuint name, std::uint32_t& recorded)
{
    if (name == recorded) return;
    OGL_buffer_binding& entry = target == GL_ARRAY_BUFFER ? c->array_binding : c->element_binding;
    const OGL_buffer_binding wanted{name, 0, -1};
    if (!(entry == wanted)) {
        entry = wanted;
        g_gl.glBindBuffer(target, name);
    }
    recorded = name;
}

}  // namespace

void OGL_bind_vertex_buffer(OGL_context* c, GLuint name) { bind_cached(c, GL_ARRAY_BUFFER, name, c->array_buffer); }
void OGL_bind_index_buffer(OGL_context* c, GLuint name)
{
    bind_cached(c, GL_ELEMENT_ARRAY_BUFFER, name, c->element_buffer);
}

void OGL_set_client_state(const void* owner, GLuint vertex_buffer, GLuint index_buffer, const void* base, int p, int n,
                          int col, int t0, int t1)
{
    OGL_context* c = OGL_current_context();
    OGL_bind_vertex_buffer(c, vertex_buffer);
    OGL_bind_index_buffer(c, index_buffer);
    // The buffers are bound before this test because glVertexAttribPointer captures the bound
    // array buffer. For a repeated non-null owner the attribute pointers stay as they are,
    // whatever the other arguments say.
    if (owner && owner == c->layout_owner) return;
    c->layout_owner = owner;
    OGL_set_vertex_layout(c, base, p, n, col, t0, t1);
}

// The counts are in floats, four bytes each. With p = 3, n = 3, col = 4, t0 = 2 and t1 = 0 the
// stride is 48, the offsets are 0, 12, 24 and 40, and the mask is 7.
void OGL_set_vertex_layout(OGL_context* c, const void* base, int p, int n, int col, int t0, int t1)
{
    const GLsizei stride = 4 * (p + n + col + t0 + t1);
    const auto* q = static_cast<const char*>(base);
    g_gl.glVertexAttribPointer(0, p, GL_FLOAT, GL_FALSE, stride, q);
    q += 4 * p;
    int mask = 0;
    if (n > 0) {
        g_gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_TRUE, stride, q);
        q += 4 * n;
        mask |= 1;
    }
    if (col > 0) {
        g_gl.glVertexAttribPointer(2, col, GL_FLOAT, GL_FALSE, stride, q);
        q += 4 * col;
        mask |= 2;
    }
    if (t0 > 0) {
        g_gl.glVertexAttribPointer(9, t0, GL_FLOAT, GL_FALSE, stride, q);
        q += 4 * t0;
        mask |= 4;
    }
    if (t1 > 0) {
        g_gl.glVertexAttribPointer(10, t1, GL_FLOAT, GL_FALSE, stride, q);
        mask |= 8;
    }
    static const GLuint k_locations[4] = {1, 2, 9, 10};
    // Bit order in the mask must match k_locations. Location 0 has no bit, so its enable state is
    // not touched here.
    for (int bit = 0; bit < 4; ++bit) {
        const int b = 1 << bit;
        if ((mask & b) && !(c->attribute_mask & b)) g_gl.glEnableVertexAttribArray(k_locations[bit]);
        if (!(mask & b) && (c->attribute_mask & b)) g_gl.glDisableVertexAttribArray(k_locations[bit]);
    }
    c->attribute_mask = mask;
}

OGL_context* OGL_set_predraw_hook(OGL_predraw_hook hook, void* argument)
{
    OGL_context* c = OGL_current_context();
    if (hook != c->predraw_hook || argument != c->hook_argument) {
        c->predraw_hook = hook;
        c->hook_argument = argument;
        c->flags |= OGL_CHANGED_HOOK;
    }
    return c;
}

namespace {

// Without a hook the flags stay pending until one is installed. They are cleared after the call,
// so flags raised by the hook itself do not trigger it again.
void run_hook(OGL_context* c, GLenum mode)
{
    if (c->flags != 0 && c->predraw_hook) {
        c->predraw_hook(mode, c->hook_argument);
        c->flags = 0;
    }
}

}  // namespace

GLenum sync_mode_for_tess(OGL_context* c, GLenum mode)
{
    if (!c->program_has_tess) return mode;
    int k = 0;
    switch (mode) {
    case GL_LINES: k = 2; break;
    case GL_TRIANGLES: k = 3; break;
    case GL_QUADS: k = 4; break;
    default:
        UTL_assert_failed("!\"Illegal draw type while tessellation is enabled.\"", "sync_mode_for_tess",
                          "OGL_clientstate", 235);
        return mode;
    }
    // The patch size is GL state that outlives the draw, so it is sent only when the primitive's
    // vertex count changes, say from triangles (3) to quads (4).
    if (k != c->patch_vertices) {
        g_gl.glPatchParameteri(GL_PATCH_VERTICES, k);
        c->patch_vertices = k;
    }
    return GL_PATCHES;
}

void OGL_draw_arrays(GLenum mode, GLint first, GLsizei count)
{
    OGL_context* c = OGL_current_context();
    run_hook(c, mode);
    mode = sync_mode_for_tess(c, mode);
    g_gl.glDrawArrays(mode, first, count);
}

void OGL_draw_elements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    OGL_context* c = OGL_current_context();
    run_hook(c, mode);
    mode = sync_mode_for_tess(c, mode);
    g_gl.glDrawElements(mode, count, type, indices);
}

void OGL_unbind_program()
{
    if (!OGL_current_variant()) return;
    // Flushed first, so that whatever this draws still has the program bound.
    OGL_flush_immediate();
    g_gl.glUseProgram(0);
    OGL_shader_registry_state().current_variant = nullptr;
}
