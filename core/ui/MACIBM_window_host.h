#pragma once
// The floating windows' host over the window manager: window bounds and screen mapping from the
// window list, pop-out windows as operating-system windows whose GL contexts share the main
// window's objects, and the drawing of each pop-out. The shell installs it at start-up and
// removes it at shutdown.
//
// A pop-out handle is the talvor_window itself, so the toolkit's drawing window compares equal
// to the pop-out of the floating window being drawn.
#include "core/GUI/GUI_window_host.h"

class talvor_window;

gui_window_host& MACIBM_window_host();
void MACIBM_install_window_host();
void MACIBM_remove_window_host();

// The pop-out window of a handle, null when that window is gone.
talvor_window* MACIBM_popout_os_window(gui_popout_window* handle);
// Draws the desktop into one pop-out window with its context current, cleared by the manager;
// the caller shows it (swap_buffers).
void MACIBM_draw_popout_window(talvor_window* window);
// Draws the desktop into every pop-out window (each with its own context current, cleared by the
// manager, then shown) and leaves the main window current. After the frame update, before the
// main window is drawn.
void MACIBM_draw_popout_windows();
