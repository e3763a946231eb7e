#pragma once
// Reading an image file by path (a file or "RESOURCE:" name), whatever its kind.
#include "core/TEX/TEX_image.h"

#include <string>

// Maps the file; a BMP goes to TEX_read_bmp, anything else with the PNG signature (or a BMP that
// failed) to TEX_read_png. No power-of-two canvas. False for a missing file, one of 7 bytes or
// less, or one neither reader takes.
bool TEX_load_image_file(const std::string& path, TEX_pixel_block& block, GLenum asked_format, int row_width,
                         int conversion, TEX_image_desc& desc);

// The 8-byte PNG signature is at the start of the bytes.
bool TEX_has_png_signature(const char* bytes, std::size_t size);
