#pragma once
// Mip chains built on the CPU before the upload. Levels first..last of the chain are written one
// after the other into one output block, each level packed (no extra bytes per row). Level i of a
// w x h image is max(1, w >> i) x max(1, h >> i); a chain has floor(log2(max(w, h))) + 1 levels.
#include "core/TEX/TEX_image.h"

#include <cstddef>
#include <cstdint>

// Filter modes (bits 0x180 of a texture's format word).
enum : int {
    TEX_mip_linear_light = 0x000,  // sRGB decode, average, encode
    TEX_mip_normal_map = 0x080,    // re-normalised normals, roughness widened by their spread
    TEX_mip_box = 0x100,           // plain box average
};

int TEX_mip_level_count(int width, int height);
// Bytes of levels first..last (-1: to the end) of a packed chain.
std::size_t TEX_mip_output_bytes(int width, int height, int bytes_per_pixel, int first, int last);

// Builds levels first..last (-1 for all) of the source image into out, which must hold
// TEX_mip_output_bytes of them. The source's row_extra is honoured. Modes and formats without a
// builder leave out untouched. Sizes should be powers of two; other sizes get the box filter's
// "half the mean" results.
void TEX_build_mipmaps(const TEX_image_desc& src, int mode, const unsigned char* src_pixels, unsigned char* out,
                       int first, int last);
void TEX_build_mipmaps_8bit(const TEX_image_desc& src, int mode, int bytes_per_pixel, const unsigned char* src_pixels,
                            unsigned char* out, int first, int last);
void TEX_build_mipmaps_float(const TEX_image_desc& src, int mode, int floats_per_pixel, const unsigned char* src_pixels,
                             unsigned char* out, int first, int last);

// Chain builders: (width, height, channels, bytes per channel, source row_extra, source, output,
// first, last).
#define TEX_MIP_CHAIN_ARGS                                                                               \
    int width, int height, int channels, int bytes_per_channel, int row_extra, const unsigned char *src, \
        unsigned char *out, int first, int last
void TEX_mip_chain_box_1ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_box_2ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_box_3ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_box_4ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_normal(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_normal_float(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_srgb_1ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_srgb_3ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_srgb_4ch(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_normal_rgba(TEX_MIP_CHAIN_ARGS);
void TEX_mip_chain_normal_rgba_float(TEX_MIP_CHAIN_ARGS);
#undef TEX_MIP_CHAIN_ARGS

// Box filters: the level k steps down from a w x h source with the given row size in bytes.
// Each output pixel is the integer sum of its (w div d) x (h div e) block shifted right by a + b
// (d x 2^a >= w, e x 2^b >= h). Return the end of what they wrote.
#define TEX_BOX_ARGS                                                                                        \
    const unsigned char *src, int width, int height, int bytes_per_pixel, std::size_t src_row_bytes, int k, \
        unsigned char *out
unsigned char* TEX_box_reduce_1ch(TEX_BOX_ARGS);
unsigned char* TEX_box_reduce_2ch(TEX_BOX_ARGS);
unsigned char* TEX_box_reduce_3ch(TEX_BOX_ARGS);
unsigned char* TEX_box_reduce_4ch(TEX_BOX_ARGS);
unsigned char* TEX_box_reduce_normal(TEX_BOX_ARGS);
unsigned char* TEX_box_reduce_normal_float(TEX_BOX_ARGS);
#undef TEX_BOX_ARGS

// Conversions of the one-pass builders.
float TEX_srgb_to_linear(unsigned char c);
unsigned char TEX_linear_to_srgb(float v);
void TEX_srgb_to_linear_rgb(const unsigned char* p, float* out);
void TEX_srgb_to_linear_rgba(const unsigned char* p, float* out);
void TEX_linear_to_srgb_rgb(float* acc, float scale, unsigned char* out);
void TEX_linear_to_srgb_rgba(float* acc, float scale, unsigned char* out);
// acc holds sums of x, z, y, channel 2 and 1 - channel 3; both clear it.
void TEX_normal_accum_to_rgba8(float* acc, float scale, unsigned char* out);
void TEX_normal_accum_to_float4(float* acc, float scale, float* out);
