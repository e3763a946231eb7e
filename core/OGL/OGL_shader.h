#pragma once
// Shader program families and their variants: one resource for both stages, a mixed-radix
// variant index over the defines, variants compiled on first use.
#include "core/OGL/OGL_shader_source.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct OGL_ubo_buffer;
struct OGL_uniform_table;

struct OGL_shader_define {
    const char* name;
    std::int32_t count;
};

struct OGL_uniform_cache_entry {
    std::int32_t kind = 0;  // 0 nothing cached, 1 one integer, 6 two floats
    float values[4] = {};
};

class OGL_shader_variant {
public:
    OGL_shader_variant(const std::string& vertex_name, const std::string& fragment_name, const std::string& prefix,
                       const std::vector<std::string>& uniforms, const std::vector<OGL_uniform_block>& blocks,
                       const std::vector<std::string>& attributes);
    ~OGL_shader_variant();
    OGL_shader_variant(const OGL_shader_variant&) = delete;
    OGL_shader_variant& operator=(const OGL_shader_variant&) = delete;

    void bind();
    // False when a stage or the link failed (the failure has been reported).
    bool compile(int reload);
    void bind_ubo(int block, const OGL_ubo_buffer& buffer);
    void dump_sources() const;
    // Sets an integer uniform (a sampler unit) unless the cache already holds it.
    void set_uniform_int(int uniform, int value);
    void set_uniform_vec2(int uniform, float x, float y);

    GLuint program() const { return m_program; }
    GLint uniform_location(int n) const { return m_uniform_locations[n]; }
    const std::string& prefix() const { return m_prefix; }
    const std::string& block_declarations() const { return m_block_declarations; }

private:
    GLuint m_program = 0, m_vertex = 0, m_fragment = 0;
    std::string m_vertex_path, m_fragment_path;
    std::string m_prefix;
    std::string m_block_declarations;
    std::vector<std::string> m_uniforms, m_attributes;
    std::vector<OGL_uniform_block> m_blocks;
    std::vector<GLint> m_uniform_locations, m_attribute_locations;
    std::vector<OGL_uniform_cache_entry> m_cache;
    std::vector<std::unique_ptr<OGL_uniform_table>> m_setters;
    std::vector<std::uint64_t> m_stamps;
};

class OGL_shader {
public:
    OGL_shader(const char* vertex_name, const char* fragment_name, const char* const* uniforms,
               const OGL_uniform_block* blocks, const char* const* attributes, const OGL_shader_define* defines,
               const char* common_prefix);
    ~OGL_shader();
    OGL_shader(const OGL_shader&) = delete;
    OGL_shader& operator=(const OGL_shader&) = delete;

    std::uint64_t variant_index(const int* values) const;
    void decode_variant_index(std::uint64_t index, int* values) const;
    void use_variant(std::uint64_t index);
    void compile_variant(std::uint64_t index);
    GLint uniform_location(std::uint64_t index, int n) const;
    OGL_shader_variant* variant(std::uint64_t index) const;
    // The variant prefix of an index: the common prefix and one define line per define.
    std::string variant_prefix(std::uint64_t index) const;
    std::size_t variant_count() const { return m_variants.size(); }
    const std::vector<OGL_uniform_block>& blocks() const { return m_blocks; }

private:
    std::string m_common_prefix;
    std::string m_vertex_name, m_fragment_name;
    std::vector<std::string> m_uniforms;
    std::vector<OGL_uniform_block> m_blocks;
    std::vector<std::string> m_attributes;
    std::vector<std::string> m_define_names;
    std::vector<std::int32_t> m_define_counts;
    std::unordered_map<std::uint64_t, std::unique_ptr<OGL_shader_variant>> m_variants;
};

// The attribute names bound to locations 0 to 12.
extern const char* const OGL_standard_attributes[];

// The live shaders and variants (ordered by address) and the variant whose program is in use
// (null when none). Main thread only.
struct OGL_shader_registry {
    OGL_shader_variant* current_variant = nullptr;
    std::set<OGL_shader*> shaders;
    std::set<OGL_shader_variant*> variants;
};
OGL_shader_registry& OGL_shader_registry_state();
inline OGL_shader_variant* OGL_current_variant() { return OGL_shader_registry_state().current_variant; }

void OGL_shader_reload_all();
// Binary programs are never stored: nothing to do.
void OGL_shader_cache_store_all();
