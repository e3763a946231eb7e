// The capability set-up against an injected driver: strings, version parsing, switches, the log
// lines as written, missing entry points, the requirement alerts and the anti-aliasing check.
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_gl.h"
#include "core/types/UTL_options.h"
#include "platform/QORVIS_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

const char* const k_mesa_extensions =
    "GL_ARB_sync GL_EXT_texture_filter_anisotropic GL_ARB_shader_texture_lod GL_ARB_map_buffer_range "
    "GL_ARB_shader_viewport_layer_array GL_EXT_framebuffer_object";

struct fake_driver {
    std::string vendor = "Mesa/X.org";
    std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    std::string version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    std::string extensions = k_mesa_extensions;
    std::string glsl = "4.50";
    int samples = 0;
    std::set<std::string> missing;
    std::set<std::string> asked;
};
fake_driver* s_driver = nullptr;

const GLubyte* GLAPIENTRY fake_get_string(GLenum name)
{
    const std::string* s = nullptr;
    switch (name) {
    case GL_VENDOR: s = &s_driver->vendor; break;
    case GL_RENDERER: s = &s_driver->renderer; break;
    case GL_VERSION: s = &s_driver->version; break;
    case GL_EXTENSIONS: s = &s_driver->extensions; break;
    case GL_SHADING_LANGUAGE_VERSION: s = &s_driver->glsl; break;
    default: return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(s->c_str());
}

void GLAPIENTRY fake_get_integer(GLenum name, GLint* out) { *out = name == GL_SAMPLES ? s_driver->samples : 16; }
void GLAPIENTRY fake_get_float(GLenum name, GLfloat* out)
{
    if (name == GL_POINT_SIZE_RANGE) {
        out[0] = 1.0f;
        out[1] = 255.0f;
    } else {
        out[0] = 16.0f;
    }
}
void GLAPIENTRY fake_viewport_indexed(GLuint, GLfloat, GLfloat, GLfloat, GLfloat) {}
void never_called() {}

void* fake_lookup(const char* name)
{
    s_driver->asked.insert(name);
    if (s_driver->missing.count(name)) return nullptr;
    if (!std::strcmp(name, "glGetString")) return reinterpret_cast<void*>(&fake_get_string);
    if (!std::strcmp(name, "glGetIntegerv")) return reinterpret_cast<void*>(&fake_get_integer);
    if (!std::strcmp(name, "glGetFloatv")) return reinterpret_cast<void*>(&fake_get_float);
    if (!std::strcmp(name, "glViewportIndexedf")) return reinterpret_cast<void*>(&fake_viewport_indexed);
    return reinterpret_cast<void*>(&never_called);
}

class ogl_caps : public ::testing::Test {
protected:
    ogl_caps()
    {
        s_driver = &driver;
        OGL_clear_gl_table();
        OGL_reset_caps(g_ogl_caps);
        m_previous = OGL_set_proc_lookup(&fake_lookup);
        g_command_line.clear();
        QORVIS_set_fsaa_level(0);
    }
    ~ogl_caps() override
    {
        OGL_set_proc_lookup(m_previous);
        OGL_clear_gl_table();
        OGL_reset_caps(g_ogl_caps);
        g_command_line.clear();
        QORVIS_set_fsaa_level(0);
        s_driver = nullptr;
    }
    // Runs the set-up; returns what it logged.
    std::string run(const std::string& options = "")
    {
        g_command_line.parse_text(options);
        talvor_test::log_capture log;
        EXPECT_TRUE(OGL_load_gl11());
        OGL_init_extensions(g_ogl_caps);
        return log.text();
    }

    fake_driver driver;
    talvor_test::alert_recorder alerts;

private:
    OGL_proc_lookup_fn m_previous;
};

TEST(ogl_caps_parse, version_strings)
{
    int patch = -1;
    EXPECT_EQ(OGL_parse_gl_version("4.6.0 NVIDIA 535.1", &patch), 460);
    EXPECT_EQ(patch, 0);
    EXPECT_EQ(OGL_parse_gl_version("4.5.2 Mesa", &patch), 450);
    EXPECT_EQ(patch, 2);
    EXPECT_EQ(OGL_parse_gl_version("2.1 Mesa 10.0", &patch), 210);
    EXPECT_EQ(OGL_parse_gl_version("OpenGL ES 3.2", &patch), 100);
    EXPECT_EQ(OGL_parse_glsl_version("1.30"), 130);
    EXPECT_EQ(OGL_parse_glsl_version("1.2"), 120);
    EXPECT_EQ(OGL_parse_glsl_version("4.50"), 450);
    EXPECT_EQ(OGL_parse_glsl_version("4.60 NVIDIA"), 460);
    EXPECT_EQ(OGL_parse_glsl_version("garbage"), 100);
}

TEST(ogl_caps_parse, requirement_messages)
{
    OGL_caps c;
    c.gl_version = 300;
    c.glsl_version = 120;
    EXPECT_NE(OGL_requirement_message(c).find("GLSL 1.30"), std::string::npos);
    c.glsl_version = 130;
    EXPECT_NE(OGL_requirement_message(c).find("DX10-class"), std::string::npos);
    c.frameblit_avail = c.framebuffer_msaa = c.gpu_shad4_avail = c.drawbuf2_avail = c.packed_stencil = c.texture_rg =
        c.framebuffer_srgb = c.array_tex_avail = c.base_vert_avail = c.instance_avail = 1;
    EXPECT_EQ(OGL_requirement_message(c), "");
    const char* gdi = "GDI Generic";
    c.renderer = gdi;
    EXPECT_EQ(OGL_requirement_message(c), "You do not have OpenGL drivers installed.");
}

TEST_F(ogl_caps, logs_the_table_as_written)
{
    const std::string log = run();
    EXPECT_NE(log.find("\nOpenGL Vendor    : Mesa/X.org\nOpenGL Render    : llvmpipe (LLVM 15.0.6, 256 bits)\n"
                       "OpenGL Version   : 4.5 (Compatibility Profile) Mesa 22.3.6 (450/0)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("threaded_avail   : 0\taniso_avail      : 1\ttimer_avail      : 1\tsync/fence       : 1\n"),
              std::string::npos);
    EXPECT_NE(log.find("instance_avail   : 1\ttess_avail       : 1\tviewport_arr     : 1\ttex_storage      : 1\n"),
              std::string::npos);
    EXPECT_NE(log.find("GLSL Version     :4.50/450\n"), std::string::npos);
    EXPECT_NE(log.find("This video card is: DX11+ VR Ready (found glMapBufferRange)\n"), std::string::npos);
    EXPECT_EQ(g_ogl_caps.video_card_class, 1);
    EXPECT_EQ(g_ogl_caps.ubo_avail, 1);
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST_F(ogl_caps, missing_sync_entry_point_clears_the_flag)
{
    driver.missing = {"glGetSynciv"};
    const std::string log = run();
    EXPECT_NE(log.find("WARNING: extension missing proc glGetSynciv.  This is a problem with your video driver.\n"),
              std::string::npos);
    EXPECT_EQ(g_ogl_caps.sync_avail, 0);
    EXPECT_EQ(g_gl.glGetSynciv, nullptr);
    EXPECT_NE(log.find("sync/fence       : 0\n"), std::string::npos);
    EXPECT_EQ(g_ogl_caps.video_card_class, 0);
}

TEST_F(ogl_caps, switches_turn_features_off)
{
    const std::string log = run("--no_fence --no_ubos --no_aniso_filtering --num_units=4");
    EXPECT_NE(log.find("sync/fence       : 0\n"), std::string::npos);
    EXPECT_EQ(g_ogl_caps.ubo_avail, 0);
    EXPECT_EQ(g_ogl_caps.max_aniso, 1.0f);
    EXPECT_EQ(g_ogl_caps.max_tex_units, 4);
    EXPECT_NE(log.find("This video card is: DX10 or 11 - With instancing (found glMapBufferRange)\n"),
              std::string::npos);
}

TEST_F(ogl_caps, missing_core_function_is_fatal)
{
    driver.missing = {"glUseProgram"};
    run();
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].kind, 4);
    EXPECT_EQ(alerts.alerts()[0].lines[0], "Talvor requires at least an OpenGL 2.0 driver to run.");
}

TEST_F(ogl_caps, old_driver_is_refused_unless_forced)
{
    driver.version = "2.1 Mesa 10.0";
    driver.extensions = "GL_EXT_framebuffer_object";
    run();
    EXPECT_EQ(g_ogl_caps.gl_version, 210);
    EXPECT_EQ(driver.asked.count("glBindVertexArray"), 0u);  // the vertex-array group needs 3.0
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].kind, 4);
    EXPECT_NE(alerts.alerts()[0].lines[0].find("at least OpenGL 3.0"), std::string::npos);

    OGL_reset_caps(g_ogl_caps);
    talvor_test::alert_recorder forced;
    run("--force_run");
    ASSERT_GE(forced.alerts().size(), 1u);
    EXPECT_EQ(forced.alerts()[0].kind, 1);
    EXPECT_EQ(forced.alerts()[0].lines[1], "Your system does not meet Talvor’s hardware requirements.");
}

TEST_F(ogl_caps, viewport_workaround_for_ati_unless_switched_off)
{
    driver.vendor = "ATI Technologies Inc.";
    std::string log = run();
    EXPECT_EQ(g_ogl_caps.viewport_proc, &OGL_viewport_indexed_bypass);
    EXPECT_NE(log.find("Bypassing glViewport for AMD drivers."), std::string::npos);
    OGL_reset_caps(g_ogl_caps);
    g_command_line.clear();
    log = run("--no_workaround");
    EXPECT_NE(g_ogl_caps.viewport_proc, &OGL_viewport_indexed_bypass);
    EXPECT_EQ(log.find("Bypassing"), std::string::npos);
}

TEST_F(ogl_caps, driver_forced_anti_aliasing)
{
    driver.samples = 8;
    const std::string log = run();
    EXPECT_EQ(QORVIS_get_fsaa_level(), 3);
    EXPECT_NE(log.find("Note: Talvor preferences are set to disable FSAA, but it is enabled by the driver control "
                       "panel.\n"),
              std::string::npos);
}

TEST_F(ogl_caps, core_names_are_tried_first_only_when_asked)
{
    driver.missing = {"glFooARB"};
    EXPECT_NE(OGL_get_proc_address("glFooARB", true), nullptr);  // found as "glFoo"
    EXPECT_EQ(OGL_get_proc_address("glFooARB", false), nullptr);
}

}  // namespace
