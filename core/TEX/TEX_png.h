#pragma once
// PNG files: read from a mapped file or resource, written to disk (libpng).
#include "core/TEX/TEX_image.h"

#include <string>

class xmap_reader;

// Reads the PNG at the reader into a bottom-up block. asked_format is GL_ALPHA, GL_RGB, GL_RGBA
// or GL_RG (read as RGB, then compacted to two bytes per pixel). conversion: 0 keeps the asked
// format; 1 lets alpha follow the file (RGB <-> RGBA); 2 takes the file's natural format (RGBA
// with alpha, else ALPHA for grey, RGB for colour). row_width and pow2 as for TEX_read_bmp.
// normal_kind (optional) receives the kind named by the first "comment" text chunk.
// Refuses (false, with a log line or a "PNG error!" report) anything libpng cannot decode, and
// images over the limits before any pixel memory is reserved.
bool TEX_read_png(const char* name, xmap_reader& file, TEX_pixel_block& block, GLenum asked_format, int row_width,
                  bool pow2, int conversion, TEX_image_desc& desc, int* normal_kind = nullptr);

// Writes an 8-bit GL_ALPHA, GL_RGB or GL_RGBA block (bottom-up, desc.row_extra honoured) as a
// PNG: top row first, deflate level 9, a gAMA chunk of 1/2.2. False when the file cannot be
// written.
bool TEX_write_png(const std::string& path, const TEX_image_desc& desc, const unsigned char* pixels);
// The same for a packed block of 3 (RGB) or 4 (RGBA) channels.
bool TEX_write_png_file(const std::string& path, int width, int height, int channels, const unsigned char* pixels);
