#pragma once
// The calling thread's mirror of the GL state the graphics layer caches, reached through one
// thread-local slot. Every operation of the layer works on the calling thread's record.
#include "core/OGL/OGL_gl.h"

#include <cstdint>
#include <memory>

class OGL_buffer_allocator;
struct OGL_ubo_buffer;
class OGL_shader_variant;
class OGL_fbo;

constexpr int OGL_MODELVIEW_MATRIX_STACK_DEPTH = 40;
constexpr int OGL_PROJECTION_MATRIX_STACK_DEPTH = 3;
constexpr int OGL_MAX_VIEWS = 6;
constexpr int OGL_UNIFORM_BINDING_POINTS = 24;
constexpr int OGL_TEXTURE_TARGETS = 6;
constexpr int OGL_TEXTURE_UNITS = 16;

// Change flags.
constexpr std::uint32_t OGL_CHANGED_HOOK = 1;
constexpr std::uint32_t OGL_CHANGED_PROGRAM = 2;
constexpr std::uint32_t OGL_CHANGED_TRANSFORM = 8;

// One entry of the buffer-binding cache; size -1 means a plain glBindBuffer (or nothing known).
struct OGL_buffer_binding {
    std::uint32_t name = 0;
    std::int64_t offset = 0;
    std::int64_t size = -1;
    bool operator==(const OGL_buffer_binding&) const = default;
};

using OGL_predraw_hook = void (*)(GLenum mode, void* argument);
using OGL_blend_preset = void (*)();

struct OGL_context {
    OGL_context();
    ~OGL_context();
    OGL_context(const OGL_context&) = delete;
    OGL_context& operator=(const OGL_context&) = delete;

    std::uint32_t flags = 0;
    double modelview[16];
    double view_matrices[OGL_MAX_VIEWS][16];
    double projections[OGL_MAX_VIEWS][16];
    double mv_stack[OGL_MODELVIEW_MATRIX_STACK_DEPTH][16];
    double proj_stack[OGL_PROJECTION_MATRIX_STACK_DEPTH][OGL_MAX_VIEWS][16];
    double view_stack[OGL_PROJECTION_MATRIX_STACK_DEPTH][OGL_MAX_VIEWS][16];
    std::int32_t mv_stack_top = 0, proj_stack_top = 0;
    std::int32_t viewport[2][4] = {};
    std::int32_t layer_count = 1, viewport_count = 1;

    std::int32_t block_index = -1;
    std::unique_ptr<OGL_ubo_buffer> transform_buffer;
    OGL_shader_variant* target_variant = nullptr;

    std::unique_ptr<OGL_buffer_allocator> uniform_allocator, vertex_allocator, index_allocator;

    std::int32_t polygon_offset = 0;
    std::uint8_t culling_off = 0, blend = 0, depth_test = 0, depth_write = 0, reversed_depth = 0;
    std::int32_t blend_mode = 0;
    std::int32_t blend_family = 0;
    std::int32_t family_stack[8] = {};
    std::int32_t family_depth = 0;
    OGL_blend_preset presets[3] = {};  // alpha, additive, premultiplied of the current family

    OGL_fbo* current_target = nullptr;
    // 1 while the current target stores floats (legacy shaders then write linear values).
    std::int32_t target_kind = 0;
    // The framebuffer bound to GL_FRAMEBUFFER; 0 is the window.
    std::uint32_t framebuffer = 0;

    std::int32_t scissor_x0 = 0, scissor_y0 = 0, scissor_x1 = -1, scissor_y1 = -1;
    std::uint8_t scissor_enabled = 0;

    std::uint32_t bound_textures[OGL_TEXTURE_TARGETS][OGL_TEXTURE_UNITS] = {};

    const void* layout_owner = nullptr;
    // The immediate buffer's layout this record last specified (see OGL_immediate_buffer).
    std::uint64_t immediate_layout = 0;
    std::uint32_t array_buffer = 0, element_buffer = 0;
    std::int32_t attribute_mask = 0;  // 1 normal, 2 colour, 4 texture 0, 8 texture 1
    std::int32_t patch_vertices = 0;
    std::int32_t program_has_tess = 0;
    OGL_predraw_hook predraw_hook = nullptr;
    void* hook_argument = nullptr;

    float color[4] = {};
    float texcoord[2] = {};
    float normal[3] = {};

    OGL_buffer_binding uniform_points[OGL_UNIFORM_BINDING_POINTS];
    OGL_buffer_binding array_binding, element_binding, pixel_pack_binding;
    std::int32_t owned = 0;

    // Back to the initial state (allocators and transform buffer dropped).
    void reset();
    // Makes this record the calling thread's; creates its allocators on first use. Returns the
    // record the slot held before (null possible).
    OGL_context* make_current();
    void create_allocators();
    void destroy_allocators();
    // The end-of-frame step of the allocators; nothing without allocators.
    void recycle_allocators();
    void apply_blend_family(int family);
    void reset_blend_presets();
};

// The calling thread's record (null when it has none).
OGL_context* OGL_current_context();
// Sets the calling thread's slot (tests, and make_current).
void OGL_set_current_context(OGL_context* context);

// A record owned by the calling thread, made current, with allocators.
OGL_context* OGL_init_thread_context();
// Frees the calling thread's record when the thread owns it; a window's record is left alone.
void OGL_destroy_thread_context();
