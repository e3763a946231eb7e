#pragma once
// A real window with the graphics layer up, for suites that draw and read back: opened once per
// suite, closed with the textures it left.
#include "core/OGL/OGL_startup.h"
#include "core/TEX/tman.h"
#include "platform/QORVIS_window.h"

namespace ogl_test {

// Null when there is no display or GL is incomplete.
inline QORVIS_window* open_live_window(int width, int height, const char* title)
{
    if (!QORVIS_init(0)) return nullptr;
    QORVIS_window* window = QORVIS_create_gl_window(0, 0, width, height, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, nullptr,
                                                    title);
    if (!window) return nullptr;
    QORVIS_make_current(window);
    return OGL_startup(window) ? window : nullptr;
}

inline void close_live_window(QORVIS_window*& window)
{
    if (!window) return;
    TEX_manager().reset_for_testing();
    OGL_shutdown();
    // The video layer stays up: closing the display unloads the driver (see lsan.supp).
    QORVIS_destroy_window(window);
    window = nullptr;
}

}  // namespace ogl_test
