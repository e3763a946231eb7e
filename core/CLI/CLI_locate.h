#pragma once
// "locate TEXT": where a widget shown with the text sits in the main window, in the window's
// pixels from its top-left corner. A tool outside the program (a test's runner) reads the line and
// clicks there through the display server, as a user's pointer does.
#include <string>
#include <utility>

// The window pixel of a layout point, for a window of width x height pixels showing the layout
// rectangle (left, bottom, right, top; y up). The inverse of the window layer's own mapping.
std::pair<int, int> CLI_layout_to_window_pixel(int width, int height, const int layout[4], double x, double y);

// Registers the command; CLI_install_ui_commands does.
void CLI_install_locate_command();
