#pragma once
// The program's main window: one OpenGL window, or none when no display is available.
#include <string>
#include <vector>

struct QORVIS_window;

// Starts the window layer (with "--monitor_bounds") and opens the main window. Without a
// display the program runs headless: false, and the reason is in the log.
bool INS_window_init();
// Destroys the main window and ends the window layer.
void INS_window_shutdown();

// Brings the graphics layer up on the main window (nothing when headless), and down again.
bool INS_graphics_init();
void INS_graphics_shutdown();

// Null when headless.
QORVIS_window* INS_main_window();
// Sets the title when it differs from the current one.
void INS_set_window_title(const std::string& title);
// Clears the window and ends the frame through the graphics layer.
void INS_window_present();

// The values of "--monitor_bounds" (x, y, width, height per monitor); false when the count of
// integers is not a multiple of four.
bool INS_parse_monitor_bounds(const std::string& text, std::vector<int>& out);

inline constexpr const char* INS_window_title = "Talvor Installer";
