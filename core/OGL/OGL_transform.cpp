/*
 * Keeps the modelview and projection matrices, their stacks and the viewport in the thread's
 * context, and delivers them to shaders as a uniform block. Matrix changes flush queued geometry
 * first and then set OGL_CHANGED_TRANSFORM. OGL_set_transform_block names the variant and block
 * index and installs OGL_upload_transform as the predraw hook, which rebuilds the block when it is
 * out of date and binds it. The UI frame and view are globals, separate from the context's
 * matrices.
 */
#include "core/OGL/OGL_transform.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_ubo.h"
#include "core/types/UTL_hooks.h"

#include <cmath>
#include <cstring>

OGL_ui_frame_t OGL_ui_frame;
OGL_ui_view_t OGL_ui_view;

// ---- Stacks --------------------------------------------------------------------------------------

void OGL_PushMatrix()
{
    OGL_context* gl = OGL_current_context();
    // A push on a full stack saves nothing, so its matching pop would restore an outer level.
    if (!(gl->mv_stack_top < OGL_MODELVIEW_MATRIX_STACK_DEPTH)) {
        UTL_assert_failed("gl->mv_stack_top < OGL_MODELVIEW_MATRIX_STACK_DEPTH", "OGL_PushMatrix", "OGL_transform",
                          321);
        return;
    }
    // The current matrix does not change, so nothing needs flushing.
    std::memcpy(gl->mv_stack[gl->mv_stack_top], gl->modelview, sizeof gl->modelview);
    ++gl->mv_stack_top;
}

void OGL_PopMatrix()
{
    OGL_context* gl = OGL_current_context();
    if (!(gl->mv_stack_top > 0)) {
        UTL_assert_failed("gl->mv_stack_top > 0", "OGL_PopMatrix", "OGL_transform", 329);
        return;
    }
    // Queued geometry belongs to the matrix about to be replaced.
    OGL_flush_immediate();
    --gl->mv_stack_top;
    std::memcpy(gl->modelview, gl->mv_stack[gl->mv_stack_top], sizeof gl->modelview);
    gl->flags |= OGL_CHANGED_TRANSFORM;
}

void glProjPushMatrix()
{
    OGL_context* gl = OGL_current_context();
    if (!(gl->proj_stack_top < OGL_PROJECTION_MATRIX_STACK_DEPTH)) {
        UTL_assert_failed("gl->proj_stack_top < OGL_PROJECTION_MATRIX_STACK_DEPTH", "glProjPushMatrix", "OGL_transform",
                          479);
        return;
    }
    std::memcpy(gl->proj_stack[gl->proj_stack_top][0], gl->projections[0], sizeof gl->projections[0]);
    ++gl->proj_stack_top;
}

void glProjPopMatrix()
{
    OGL_context* gl = OGL_current_context();
    if (!(gl->proj_stack_top > 0)) {
        UTL_assert_failed("gl->proj_stack_top > 0", "glProjPopMatrix", "OGL_transform", 497);
        return;
    }
    OGL_flush_immediate();
    --gl->proj_stack_top;
    std::memcpy(gl->projections[0], gl->proj_stack[gl->proj_stack_top][0], sizeof gl->projections[0]);
    gl->flags |= OGL_CHANGED_TRANSFORM;
}

void OGL_push_both_matrices()
{
    glProjPushMatrix();
    OGL_PushMatrix();
}

void OGL_pop_both_matrices()
{
    glProjPopMatrix();
    OGL_PopMatrix();
}

void OGL_LoadIdentity()
{
    OGL_flush_immediate();
    OGL_context* gl = OGL_current_context();
    OGL_identity_matrix(gl->modelview);
    gl->flags |= OGL_CHANGED_TRANSFORM;
}

void OGL_load_modelview(const double m[16])
{
    OGL_flush_immediate();
    OGL_context* gl = OGL_current_context();
    std::memcpy(gl->modelview, m, sizeof gl->modelview);
    gl->flags |= OGL_CHANGED_TRANSFORM;
}

void OGL_load_projection(const double m[16])
{
    OGL_flush_immediate();
    OGL_context* gl = OGL_current_context();
    std::memcpy(gl->projections[0], m, sizeof gl->projections[0]);
    gl->flags |= OGL_CHANGED_TRANSFORM;
}

void OGL_set_ortho_projection(float l, float r, float b, float t, float n, float f)
{
    double m[16];
    OGL_ortho_matrix(m, l, r, b, t, n, f);
    OGL_load_projection(m);
}

void OGL_Viewport(int x, int y, int width, int height)
{
    OGL_context* gl = OGL_current_context();
    int* v = gl->viewport[0];
    if (v[0] == x && v[1] == y && v[2] == width && v[3] == height) return;
    OGL_flush_immediate();
    v[0] = x;
    v[1] = y;
    v[2] = width;
    v[3] = height;
    // A driver-specific entry from the capabilities takes precedence over the plain call.
    if (g_ogl_caps.viewport_proc) g_ogl_caps.viewport_proc(x, y, width, height);
    else g_gl.glViewport(x, y, width, height);
}

// ---- Transform block -----------------------------------------------------------------------------

bool OGL_transform_block_is_fat()
{
    // The large block layout needs all three capabilities.
    return g_ogl_caps.ubo_avail && g_ogl_caps.viewport_array_avail && g_ogl_caps.layer_avail;
}

const std::vector<OGL_ubo_field>& OGL_transform_block_fields()
{
    return OGL_transform_block_is_fat() ? OGL_transform_desc_fat().fields : OGL_transform_desc_skinny().fields;
}

void OGL_set_transform_block(OGL_shader_variant* variant, int block_index)
{
    OGL_context* gl = OGL_current_context();
    gl->target_variant = variant;
    gl->block_index = block_index;
    OGL_set_predraw_hook(&OGL_upload_transform, nullptr);
}

// Moves large translations out of the matrix to keep float precision. For unit-length axes, out
// applied to (p - offset) equals m applied to p. With no rotation and translation 5000 in x, s is
// 4096, out keeps 904 and offset is -4096.
void OGL_split_modelview(const double m[16], double out[16], float offset[3])
{
    std::memcpy(out, m, 16 * sizeof(double));
    offset[0] = offset[1] = offset[2] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const double len2 = m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2];
        // A scaled axis ends the split: out stays a copy of m and the offset stays zero. The
        // negated test also catches NaN.
        if (!(len2 > 0.999 && len2 < 1.001)) return;
    }
    const float t[3] = {static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
    double s[3];
    for (int i = 0; i < 3; ++i) {
        const float dot = static_cast<float>(m[4 * i]) * t[0] + static_cast<float>(m[4 * i + 1]) * t[1] +
                          static_cast<float>(m[4 * i + 2]) * t[2];
        // Rounds to the nearest multiple of 4096, so translations below 2048 along an axis stay in
        // the matrix.
        s[i] = 4096.0 * std::round(static_cast<double>(dot) / 4096.0);
    }
    for (int r = 0; r < 3; ++r) out[12 + r] = m[12 + r] - (s[0] * m[r] + s[1] * m[4 + r] + s[2] * m[8 + r]);
    for (int i = 0; i < 3; ++i) offset[i] = static_cast<float>(-s[i]);
}

namespace {
void depth_remap_matrix(double r[16])
{
    OGL_identity_matrix(r);
    // New z is 0.5 * w - 0.5 * z, which maps normalized depth -1 to 1 and 1 to 0.
    r[10] = -0.5;
    r[14] = 0.5;
}
}  // namespace

void OGL_apply_depth_remap(double p[16])
{
    double r[16];
    depth_remap_matrix(r);
    // The output is also an operand, so OGL_mat4_multiply has to allow that.
    OGL_mat4_multiply(p, r, p);
}

void OGL_remove_depth_remap(double p[16])
{
    double r[16], inv[16];
    depth_remap_matrix(r);
    if (OGL_invert_matrix(inv, r)) OGL_mat4_multiply(p, inv, p);
}

void OGL_upload_transform(GLenum, void*)
{
    OGL_context* gl = OGL_current_context();
    if (!gl->target_variant || gl->block_index == -1) return;
    const bool fat = OGL_transform_block_is_fat();
    // Made once per context, in the layout that the capabilities select at that time.
    if (!gl->transform_buffer)
        gl->transform_buffer.reset(fat ? OGL_transform_desc_fat().make_buffer()
                                       : OGL_transform_desc_skinny().make_buffer());
    OGL_ubo_buffer& buffer = *gl->transform_buffer;
    if ((gl->flags & (OGL_CHANGED_HOOK | OGL_CHANGED_TRANSFORM)) || !buffer.is_current()) {
        double mv[16], inverse[16], mvp[16];
        float offset[3];
        OGL_split_modelview(gl->modelview, mv, offset);
        void* memory = buffer.map(*gl->uniform_allocator);
        // A failed map leaves the block unbound for this draw.
        if (!memory) return;
        std::int32_t* ints = static_cast<std::int32_t*>(memory);
        // Three integers fill floats 0 to 2, the offset floats 4 to 6, and the matrices start at
        // float 8, each part on a 16-byte boundary.
        ints[0] = 1;
        ints[1] = 1;
        ints[2] = 1;
        float* floats = static_cast<float*>(memory);
        floats[4] = offset[0];
        floats[5] = offset[1];
        floats[6] = offset[2];
        OGL_rigid_inverse(inverse, mv);
        // Changes the context's projection in place, for both the projection and the product. It
        // must be undone below before returning, or the remap would pile up with each upload.
        if (gl->reversed_depth) OGL_apply_depth_remap(gl->projections[0]);
        OGL_mat4_multiply(mvp, gl->projections[0], mv);
        // Each field of the fat block has room for six matrices and only the first is written. The
        // fields start at floats 8, 104, 200 and 296, against 8, 24, 40 and 56 in the skinny one.
        const int stride = fat ? 6 * 16 : 16;  // floats between the four matrix fields
        float* m = floats + 8;
        OGL_mat4_to_float(m, mv);
        OGL_mat4_to_float(m + stride, inverse);
        OGL_mat4_to_float(m + 2 * stride, gl->projections[0]);
        OGL_mat4_to_float(m + 3 * stride, mvp);
        if (gl->reversed_depth) OGL_remove_depth_remap(gl->projections[0]);
        buffer.commit();
    }
    // Runs even when the contents were current, since the variant may have changed since the last
    // draw.
    gl->target_variant->bind_ubo(gl->block_index, buffer);
}

// ---- UI frame and view ---------------------------------------------------------------------------

OGL_ui_view_t::OGL_ui_view_t()
{
    OGL_identity_matrix(projection);
    OGL_identity_matrix(modelview);
}

void OGL_ui_view_t::set_ortho(float l, float r, float b, float t, float n, float f)
{
    OGL_ortho_matrix(projection, l, r, b, t, n, f);
}

void OGL_ui_view_t::reset_modelview() { OGL_identity_matrix(modelview); }

void OGL_reset_ui_frame()
{
    OGL_ui_frame.scale_x = OGL_ui_frame.scale_y = 1.0f;
    OGL_ui_frame.view_left = OGL_ui_frame.view_bottom = 0.0f;
    OGL_ui_frame.view_right = static_cast<float>(OGL_ui_frame.window_width);
    OGL_ui_frame.view_top = static_cast<float>(OGL_ui_frame.window_height);
    // Comes last, after the view edges are set. A negative window number skips it.
    if (OGL_ui_frame.window_number >= 0) OGL_setup_ui_projection();
}
