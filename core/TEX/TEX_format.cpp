/*
 * Translates a texture's format word into GL choices and a file name. The low four bits give the
 * pixel format a reader is asked for and bits 0x70 the texture target; the format of the image
 * actually read, combined with the word, then gives the upload formats. The functions work from
 * their arguments and keep no state between calls.
 */
#include "core/TEX/TEX_format.h"

#include "core/files/UTL_resource.h"
#include "core/types/UTL_hooks.h"
#include "core/TEX/TEX_image.h"

#include <cstdio>

bool TEX_check_format_word(const std::string& name, std::uint32_t format)
{
    if (format <= TEX_fmt_max_word) return true;
    char value[64];
    // A double holds every 32-bit value exactly, so the word prints as a whole decimal number.
    std::snprintf(value, sizeof value, "%1.0f", static_cast<double>(format));
    MACIBM_alert("Trying to bind an invalid filter type!", name, "value:", value, 5, "core/TEX/TEX_obj", __LINE__);
    return false;
}

TEX_color_info TEX_color_for(std::uint32_t format)
{
    switch (format & TEX_fmt_color_mask) {
    case 0:
        MACIBM_alert("BAD color enum for tman - see tman.h for valid colors!  We cannot pass 0.", "", "", "", 5,
                     "core/TEX/TEX_obj", __LINE__);
        return {GL_RGB, 0};
    // Codes 1, 4 and 5 all ask for GL_RGB and differ only in the PNG conversion, as 2 and 6 do for
    // GL_RGBA. Codes 11 to 15 reach the default without a report.
    case 1: return {GL_RGB, 0};
    case 2: return {GL_RGBA, 0};
    case 3: return {GL_ALPHA, 0};
    case 4: return {GL_RGB, 2};
    case 5: return {GL_RGB, 1};
    case 6: return {GL_RGBA, 1};
    case 7: return {GL_DEPTH_COMPONENT, 0};
    case 8: return {GL_BGRA, 0};
    case 9: return {GL_RED, 0};
    case 10: return {GL_RG, 0};
    default: return {GL_RGB, 0};
    }
}

GLenum TEX_target_for(std::uint32_t format)
{
    switch (format & TEX_fmt_kind_mask) {
    case 0x20: return GL_TEXTURE_CUBE_MAP;
    case 0x30: return GL_TEXTURE_2D_ARRAY;
    case 0x40: return GL_TEXTURE_2D_MULTISAMPLE;
    // The cases match the whole field, so 0x30 is an array although it contains bit 0x10. Of the
    // values left, 0x10, 0x50 and 0x70 give 3D, while 0 and 0x60 give 2D.
    default: return (format & 0x10) ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    }
}

TEX_gl_formats TEX_choose_gl_formats(std::uint32_t format, GLenum image_format, bool framebuffer_srgb)
{
    TEX_gl_formats f;
    f.pixel_format = image_format;
    // The internal format carries no BGR order, so this copy moves to the RGB names while
    // pixel_format keeps the order of the bytes in memory.
    GLenum in = image_format;
    if (in == GL_BGRA) in = GL_RGBA;
    else if (in == GL_BGR) in = GL_RGB;
    else if (in == GL_DEPTH_COMPONENT) in = GL_DEPTH_COMPONENT24;

    if (format & TEX_fmt_float) {
        switch (in) {
        case GL_RED: in = GL_R16F; break;
        case GL_ALPHA: in = GL_ALPHA16F_ARB; break;
        case GL_RGB: in = GL_RGB16F; break;
        case GL_RGBA: in = GL_RGBA16F; break;
        case GL_RG: in = GL_RG16F; break;
        default: break;
        }
    }
    // Each step matches only what the earlier ones left, so their order matters. A float RGB image
    // is already GL_RGB16F here and gets no sRGB format, and a GL_SRGB chosen here is passed over
    // by the sized step further down.
    if ((format & TEX_fmt_srgb) && framebuffer_srgb) {
        if (in == GL_RGB) in = GL_SRGB;
        else if (in == GL_RGBA) in = GL_SRGB_ALPHA;
    }
    bool integer = false;
    if (format & TEX_fmt_integer) {
        integer = true;
        switch (in) {
        case GL_RED:
            in = GL_R16I;
            f.pixel_format = GL_RED_INTEGER;
            break;
        case GL_ALPHA:
            in = GL_ALPHA16I_EXT;
            f.pixel_format = GL_ALPHA_INTEGER;
            break;
        case GL_RGB:
            in = GL_RGB16I;
            f.pixel_format = GL_RGB_INTEGER;
            break;
        case GL_RGBA:
            in = GL_RGBA16I;
            f.pixel_format = GL_RGBA_INTEGER;
            break;
        case GL_RG:
            in = GL_RG16I;
            f.pixel_format = GL_RG_INTEGER;
            break;
        // A format already turned into a float or sRGB one matches no case, so the integer request
        // is dropped and pixel_format stays as it was.
        default: integer = false; break;
        }
    }
    if (!integer && TEX_is_dxt_format(image_format)) f.compressed = true;
    if (format & TEX_fmt_sized) {
        if (in == GL_RGB) in = GL_RGB8;
        else if (in == GL_RGBA) in = GL_RGBA8;
    }
    f.internal_format = in;
    f.pixel_type = (format & TEX_fmt_float) ? GL_FLOAT : GL_UNSIGNED_BYTE;
    return f;
}

bool TEX_strip_extension(std::string& path)
{
    // Only a dot and three characters count: "a.png" becomes "a", while ".png" is too short and
    // "photo.jpeg" has no dot in that place.
    if (path.size() > 4 && path[path.size() - 4] == '.') {
        path.resize(path.size() - 4);
        return true;
    }
    return false;
}

std::string TEX_choose_file(const std::string& name, std::uint32_t format, bool comp_texes,
                            bool (*exists)(const std::string& path))
{
    if (UTL_is_resource_path(name)) return name;
    std::string base = name;
    TEX_strip_extension(base);
    const char* const dds_first[] = {".dds", ".png", ".bmp"};
    const char* const png_first[] = {".png", ".dds", ".bmp"};
    // The extension in the name gets no preference. "wall.bmp" with compressed textures on is
    // looked up as wall.dds, then wall.png, then wall.bmp.
    const bool prefer_dds = !(format & TEX_fmt_no_dds) && comp_texes;
    for (const char* ext : prefer_dds ? dds_first : png_first)
        if (exists(base + ext)) return base + ext;
    return name;
}

float TEX_resolution_factor(int level)
{
    switch (level) {
    case 0: return 1.0f / 32;
    case 1: return 1.0f / 16;
    case 2: return 1.0f / 8;
    case 3: return 1.0f / 4;
    case 4: return 1.0f / 2;
    default: return 1.0f;
    }
}
