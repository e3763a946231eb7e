#pragma once
// Uniform blocks described from C structs (hand-written reflection records), checked against
// std140, filled through the uniform allocator and attached either with glBindBufferRange or,
// without uniform buffers, as plain uniforms.
#include "core/OGL/OGL_buffer_allocator.h"

#include <cstdint>
#include <vector>

// ---- Reflection of C structs ---------------------------------------------------------------------
struct OGL_c_type;
struct OGL_c_field {
    const char* name;
    std::int32_t kind;  // 0 int, 1 float, 3 struct member
    std::uint64_t offset;
    std::uint64_t size;
    std::int32_t array_count;  // 0: not an array
    const OGL_c_type* type;
};
struct OGL_c_type {
    const char* name;
    std::uint64_t size;
    std::uint64_t field_count;
    const OGL_c_field* fields;  // ends with an all-zero record
};
extern const OGL_c_type ubo_vec2, __ubo_vec3, ubo_vec4, ubo_mat4, ubo_float, ubo_int;

// ---- Descriptions --------------------------------------------------------------------------------
// Field types: 0 invalid, 1 float, 2 vec2, 3 vec3, 4 vec4, 5 int, 6 mat4.
struct OGL_ubo_field {
    const char* name;
    std::int32_t type;
    std::int32_t count;
};
struct OGL_ubo_buffer;
struct OGL_ubo_desc {
    std::vector<OGL_ubo_field> fields;  // ends with {null, 0, 0}
    std::int32_t block_size() const;
    OGL_ubo_buffer* make_buffer() const;
};
OGL_ubo_desc OGL_create_ubo_desc_for_c_type(const OGL_c_type& type);

// ---- The transform block -------------------------------------------------------------------------
struct OGL_transform_block_skinny_t {
    std::int32_t u_viewport_count;
    std::int32_t u_layer_count;
    std::int32_t u_transform_count;
    std::int32_t pad0;
    float u_mv_offset[3];
    float pad1;
    float modelview_matrix[16];
    float modelview_inverse[16];
    float projection_matrix[16];
    float mvp_matrix[16];
};
struct OGL_transform_block_fat_t {
    std::int32_t u_viewport_count;
    std::int32_t u_layer_count;
    std::int32_t u_transform_count;
    std::int32_t pad0;
    float u_mv_offset[3];
    float pad1;
    float modelview_matrix[6][16];
    float modelview_inverse[6][16];
    float projection_matrix[6][16];
    float mvp_matrix[6][16];
};
extern const OGL_c_type OGL_transform_block_skinny_type, OGL_transform_block_fat_type;
const OGL_ubo_desc& OGL_transform_desc_skinny();
const OGL_ubo_desc& OGL_transform_desc_fat();

// ---- Buffers -------------------------------------------------------------------------------------
extern std::uint64_t OGL_uniform_generation;

struct OGL_ubo_buffer {
    std::uint64_t generation = 0;
    std::int64_t allocator_frame = -1;
    std::uint8_t uses_allocator = 1;
    std::uint8_t written = 0;
    std::uint32_t buffer = 0;
    OGL_buffer_allocation allocation;
    std::uint64_t buffer_offset = 0;
    OGL_buffer_allocator* allocator = nullptr;
    std::int32_t size = 0;

    void* map(OGL_buffer_allocator& allocator);
    void commit();
    bool is_current() const;
};

// The plain-uniform setter of one block of one program.
struct OGL_uniform_table {
    struct entry {
        std::int32_t type, offset, count, location;
    };
    std::uint32_t program = 0;
    std::vector<entry> entries;
    // Uploads when the buffer's generation differs from the stamp (which then follows it).
    void upload(const OGL_ubo_buffer& buffer, std::uint64_t& stamp) const;
};
OGL_uniform_table* OGL_build_uniform_table(std::uint32_t program, const std::vector<OGL_ubo_field>& fields);
