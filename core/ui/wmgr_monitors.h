#pragma once
// Monitors as the window manager sees them: their rectangles and current modes, the display modes
// the shell accepts, the custom full-screen resolution of a window record, and which monitor a
// rectangle lies on. One source for all of it, the platform's by default; tests install fakes.
#include "core/ui/wmgr_prefs.h"

#include <functional>
#include <string>
#include <vector>

// One display mode; -1 = not set (refresh 0 or 1 = the driver's default).
struct monitor_res_struct {
    int width = -1;
    int height = -1;
    int bpp = -1;
    int refresh = -1;
    std::string name;
};
using wmgr_monitor_settings = monitor_res_struct;

struct wmgr_monitor_platform {
    int (*count)() = nullptr;
    bool (*get_mode)(int index, int* x, int* y, int* width, int* height, int* bpp, int* refresh) = nullptr;
    void (*enum_modes)(int index, void (*fn)(int width, int height, int bpp, int refresh, void* user),
                       void* user) = nullptr;
    bool (*set_mode)(int index, int width, int height, int bpp, int refresh) = nullptr;
    float (*dpi_scale)() = nullptr;
};
// Null members fall back to the platform layer. Also feeds the window records' monitor source.
void wmgr_set_monitor_platform(const wmgr_monitor_platform& platform);
const wmgr_monitor_platform& wmgr_get_monitor_platform();

int wmgr_count_monitors();
// x, y, width, height of a monitor; false for an index that does not exist.
bool wmgr_get_monitor_rect(int index, int out[4]);

// The default entry ("Default Monitor Settings"), then every accepted mode in platform order.
void wmgr_list_display_modes(std::vector<monitor_res_struct>& out, int monitor);
// The entry of the record's monitor list that matches its custom resolution (exact refresh and
// depth first, else the first of that size); fn is called once with it, or never.
void wmgr_find_display_mode(const wmgr_window_settings& settings,
                            const std::function<void(const monitor_res_struct&)>& fn);
// Switches the monitor to the record's custom full-screen resolution when it is a full-screen
// record and the monitor runs another size; logs when nothing matched.
void wmgr_restore_screen_resolution(const wmgr_window_settings& settings, int monitor);
// The interface scale that suits a monitor of that size at the system's DPI scale.
float wmgr_get_dpi_ui_scale(int width, int height);
// The monitor a screen rectangle (x0, y0, x1, y1) lies on most; -1 without monitors.
int wmgr_monitor_for_rect(const int rect[4]);
