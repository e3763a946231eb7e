/*
 * Builds GLSL programs on demand and keeps track of the one in use. A shader turns a set of define
 * values into an index, looks the index up in its map and constructs the variant the first time it
 * is used; the variant then compiles, links and binds its own program. The registry is shared by
 * all of them: binding compares against its current variant, destructors clear their entries, and
 * a reload walks its set of variants. Uniforms are set by position in the name list given at
 * construction, and the variant has to be bound first.
 */
#include "core/OGL/OGL_shader.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_ubo.h"
#include "core/files/UTL_resource.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

// A name's position becomes its attribute location when this list is given to a shader: a_normal
// gets 1, a_instance_tint 6. Reordering therefore moves the locations. The closing null ends the
// constructor's walk.
const char* const OGL_standard_attributes[] = {
    "a_vertex",   "a_normal",      "a_color",     "a_instance_x", "a_instance_y", "a_instance_z", "a_instance_tint",
    "a_lod_fade", "a_night_level", "a_texcoord0", "a_texcoord1",  "a_texcoord2",  "a_texcoord3",  nullptr};

namespace {
OGL_shader_registry s_registry;
}  // namespace

OGL_shader_registry& OGL_shader_registry_state() { return s_registry; }

// ---- Shaders -------------------------------------------------------------------------------------

OGL_shader::OGL_shader(const char* vertex_name, const char* fragment_name, const char* const* uniforms,
                       const OGL_uniform_block* blocks, const char* const* attributes, const OGL_shader_define* defines,
                       const char* common_prefix)
    : m_common_prefix(common_prefix ? common_prefix : ""), m_vertex_name(vertex_name), m_fragment_name(fragment_name)
{
    for (; uniforms && *uniforms; ++uniforms) m_uniforms.emplace_back(*uniforms);
    for (; blocks && blocks->name; ++blocks) m_blocks.push_back(*blocks);
    // The transform block goes after the caller's blocks, and bind() relies on finding it last.
    // With two caller blocks it gets binding point 2, which is free as long as the caller numbers
    // its own from 0 without gaps.
    OGL_uniform_block transform;
    transform.name = "u_transform";
    transform.binding_point = static_cast<int>(m_blocks.size());
    transform.declare = 1;
    transform.fields = &OGL_transform_block_fields();
    m_blocks.push_back(transform);
    for (; attributes && *attributes; ++attributes) m_attributes.emplace_back(*attributes);
    for (; defines && defines->name; ++defines) {
        m_define_names.emplace_back(defines->name);
        m_define_counts.push_back(defines->count);
    }
    s_registry.shaders.insert(this);
}

OGL_shader::~OGL_shader()
{
    // Destroying the variants also takes them out of the registry, so no reload can reach them
    // afterwards.
    s_registry.shaders.erase(this);
    m_variants.clear();
}

std::uint64_t OGL_shader::variant_index(const int* values) const
{
    // The first define is the lowest digit. With counts 2 and 3, values 1 and 2 give 2 * 2 + 1 =
    // 5. Each value must be at least 0 and below its count, or two different sets of values could
    // share an index.
    std::uint64_t index = 0;
    for (std::size_t i = m_define_counts.size(); i-- > 0;)
        index = index * static_cast<std::uint64_t>(m_define_counts[i]) + static_cast<std::uint64_t>(values[i]);
    return index;
}

void OGL_shader::decode_variant_index(std::uint64_t index, int* values) const
{
    // Undoes variant_index by taking the lowest digit first: with counts 2 and 3, index 5 gives 5
    // % 2 = 1, then 2 % 3 = 2. Counts must not be zero.
    for (std::size_t i = 0; i < m_define_counts.size(); ++i) {
        values[i] = static_cast<int>(index % static_cast<std::uint64_t>(m_define_counts[i]));
        index /= static_cast<std::uint64_t>(m_define_counts[i]);
    }
}

std::string OGL_shader::variant_prefix(std::uint64_t index) const
{
    std::vector<int> values(m_define_counts.size());
    decode_variant_index(index, values.data());
    // No fixed buffer: any number of define lines fits.
    std::string prefix = m_common_prefix;
    for (std::size_t i = 0; i < m_define_names.size(); ++i)
        prefix += "#define " + m_define_names[i] + " " + std::to_string(values[i]) + "\n";
    return prefix;
}

void OGL_shader::compile_variant(std::uint64_t index)
{
    // An index that is already present gets a new variant and the old one is destroyed, so
    // pointers obtained from variant() for it stop being valid.
    m_variants[index] = std::make_unique<OGL_shader_variant>(m_vertex_name, m_fragment_name, variant_prefix(index),
                                                             m_uniforms, m_blocks, m_attributes);
}

void OGL_shader::use_variant(std::uint64_t index)
{
    auto it = m_variants.find(index);
    if (it == m_variants.end()) {
        compile_variant(index);
        it = m_variants.find(index);
    }
    it->second->bind();
}

GLint OGL_shader::uniform_location(std::uint64_t index, int n) const
{
    // Throws std::out_of_range if this index has not been compiled yet; unlike use_variant, it
    // does not compile it.
    return m_variants.at(index)->uniform_location(n);
}

OGL_shader_variant* OGL_shader::variant(std::uint64_t index) const
{
    // Only looks: an index that was never compiled gives null.
    auto it = m_variants.find(index);
    return it == m_variants.end() ? nullptr : it->second.get();
}

// ---- Variants ------------------------------------------------------------------------------------

OGL_shader_variant::OGL_shader_variant(const std::string& vertex_name, const std::string& fragment_name,
                                       const std::string& prefix, const std::vector<std::string>& uniforms,
                                       const std::vector<OGL_uniform_block>& blocks,
                                       const std::vector<std::string>& attributes)
    : m_vertex_path("RESOURCE:" + vertex_name), m_fragment_path("RESOURCE:" + fragment_name),
      m_prefix(prefix.empty() ? std::string("// no prefix\n") : prefix), m_uniforms(uniforms), m_attributes(attributes),
      m_blocks(blocks)
{
    // Must be complete before compile() runs, which inserts this text into both stages.
    for (const OGL_uniform_block& b : m_blocks)
        if (b.declare) m_block_declarations += OGL_ubo_block_declaration(b);
    m_program = g_gl.glCreateProgram();
    // Location -1 makes the uniform setters return at once, so they do nothing if the first
    // compile fails.
    m_uniform_locations.assign(m_uniforms.size(), -1);
    m_attribute_locations.assign(m_attributes.size(), -1);
    m_cache.assign(m_uniforms.size(), OGL_uniform_cache_entry{});
    m_setters.resize(m_blocks.size());
    m_stamps.assign(m_blocks.size(), 0);
    OGL_shader_total_shaders().set(OGL_shader_total_shaders().get_float() + 1.0f);
    s_registry.variants.insert(this);
    compile(0);
}

OGL_shader_variant::~OGL_shader_variant()
{
    OGL_shader_total_shaders().set(OGL_shader_total_shaders().get_float() - 1.0f);
    s_registry.variants.erase(this);
    // A stale pointer here would make bind() skip glUseProgram for a later variant allocated at
    // the same address.
    if (s_registry.current_variant == this) s_registry.current_variant = nullptr;
    if (OGL_context* c = OGL_current_context(); c && c->target_variant == this) {
        c->target_variant = nullptr;
        c->block_index = -1;
    }
    // GL only marks an attached shader for deletion; it goes away with the program deleted below.
    if (m_fragment) g_gl.glDeleteShader(m_fragment);
    if (m_vertex) g_gl.glDeleteShader(m_vertex);
    if (m_program) g_gl.glDeleteProgram(m_program);
}

bool OGL_shader_variant::compile(int reload)
{
    // Linking resets uniforms to zero, so a remembered value would wrongly suppress the next set.
    for (OGL_uniform_cache_entry& e : m_cache) e.kind = 0;
    const std::string platform = OGL_platform_prefix() + "#define HAS_GSHADER 0\n";
    const std::string log_prefix = platform + m_prefix;
    bool failed = false;
    for (int stage = 0; stage < 2; ++stage) {
        const bool vertex = stage == 0;
        GLuint& object = vertex ? m_vertex : m_fragment;
        const std::string& path = vertex ? m_vertex_path : m_fragment_path;
        // On a reload the old stage object has to leave the program first, or the link would see
        // two objects for the same stage.
        if (object) {
            g_gl.glDetachShader(m_program, object);
            g_gl.glDeleteShader(object);
        }
        object = g_gl.glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        std::string text;
        std::string name = path;
        FILE_strip_resource_prefix(name);
        if (!OGL_read_shader_resource(name, text)) {
            MACIBM_alert(TRN_translate("We were unable to load the shader file:"), path, "",
                         TRN_translate("Re-run the Talvor installer/updater to correct this problem."), 4, __FILE__,
                         __LINE__);
            // If the alert returns, the stage carries on with an empty text.
            text.clear();
        }
        std::string expanded;
        OGL_shader_expand_includes(text, expanded, m_block_declarations, 10);
        const std::string header = OGL_stage_header(vertex);
        // The stage header comes first because #version must precede the other directives.
        // Platform flags and variant defines follow, so the shader text can test both.
        const GLchar* strings[4] = {header.c_str(), platform.c_str(), m_prefix.c_str(), expanded.c_str()};
        g_gl.glShaderSource(object, 4, strings, nullptr);
        g_gl.glCompileShader(object);
        GLint ok = 0;
        g_gl.glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            OGL_print_shader_log(path, log_prefix, object);
            failed = true;
        }
        g_gl.glAttachShader(m_program, object);
    }
    // Attribute bindings take effect only at the next link, so they are set before it.
    for (std::size_t i = 0; i < m_attributes.size(); ++i)
        g_gl.glBindAttribLocation(m_program, static_cast<GLuint>(i), m_attributes[i].c_str());
    g_gl.glLinkProgram(m_program);
    GLint linked = 0;
    g_gl.glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        OGL_print_program_log(m_vertex_path + "+" + m_fragment_path, log_prefix, m_program);
        failed = true;
    }
    if (failed) {
        dump_sources();
        // Takes one pending error off GL's queue, so that a later check does not pick it up.
        g_gl.glGetError();
        // With no current variant, the next bind() has to call glUseProgram again instead of
        // returning early.
        if (s_registry.current_variant) {
            g_gl.glUseProgram(0);
            s_registry.current_variant = nullptr;
        }
        // A report that returns (a reload) leaves the failed program in place instead of
        // compiling the same texts again and again.
        MACIBM_alert("There was a problem processing a GLSL pixel shader.",
                     "You may need to rerun the installer or update your graphics drivers.", m_vertex_path,
                     m_fragment_path, reload ? 1 : 4, __FILE__, __LINE__);
        return false;
    }
    // Read back after each successful link, as a new link may move locations. After a failure the
    // earlier values stay.
    for (std::size_t i = 0; i < m_attributes.size(); ++i)
        m_attribute_locations[i] = g_gl.glGetAttribLocation(m_program, m_attributes[i].c_str());
    for (std::size_t i = 0; i < m_uniforms.size(); ++i)
        m_uniform_locations[i] = g_gl.glGetUniformLocation(m_program, m_uniforms[i].c_str());
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        if (g_ogl_caps.ubo_avail) {
            const GLuint index = g_gl.glGetUniformBlockIndex(m_program, m_blocks[i].name);
            // A block the linked program does not use has no index, and is skipped.
            if (index != GL_INVALID_INDEX)
                g_gl.glUniformBlockBinding(m_program, index, static_cast<GLuint>(m_blocks[i].binding_point));
        } else {
            m_setters[i].reset(OGL_build_uniform_table(m_program, *m_blocks[i].fields));
        }
    }
    // The relinked program has lost the block values uploaded before, so the stamps return to
    // their starting value.
    for (std::uint64_t& s : m_stamps) s = 0;
    return true;
}

void OGL_shader_variant::bind()
{
    if (s_registry.current_variant == this) return;
    // Flushed while the old program is still in use, so pending drawing does not pick up the new
    // one. A context must be current, as c is used unchecked.
    OGL_flush_immediate();
    OGL_context* c = OGL_current_context();
    c->flags |= OGL_CHANGED_PROGRAM;
    c->program_has_tess = 0;
    g_gl.glUseProgram(m_program);
    s_registry.current_variant = this;
    // The last block is the transform block that the OGL_shader constructor appended.
    OGL_set_transform_block(this, static_cast<int>(m_blocks.size()) - 1);
}

void OGL_shader_variant::bind_ubo(int block, const OGL_ubo_buffer& buffer)
{
    // With uniform buffers the range is bound to the block's binding point. Otherwise the block's
    // table uploads the contents as separate uniforms; the table is null until a compile has
    // succeeded.
    if (g_ogl_caps.ubo_avail) {
        OGL_bind_buffer_range(m_blocks[block].binding_point, buffer);
    } else if (m_setters[block]) {
        m_setters[block]->upload(buffer, m_stamps[block]);
    }
}

void OGL_shader_variant::dump_sources() const
{
    if (m_vertex) {
        // GL returns the four source strings joined, so the log shows the header, prefix and
        // expanded includes as they were compiled.
        const std::string text = "SHADER SOURCE FOR VERTEX SHADER: " + m_vertex_path + "\n" +
                                 OGL_get_shader_source(m_vertex) + "\n";
        UTL_log_raw(text.c_str());
    }
    if (m_fragment) {
        const std::string text = "SHADER SOURCE FOR FRAGMENT SHADER: " + m_fragment_path + "\n" +
                                 OGL_get_shader_source(m_fragment) + "\n";
        UTL_log_raw(text.c_str());
    }
}

void OGL_shader_variant::set_uniform_int(int uniform, int value)
{
    const GLint location = m_uniform_locations[uniform];
    if (location == -1) return;
    OGL_uniform_cache_entry& e = m_cache[uniform];
    // The kind is compared too, so a slot last set as a vec2 never matches an integer. Kind 0,
    // left by compile(), matches nothing.
    if (e.kind == 1 && e.values[0] == static_cast<float>(value)) return;
    // Pending drawing must go out with the old value before the uniform changes.
    OGL_flush_immediate();
    e.kind = 1;
    e.values[0] = static_cast<float>(value);
    g_gl.glUniform1i(location, value);
}

void OGL_shader_variant::set_uniform_vec2(int uniform, float x, float y)
{
    const GLint location = m_uniform_locations[uniform];
    if (location == -1) return;
    OGL_uniform_cache_entry& e = m_cache[uniform];
    if (e.kind == 6 && e.values[0] == x && e.values[1] == y) return;
    OGL_flush_immediate();
    e.kind = 6;
    e.values[0] = x;
    e.values[1] = y;
    g_gl.glUniform2f(location, x, y);
}

void OGL_shader_reload_all()
{
    // Each variant relinks into the same program object, so pointers and program numbers held
    // elsewhere stay valid. compile() neither adds to nor removes from this set, so the loop's
    // iterator holds.
    for (OGL_shader_variant* v : s_registry.variants) v->compile(1);
}

void OGL_shader_cache_store_all() {}
