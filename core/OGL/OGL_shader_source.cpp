/*
 * Produces the text that shader stages are compiled from and reports what the driver made of it.
 * Resources are read through one replaceable function, and includes are expanded recursively
 * through that same function. The stage header, platform defines and block declarations depend on
 * the global capabilities, so those must be filled in before a shader is compiled. The remaining
 * functions read sources and logs back from GL objects and write logs out.
 */
#include "core/OGL/OGL_shader_source.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_ubo.h"
#include "core/files/UTL_resource.h"
#include "core/types/UTL_log.h"

#include <cstdio>
#include <vector>

namespace {

bool read_embedded(const std::string& name, std::string& text)
{
    std::size_t size = 0;
    const unsigned char* data = FILE_load_resource(name, size);
    if (!data) return false;
    // Copies the bytes by size, so the resource needs no terminating null. On failure text is left
    // as it was.
    text.assign(reinterpret_cast<const char*>(data), size);
    return true;
}

// Never null: the setter below turns null back into the embedded reader, so callers need no check.
OGL_shader_resource_fn s_source = &read_embedded;

// Matched exactly, with one space before the quote; other spellings stay in the text untouched.
constexpr std::string_view k_directive = "#include \"";

}  // namespace

OGL_shader_resource_fn OGL_set_shader_resource_source(OGL_shader_resource_fn source)
{
    // Returned so that the caller can put the earlier source back.
    OGL_shader_resource_fn previous = s_source;
    s_source = source ? source : &read_embedded;
    return previous;
}

bool OGL_read_shader_resource(const std::string& name, std::string& text) { return s_source(name, text); }

std::string OGL_platform_prefix()
{
    const OGL_caps& c = g_ogl_caps;
    std::string out = "#define APL 0\n#define IBM 1\n#define LIN 0\n#define MOBILE 0\n";
    // Each flag is defined either way, as 1 for any nonzero value and 0 otherwise, so shaders can
    // test it with #if.
    auto line = [&out](const char* name, int flag) {
        out += "#define ";
        out += name;
        out += flag ? " 1\n" : " 0\n";
    };
    line("HAS_SRGB", c.framebuffer_srgb);
    line("HAS_SHADER_LOD", c.shad_lod_avail);
    line("HAS_UBO", c.ubo_avail);
    line("HAS_ARRAY_TEX", c.array_tex_avail);
    line("HAS_TEX_RG", c.texture_rg);
    line("HAS_TESS", c.tess_avail);
    line("HAS_AMD_SHADER_VIEWPORT_LAYER_ARRAY", c.layer_avail);
    return out;
}

std::string OGL_stage_header(bool vertex_stage)
{
    std::string out;
    // Picks the highest listed version not above the driver's: 140 gives 130. Below 120 no
    // #version line is written, and GLSL then assumes 1.10.
    const int v = g_ogl_caps.glsl_version;
    if (v >= 150) out = "#version 150 compatibility\n";
    else if (v >= 130) out = "#version 130\n";
    else if (v >= 120) out = "#version 120\n";
    out += vertex_stage
               ? "#define VSHADER 1\n#define GSHADER 0\n#define FSHADER 0\n#define TCSHADER 0\n#define TESHADER 0\n"
               : "#define VSHADER 0\n#define GSHADER 0\n#define FSHADER 1\n#define TCSHADER 0\n#define TESHADER 0\n";
    return out;
}

void OGL_shader_expand_includes(std::string_view text, std::string& out, const std::string& decls, int depth)
{
    out.assign(text);
    int expanded = 0;
    std::size_t scan = 0;
    for (;;) {
        const std::size_t d = out.find(k_directive, scan);
        if (d == std::string::npos) return;
        const std::size_t name_start = d + k_directive.size();
        const std::size_t q = out.find('"', name_start);
        if (q == std::string::npos) {
            UTL_log_raw("Aborted #include directive because there was no closign quote.\n");
            return;
        }
        const std::string name = out.substr(name_start, q - name_start);
        // Starting from depth 10, ten nested levels are expanded. A directive in the tenth level's
        // text ends the expansion of that text and stays in it.
        if (depth < 1) {
            const std::string line = "Aborted #include directive because " + name +
                                     " is part of an include-infinite loop, or at least too many includes.\n";
            UTL_log_raw(line.c_str());
            return;
        }
        std::string included;
        if (!OGL_read_shader_resource(name, included)) {
            // An include that cannot be read stays in the text and does not count as expanded, so
            // the declarations wait for the next one that can.
            scan = q + 1;
            continue;
        }
        std::string inner;
        // Nested texts get no declarations; these are inserted at the outermost level only.
        OGL_shader_expand_includes(included, inner, std::string(), depth - 1);
        // Replaces from the # to the closing quote: for a directive at 0 naming a.glsl, q is 16
        // and 17 characters go.
        out.replace(d, q - d + 1, inner);
        // Continues after the inserted text, which is already expanded.
        scan = d + inner.size();
        // Declarations follow the first include that was read, and any named prefix.glsl. A text
        // without readable includes gets none.
        if (!decls.empty() && (name == "prefix.glsl" || expanded == 0)) {
            out.insert(scan, decls);
            scan += decls.size();
        }
        ++expanded;
    }
}

std::string OGL_ubo_block_declaration(const OGL_uniform_block& block)
{
    static const char* const k_types[] = {"", "float", "vec2", "vec3", "vec4", "int", "mat4"};
    // Without uniform buffers the same fields become separate uniforms between two comment lines,
    // so a vec4 field with count 3 is declared as a uniform array [3].
    const bool ubo = g_ogl_caps.ubo_avail != 0;
    std::string out = ubo ? std::string("layout(std140) uniform ") + block.name + " {\n"
                          : std::string("// UBO: ") + block.name + "\n";
    if (block.fields) {
        for (const OGL_ubo_field& f : *block.fields) {
            // A field without a name ends the list.
            if (!f.name) break;
            const char* type = (f.type >= 1 && f.type <= 6) ? k_types[f.type] : "";
            out += ubo ? "  " : "  uniform";
            out += " ";
            out += type;
            out += " ";
            out += f.name;
            // Counts of 0 and 1 both mean a single value, as in OGL_std140_size.
            if (f.count < 2) {
                out += ";\n";
            } else {
                char count[24];
                std::snprintf(count, sizeof count, "[%d];\n", f.count);
                out += count;
            }
        }
    }
    out += ubo ? std::string("};\n") : std::string("// UBO: ") + block.name + "\n";
    return out;
}

std::string OGL_get_shader_source(GLuint shader)
{
    GLint length = 0;
    g_gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    GLsizei written = 0;
    g_gl.glGetShaderSource(shader, length + 1, &written, buffer.data());
    // GL's length includes the terminating null but written does not, so the string ends at the
    // last source character.
    return std::string(buffer.data(), static_cast<std::size_t>(written));
}

namespace {

void print_log(const std::string& title, const std::string& prefix, const std::string& log)
{
    std::string text = "=====" + title + "=====\n";
    text += "   (prefix:\n" + prefix + "end prefix)\n";
    text += log + "\n";
    UTL_log_raw(text.c_str());
    std::printf("%s: %s\n", title.c_str(), log.c_str());
    // Flushed at once, so the report is written out even if the program stops soon after.
    UTL_log_flush();
}

// The driver's log of a shader or a program object.
template <typename Get, typename Read>
std::string read_info_log(GLuint object, Get get, Read read)
{
    GLint length = 0;
    get(object, GL_INFO_LOG_LENGTH, &length);
    // An empty log still gets one zero byte, so the returned string is empty.
    std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    read(object, length + 1, nullptr, buffer.data());
    return buffer.data();
}

}  // namespace

void OGL_print_shader_log(const std::string& title, const std::string& prefix, GLuint shader)
{
    print_log(title, prefix, read_info_log(shader, g_gl.glGetShaderiv, g_gl.glGetShaderInfoLog));
}

void OGL_print_program_log(const std::string& title, const std::string& prefix, GLuint program)
{
    // Program objects need their own pair of queries; the shader pair would fail on them.
    print_log(title, prefix, read_info_log(program, g_gl.glGetProgramiv, g_gl.glGetProgramInfoLog));
}
