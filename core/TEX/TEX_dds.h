#pragma once
// DDS files: S3TC DXT1/DXT3/DXT5 or uncompressed BGR/BGRA, top-down, level after level.
#include "core/TEX/TEX_image.h"

class xmap_reader;

// Reads the header of the file at the reader. On success data points at the first pixel byte
// inside the mapping (byte 128), and the file is known to hold every level the header announces.
// False for no DDS, an unknown pixel format, or a header that is oversized, lying or truncated.
bool TEX_read_dds_header(xmap_reader& file, const unsigned char*& data, TEX_image_desc& desc);
