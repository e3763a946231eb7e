// Capability set-up. Sections: version parsing, detection, entry-point groups, the log,
// requirements, set-up in order, other operations.
#include "core/OGL/OGL_caps.h"

#include "core/OGL/OGL_gl.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"
#include "platform/QORVIS_window.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <cstring>
#include <string>

// Fills an OGL_caps with what the current GL context can do, logs it and decides whether the
// program can run on it. OGL_init_extensions drives the work in a fixed order: strings and
// version, flags from version and extension text, entry points, limits, command-line switches,
// forced values, log, requirements. The flags are narrowed along the way, since a missing
// function, an old GLSL version or a switch can turn one off, so later steps rely on the earlier
// ones. Function pointers go into the g_gl table through slot offsets. The remaining operations
// use those flags and pointers, so they need the set-up done first.
OGL_caps g_ogl_caps;

// ---- Version parsing -----------------------------------------------------------------------------

int OGL_parse_gl_version(const char* text, int* patch)
{
    // The patch is zeroed before any early return, so the caller gets a defined value even for a
    // null text. A null text counts as version 1.0, which is 100.
    if (patch) *patch = 0;
    if (!text) return 100;
    int major = 0, minor = 0, p = 0;
    // Trailing vendor text does not matter, because sscanf stops there. "4.6.0 NVIDIA" gives 460
    // with patch 0, "2.1.2" gives 210 with patch 2, and "3.0 Mesa" reads two numbers, giving 300
    // and leaving the patch at 0.
    const int n = std::sscanf(text, "%d.%d.%d", &major, &minor, &p);
    if (n >= 2) {
        if (patch && n >= 3) *patch = p;
        return major * 100 + minor * 10;
    }
    static const struct {
        const char* text;
        int value;
    } k_table[] = {{"1.1", 110}, {"1.2", 120}, {"1.3", 130}, {"1.4", 140}, {"1.5", 150}, {"2.0", 200}, {"2.1", 210}};
    for (const auto& e : k_table)
        if (std::strncmp(text, e.text, 3) == 0) return e.value;
    return 100;
}

int OGL_parse_glsl_version(const char* text)
{
    // GLSL minors usually have two digits and are then added as they stand, so "1.30" gives 100 +
    // 30 = 130. A one-digit minor is scaled by ten, so "1.5" gives 150. Null or unreadable text
    // gives 100, which later fails the 130 requirement.
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 100;
    return minor > 9 ? major * 100 + minor : major * 100 + minor * 10;
}

// ---- Detection -----------------------------------------------------------------------------------

namespace {

// A plain, case-sensitive substring search, so a text also matches inside a longer extension name.
// A null list matches nothing.
bool has_text(const char* extensions, const char* text)
{
    return extensions && std::strstr(extensions, text) != nullptr;
}

}  // namespace

// Works out the flags from the version number, the extension text or both, and touches neither GL
// nor the function table. A flag set here is a claim by the driver; fetch_entry_points may still
// clear it. When the extension list is null, as in a core-profile context, the version tests alone
// can turn a flag on.
bool OGL_detect_capabilities(OGL_caps& c, int v, const char* e)
{
    // True when at least one of the texts is present. Several are listed where the same feature
    // was published under more than one extension.
    auto any = [e](std::initializer_list<const char*> texts) {
        for (const char* t : texts)
            if (has_text(e, t)) return true;
        return false;
    };
    // No version test here, so anisotropic filtering depends on the extension text alone. The same
    // holds for shad_lod_avail, apple_fence_avail and layer_avail.
    c.aniso_avail = any({"GL_EXT_texture_filter_anisotropic"});
    c.pbo_avail = v >= 210 || any({"GL_ARB_pixel_buffer_object"});
    c.shad_lod_avail = any({"GL_ARB_shader_texture_lod"});
    c.gpu_shad4_avail = v >= 300 || any({"GL_EXT_gpu_shader4"});
    c.sync_avail = v >= 320 || any({"GL_ARB_sync"});
    c.seamless_avail = v >= 320 || any({"GL_ARB_seamless_cube_map"});
    c.timer_avail = v >= 330 || any({"GL_EXT_timer_query", "GL_ARB_timer_query"});
    c.copy_buf_avail = v >= 310 || any({"GL_ARB_copy_buffer"});
    c.array_tex_avail = v >= 310 || any({"GL_EXT_texture_array"});
    c.apple_fence_avail = any({"GL_APPLE_fence"});
    const bool fbo = v >= 300 || any({"GL_EXT_framebuffer_object", "GL_ARB_framebuffer_object"});
    c.frameblit_avail = v >= 300 || any({"GL_EXT_framebuffer_blit", "GL_ARB_framebuffer_object"});
    // The text has no GL_ prefix, which still matches because has_text looks for a substring. The
    // same goes for ARB_debug_output below.
    c.framebuffer_msaa = v >= 300 || any({"EXT_framebuffer_multisample", "GL_ARB_framebuffer_object"});
    c.drawbuf2_avail = v >= 300 || any({"GL_EXT_draw_buffers2"});
    c.packed_stencil = v >= 300 || any({"GL_EXT_packed_depth_stencil"});
    c.tex_float_avail = v >= 300 || any({"GL_ARB_texture_float"});
    c.texture_rg = v >= 300 || any({"GL_ARB_texture_rg"});
    c.framebuffer_srgb = v >= 300 || any({"GL_ARB_framebuffer_sRGB", "GL_EXT_framebuffer_sRGB"});
    c.ubo_avail = v >= 310 || any({"GL_ARB_uniform_buffer_object"});
    c.gshader_avail = v >= 320 || any({"GL_ARB_geometry_shader4"});
    c.instance_avail = v >= 400 || any({"GL_ARB_instanced_arrays"});
    c.tess_avail = v >= 400 || any({"GL_ARB_tessellation_shader"});
    c.program_binary_avail = v >= 410 || any({"GL_ARB_get_program_binary"});
    c.debug_avail = v >= 430 || any({"ARB_debug_output"});
    c.base_vert_avail = v >= 320 || any({"GL_ARB_draw_elements_base_vertex"});
    c.tex_multi_avail = v >= 320 || any({"GL_ARB_texture_multisample"});
    c.viewport_array_avail = v >= 410 || any({"GL_ARB_viewport_array"});
    c.tex_storage = v >= 420 || any({"GL_ARB_texture_storage"});
    c.buf_storage = v >= 440 || any({"GL_ARB_buffer_storage"});
    c.multi_bind = v >= 440 || any({"GL_ARB_multi_bind"});
    c.clip_control = v >= 450 || any({"GL_ARB_clip_control"});
    c.depth_float_avail = v >= 300 || any({"GL_ARB_depth_buffer_float"});
    // The ARB extension is enough alone, but the two AMD ones count only together, since one
    // covers the layer and the other the viewport index.
    c.layer_avail = any({"GL_ARB_shader_viewport_layer_array"}) ||
                    (has_text(e, "GL_AMD_vertex_shader_layer") && has_text(e, "GL_AMD_vertex_shader_viewport_index"));
    // Framebuffer object support is returned rather than stored in the caps; the caller hands it
    // to fetch_entry_points.
    return fbo;
}

// ---- Entry-point groups --------------------------------------------------------------------------

namespace {

// Turns a function name from an OGL_GL_FUNCS list into its text and its byte offset in
// OGL_gl_table. One list thus supplies both the name to look up and the slot to fill, and the two
// cannot drift apart.
#define OGL_SLOT_REF(name) {#name, offsetof(OGL_gl_table, name)},
const OGL_gl_slot_ref k_map_range[] = {OGL_GL_FUNCS_MAP_RANGE(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_vertex_arrays[] = {OGL_GL_FUNCS_VERTEX_ARRAYS(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_texture[] = {OGL_GL_FUNCS_TEXTURE(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_gshader[] = {OGL_GL_FUNCS_GSHADER(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_ubo[] = {OGL_GL_FUNCS_UBO(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_fbo[] = {OGL_GL_FUNCS_FBO(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_frameblit[] = {OGL_GL_FUNCS_FRAMEBLIT(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_fb_msaa[] = {OGL_GL_FUNCS_FB_MSAA(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_drawbuf2[] = {OGL_GL_FUNCS_DRAWBUF2(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_gpu_shad4[] = {OGL_GL_FUNCS_GPU_SHAD4(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_sync[] = {OGL_GL_FUNCS_SYNC(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_copy_buf[] = {OGL_GL_FUNCS_COPY_BUF(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_array_tex[] = {OGL_GL_FUNCS_ARRAY_TEX(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_base_vert[] = {OGL_GL_FUNCS_BASE_VERT(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_instance[] = {OGL_GL_FUNCS_INSTANCE(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_tess[] = {OGL_GL_FUNCS_TESS(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_tex_multi[] = {OGL_GL_FUNCS_TEX_MULTI(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_viewport_array[] = {OGL_GL_FUNCS_VIEWPORT_ARRAY(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_tex_storage[] = {OGL_GL_FUNCS_TEX_STORAGE(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_buf_storage[] = {OGL_GL_FUNCS_BUF_STORAGE(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_multi_bind[] = {OGL_GL_FUNCS_MULTI_BIND(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_clip_control[] = {OGL_GL_FUNCS_CLIP_CONTROL(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_program_binary[] = {OGL_GL_FUNCS_PROGRAM_BINARY(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_debug[] = {OGL_GL_FUNCS_DEBUG(OGL_SLOT_REF)};
const OGL_gl_slot_ref k_core[] = {OGL_GL_FUNCS_CORE(OGL_SLOT_REF)};
#undef OGL_SLOT_REF
// Stops the build when a function is added to or dropped from the core list without this count
// being changed too. That matters because one missing core function makes the whole set-up end
// early.
static_assert(sizeof k_core / sizeof k_core[0] == 126, "the core set has 126 functions");

// Fetches a group; false when any entry point is missing. `warn` writes the driver warning.
template <std::size_t N>
bool fetch(const OGL_gl_slot_ref (&group)[N], bool try_core, bool warn = true)
{
    // The loop carries on after a failure, so the log names each missing function of the group and
    // not just the first.
    bool complete = true;
    for (const OGL_gl_slot_ref& ref : group) {
        void* p = OGL_get_proc_address(ref.name, try_core);
        // Stored even when null, so a pointer left from an earlier set-up cannot survive in the
        // slot.
        OGL_gl_slot(ref.offset) = p;
        if (!p) {
            complete = false;
            if (warn) {
                const std::string line = std::string("WARNING: extension missing proc ") + ref.name +
                                         ".  This is a problem with your video driver.\n";
                UTL_log_raw(line.c_str());
            }
        }
    }
    return complete;
}

// Nulls the slots of a group that is not fetched, so that pointer tests such as the one in
// OGL_fence_finish see the function as absent.
template <std::size_t N>
void clear_group(const OGL_gl_slot_ref (&group)[N])
{
    for (const OGL_gl_slot_ref& ref : group) OGL_gl_slot(ref.offset) = nullptr;
}

// A capability's group: fetched only when the flag is on; a missing function clears the flag.
template <std::size_t N>
void fetch_flag_group(std::int32_t& flag, const OGL_gl_slot_ref (&group)[N], bool try_core)
{
    // A flag that is off never comes on here. After a partly failed fetch the flag is 0 but the
    // functions that were found stay in their slots, so callers must go by the flag and not by a
    // single pointer.
    if (!flag) {
        clear_group(group);
        return;
    }
    if (!fetch(group, try_core)) flag = 0;
}

// The default for viewport_proc. It reads the g_gl slot at the time of the call, so its own
// address stays good when the table is filled again.
void viewport_plain(int x, int y, int width, int height) { g_gl.glViewport(x, y, width, height); }

// Indexed by video_card_class, which force_values sets to 0 or 1; the order must match.
const char* const k_card_class_names[] = {"DX10 or 11 - With instancing", "DX11+ VR Ready"};
const char* const k_web_line = "Please visit www.talvor.example for system requirements and tech support information.";
const char* const k_minimum_line = "Please visit www.talvor.example for the minimum system requirements.";
const char* const k_support_line = "For technical support, write to support@talvor.example.";
const char* const k_send_log_line = "Please send your log file to support@talvor.example so that we can debug this.";

// Starts from 0 because GL leaves the output alone when it rejects an enumerant. A limit the
// driver does not know therefore reads as 0 and not as garbage.
int get_int(GLenum what)
{
    GLint v = 0;
    g_gl.glGetIntegerv(what, &v);
    return v;
}

}  // namespace

// ---- The log -------------------------------------------------------------------------------------

std::string OGL_capability_log(const OGL_caps& c, const OGL_caps_limits& l)
{
    // Driver strings may be null, and building a std::string from null is undefined, so null
    // becomes empty text.
    auto str = [](const char* s) { return std::string(s ? s : ""); };
    auto num = [](int v) { return std::to_string(v); };
    std::string out = "\n";
    out += "OpenGL Vendor    : " + str(c.vendor) + "\n";
    out += "OpenGL Render    : " + str(c.renderer) + "\n";
    out += "OpenGL Version   : " + str(c.version) + " (" + num(c.gl_version) + "/" + num(c.gl_patch) + ")\n";
    out += "OpenGL Extensions: " + str(c.extensions) + "\n";
    out += "\n";
    // Three outcomes in one field: "1" for GL sync objects, "apple" when just the Apple fence is
    // there, "0" for neither. GL sync wins when both are present.
    const char* fence = c.sync_avail ? "1" : (c.apple_fence_avail ? "apple" : "0");
    out += "threaded_avail   : " + num(c.threaded_avail) + "\taniso_avail      : " + num(c.aniso_avail) +
           "\ttimer_avail      : " + num(c.timer_avail) + "\tsync/fence       : " + fence + "\n";
    out += "pbo_avail        : " + num(c.pbo_avail) + "\tframeblit_avail  : " + num(c.frameblit_avail) +
           "\tframebuffer_msaa : " + num(c.framebuffer_msaa) + "\n";
    out += "gpu_shad4_avail  : " + num(c.gpu_shad4_avail) + "\tshad_lod_avail   : " + num(c.shad_lod_avail) +
           "\tarray_tex_avail  : " + num(c.array_tex_avail) + "\ttexture_rg       : " + num(c.texture_rg) + "\n";
    out += "tex_float_avail  : " + num(c.tex_float_avail) + "\tseamless_avail   : " + num(c.seamless_avail) +
           "\tdrawbuf2_avail   : " + num(c.drawbuf2_avail) + "\tpacked_stencil   : " + num(c.packed_stencil) + "\n";
    out += "framebuffer_srgb : " + num(c.framebuffer_srgb) + "\tcopy_buf_avail   : " + num(c.copy_buf_avail) +
           "\tubo_avail        : " + num(c.ubo_avail) + "\tgshader_avail    : " + num(c.gshader_avail) + "\n";
    out += "base_vert_avail  : " + num(c.base_vert_avail) + "\ttex_multi_avail  : " + num(c.tex_multi_avail) +
           "\tdepth_float_avail: " + num(c.depth_float_avail) + "\n";
    // The viewport_arr column joins two flags: it shows 1 only if both viewport arrays and layer
    // selection are available, so a 0 does not say which of them is missing.
    out += "instance_avail   : " + num(c.instance_avail) + "\ttess_avail       : " + num(c.tess_avail) +
           "\tviewport_arr     : " + num(c.viewport_array_avail && c.layer_avail ? 1 : 0) +
           "\ttex_storage      : " + num(c.tex_storage) + "\n";
    out += "buf_storage      : " + num(c.buf_storage) + "\tmulti_bind       : " + num(c.multi_bind) +
           "\tclip_control     : " + num(c.clip_control) + "\tprogram binary   : " + num(c.program_binary_avail) + "\n";
    out += "debug_avail      : " + num(c.debug_avail) + "\n";
    out += "max tex units    : " + num(c.max_tex_units) + " (" + num(c.tex_image_units) + "/" + num(c.tex_coord_sets) +
           ")\n";
    out += UTL_string_printf("max iso filtering: %f\n", static_cast<double>(c.max_aniso));
    out += "max samples      : " + num(c.max_samples) + "\n";
    out += "max texture size : " + num(c.max_texture_size) + " (hardware limit)\n";
    out += UTL_string_printf("max point size   : %f\n", static_cast<double>(l.max_point_size));
    out += "idx in vram      : " + num(c.idx_in_vram) + "\n";
    out += "GLSL Version     :" + str(l.glsl_text) + "/" + num(c.glsl_version) + "\n";
    // Seven shader limits without labels, so a reader of the log depends on their order:
    // attributes, vertex uniforms, varyings, combined units, vertex units, fragment uniforms,
    // uniform block size.
    out += "(" + num(l.vertex_attribs) + "/" + num(l.vertex_uniform_components) + "/" + num(l.varying_floats) + "/" +
           num(l.combined_texture_units) + "/" + num(l.vertex_texture_units) + "/" +
           num(l.fragment_uniform_components) + "/" + num(l.uniform_block_size) + ")\n";
    // The class is folded to 0 or 1 first, so no value can index past the two names.
    out += std::string("This video card is: ") + k_card_class_names[c.video_card_class ? 1 : 0];
    if (l.map_range_found) out += " (found glMapBufferRange)";
    out += "\n";
    return out;
}

// ---- Requirements --------------------------------------------------------------------------------

std::string OGL_requirement_message(const OGL_caps& c)
{
    // An empty result means the requirements are met. The tests form a chain and the first failure
    // gives the text: GL 2.1 with GLSL 1.20 reports the OpenGL version alone. The flags must
    // already have been through fetch_entry_points, so that a feature with missing functions
    // counts as absent.
    std::string message;
    if (c.gl_version < 300) {
        message =
            "Your graphics hardware and drivers cannot support Talvor. Talvor requires at least OpenGL 3.0 on "
            "Linux and Windows.";
    } else if (c.glsl_version < 130) {
        message =
            "Your graphics hardware cannot support Talvor. Talvor requires at least GLSL 1.30 or newer on Linux "
            "and Windows.";
    } else if (!(c.frameblit_avail && c.framebuffer_msaa && c.gpu_shad4_avail && c.drawbuf2_avail && c.packed_stencil &&
                 c.texture_rg && c.framebuffer_srgb && c.array_tex_avail && c.base_vert_avail && c.instance_avail)) {
        message = "Your graphics hardware cannot support Talvor. Talvor requires a DX10-class graphics card or newer.";
    }
    // "GDI Generic" is the software renderer built into Windows, seen when no vendor driver is
    // installed. Its old GL version would produce the hardware message, so this comes last and
    // replaces it with the real cause.
    if (c.renderer && std::strcmp(c.renderer, "GDI Generic") == 0)
        message = "You do not have OpenGL drivers installed.";
    return message;
}

// ---- Set-up, in order ----------------------------------------------------------------------------

void OGL_reset_caps(OGL_caps& caps) { caps = OGL_caps{}; }

namespace {

// 1. Strings and version; answers the version.
int read_strings(OGL_caps& c)
{
    // The caps keep the pointers GL returns and copy no text, so nobody may free or change these
    // strings.
    c.vendor = reinterpret_cast<const char*>(g_gl.glGetString(GL_VENDOR));
    c.renderer = reinterpret_cast<const char*>(g_gl.glGetString(GL_RENDERER));
    c.version = reinterpret_cast<const char*>(g_gl.glGetString(GL_VERSION));
    int patch = 0;
    const int v = OGL_parse_gl_version(c.version, &patch);
    c.gl_version = v;
    c.gl_patch = patch;
    c.extensions = reinterpret_cast<const char*>(g_gl.glGetString(GL_EXTENSIONS));
    return v;
}

// 3. Entry points, in the fetch order; false when the core set is incomplete.
bool fetch_entry_points(OGL_caps& c, int v, bool fbo_avail, bool& map_range_found)
{
    // Gathers the results that must hold for the set-up to go on: the vertex array group from 3.0
    // up, the texture group and the core group. The other groups can fail without changing it.
    bool core_complete = true;
    const bool map_range = v >= 300 || has_text(c.extensions, "GL_ARB_map_buffer_range");
    map_range_found = false;
    // Fetched without warnings, because a missing map-range function is tolerated; the outcome
    // goes into map_range_found and not into core_complete.
    if (map_range) map_range_found = fetch(k_map_range, false, false);
    else clear_group(k_map_range);
    if (v >= 300) core_complete &= fetch(k_vertex_arrays, false);
    else clear_group(k_vertex_arrays);
    // The &= does not short-circuit, so the fetch runs even after an earlier failure. The slots
    // are filled and the log lists the missing functions of the later groups too.
    core_complete &= fetch(k_texture, false);
    // From here most groups hang on a flag, which drops to 0 when a function is missing. The last
    // argument becomes true for some groups from a given version on and is passed through to
    // OGL_get_proc_address.
    fetch_flag_group(c.gshader_avail, k_gshader, v >= 320);
    fetch_flag_group(c.ubo_avail, k_ubo, false);
    // No field of the caps holds this answer, so the value returned by detection chooses between
    // fetching and clearing.
    if (fbo_avail) fetch(k_fbo, false);
    else clear_group(k_fbo);
    fetch_flag_group(c.frameblit_avail, k_frameblit, false);
    fetch_flag_group(c.framebuffer_msaa, k_fb_msaa, false);
    fetch_flag_group(c.drawbuf2_avail, k_drawbuf2, v >= 300);
    fetch_flag_group(c.gpu_shad4_avail, k_gpu_shad4, v >= 300);
    fetch_flag_group(c.sync_avail, k_sync, false);
    fetch_flag_group(c.copy_buf_avail, k_copy_buf, false);
    fetch_flag_group(c.array_tex_avail, k_array_tex, v >= 310);
    fetch_flag_group(c.base_vert_avail, k_base_vert, false);
    fetch_flag_group(c.instance_avail, k_instance, v >= 400);
    fetch_flag_group(c.tess_avail, k_tess, false);
    fetch_flag_group(c.tex_multi_avail, k_tex_multi, false);
    fetch_flag_group(c.viewport_array_avail, k_viewport_array, false);
    fetch_flag_group(c.tex_storage, k_tex_storage, false);
    fetch_flag_group(c.buf_storage, k_buf_storage, false);
    fetch_flag_group(c.multi_bind, k_multi_bind, false);
    fetch_flag_group(c.clip_control, k_clip_control, false);
    fetch_flag_group(c.program_binary_avail, k_program_binary, false);
    fetch_flag_group(c.debug_avail, k_debug, v >= 430);
    core_complete &= fetch(k_core, false);
    return core_complete;
}

// 5. Viewport workaround.
void choose_viewport_proc(OGL_caps& c)
{
    // Set before the test, so viewport_proc has a target whichever way the test goes.
    c.viewport_proc = &viewport_plain;
    // Runs after the fetch, when viewport_array_avail also means that the group's functions were
    // found. The vendor match is case-sensitive: "ATI Technologies Inc." matches, while "NVIDIA
    // Corporation" does not, although it contains "ati" in small letters.
    if (c.viewport_array_avail && has_text(c.vendor, "ATI") && !g_command_line.has_option("--no_workaround")) {
        c.viewport_proc = &OGL_viewport_indexed_bypass;
        UTL_log_raw("Bypassing glViewport for AMD drivers.");
    }
}

// 6. Shader limits, for the log only.
void read_shader_limits(const OGL_caps& c, OGL_caps_limits& limits)
{
    limits.vertex_attribs = get_int(GL_MAX_VERTEX_ATTRIBS);
    limits.vertex_uniform_components = get_int(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    limits.varying_floats = get_int(GL_MAX_VARYING_FLOATS);
    limits.combined_texture_units = get_int(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    limits.vertex_texture_units = get_int(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    limits.fragment_uniform_components = get_int(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS);
    // Asked for only with uniform buffers present, because the enumerant would otherwise raise a
    // GL error. The log shows 0 in that case.
    limits.uniform_block_size = c.ubo_avail ? get_int(GL_MAX_UNIFORM_BLOCK_SIZE) : 0;
}

// 7. GLSL version.
void read_glsl_version(OGL_caps& c, OGL_caps_limits& limits)
{
    const char* glsl = reinterpret_cast<const char*>(g_gl.glGetString(GL_SHADING_LANGUAGE_VERSION));
    limits.glsl_text = glsl ? glsl : "<null string>";
    c.glsl_version = 100;
    c.glsl_version = OGL_parse_glsl_version(glsl);
}

// 8. Other limits.
void read_other_limits(OGL_caps& c, OGL_caps_limits& limits)
{
    // A maximum of 1 means no anisotropic filtering. It remains when aniso_avail is off, since the
    // query further down is then skipped.
    c.max_aniso = 1.0f;
    c.max_samples = 1;
    c.max_samples = get_int(GL_MAX_SAMPLES);
    c.tex_image_units = get_int(GL_MAX_TEXTURE_IMAGE_UNITS);
    c.max_tex_units = c.tex_image_units;
    c.tex_coord_sets = get_int(GL_MAX_TEXTURE_COORDS);
    if (c.aniso_avail) g_gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &c.max_aniso);
    c.max_texture_size = get_int(GL_MAX_TEXTURE_SIZE);
    // GL returns a pair, smallest then largest size, so both floats need room even though only the
    // second is kept.
    GLfloat point_range[2] = {0.0f, 0.0f};
    g_gl.glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
    limits.max_point_size = point_range[1];
    // A failed query reads as 0, and this raises it to one unit.
    if (c.max_tex_units == 0) c.max_tex_units = 1;
    if (g_command_line.has_option("--num_units")) {
        const std::string value = g_command_line.get_option("--num_units");
        // Accepts digits only: "8" gives 8 units, while "-1", "8x" and an empty value are ignored
        // and leave the driver's number in place.
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            c.max_tex_units = std::atoi(value.c_str());
    }
}

// 9. Consistency.
void make_consistent(OGL_caps& c)
{
    // Needs the GLSL version, so it comes after read_glsl_version. The limit is 150, so a driver
    // with GLSL 1.40 also loses uniform buffers here, even when the fetch found their functions.
    if (c.glsl_version < 150 && c.ubo_avail) {
        UTL_log_raw("No UBOs if GLSL < 1.5.\n");
        c.ubo_avail = 0;
    }
}

// 10. Switches.
void apply_switches(OGL_caps& c)
{
    // The switches can turn features off but not on. They are applied before force_values, so they
    // also count towards the card class: --no_pbos, --no_fence or --no_ubos alone brings it down
    // to 0.
    if (g_command_line.has_option("--no_pbos")) c.pbo_avail = 0;
    if (g_command_line.has_option("--no_idx_vram")) c.idx_in_vram = 0;
    if (g_command_line.has_option("--no_subtex")) c.subtex_avail = 0;
    // The flag and the limit change together, so code that looks at max_aniso alone also stops
    // filtering.
    if (g_command_line.has_option("--no_aniso_filtering")) {
        c.aniso_avail = 0;
        c.max_aniso = 1.0f;
    }
    if (g_command_line.has_option("--no_tess")) c.tess_avail = 0;
    // Clears both kinds of fence. The log then shows 0, and OGL_fence_finish takes its glFlush
    // path.
    if (g_command_line.has_option("--no_fence")) {
        c.apple_fence_avail = 0;
        c.sync_avail = 0;
    }
    if (g_command_line.has_option("--no_ubos")) c.ubo_avail = 0;
    if (g_command_line.has_option("--no_timer")) c.timer_avail = 0;
    (void)g_command_line.has_option("--no_shadercache");  // binaries are off in any case
}

// 11. Forced values.
void force_values(OGL_caps& c)
{
    // Overrides whatever detection and the fetch found, so this step must stay after them.
    c.program_binary_avail = 0;
    c.threaded_avail = 0;
    // Class 1 needs all nine features at once; a single missing one gives class 0. It is worked
    // out last, from flags already trimmed by missing functions, the GLSL check and the switches.
    c.video_card_class = (c.viewport_array_avail && c.layer_avail && c.ubo_avail && c.buf_storage &&
                          c.tex_multi_avail && c.sync_avail && c.pbo_avail && c.clip_control && c.depth_float_avail)
                             ? 1
                             : 0;
}

// 13. Requirements; false when the set-up ends here (the fatal report returned, in tests).
bool check_requirements(const OGL_caps& c)
{
    const std::string message = OGL_requirement_message(c);
    if (message.empty()) return true;
    // With --force_run the user is warned and the set-up goes on as if the requirements were met,
    // including the software renderer and anti-aliasing steps.
    if (g_command_line.has_option("--force_run")) {
        MACIBM_alert(
            TRN_translate(message), TRN_translate("Your system does not meet Talvor’s hardware requirements."),
            TRN_translate("You have used the force-run command inline option to run Talvor anyway, but it may crash."),
            TRN_translate(k_web_line), 1, __FILE__, __LINE__);
        return true;
    }
    MACIBM_alert(TRN_translate(message), TRN_translate("First, try updating or re-installing your graphics drivers."),
                 TRN_translate("If this does not help, check your graphics card specifications."),
                 TRN_translate(k_support_line), 4, __FILE__, __LINE__);
    return false;
}

// 14. Software renderer.
void warn_of_software_renderer(const OGL_caps& c)
{
    // These are whole-string comparisons, so "GDI Generic" does not match; OGL_requirement_message
    // deals with that one. The result is a warning, and the set-up continues.
    if (c.renderer && (std::strcmp(c.renderer, "GENERIC") == 0 || std::strcmp(c.renderer, "Generic") == 0 ||
                       std::strcmp(c.renderer, "generic") == 0 || std::strcmp(c.renderer, "Mesa GLX Indirect") == 0)) {
        MACIBM_alert(
            TRN_translate("Cannot find a video card that can handle OpenGL that has correctly installed drivers."),
            TRN_translate("You can still run the simulator, but the frame rate will not allow for a good simulation."),
            TRN_translate("For you to fly realistically, you must use a video card that can handle OpenGL."),
            TRN_translate(k_minimum_line), 1, __FILE__, __LINE__);
    }
}

// 15. Anti-aliasing as the driver really gave it.
void match_fsaa_to_driver()
{
    // The driver's control panel can override what the program asked for, so the sample count is
    // read back from GL. Fewer than 2 samples means no anti-aliasing.
    const int samples = get_int(GL_SAMPLES);
    if (samples < 2 && QORVIS_get_fsaa_level() > 0) {
        QORVIS_set_fsaa_level(0);
        UTL_log_raw(
            "Note: Talvor preferences are set to enable FSAA, but it is disabled by the driver control panel.\n");
    } else if (samples > 1 && QORVIS_get_fsaa_level() == 0) {
        // Turns a sample count into a level: 4 gives 2, 8 gives 3, 16 gives 4, and other counts
        // above 1 give 1. When a level is already set and the driver multisamples, nothing
        // changes, even if the two amounts differ.
        QORVIS_set_fsaa_level(samples == 4 ? 2 : samples == 8 ? 3 : samples == 16 ? 4 : 1);
        UTL_log_raw(
            "Note: Talvor preferences are set to disable FSAA, but it is enabled by the driver control panel.\n");
    }
}

}  // namespace

// Needs a current context and a GL table in which glGetString already works. It changes
// idx_in_vram and subtex_avail only by clearing them on a switch, so their starting values come
// from the caller's caps.
void OGL_init_extensions(OGL_caps& c)
{
    const int v = read_strings(c);
    // 2. Capability detection.
    const bool fbo_avail = OGL_detect_capabilities(c, v, c.extensions);
    bool map_range_found = false;
    // 4. Core check.
    if (!fetch_entry_points(c, v, fbo_avail, map_range_found)) {
        // These texts are passed untranslated, unlike those in the later alerts. On this path the
        // viewport choice, limits and switches have not been applied.
        MACIBM_alert("Talvor requires at least an OpenGL 2.0 driver to run.",
                     "Please install an up to date driver before launching Talvor.", "", "", 4, __FILE__, __LINE__);
        return;  // only reached when the report returns (tests)
    }
    choose_viewport_proc(c);
    OGL_caps_limits limits;
    read_shader_limits(c, limits);
    read_glsl_version(c, limits);
    read_other_limits(c, limits);
    make_consistent(c);
    apply_switches(c);
    force_values(c);
    // 12. Capability log.
    limits.map_range_found = map_range_found && g_gl.glMapBufferRange && g_gl.glFlushMappedBufferRange;
    // Written and flushed before the requirements are checked, because that check can end the
    // program. The log then still shows which capability was lacking.
    UTL_log_raw(OGL_capability_log(c, limits).c_str());
    UTL_log_flush();
    if (!check_requirements(c)) return;
    warn_of_software_renderer(c);
    match_fsaa_to_driver();
}

// ---- Other operations ----------------------------------------------------------------------------

void OGL_fence_finish(const OGL_caps& caps)
{
    // Tests the pointer as well as the flag, so a table that was not filled leads to the fallback
    // and not to a null call.
    if (caps.sync_avail && g_gl.glFenceSync) {
        GLsync fence = g_gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // The flush bit makes sure the fence reaches the GPU, since waiting on one still sitting
        // in the queue could not succeed. The timeout is in nanoseconds: 20000000000 is 20
        // seconds, after which the code goes on whatever the outcome.
        g_gl.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 20000000000ull);
        g_gl.glDeleteSync(fence);
    } else {
        // glFlush submits the commands without waiting for them, so callers on this path get no
        // guarantee that the GPU has finished.
        g_gl.glFlush();
    }
}

// Sets viewport 0 alone, whereas glViewport sets them all on drivers with viewport arrays. It must
// not be called without glViewportIndexedf; choose_viewport_proc installs it only when
// viewport_array_avail is on.
void OGL_viewport_indexed_bypass(int x, int y, int width, int height)
{
    g_gl.glViewportIndexedf(0, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height));
}

void OGL_disable_threaded_context(OGL_caps& caps) { caps.threaded_avail = 0; }

// Clearing the flag before the alert makes a second report return at once, so several failing
// workers lead to one message. Nothing is shown if threading was already off.
void OGL_report_worker_context_failure(OGL_caps& caps)
{
    if (!caps.threaded_avail) return;
    caps.threaded_avail = 0;
    MACIBM_alert(TRN_translate("There was a problem setting up OpenGL."),
                 TRN_translate("You can still fly, but you may experience pauses during flight while scenery loads."),
                 "", TRN_translate(k_send_log_line), 3, __FILE__, __LINE__);
}

// The caps are not read. Within OGL_fbo this is the report for a framebuffer that GL calls
// incomplete.
void OGL_report_setup_failure(const OGL_caps&)
{
    MACIBM_alert(TRN_translate("There was a problem setting up OpenGL."), "", TRN_translate(k_send_log_line), "", 5,
                 __FILE__, __LINE__);
}
