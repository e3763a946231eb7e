#pragma once
// Reads what the X server shows in a window, apart from the GL driver's own read-back.
struct SDL_Window;
bool read_window_pixel(SDL_Window* window, int x, int y, unsigned char rgb[3]);
