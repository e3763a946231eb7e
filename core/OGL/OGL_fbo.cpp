// Render targets, the attachment report and texture blits.
//   - binding cache and construction
//   - textures (rebuild, release)
//   - begin/end of drawing
//   - attachment report
//   - blit
#include "core/OGL/OGL_fbo.h"

#include "core/OGL/OGL_blur.h"
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_enum_names.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/TEX_format.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_log.h"
#include "platform/QORVIS_window.h"

#include <memory>

// ---- Binding cache and construction ------------------------------------------------------------

void OGL_bind_framebuffer(GLuint framebuffer)
{
    // The context remembers the bound framebuffer, and a repeated bind costs nothing. This holds
    // only while binds go through this function; a direct GL bind would leave the record wrong and
    // a later call could be skipped. A current context is required.
    OGL_context* c = OGL_current_context();
    if (c->framebuffer == framebuffer) return;
    // Queued vertices were meant for the old framebuffer, so they are drawn before the binding
    // changes.
    OGL_flush_immediate();
    c->framebuffer = framebuffer;
    g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER, framebuffer);
}

OGL_fbo::OGL_fbo(std::uint32_t format, int flags, int width, int height, int depth, const std::string& name)
    : m_width(width), m_height(height), m_depth(depth), m_format(format), m_name(name)
{
    // glGen only reserves a name; the object comes into being when it is first bound. Hence the
    // bind and immediate return to the previous framebuffer, and the same for the depth
    // renderbuffer. Neither gets storage here: rebuild_textures allocates it when the target is
    // first realized or drawn into.
    g_gl.glGenFramebuffersEXT(1, &m_framebuffer);
    const GLuint before = OGL_current_context()->framebuffer;
    OGL_bind_framebuffer(m_framebuffer);
    OGL_bind_framebuffer(before);
    if (flags & OGL_fbo_own_depth) {
        g_gl.glGenRenderbuffersEXT(1, &m_depth_buffer);
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, m_depth_buffer);
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, 0);
    }
}

OGL_fbo::~OGL_fbo()
{
    OGL_context* c = OGL_current_context();
    // A target dropped while drawn into hands the drawing back to what was current before.
    while (c && c->current_target == this && !m_saved.empty()) end_draw();
    // Comes after the loop above, so the colour texture is not freed while this is still the
    // current target.
    release_textures();
    if (!c) return;
    // GL falls back to framebuffer 0 when a bound one is deleted, without the cache noticing.
    // Binding 0 through OGL_bind_framebuffer first keeps the record correct, even if GL later
    // reuses the name.
    if (c->framebuffer == m_framebuffer) OGL_bind_framebuffer(0);
    if (m_depth_buffer) g_gl.glDeleteRenderbuffersEXT(1, &m_depth_buffer);
    if (m_framebuffer) g_gl.glDeleteFramebuffersEXT(1, &m_framebuffer);
}

bool OGL_fbo::set_size(int width, int height, int depth)
{
    // Only records the size and tells whether it changed. The textures keep the old size until
    // realize or begin_draw finds the mismatch.
    if (width == m_width && height == m_height && depth == m_depth) return false;
    m_width = width;
    m_height = height;
    m_depth = depth;
    return true;
}

void OGL_fbo::realize()
{
    // A rebuild leaves this target's framebuffer bound, so the earlier one is put back. When
    // rebuild_textures returns false the binding is already as it was.
    const GLuint before = OGL_current_context()->framebuffer;
    if (rebuild_textures()) OGL_bind_framebuffer(before);
}

// ---- Textures ----------------------------------------------------------------------------------

bool OGL_fbo::rebuild_textures()
{
    // Cheap test for the usual case: the texture exists and all three dimensions match. This lets
    // begin_draw call here for each use.
    if (m_color && m_color->m_width == m_width && m_color->m_height == m_height && m_color->m_depth == m_depth)
        return false;
    release_textures();
    // A target without a size ends up with no texture, and the false result tells callers that the
    // binding was left alone.
    if (!has_size()) return false;
    m_color = TEX_manager().create_dynamic(m_format | 0x1082000, nullptr, m_width, m_height, m_depth, 0,
                                           "fbo-" + m_name + "-fbu");
    // Left bound on return, which begin_draw relies on; realize undoes it.
    OGL_bind_framebuffer(m_framebuffer);
    OGL_attach_texture(GL_COLOR_ATTACHMENT0, m_color->m_target, m_color->m_gl_name.load(), 0, 0);
    if (m_depth_buffer) {
        // The renderbuffer keeps its name and gets new storage, so its depth image follows the
        // size of the colour texture.
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, m_depth_buffer);
        g_gl.glRenderbufferStorageEXT(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, m_width, m_height);
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, 0);
        g_gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth_buffer);
    }
    const GLenum status = g_gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    // An incomplete framebuffer is logged and reported, yet the result is still true, because the
    // binding did change and the caller has to know. The dump reads the bound framebuffer, so it
    // must come before any other bind.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        OGL_fbo_dump_info(m_name, status);
        OGL_report_setup_failure(g_ogl_caps);
    }
    return true;
}

void OGL_fbo::release_textures()
{
    if (!m_color) return;
    // Detached first, so the texture's memory goes with it rather than with the framebuffer.
    if (OGL_context* c = OGL_current_context()) {
        const GLuint before = c->framebuffer;
        OGL_bind_framebuffer(m_framebuffer);
        OGL_attach_texture(GL_COLOR_ATTACHMENT0, m_color->m_target, 0, 0, 0);
        OGL_bind_framebuffer(before);
    }
    // The pointer is cleared so that a second release, for instance from the destructor, returns
    // at the first test.
    TEX_release_dynamic(m_color);
    m_color = nullptr;
}

void OGL_fbo::bind_color_texture(int unit)
{
    // Does nothing before the first realize or begin_draw, so whatever was bound to the unit stays
    // there.
    if (m_color) m_color->bind(unit);
}

// ---- Begin and end of drawing ------------------------------------------------------------------

namespace {

// Copies the view part of the shared OGL_ui_frame, so end_draw can put it back through set_view.
OGL_fbo::frame_view current_view()
{
    const OGL_ui_frame_t& f = OGL_ui_frame;
    return {f.view_left, f.view_bottom, f.view_right, f.view_top, f.window_width, f.window_height};
}

void set_view(const OGL_fbo::frame_view& v)
{
    OGL_ui_frame.view_left = v.left;
    OGL_ui_frame.view_bottom = v.bottom;
    OGL_ui_frame.view_right = v.right;
    OGL_ui_frame.view_top = v.top;
    OGL_ui_frame.window_width = v.window_width;
    OGL_ui_frame.window_height = v.window_height;
}

void set_srgb_writes(bool on)
{
    if (on) g_gl.glEnable(GL_FRAMEBUFFER_SRGB);
    else g_gl.glDisable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace

bool OGL_fbo::begin_draw()
{
    // On false nothing was saved or changed, so the caller must not call end_draw for it; with an
    // outer begin_draw open on the same target, that would close the outer one.
    if (!has_size()) return false;
    // Whatever is queued belongs to the target it was drawn for.
    OGL_flush_immediate();
    OGL_context* c = OGL_current_context();
    // Read before the target switches, for the comparison further down.
    const bool srgb_before = OGL_target_is_srgb();
    // A reference into m_saved that is filled over the next lines, so nothing in between may add
    // to m_saved. One entry per begin_draw lets targets nest, even the same one.
    saved_state& saved = m_saved.emplace_back();
    saved.target = c->current_target;
    saved.target_kind = c->target_kind;
    c->target_kind = (m_format & TEX_fmt_float) ? 1 : 0;
    c->current_target = this;
    // Must be taken before rebuild_textures, which may bind this target's own framebuffer.
    saved.framebuffer = c->framebuffer;
    // A true result means the framebuffer is already bound; otherwise it is bound here.
    if (!rebuild_textures()) OGL_bind_framebuffer(m_framebuffer);

    saved.view = current_view();
    // The view becomes the whole target with its origin at 0, 0. A 512 by 256 target gets right
    // 512 and top 256, and the same numbers as window size.
    set_view({0.0f, 0.0f, static_cast<float>(m_width), static_cast<float>(m_height), m_width, m_height});

    // The colour texture may still be recorded as bound for sampling.
    OGL_invalidate_texture_bindings();
    const bool srgb_now = OGL_target_is_srgb();
    if (srgb_now != srgb_before) set_srgb_writes(srgb_now);
    g_gl.glDisable(GL_MULTISAMPLE);
    return true;
}

void OGL_fbo::end_draw()
{
    // Without a matching begin_draw there is nothing to restore, so the call has no effect.
    if (m_saved.empty()) return;
    // Draws what is still queued while this target and its view are in force.
    OGL_flush_immediate();
    OGL_context* c = OGL_current_context();
    OGL_fbo_flush_per_frame().set(OGL_fbo_flush_per_frame().get_float() + 1.0f);
    // A copy and not a reference, because pop_back destroys the entry.
    const saved_state saved = m_saved.back();
    m_saved.pop_back();
    set_view(saved.view);
    c->target_kind = saved.target_kind;
    c->current_target = saved.target;
    OGL_bind_framebuffer(saved.framebuffer);
    // Unlike begin_draw this sets the state without comparing, so a change made while drawing does
    // not leak out. Without sRGB framebuffer support it is switched off.
    set_srgb_writes(g_ogl_caps.framebuffer_srgb && OGL_target_is_srgb());

    // Of the bits in the mask, only the mipmap one may be set. The smaller levels are made after
    // the framebuffer is switched back, from the image that was just drawn.
    if ((m_format & 0x270) == TEX_fmt_mipmap && m_color) {
        OGL_set_graphics_state(1, 1, 1, 1, 1, 1);
        m_color->bind(0);
        g_gl.glGenerateMipmapEXT(m_color->m_target);
    }
    // Multisampling returns only when drawing goes back to the window and anti-aliasing is on.
    // Ending a nested target leaves it off for the outer one.
    if (c->current_target || QORVIS_get_fsaa_level() <= 0) g_gl.glDisable(GL_MULTISAMPLE);
    else g_gl.glEnable(GL_MULTISAMPLE);
}

// ---- Attachment report -------------------------------------------------------------------------

namespace {

// The size line and the two bit-depth lines of an image; v holds width, height, internal format
// and the red, green, blue, alpha, depth and stencil sizes.
void write_image(std::string& out, const std::string& head, const GLint v[9])
{
    // The indexes into v follow the key tables in report_renderbuffer and report_texture, so a
    // change of order must be made in all three places.
    const auto n = [](GLint x) { return std::to_string(x); };
    out += head + n(v[0]) + " x " + n(v[1]) + " format = " + OGL_gl_enum_name(static_cast<std::uint32_t>(v[2])) + "\n";
    out += "       Red: " + n(v[3]) + ", Green: " + n(v[4]) + ", Blue: " + n(v[5]) + " Alpha: " + n(v[6]) + "\n";
    out += "       Depth bits: " + n(v[7]) + " Stencil: " + n(v[8]) + "\n";
}

void report_renderbuffer(std::string& out, GLuint name)
{
    if (!g_gl.glIsRenderbufferEXT(name)) {
        out += "       WARNING: this is not a valid Render Buffer!";
        return;
    }
    // The report binds the renderbuffer to query it and then restores the earlier binding, so that
    // logging does not disturb the drawing state.
    GLint before = 0;
    g_gl.glGetIntegerv(GL_RENDERBUFFER_BINDING, &before);
    g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, name);
    GLint v[9] = {};
    const GLenum keys[9] = {GL_RENDERBUFFER_WIDTH,      GL_RENDERBUFFER_HEIGHT,     GL_RENDERBUFFER_INTERNAL_FORMAT,
                            GL_RENDERBUFFER_RED_SIZE,   GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                            GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE};
    for (int i = 0; i < 9; ++i) g_gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER, keys[i], &v[i]);
    g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, static_cast<GLuint>(before));
    write_image(out, "       ", v);
}

void report_texture(std::string& out, GLenum attachment, GLuint name)
{
    if (!g_gl.glIsTexture(name)) {
        out += "       WARNING: this is nota valid texture!";
        return;
    }
    // The attachment may point at a smaller mip level, and the sizes are then read from that level
    // and not from level 0.
    GLint level = 0, before = 0;
    g_gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL,
                                                  &level);
    g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    g_gl.glBindTexture(GL_TEXTURE_2D, name);
    GLint v[9] = {};
    const GLenum keys[9] = {GL_TEXTURE_WIDTH,      GL_TEXTURE_HEIGHT,     GL_TEXTURE_INTERNAL_FORMAT,
                            GL_TEXTURE_RED_SIZE,   GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                            GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE};
    for (int i = 0; i < 9; ++i) g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, keys[i], &v[i]);
    g_gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(before));
    write_image(out, "       Mip level " + std::to_string(level) + ": ", v);
}

}  // namespace

std::string OGL_fbo_dump_info(const std::string& name, GLenum status)
{
    std::string out;
    GLint id = 0;
    // Describes whichever framebuffer is bound now; the name is just a label for the log.
    // Framebuffer 0, the window's own, is not an object and takes the first branch.
    g_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    if (!g_gl.glIsFramebufferEXT(static_cast<GLuint>(id))) {
        out += "FBO " + name + " ID: " + std::to_string(id) + " is not a real FBO object.\n";
    } else {
        out += "Info for FBO: " + std::to_string(id) + " (" + name + ")\n";
        const GLenum attachments[7] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                       GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_STENCIL_ATTACHMENT,
                                       GL_DEPTH_ATTACHMENT};
        const char* const labels[7] = {"GL_COLOR_ATTACHMENT0_EXT", "GL_COLOR_ATTACHMENT1_EXT",
                                       "GL_COLOR_ATTACHMENT2_EXT", "GL_COLOR_ATTACHMENT3_EXT",
                                       "GL_COLOR_ATTACHMENT4_EXT", "GL_STENCIL_ATTACHMENT_EXT",
                                       "GL_DEPTH_ATTACHMENT_EXT"};
        for (int i = 0; i < 7; ++i) {
            GLint type = GL_NONE, object = 0;
            g_gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER, attachments[i],
                                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            // With nothing attached the name query is skipped and the line ends in 0.
            if (type != GL_NONE)
                g_gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER, attachments[i],
                                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
            const std::string head = std::string("   Attachment ") + labels[i] + ": ";
            if (type == GL_RENDERBUFFER) {
                out += head + "GL_RENDERBUFFER " + std::to_string(object) + "\n";
                report_renderbuffer(out, static_cast<GLuint>(object));
            } else if (type == GL_TEXTURE) {
                out += head + "GL_TEXTURE " + std::to_string(object) + "\n";
                report_texture(out, attachments[i], static_cast<GLuint>(object));
            } else {
                out += head + "0\n";
            }
        }
    }
    // Worked out for success too, because it is also the return value; the log mentions it only on
    // failure.
    const std::string status_name = OGL_gl_enum_name(status);
    if (status != GL_FRAMEBUFFER_COMPLETE) out += "Failed with: " + status_name + "\n";
    UTL_log_raw(out.c_str());
    return status_name;
}

// ---- Blit --------------------------------------------------------------------------------------

namespace {

// Made on first use by OGL_blit_shader and dropped by OGL_destroy_target_shaders, after which
// another blit would make it again.
std::unique_ptr<OGL_shader> s_blit;

const char* const k_blit_uniforms[] = {"u_src_tex", nullptr};
// The defines say how many values each one has: 5 targets times 2 tone settings is 10
// combinations. The values array in OGL_blit_texture must keep this order and stay within these
// counts. A null name ends the list.
const OGL_shader_define k_blit_defines[] = {{"TARGET", 5}, {"TONE", 2}, {nullptr, 0}};

int blit_target_value(GLenum target)
{
    // Yields 0 to 4, which fits the 5 values of TARGET. Plain 2D textures and unlisted targets
    // share 0. The numbers have to agree with the tests in blit.glsl.
    switch (target) {
    case GL_TEXTURE_RECTANGLE: return 4;
    case GL_TEXTURE_2D_ARRAY: return 3;
    case GL_TEXTURE_CUBE_MAP: return 2;
    case GL_TEXTURE_3D: return 1;
    default: return 0;
    }
}

}  // namespace

OGL_shader& OGL_blit_shader()
{
    if (!s_blit)
        s_blit = std::make_unique<OGL_shader>("blit.glsl", "blit.glsl", k_blit_uniforms, nullptr,
                                              OGL_standard_attributes, k_blit_defines, nullptr);
    return *s_blit;
}

void OGL_blit_texture(TEX_obj* texture, int layer, float q, int tone_map, int blend, const float* rect)
{
    OGL_shader& shader = OGL_blit_shader();
    const int values[2] = {blit_target_value(texture->m_target), tone_map ? 1 : 0};
    const std::uint64_t index = shader.variant_index(values);
    shader.use_variant(index);
    // Just the value 1 turns blending on; other non-zero values leave it off.
    OGL_set_blend_enabled(blend == 1 ? 1 : 0);
    OGL_set_depth_state(OGL_current_context(), 1, 1);
    texture->bind(0);
    // Uniform 0 is u_src_tex in k_blit_uniforms, and it is pointed at unit 0, where the texture
    // was bound above.
    shader.variant(index)->set_uniform_int(0, 0);

    static const float k_all[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The rectangle is left, bottom, right, top in texture coordinates; null means the whole
    // texture.
    const float* r = rect ? rect : k_all;
    const float l = static_cast<float>(layer);
    // A vertex is x, y, then four texture values: s, t, layer and q. The corners run bottom left,
    // top left, top right, bottom right from -1 to 1, so the quad spans the full clip-space
    // square.
    const float vertices[4][6] = {
        {-1, -1, r[0], r[1], l, q}, {-1, 1, r[0], r[3], l, q}, {1, 1, r[2], r[3], l, q}, {1, -1, r[2], r[1], l, q}};
    // The 2 and the 4 match the two position and four texture floats of a row. Four vertices of 6
    // floats make 24, which is exactly what the loop writes into the reserved space.
    OGL_immediate.set_layout(2, 0, 0, 4, 0);
    float* out = nullptr;
    OGL_immediate.reserve_arrays(GL_QUADS, 4, &out);
    for (const auto& v : vertices)
        for (float x : v) *out++ = x;
    // Draws at once, while the shader, texture and blend state set above still apply.
    OGL_immediate.flush();
}

void OGL_destroy_target_shaders()
{
    // Releases the shader at a chosen moment and not at program exit, when the GL context may
    // already be gone.
    s_blit.reset();
    OGL_destroy_blur_shader();
}
