/*
 * Brings the GL layer up on a window in dependency order and takes it down again. Startup loads
 * the entry points first because the later steps call through them, then reads the capabilities
 * that texture setup and the initial state consult, and makes the thread context before the UI
 * frame and 2D defaults use it. Shutdown runs the other way: GL objects go first, the thread
 * context last.
 */
#include "core/OGL/OGL_startup.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/OGL/OGL_transform.h"
#include "platform/QORVIS_window.h"

void OGL_set_initial_window_state()
{
    // These calls bypass the thread's record. The blend function matches the plain alpha preset
    // that reset_blend_presets records as mode 0.
    g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g_gl.glDepthFunc(GL_LEQUAL);
    // UI quads are clockwise in the y-up frame.
    g_gl.glFrontFace(GL_CW);
    g_gl.glCullFace(GL_BACK);
    g_gl.glEnable(GL_CULL_FACE);
    g_gl.glDisable(GL_SCISSOR_TEST);
    g_gl.glDepthMask(GL_FALSE);
    g_gl.glEnableVertexAttribArray(0);
    if (g_ogl_caps.framebuffer_srgb) g_gl.glEnable(GL_FRAMEBUFFER_SRGB);
}

void OGL_set_ui_window_size(int width, int height)
{
    // OGL_reset_ui_frame sets up the projection only for a number of 0 or more.
    OGL_ui_frame.window_number = 0;
    OGL_ui_frame.window_width = width;
    OGL_ui_frame.window_height = height;
    OGL_reset_ui_frame();
}

bool OGL_startup(QORVIS_window* window)
{
    OGL_set_proc_lookup(&QORVIS_gl_get_proc_address);
    if (!OGL_load_gl11()) return false;
    OGL_init_extensions(g_ogl_caps);
    OGL_install_texture_gpu();
    OGL_register_aa_lines_maker();
    OGL_set_initial_window_state();
    OGL_init_thread_context();
    // A buffer that is already made is kept.
    if (!OGL_immediate.is_ready()) OGL_immediate.init(131072, 32768);
    OGL_set_current_platform_window(window);
    const QORVIS_rect r = QORVIS_get_window_rect(window);
    OGL_set_ui_window_size(r.right - r.left, r.bottom - r.top);
    OGL_reset_2d_state();
    return true;
}

void OGL_shutdown()
{
    OGL_batcher().destroy_streams();
    OGL_flush_immediate();
    // Fonts hold GL textures: they go while the context is still there.
    OGL_reset_standard_fonts(1.0f);
    OGL_unbind_program();
    OGL_destroy_font_shader();
    OGL_destroy_legacy_shader();
    OGL_destroy_target_shaders();
    OGL_immediate.destroy();
    OGL_set_current_platform_window(nullptr);
    // Textures that outlive the context keep their names but no longer call GL.
    OGL_uninstall_texture_gpu();
    OGL_destroy_thread_context();
}
