#pragma once
// Screenshots: the current back buffer, written as an 8-bit RGBA PNG (top row first).
#include <string>

// Reads the window's back buffer (width x height from the lower left corner).
bool gallery_write_screenshot(const std::string& path, int width, int height);
