#pragma once
// Monitors by index, the primary first; their current and available display modes.
#include "platform/QORVIS_window.h"

// Replaces the real monitors by `count` rectangles of four ints (x, y, width, height) each;
// count 0 brings the real monitors back.
void QORVIS_set_monitor_bounds_override(int count, const int* bounds);

int QORVIS_count_monitors();

struct QORVIS_monitor_record {
    QORVIS_rect monitor;
    QORVIS_rect work_area;
    unsigned flags = 0;  // bit 0: primary
    char device[32] = {};
};
// Fills the record of the monitor at the index and returns its device name; null for an index
// the system does not list.
const char* QORVIS_get_monitor_device(int index, QORVIS_monitor_record* record);

// The monitor's position and current mode; each output may be null. False (and nothing
// written) when the mode cannot be read or the index is out of range.
bool QORVIS_get_monitor_mode(int index, int* x, int* y, int* width, int* height, int* bits_per_pixel,
                             int* refresh_rate);

using QORVIS_display_mode_fn = void (*)(int width, int height, int bits_per_pixel, int refresh_rate, void* user);
void QORVIS_enum_display_modes(int index, QORVIS_display_mode_fn callback, void* user);

// True when the monitor now runs that mode. Modes are switched only for full-screen windows
// here, so only the current mode is ever confirmed; always false under the override.
bool QORVIS_set_display_mode(int index, int width, int height, int bits_per_pixel, int refresh_rate);
