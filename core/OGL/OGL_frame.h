#pragma once
// The end of a drawn frame, and the viewport and UI projection of the window.
struct QORVIS_window;

// Draws what is queued, shows the back buffer of the current window, and does the per-frame
// bookkeeping (timeline, allocator recycling, hitch checkpoint).
void OGL_end_frame();
void OGL_set_window_viewport();
void OGL_setup_ui_projection();

// Where the frame end finds the window whose context is current: the shell's window manager
// installs its own; by default the window registered with OGL_set_current_platform_window.
using OGL_window_source_fn = QORVIS_window* (*)();
OGL_window_source_fn OGL_set_window_source(OGL_window_source_fn source);
void OGL_set_current_platform_window(QORVIS_window* window);
QORVIS_window* OGL_current_platform_window();
// Seconds the last buffer swap took.
double OGL_last_swap_seconds();

// Clears the current target to a colour as it should appear on screen (sRGB values); on a
// target that encodes sRGB it is handed to GL as linear light.
void OGL_clear_to_color(float r, float g, float b);
