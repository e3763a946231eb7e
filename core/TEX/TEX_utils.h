#pragma once
// In-place operations on pixel blocks between reading and uploading: flips (rows or S3TC block
// rows), integer shrinking, filling transparent colours and slope maps. The operations on one
// image are members of TEX_image_desc (TEX_image.h).
#include "core/TEX/TEX_image.h"

#include <cstddef>

// Flips one level upside down in place; level_bytes is the level's size. True when a DXT1 level
// has a block that uses its transparent index. Levels under 4 pixels in a dimension have no whole
// S3TC block there and stay as they are.
bool TEX_flip_image(GLenum format, unsigned char* pixels, int width, int height, std::size_t level_bytes);

// Flip each block's rows in place. The DXT1 form answers whether any block (or the flag so far)
// uses its transparent colour.
bool TEX_flip_dxt1_blocks(unsigned char* blocks, int count, bool flag);
bool TEX_flip_dxt3_blocks(unsigned char* blocks, int count, bool flag);
bool TEX_flip_dxt5_blocks(unsigned char* blocks, int count, bool flag);
// Reverses the four 12-bit rows of a DXT5 block's alpha indices.
void TEX_flip_dxt5_alpha(unsigned char* block);

// A height map (channel 2) into a slope map: channels 0 and 1 the slopes to the right and up,
// for RGBA channel 2 the squared slope. RGB or RGBA.
void TEX_height_to_normal(unsigned char* pixels, const TEX_image_desc& desc, float strength);
