#include "core/ui/qtim_class.h"

#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/TEX_png.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/ui/MACIBM_output_path.h"
#include "core/ui/wmgr_windows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The main window's own size: the screen record holds the size of whichever window is drawn.
bool main_window_size(int& width, int& height)
{
    const talvor_window* main = wmgr_get_main_window();
    if (!main) return false;
    width = main->m_width;
    height = main->m_height;
    return true;
}

}  // namespace

qtim_capture_rect qtim_capture_rect_for(int frame_width, int frame_height, int limit)
{
    qtim_capture_rect r;
    r.width = std::clamp(frame_width, 0, limit);
    r.height = std::clamp(frame_height, 0, limit);
    r.x0 = static_cast<int>((frame_width - r.width) * 0.5);
    r.y0 = static_cast<int>((frame_height - r.height) * 0.5);
    return r;
}

qtim_class& qtim_class::get()
{
    static qtim_class g_qtim;
    return g_qtim;
}

void qtim_class::request_screenshot(const std::string& name)
{
    m_screenshot_name = name;
    m_screenshot_requested = 1;
    // A capture reads the frame's picture, so the frame must draw it.
    OGL_draw_next_frame();
}

void qtim_class::set_main_window_size_source(size_source_fn source) { m_size_source = source; }

void qtim_class::reset()
{
    m_screenshot_requested = 0;
    m_screenshot_name.clear();
    m_last_ok = false;
    m_last_path.clear();
    m_last_error.clear();
}

void qtim_class::per_frame()
{
    if (!m_screenshot_requested) return;
    // A frame that left its drawing out has no picture to read; the next one draws.
    if (OGL_frame_is_dry()) OGL_draw_next_frame();
    else write_screenshot();
}

void qtim_class::fail(const std::string& path, const std::string& error)
{
    m_last_ok = false;
    m_last_path = path;
    m_last_error = error;
    UTL_log(UTL_LOG_ERROR, "SYS", "Screenshot not written: %s", error.c_str());
}

void qtim_class::write_screenshot()
{
    // Cleared first, so a failing capture is not tried again every frame.
    m_screenshot_requested = 0;
    m_last_error.clear();

    int frame_width = 0, frame_height = 0;
    if (!(m_size_source ? m_size_source : &main_window_size)(frame_width, frame_height))
        return fail({}, "no main window");
    qtim_capture_rect r = qtim_capture_rect_for(frame_width, frame_height, k_max_side);
    unsigned char* pixels = TEX_scratch_block();
    unsigned char* owned = nullptr;
    const std::size_t bytes = std::size_t(r.width) * r.height * 3;
    if (bytes > TEX_scratch_bytes) {
        owned = static_cast<unsigned char*>(UTL_try_malloc(bytes));
        if (owned) pixels = owned;
        else r = qtim_capture_rect_for(frame_width, frame_height, k_fallback_side);
    }

    // Read what was drawn to the window's back buffer, rows packed tightly (3w need not be a
    // multiple of 4), whatever target and pack state the frame left behind.
    OGL_flush_immediate();
    OGL_context* context = OGL_current_context();
    const GLuint bound = context ? context->framebuffer : 0;
    if (bound && g_gl.glBindFramebufferEXT) g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    GLint alignment = 4;
    g_gl.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.glReadBuffer(GL_BACK);
    g_gl.glReadPixels(r.x0, r.y0, r.width, r.height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (bound && g_gl.glBindFramebufferEXT) g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, bound);

    const std::string path = MACIBM_unique_output_path(m_screenshot_name, ".png");
    if (path.empty()) {
        fail({}, "the name \"" + m_screenshot_name + "\" leaves the output folder");
    } else if (errno = 0; !TEX_write_png_file(path, r.width, r.height, 3, pixels)) {
        // The system's reason, when it gave one, tells a full disk from a missing folder.
        const int err = errno;
        std::remove(path.c_str());
        fail(path, "cannot write " + path + (err ? std::string(": ") + std::strerror(err) : std::string()));
    } else {
        m_last_ok = true;
        m_last_path = path;
    }
    std::free(owned);
}

void qtim_capture_hook() { qtim_class::get().per_frame(); }
