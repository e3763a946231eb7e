/*
 * Keeps one pointer per thread to the record that mirrors GL state, and builds, resets and tears
 * down such records. Construction goes through reset, which leaves a record without allocators;
 * make_current or OGL_init_thread_context adds them later. Creating and destroying allocators both
 * put the record in the thread's slot for the duration and then restore what was there, so work on
 * one record leaves another one current.
 */
#include "core/OGL/OGL_context.h"

#include "core/OGL/OGL_buffer_allocator.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_ubo.h"

namespace {
thread_local OGL_context* g_cur_gl_ctx = nullptr;
}

OGL_context* OGL_current_context() { return g_cur_gl_ctx; }
void OGL_set_current_context(OGL_context* context) { g_cur_gl_ctx = context; }

OGL_context::OGL_context() { reset(); }

OGL_context::~OGL_context()
{
    // The batcher holds a plain pointer to its home record, so it must drop it before this memory
    // goes.
    OGL_draw_batcher::forget_context(this);
    transform_buffer.reset();
    destroy_allocators();
}

void OGL_context::reset()
{
    destroy_allocators();
    transform_buffer.reset();
    // Drops the transform bit: with flags at 1, the batcher's capture_transform tests 1 & 8, gets
    // 0 and records no snapshot until the bit is set again.
    flags = OGL_CHANGED_HOOK;
    OGL_identity_matrix(modelview);
    for (auto& m : view_matrices) OGL_identity_matrix(m);
    for (auto& m : projections) OGL_identity_matrix(m);
    for (auto& m : mv_stack) OGL_identity_matrix(m);
    for (auto& entry : proj_stack)
        for (auto& m : entry) OGL_identity_matrix(m);
    for (auto& entry : view_stack)
        for (auto& m : entry) OGL_identity_matrix(m);
    mv_stack_top = proj_stack_top = 0;
    for (auto& v : viewport)
        for (auto& x : v) x = 0;
    layer_count = viewport_count = 1;
    block_index = -1;
    target_variant = nullptr;
    polygon_offset = 0;
    culling_off = blend = depth_test = depth_write = reversed_depth = 0;
    for (auto& f : family_stack) f = 0;
    reset_blend_presets();
    current_target = nullptr;
    target_kind = 0;
    framebuffer = 0;
    scissor_x0 = scissor_y0 = 0;
    scissor_x1 = scissor_y1 = -1;
    scissor_enabled = 0;
    for (auto& target : bound_textures)
        for (auto& t : target) t = 0;
    // With no owner, the batcher's next replay specifies its vertex layout again.
    layout_owner = nullptr;
    immediate_layout = 0;
    array_buffer = element_buffer = 0;
    attribute_mask = patch_vertices = program_has_tess = 0;
    predraw_hook = nullptr;
    hook_argument = nullptr;
    for (auto& x : color) x = 0.0f;
    for (auto& x : texcoord) x = 0.0f;
    for (auto& x : normal) x = 0.0f;
    for (auto& b : uniform_points) b = OGL_buffer_binding{};
    array_binding = element_binding = pixel_pack_binding = OGL_buffer_binding{};
    // Ownership is cleared too, so OGL_destroy_thread_context ignores a record after a reset.
    owned = 0;
}

OGL_context* OGL_context::make_current()
{
    // One pointer stands for all three, since they are created and destroyed together.
    if (!uniform_allocator) create_allocators();
    OGL_context* previous = g_cur_gl_ctx;
    g_cur_gl_ctx = this;
    return previous;
}

void OGL_context::create_allocators()
{
    // The allocators bind through the cache of the current record.
    OGL_context* previous = g_cur_gl_ctx;
    g_cur_gl_ctx = this;
    uniform_allocator = std::make_unique<OGL_buffer_allocator>(1, 0);
    vertex_allocator = std::make_unique<OGL_buffer_allocator>(0, 0);
    index_allocator = std::make_unique<OGL_buffer_allocator>(2, 0);
    g_cur_gl_ctx = previous;
}

void OGL_context::destroy_allocators()
{
    // Covers the reset in the constructor and repeated calls, and leaves the slot untouched.
    if (!uniform_allocator && !index_allocator && !vertex_allocator) return;
    OGL_context* previous = g_cur_gl_ctx;
    g_cur_gl_ctx = this;
    uniform_allocator.reset();
    index_allocator.reset();
    vertex_allocator.reset();
    g_cur_gl_ctx = previous;
}

void OGL_context::recycle_allocators()
{
    if (!uniform_allocator) return;
    uniform_allocator->recycle();
    if (vertex_allocator) vertex_allocator->recycle();
    if (index_allocator) index_allocator->recycle();
}

OGL_context* OGL_init_thread_context()
{
    auto* context = new OGL_context;
    // Must follow construction, because the constructor's reset sets it to 0.
    context->owned = 1;
    g_cur_gl_ctx = context;
    context->create_allocators();
    return context;
}

void OGL_destroy_thread_context()
{
    OGL_context* context = g_cur_gl_ctx;
    if (!context || !context->owned) return;
    context->destroy_allocators();
    // Emptied before the delete so the slot never points at freed memory; the destructor finds no
    // allocators left and so does not write the slot again.
    g_cur_gl_ctx = nullptr;
    delete context;
}
