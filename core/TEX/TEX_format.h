#pragma once
// The texture format word: what each bit asks of a texture, and the GL formats it leads to.
// Pure functions of the word (and of the reports they raise); no GL call.
#include "core/TEX/TEX_gl_enums.h"

#include <cstdint>
#include <string>

// Bits of the format word.
enum : std::uint32_t {
    TEX_fmt_color_mask = 0xF,  // tman_color code
    TEX_fmt_kind_mask = 0x70,
    TEX_fmt_mip_mode_mask = 0x180,
    TEX_fmt_mipmap = 0x200,
    TEX_fmt_nearest = 0x400,
    TEX_fmt_no_dds = 0x2000,
    TEX_fmt_clamp_t = 0x4000,
    TEX_fmt_clamp_s = 0x8000,
    TEX_fmt_float = 0x10000,
    TEX_fmt_integer = 0x20000,
    TEX_fmt_srgb = 0x40000,
    TEX_fmt_sized = 0x80000,
    TEX_fmt_no_pow2_canvas = 0x100000,
    TEX_fmt_no_pow2_warning = 0x200000,
    TEX_fmt_double_res = 0x400000,
    TEX_fmt_half_res = 0x800000,
    TEX_fmt_full_res = 0x1000000,
    TEX_fmt_slope_map = 0x2000000,
    TEX_fmt_always_recreate = 0x4000000,
    TEX_fmt_max_word = 0x7FFFFFF,
};

// The pixel format the readers are asked for and the PNG conversion type of a tman_color code.
struct TEX_color_info {
    GLenum pixel_format = GL_RGB;
    int png_conversion = 0;
};

// False, after a fatal report naming the texture, for a word above TEX_fmt_max_word.
bool TEX_check_format_word(const std::string& name, std::uint32_t format);
// Code 0 is reported (fatal) and read as GL_RGB.
TEX_color_info TEX_color_for(std::uint32_t format);
// GL_TEXTURE_2D, _3D, _CUBE_MAP, _2D_ARRAY or _2D_MULTISAMPLE from bits 0x70.
GLenum TEX_target_for(std::uint32_t format);

struct TEX_gl_formats {
    GLenum internal_format = 0;
    GLenum pixel_format = 0;
    GLenum pixel_type = GL_UNSIGNED_BYTE;
    bool compressed = false;
};
// The internal format, pixel format and type of an upload of an image in image_format.
TEX_gl_formats TEX_choose_gl_formats(std::uint32_t format, GLenum image_format, bool framebuffer_srgb);

// When the path is longer than 4 characters and its fourth character from the end is '.',
// cuts the last four characters; true when it did.
bool TEX_strip_extension(std::string& path);
// The file a file texture reads: "RESOURCE:" names unchanged; otherwise the first existing of
// the ".dds", ".png", ".bmp" variants (".dds" first only when comp_texes is on and the word lacks
// 0x2000), else the name unchanged.
std::string TEX_choose_file(const std::string& name, std::uint32_t format, bool comp_texes,
                            bool (*exists)(const std::string& path));

// The factor of a texture-resolution level: 0 gives 1/32 ... 4 gives 1/2, others 1.
float TEX_resolution_factor(int level);
