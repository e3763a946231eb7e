/*
 * Answers questions about monitors through a table of replaceable functions, where a null entry
 * falls through to the platform layer. Installing a table also installs a monitor source built on
 * the same functions, so the window records and the window manager see the same monitors. Mode
 * lists start with a default entry, and a filter callback then adds the modes the platform
 * reports. Finding and restoring a custom resolution both work on such a fresh list, so their
 * answers follow the monitor as it is at the time of the call.
 */
#include "core/ui/wmgr_monitors.h"

#include "core/types/UTL_log.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_shell.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

wmgr_monitor_platform s_platform;

int platform_count() { return s_platform.count ? s_platform.count() : QORVIS_count_monitors(); }

bool platform_mode(int index, int* x, int* y, int* w, int* h, int* bpp, int* refresh)
{
    return s_platform.get_mode ? s_platform.get_mode(index, x, y, w, h, bpp, refresh)
                               : QORVIS_get_monitor_mode(index, x, y, w, h, bpp, refresh);
}

float platform_dpi() { return s_platform.dpi_scale ? s_platform.dpi_scale() : QORVIS_get_dpi_scale(); }

constexpr int k_refresh_rates[] = {0, 60, 70, 72, 75, 80, 85, 90, 100, 120, 140, 144};

// Runs once per mode the platform reports; user is the list being filled, which already holds the
// default entry.
void accept_mode(int width, int height, int bpp, int refresh, void* user)
{
    auto& list = *static_cast<std::vector<monitor_res_struct>*>(user);
    char name[64];
    // U+00D7 between the numbers.
    if (refresh <= 1) std::snprintf(name, sizeof name, "%d\xC3\x97%d", width, height);
    else std::snprintf(name, sizeof name, "%d\xC3\x97%d (%d hz)", width, height, refresh);
    // Both minimum sizes must be met: 1280 x 720 at 32 bits passes, 1280 x 600 does not.
    if (width < 800 || height < 720 || bpp != 32) return;
    if (std::find(std::begin(k_refresh_rates), std::end(k_refresh_rates), refresh) == std::end(k_refresh_rates)) return;
    // The name holds width, height and refresh, and the depth is 32 by now, so an equal name means
    // the same mode reported twice.
    for (const monitor_res_struct& e : list)
        if (e.name == name) return;
    list.push_back({width, height, bpp, refresh, name});
}

// The window records' monitor source answers through the same functions.
int source_count() { return wmgr_count_monitors(); }
bool source_current_mode(int monitor, int& width, int& height)
{
    return platform_mode(monitor, nullptr, nullptr, &width, &height, nullptr, nullptr);
}
float source_dpi() { return platform_dpi(); }
// The current mode goes in first, and the loop starts at 1 to leave out the default entry, which
// has no size. The current mode can therefore appear a second time further on.
std::vector<std::pair<int, int>> source_modes(int monitor)
{
    std::vector<std::pair<int, int>> out;
    int w = 0, h = 0;
    if (source_current_mode(monitor, w, h)) out.emplace_back(w, h);
    std::vector<monitor_res_struct> list;
    wmgr_list_display_modes(list, monitor);
    for (std::size_t i = 1; i < list.size(); ++i) out.emplace_back(list[i].width, list[i].height);
    return out;
}

}  // namespace

// Must run once even when nothing is replaced, because it also connects the window records to
// these functions; until then they work from their own fallback monitor.
void wmgr_set_monitor_platform(const wmgr_monitor_platform& platform)
{
    s_platform = platform;
    wmgr_monitor_source source;
    source.count = &source_count;
    source.current_mode = &source_current_mode;
    source.dpi_scale = &source_dpi;
    source.modes = &source_modes;
    wmgr_set_monitor_source(source);
}

const wmgr_monitor_platform& wmgr_get_monitor_platform() { return s_platform; }

int wmgr_count_monitors() { return platform_count(); }

bool wmgr_get_monitor_rect(int index, int out[4])
{
    return platform_mode(index, &out[0], &out[1], &out[2], &out[3], nullptr, nullptr);
}

void wmgr_list_display_modes(std::vector<monitor_res_struct>& out, int monitor)
{
    out.clear();
    monitor_res_struct def;
    def.name = TRN_translate("Default Monitor Settings");
    out.push_back(def);
    if (s_platform.enum_modes) s_platform.enum_modes(monitor, &accept_mode, &out);
    else QORVIS_enum_display_modes(monitor, &accept_mode, &out);
}

// The entry handed to fn lives in a list local to this call, so fn must copy what it wants to
// keep. With 1920 x 1080 wanted at refresh 0 and only 60 and 120 Hz listed, no entry matches
// exactly and the first of that size in platform order is taken.
void wmgr_find_display_mode(const wmgr_window_settings& settings,
                            const std::function<void(const monitor_res_struct&)>& fn)
{
    std::vector<monitor_res_struct> list;
    wmgr_list_display_modes(list, settings.m_monitor);
    const monitor_res_struct* first = nullptr;
    for (const monitor_res_struct& e : list) {
        if (e.width != settings.m_x_res_full || e.height != settings.m_y_res_full) continue;
        if (e.refresh == settings.m_refresh_rate && e.bpp == settings.m_bpp) {
            fn(e);
            return;
        }
        if (!first) first = &e;
    }
    if (first) fn(*first);
}

void wmgr_restore_screen_resolution(const wmgr_window_settings& settings, int monitor)
{
    int w = 0, h = 0;
    // An unreadable mode counts as 0 x 0, so it does not pass for the wanted size below.
    if (!platform_mode(monitor, nullptr, nullptr, &w, &h, nullptr, nullptr)) w = h = 0;
    if (settings.m_mode != wmgr_mode_fullscreen) return;
    if (w == settings.m_x_res_full && h == settings.m_y_res_full) return;
    bool applied = false;
    // The search reads the monitor from the record, so a copy carries the one asked for, which may
    // differ from the record's own.
    wmgr_window_settings s = settings;
    s.m_monitor = monitor;
    wmgr_find_display_mode(s, [&](const monitor_res_struct& e) {
        const bool switched = s_platform.set_mode
                                  ? s_platform.set_mode(monitor, e.width, e.height, e.bpp, e.refresh)
                                  : QORVIS_set_display_mode(monitor, e.width, e.height, e.bpp, e.refresh);
        // A refused switch still counts as the mode found, but it must not pass unnoticed.
        if (!switched)
            UTL_log(UTL_LOG_WARNING, "WMG", "Monitor %d did not switch to %dx%d @ %d Hz; it stays at %dx%d.", monitor,
                    e.width, e.height, e.refresh, w, h);
        applied = true;
    });
    if (applied) return;
    UTL_log(UTL_LOG_ERROR, "PRF",
            "Failed to restore custom screen resolution. Monitor %d does not appear to support a resolution of %dx%d.",
            monitor, settings.m_x_res_full, settings.m_y_res_full);
    std::vector<monitor_res_struct> list;
    wmgr_list_display_modes(list, monitor);
    // One entry is just the default one, which is there even when the platform reports nothing.
    if (list.size() <= 1) {
        UTL_log(UTL_LOG_ERROR, "WMG", "No known monitor modes!");
        return;
    }
    UTL_log(UTL_LOG_INFO, "WMG", "Known modes are:");
    for (const monitor_res_struct& e : list)
        UTL_log(UTL_LOG_INFO, "WMG", "\t%dx%d @ %d Hz, %d-bit", e.width, e.height, e.refresh, e.bpp);
}

float wmgr_get_dpi_ui_scale(int width, int height)
{
    const double d = platform_dpi();
    // The monitor must hold 800 x 600 units at that scale with 5 % to spare: at 1.5 it has to
    // exceed 1260 x 945, at 2.0 1680 x 1260. Other DPI scales, 1.25 for one, give 1.
    if ((d == 1.5 || d == 2.0) && width > d * 1.05 * 800 && height > d * 1.05 * 600) return static_cast<float>(d);
    return 1.0f;
}

int wmgr_monitor_for_rect(const int rect[4])
{
    const int n = platform_count();
    if (n <= 0) return -1;
    // The corners may come in either order, and 64-bit values keep the differences and areas from
    // overflowing.
    const long long rx0 = std::min(rect[0], rect[2]), rx1 = std::max(rect[0], rect[2]);
    const long long ry0 = std::min(rect[1], rect[3]), ry1 = std::max(rect[1], rect[3]);
    int best = -1;
    long long best_area = 0;
    int nearest = -1;
    double nearest_d = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        int m[4];
        if (!wmgr_get_monitor_rect(i, m)) continue;
        const long long mx0 = m[0], my0 = m[1], mx1 = mx0 + m[2], my1 = my0 + m[3];
        const long long w = std::min(rx1, mx1) - std::max(rx0, mx0);
        const long long h = std::min(ry1, my1) - std::max(ry0, my0);
        // Only a larger area replaces the best, so a tie stays with the lower index. Across two
        // 1920-wide monitors side by side, a rectangle from x 1800 to 2200 has 120 columns on the
        // first and 280 on the second, so the second wins.
        if (w > 0 && h > 0 && w * h > best_area) {
            best_area = w * h;
            best = i;
        }
        // Fallback for a rectangle that touches no monitor: the distance between the corners with
        // the largest x and y, not between centres.
        const double d = std::hypot(static_cast<double>(mx1 - rx1), static_cast<double>(my1 - ry1));
        if (d < nearest_d) {
            nearest_d = d;
            nearest = i;
        }
    }
    return best >= 0 ? best : nearest;
}
