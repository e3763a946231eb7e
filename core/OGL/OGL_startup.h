#pragma once
// Bringing the graphics layer up on a window and down again: what the shell does for its first
// window, usable by the program and by tools.
struct QORVIS_window;

// Fetches the entry points through the window layer, reads the capabilities, puts textures on
// GL, sets the window's initial GL state, makes the thread's context and the immediate buffer,
// and points the UI frame at the window. The window's context must be current. False when GL 1.1 itself is incomplete.
bool OGL_startup(QORVIS_window* window);
// The window's initial GL state (blending, depth, culling, scissor, attribute 0, sRGB writes).
void OGL_set_initial_window_state();
// Tells the UI frame the window's size and resets the UI projection.
void OGL_set_ui_window_size(int width, int height);
// Drops the shaders, the immediate buffer's streams and the thread's context.
void OGL_shutdown();
