// The main window. All of it runs on the main thread.
#include "app/Installer-f/INS_window.h"

#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_startup.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr int k_width = 640;
constexpr int k_height = 480;

QORVIS_window* s_window = nullptr;
std::string s_title;

bool s_graphics_up = false;

void on_close(void*) { QORVIS_request_quit(); }
void on_nothing(void*) {}

QORVIS_window_callbacks s_callbacks = [] {
    QORVIS_window_callbacks c{};
    c.unused_7 = &on_nothing;
    c.close = &on_close;
    return c;
}();

void apply_monitor_bounds()
{
    if (!g_command_line.has_option("--monitor_bounds")) return;
    std::vector<int> bounds;
    if (!INS_parse_monitor_bounds(g_command_line.get_option("--monitor_bounds"), bounds)) {
        std::fputs("Error: --monitor_bounds needs to define 4 arguments per monitor.\n", stderr);
        std::exit(1);
    }
    QORVIS_set_monitor_bounds_override(static_cast<int>(bounds.size() / 4), bounds.data());
}

}  // namespace

bool INS_parse_monitor_bounds(const std::string& text, std::vector<int>& out)
{
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return !out.empty() && out.size() % 4 == 0;
}

bool INS_window_init()
{
    apply_monitor_bounds();
    if (!QORVIS_init(0)) {
        UTL_log(UTL_LOG_WARNING, "INS", "No display is available; running without a window.");
        return false;
    }
    UTL_log(UTL_LOG_INFO, "INS", "Video driver: %s", QORVIS_video_driver().c_str());
    // These drivers draw into memory that nobody sees.
    if (QORVIS_is_offscreen_driver()) {
        QORVIS_unregister_classes();
        UTL_log(UTL_LOG_WARNING, "INS", "No display is available; running without a window.");
        return false;
    }
    int mx = 0, my = 0, mw = 0, mh = 0;
    int x = 100, y = 100;
    if (QORVIS_get_monitor_mode(0, &mx, &my, &mw, &mh, nullptr, nullptr) && mw > k_width && mh > k_height) {
        x = mx + (mw - k_width) / 2;
        y = my + (mh - k_height) / 2;
    }
    s_window = QORVIS_create_gl_window(x, y, k_width, k_height, 320, 240, 0, 0, QORVIS_STYLE_RESIZABLE, nullptr,
                                       INS_window_title);
    if (!s_window) {
        UTL_log(UTL_LOG_ERROR, "INS", "The main window could not be created; running without a window.");
        QORVIS_unregister_classes();
        return false;
    }
    s_title = INS_window_title;
    s_callbacks.context = s_window;
    QORVIS_window_set_callbacks(s_window, &s_callbacks);
    QORVIS_set_swap_interval(s_window, 1);
    return true;
}

bool INS_graphics_init()
{
    if (!s_window) return true;
    QORVIS_make_current(s_window);
    s_graphics_up = OGL_startup(s_window);
    if (!s_graphics_up) UTL_log(UTL_LOG_ERROR, "INS", "OpenGL could not be brought up; the window stays blank.");
    return true;
}

void INS_graphics_shutdown()
{
    if (!s_graphics_up) return;
    OGL_shutdown();
    s_graphics_up = false;
}

void INS_window_shutdown()
{
    if (s_window) {
        QORVIS_destroy_window(s_window);
        s_window = nullptr;
    }
    QORVIS_restore_mouse_trails();
    QORVIS_unregister_classes();
}

QORVIS_window* INS_main_window() { return s_window; }

void INS_set_window_title(const std::string& title)
{
    if (!s_window || title == s_title) return;
    s_title = title;
    QORVIS_set_window_title(s_window, title);
}

void INS_window_present()
{
    if (!s_window) return;
    if (!s_graphics_up) return;
    QORVIS_make_current(s_window);
    OGL_clear_to_color(0.1f, 0.12f, 0.16f);
    OGL_end_frame();
}
