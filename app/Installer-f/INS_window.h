#pragma once
// The program's main window, as the shell's window manager made it; null when headless.
#include <string>

struct QORVIS_window;

QORVIS_window* INS_main_window();
// Sets the title when it differs from the current one.
void INS_set_window_title(const std::string& title);
// Draws the main window's frame; the frame-capture step shows it.
void INS_window_draw();

inline constexpr const char* INS_window_title = "Talvor Installer";
// The windows' class: the launcher entry ("talvor-installer.desktop") names it in StartupWMClass,
// so the desktop puts the windows under the entry's name and icon.
inline constexpr const char* INS_window_class = "talvor-installer";

// Runs modal frames of a plain screen until the program is asked to quit: what a dialog's
// modal loop costs, measured without a dialog ("--hold_modal_frame").
void INS_hold_modal_frame();
