#pragma once
// The floating windows' view of the operating-system windows above the toolkit: their layout
// bounds, the monitors' full-screen windows, the mapping to screen space, and the pop-out and
// off-screen windows a floating window can move into. The shell's window manager installs its
// own host at start-up; tests install fakes. The default knows no window and makes none.
//
// Pop-out hook: create_popout makes the operating-system window that a floating window in mode 4
// lives in. When the user closes that window, the shell calls GUI_popout_closed with the owner it
// was given here (from its close handler, never while the platform quits).
#include "core/GUI/GUI_types.h"

#include <string>

class gui_floating_window_controller;

// What clearing before a window's drawing does: depth only (the main window keeps its colour),
// colour to opaque black and depth (a pop-out window), or to transparent black (an off-screen
// target). Depth test and depth writes are switched on first.
enum gui_clear_kind { GUI_CLEAR_DEPTH = 0, GUI_CLEAR_OPAQUE = 1, GUI_CLEAR_TRANSPARENT = 2 };

// Handles the host hands out; the toolkit only passes them back.
struct gui_popout_window;
struct gui_offscreen_window;

class gui_window_host {
public:
    virtual ~gui_window_host() = default;

    // Windows by index (the first is the main window); false when there is no window i.
    virtual int count_windows() { return 0; }
    virtual bool window_bounds(int index, gui_rect& out) { return false; }
    // Pop-out windows keep the bounds the desktop last saw for their index.
    virtual bool window_is_popout(int index) { return false; }
    virtual bool main_window_bounds(gui_rect& out) { return false; }
    virtual bool fullscreen_bounds_on_monitor(int monitor, gui_rect& out) { return false; }
    virtual gui_rect all_windows_bounds() { return {}; }
    virtual gui_rect desktop_bounds() { return {}; }
    // The window (else the off-screen window) that holds a rectangle, with its bounds.
    struct found_window {
        bool offscreen = false;
        bool plain = true;  // no owner and ordinary usage
        gui_rect bounds;
    };
    virtual bool find_window_for_rect(const gui_rect& r, found_window& out) { return false; }
    // Layout rectangle to screen pixels (x0, y0, x1, y1, y down); false when it lies on no window.
    virtual bool layout_rect_to_screen(const gui_rect& r, int out[4]) { return false; }
    virtual bool quit_requested() { return false; }
    virtual bool offscreen_ui() { return false; }
    // The GL side of clearing, done by the host that owns the contexts (GUI_clear_window_area
    // with the window's context current).
    virtual void clear_window_area(gui_clear_kind kind) {}
    // The layout bounds of the window being drawn now; false when the host draws none.
    virtual bool drawing_area(gui_rect& out) { return false; }

    virtual gui_popout_window* create_popout(gui_floating_window_controller* owner, const int screen[4], int min_width,
                                             int min_height, int max_width, int max_height, bool resizable,
                                             const std::string& title)
    {
        return nullptr;
    }
    virtual void destroy_popout(gui_popout_window* w) {}
    virtual gui_rect popout_bounds(gui_popout_window* w) { return {}; }

    virtual gui_offscreen_window* create_offscreen(int width, int height, const std::string& name) { return nullptr; }
    virtual void destroy_offscreen(gui_offscreen_window* w) {}
    virtual gui_rect offscreen_bounds(gui_offscreen_window* w) { return {}; }
    virtual void offscreen_set_size(gui_offscreen_window* w, int width, int height) {}
};

// The installed host (never null).
gui_window_host& GUI_window_host();
// Installs a host (not owned); null restores the default.
void GUI_set_window_host(gui_window_host* host);

// Clears the current target for a window's drawing: depth test and writes on, then the depth
// buffer alone, or colour and depth to opaque or transparent black.
void GUI_clear_window_area(gui_clear_kind kind);

// The shell's close handler of a pop-out window ends here.
void GUI_popout_closed(gui_floating_window_controller* owner);
