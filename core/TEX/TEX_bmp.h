#pragma once
// Uncompressed 24-bit BMP files.
#include "core/TEX/TEX_image.h"

class xmap_reader;

// Reads the file at the reader into a bottom-up block of the asked format (GL_ALPHA: the mean of
// the three colours; GL_RGB; GL_RGBA with magenta 255,0,255 turned into 0,0,0,0). row_width (0 for
// none) widens each row to that many pixels; with pow2 the picture sits at the lower left of a
// power-of-two canvas of zero bytes. Refuses (false) short, truncated, oversized or malformed
// files; colour depths other than 24 and compressed files are reported.
bool TEX_read_bmp(const char* name, xmap_reader& file, TEX_pixel_block& block, GLenum asked_format, int row_width,
                  bool pow2, TEX_image_desc& desc);
