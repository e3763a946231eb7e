/*
 * Answers questions about monitors by index, either from SDL or from a list of substitute
 * rectangles. While that list is not empty, the count, current mode and mode enumeration come from
 * it and mode requests are refused; the device record is read from SDL in both cases. A mode
 * request switches nothing: it reads the current mode through the same query callers use and
 * compares.
 */
#include "platform/QORVIS_monitors.h"

#include "platform/QORVIS_sdl.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Entries are x, y, width, height; an empty list means the real monitors are in use.
std::vector<std::array<int, 4>> s_override;

// Modes report 32 bits for every 4-byte format (SDL says 24 for the X server's usual one),
// and 60 Hz where the system states no rate.
int bits_of(const SDL_DisplayMode& m)
{
    int bytes = SDL_BYTESPERPIXEL(m.format);
    // Two bytes give 16 and three give 24. An unknown format has 0 bytes and gives 0, which the
    // callers reject.
    return bytes >= 4 ? 32 : bytes * 8;
}
int refresh_of(const SDL_DisplayMode& m) { return m.refresh_rate > 0 ? m.refresh_rate : 60; }

bool in_override(int index) { return index >= 0 && index < static_cast<int>(s_override.size()); }

}  // namespace

void QORVIS_set_monitor_bounds_override(int count, const int* bounds)
{
    s_override.clear();
    // The values are copied, entry 1 from ints 4 to 7. Null bounds leave the list empty, just as
    // count 0 does.
    for (int i = 0; i < count && bounds; ++i)
        s_override.push_back({bounds[4 * i], bounds[4 * i + 1], bounds[4 * i + 2], bounds[4 * i + 3]});
}

int QORVIS_count_monitors()
{
    if (!s_override.empty()) return static_cast<int>(s_override.size());
    int n = SDL_GetNumVideoDisplays();
    // SDL reports failure as a negative number, which becomes no monitors.
    return n > 0 ? n : 0;
}

// SDL lists the primary output first, as the callers expect.
const char* QORVIS_get_monitor_device(int index, QORVIS_monitor_record* record)
{
    *record = QORVIS_monitor_record{};
    if (index < 0 || index >= SDL_GetNumVideoDisplays()) return nullptr;
    SDL_Rect r{}, work{};
    SDL_GetDisplayBounds(index, &r);
    if (SDL_GetDisplayUsableBounds(index, &work) != 0) work = r;
    // Width and height become right and bottom edges: x 1920 with width 1280 gives right 3200.
    record->monitor = {r.x, r.y, r.x + r.w, r.y + r.h};
    record->work_area = {work.x, work.y, work.x + work.w, work.y + work.h};
    record->flags = index == 0 ? 1u : 0u;
    const char* name = SDL_GetDisplayName(index);
    // At most 31 bytes are copied; the record was zeroed above, so the last byte still ends a
    // longer name.
    std::strncpy(record->device, name ? name : "", sizeof record->device - 1);
    return record->device;
}

bool QORVIS_get_monitor_mode(int index, int* x, int* y, int* width, int* height, int* bits_per_pixel, int* refresh_rate)
{
    // Collected in locals so that a failure leaves the caller's outputs untouched.
    int vx, vy, vw, vh, vbits, vrate;
    if (!s_override.empty()) {
        if (!in_override(index)) return false;
        const auto& e = s_override[static_cast<size_t>(index)];
        vx = e[0], vy = e[1], vw = e[2], vh = e[3], vbits = 32, vrate = 60;
    } else {
        if (index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
        SDL_DisplayMode m{};
        SDL_Rect r{};
        if (SDL_GetCurrentDisplayMode(index, &m) != 0 || SDL_GetDisplayBounds(index, &r) != 0) return false;
        if (m.w <= 0 || m.h <= 0 || bits_of(m) <= 0) return false;
        vx = r.x, vy = r.y, vw = m.w, vh = m.h, vbits = bits_of(m), vrate = refresh_of(m);
    }
    if (x) *x = vx;
    if (y) *y = vy;
    if (width) *width = vw;
    if (height) *height = vh;
    if (bits_per_pixel) *bits_per_pixel = vbits;
    if (refresh_rate) *refresh_rate = vrate;
    return true;
}

void QORVIS_enum_display_modes(int index, QORVIS_display_mode_fn callback, void* user)
{
    if (!callback) return;
    if (!s_override.empty()) {
        if (in_override(index))
            callback(s_override[static_cast<size_t>(index)][2], s_override[static_cast<size_t>(index)][3], 32, 60,
                     user);
        return;
    }
    // A bad index gives 0 and an SDL error a negative count; either way the loop does not run.
    int n = index >= 0 && index < SDL_GetNumVideoDisplays() ? SDL_GetNumDisplayModes(index) : 0;
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(index, i, &m) != 0 || m.w <= 0 || m.h <= 0 || bits_of(m) <= 0) continue;
        // Modes that differ only in pixel format can arrive as identical values, since only the
        // bit depth is passed on.
        callback(m.w, m.h, bits_of(m), refresh_of(m), user);
    }
}

bool QORVIS_set_display_mode(int index, int width, int height, int bits_per_pixel, int refresh_rate)
{
    if (!s_override.empty()) return false;
    int w = 0, h = 0, bits = 0, rate = 0;
    if (!QORVIS_get_monitor_mode(index, nullptr, nullptr, &w, &h, &bits, &rate)) return false;
    // All four values must match as reported, so a monitor with no stated rate matches a request
    // for 60.
    return w == width && h == height && bits == bits_per_pixel && rate == refresh_rate;
}
