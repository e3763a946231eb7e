/*
 * Turns reflection records of C structs into std140 field lists, and tracks block data in
 * allocator memory that a uniform table can also send as plain uniforms. Offsets are checked while
 * a description is built; block sizes and uniform tables then come from repeating the same offset
 * walk over its fields. A buffer is used in a fixed order: map, write through the returned
 * pointer, commit. Each commit takes a number from the shared OGL_uniform_generation, and a table
 * compares it with the caller's stamp to skip data already sent.
 */
#include "core/OGL/OGL_ubo.h"

#include "core/OGL/OGL_matrix.h"
#include "core/types/UTL_hooks.h"

#include <cstddef>

// ---- Reflection records --------------------------------------------------------------------------

namespace {
const OGL_c_field k_no_fields[] = {{nullptr, 0, 0, 0, 0, nullptr}};
const OGL_c_field k_vec3_fields[] = {
    {"x", 1, 0, 4, 0, nullptr}, {"y", 1, 4, 4, 0, nullptr}, {"z", 1, 8, 4, 0, nullptr}, {nullptr, 0, 0, 0, 0, nullptr}};
}  // namespace

// Member types are recognised by the address of these records, not by name or size, so a copy of
// one would be rejected as a bad type.
const OGL_c_type ubo_vec2 = {"ubo_vec2", 8, 0, k_no_fields};
const OGL_c_type __ubo_vec3 = {"__ubo_vec3", 12, 3, k_vec3_fields};
const OGL_c_type ubo_vec4 = {"ubo_vec4", 16, 0, k_no_fields};
const OGL_c_type ubo_mat4 = {"ubo_mat4", 64, 0, k_no_fields};
const OGL_c_type ubo_float = {"ubo_float", 4, 0, k_no_fields};
const OGL_c_type ubo_int = {"ubo_int", 4, 0, k_no_fields};

// The compiler supplies the offset, but kind, size and count are typed by hand. The stringised
// member name becomes the uniform name looked up in the program, so renaming a struct member also
// changes that lookup.
#define OGL_FIELD(T, member, kind, size, count, type)         \
    {                                                         \
#member, kind, offsetof(T, member), size, count, type \
    }

namespace {
using skinny = OGL_transform_block_skinny_t;
using fat = OGL_transform_block_fat_t;
// Three ints and pad0 fill bytes 0 to 15, the vec3 and pad1 bytes 16 to 31, and four matrices of
// 64 bytes follow: 32 + 4 * 64 = 288.
static_assert(sizeof(skinny) == 288 && offsetof(skinny, u_mv_offset) == 16 &&
              offsetof(skinny, modelview_matrix) == 32 && offsetof(skinny, modelview_inverse) == 96 &&
              offsetof(skinny, projection_matrix) == 160 && offsetof(skinny, mvp_matrix) == 224);
// Each matrix array takes 6 * 64 = 384 bytes, so the arrays start at 32, 416, 800 and 1184, and
// the block ends at 1568.
static_assert(sizeof(fat) == 1568 && offsetof(fat, modelview_inverse) == 416 &&
              offsetof(fat, projection_matrix) == 800 && offsetof(fat, mvp_matrix) == 1184);

// The pads have no record because std140 rounding skips them: after u_transform_count the walk
// stands at 12, and the vec3's alignment of 16 moves it to 16, where u_mv_offset lies.
const OGL_c_field k_skinny_fields[] = {OGL_FIELD(skinny, u_viewport_count, 3, 4, 0, &ubo_int),
                                       OGL_FIELD(skinny, u_layer_count, 3, 4, 0, &ubo_int),
                                       OGL_FIELD(skinny, u_transform_count, 3, 4, 0, &ubo_int),
                                       OGL_FIELD(skinny, u_mv_offset, 3, 12, 0, &__ubo_vec3),
                                       OGL_FIELD(skinny, modelview_matrix, 3, 64, 0, &ubo_mat4),
                                       OGL_FIELD(skinny, modelview_inverse, 3, 64, 0, &ubo_mat4),
                                       OGL_FIELD(skinny, projection_matrix, 3, 64, 0, &ubo_mat4),
                                       OGL_FIELD(skinny, mvp_matrix, 3, 64, 0, &ubo_mat4),
                                       {nullptr, 0, 0, 0, 0, nullptr}};
const OGL_c_field k_fat_fields[] = {OGL_FIELD(fat, u_viewport_count, 3, 4, 0, &ubo_int),
                                    OGL_FIELD(fat, u_layer_count, 3, 4, 0, &ubo_int),
                                    OGL_FIELD(fat, u_transform_count, 3, 4, 0, &ubo_int),
                                    OGL_FIELD(fat, u_mv_offset, 3, 12, 0, &__ubo_vec3),
                                    OGL_FIELD(fat, modelview_matrix, 3, 384, 6, &ubo_mat4),
                                    OGL_FIELD(fat, modelview_inverse, 3, 384, 6, &ubo_mat4),
                                    OGL_FIELD(fat, projection_matrix, 3, 384, 6, &ubo_mat4),
                                    OGL_FIELD(fat, mvp_matrix, 3, 384, 6, &ubo_mat4),
                                    {nullptr, 0, 0, 0, 0, nullptr}};
}  // namespace

// The 8 leaves out the closing null record. It must grow with the table, since the walk stops at
// the count or at a null name, whichever comes first.
const OGL_c_type OGL_transform_block_skinny_type = {"OGL_transform_block_skinny_t", sizeof(skinny), 8, k_skinny_fields};
const OGL_c_type OGL_transform_block_fat_type = {"OGL_transform_block_fat_t", sizeof(fat), 8, k_fat_fields};

// ---- Descriptions --------------------------------------------------------------------------------

OGL_ubo_desc OGL_create_ubo_desc_for_c_type(const OGL_c_type& t)
{
    // If an assertion handler returns, the caller gets the fields accepted so far, without the
    // closing record.
    OGL_ubo_desc desc;
    int offset_so_far = 0;
    for (std::uint64_t i = 0; i < t.field_count && t.fields[i].name; ++i) {
        const OGL_c_field& f = t.fields[i];
        int type = 0;
        if (f.kind == 0) {
            type = 5;
        } else if (f.kind == 1) {
            type = 1;
        } else if (f.kind == 3) {
            if (f.type == &__ubo_vec3) type = 3;
            else if (f.type == &ubo_int) type = 5;
            else if (f.type == &ubo_float) type = 1;
            else if (f.type == &ubo_mat4) type = 6;
            else if (f.type == &ubo_vec4) type = 4;
            else if (f.type == &ubo_vec2) type = 2;
            else {
                UTL_assert_failed("!\"Bad struct type in UBO!\"", "OGL_create_ubo_desc_for_c_type", "OGL_ubo", 172);
                return desc;
            }
        } else {
            UTL_assert_failed("!\"Bad struct type in UBO!\"", "OGL_create_ubo_desc_for_c_type", "OGL_ubo", 177);
            return desc;
        }
        // A plain member has array_count 0 but is described with count 1, which is also the count
        // later handed to glUniform*.
        const int count = f.array_count < 1 ? 1 : f.array_count;
        const int align = OGL_std140_alignment(type, count);
        // Rounds up to the next multiple of the alignment: 28 with alignment 16 gives (28 + 15) /
        // 16 * 16 = 32.
        offset_so_far = (offset_so_far + align - 1) / align * align;
        // The C struct is written into the block as it stands, so a member away from its std140
        // offset would be read by the shader from the wrong bytes. Such a struct needs explicit
        // padding.
        if (static_cast<std::uint64_t>(offset_so_far) != f.offset) {
            UTL_assert_failed("offset_so_far == t->fields[i].offset", "OGL_create_ubo_desc_for_c_type", "OGL_ubo", 189);
            return desc;
        }
        desc.fields.push_back({f.name, type, count});
        offset_so_far += OGL_std140_size(type, count);
    }
    desc.fields.push_back({nullptr, 0, 0});
    return desc;
}

std::int32_t OGL_ubo_desc::block_size() const
{
    // The result is the end of the last field, with no rounding of the tail; the skinny block
    // gives 224 + 64 = 288. An empty list gives 0.
    int offset = 0, last = 0;
    for (const OGL_ubo_field& f : fields) {
        if (!f.name) break;
        const int align = OGL_std140_alignment(f.type, f.count);
        offset = (offset + align - 1) / align * align;
        last = offset + OGL_std140_size(f.type, f.count);
        offset = last;
    }
    return last;
}

OGL_ubo_buffer* OGL_ubo_desc::make_buffer() const
{
    // The caller owns the new buffer. It has no memory until map is called.
    auto* b = new OGL_ubo_buffer;
    b->size = block_size();
    return b;
}

const OGL_ubo_desc& OGL_transform_desc_fat()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const OGL_ubo_desc desc = OGL_create_ubo_desc_for_c_type(OGL_transform_block_fat_type);
    return desc;
}

const OGL_ubo_desc& OGL_transform_desc_skinny()
{
    static const OGL_ubo_desc desc = OGL_create_ubo_desc_for_c_type(OGL_transform_block_skinny_type);
    return desc;
}

// ---- Buffers -------------------------------------------------------------------------------------

std::uint64_t OGL_uniform_generation = 1;

void* OGL_ubo_buffer::map(OGL_buffer_allocator& a)
{
    // Each map takes a fresh chunk and replaces the previous allocation, so the whole block has to
    // be written again, not just the members that changed.
    allocation = a.allocate_chunk(static_cast<std::uint64_t>(size));
    allocator = &a;
    buffer = allocation.buffer;
    written = 1;
    return allocation.memory;
}

void OGL_ubo_buffer::commit()
{
    // Offset, frame and generation are recorded only here. Until commit runs, they still describe
    // the previous contents, even though map has already replaced the allocation.
    allocator->commit(allocation, 0);
    buffer_offset = allocation.offset;
    allocator_frame = static_cast<std::int64_t>(allocator->frame_counter());
    // Numbers start at 1, so a stamp of 0 differs from any committed buffer but equals one that
    // was never committed.
    generation = OGL_uniform_generation++;
}

bool OGL_ubo_buffer::is_current() const
{
    // Contents count only for the allocator frame they were committed in; once the frame counter
    // moves, the block must be mapped and filled again.
    return written && allocator && allocator_frame == static_cast<std::int64_t>(allocator->frame_counter());
}

void OGL_uniform_table::upload(const OGL_ubo_buffer& b, std::uint64_t& stamp) const
{
    // glUniform* writes to the program in use, and nothing here binds it, so the table's program
    // must be current before the call. Keep one stamp per program and block, because uniform
    // values belong to the program.
    if (b.generation == stamp) return;
    // The stamp moves before the memory check, so a buffer without memory is not tried again until
    // its next commit.
    stamp = b.generation;
    const std::uint8_t* base = b.allocation.memory;
    if (!base) return;
    for (const entry& e : entries) {
        const void* p = base + e.offset;
        const auto* f = static_cast<const GLfloat*>(p);
        switch (e.type) {
        case 1: g_gl.glUniform1fv(e.location, e.count, f); break;
        case 2: g_gl.glUniform2fv(e.location, e.count, f); break;
        case 3: g_gl.glUniform3fv(e.location, e.count, f); break;
        case 4: g_gl.glUniform4fv(e.location, e.count, f); break;
        case 5: g_gl.glUniform1iv(e.location, e.count, static_cast<const GLint*>(p)); break;
        // GL_FALSE means the matrices are already stored column by column, as GL expects.
        case 6: g_gl.glUniformMatrix4fv(e.location, e.count, GL_FALSE, f); break;
        default: break;
        }
    }
}

OGL_uniform_table* OGL_build_uniform_table(std::uint32_t program, const std::vector<OGL_ubo_field>& fields)
{
    // The caller owns the table. The program must already be linked, or no locations can be found.
    auto* table = new OGL_uniform_table;
    table->program = program;
    int offset = 0;
    for (const OGL_ubo_field& f : fields) {
        if (!f.name) break;
        const int align = OGL_std140_alignment(f.type, f.count);
        offset = (offset + align - 1) / align * align;
        const GLint location = g_gl.glGetUniformLocation(program, f.name);
        // A location of -1 means the program has no such active uniform. The entry is dropped, but
        // the offset below still advances, so later fields keep their place in the block.
        if (location != -1) table->entries.push_back({f.type, offset, f.count, location});
        offset += OGL_std140_size(f.type, f.count);
    }
    return table;
}
