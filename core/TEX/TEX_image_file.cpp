/*
 * Opens an image by path and picks its reader from the first bytes, not from the extension.
 */
#include "core/TEX/TEX_image_file.h"

#include "core/TEX/TEX_bmp.h"
#include "core/TEX/TEX_png.h"
#include "core/files/xmap.h"

#include <cstring>

bool TEX_has_png_signature(const char* bytes, std::size_t size)
{
    static const unsigned char k_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes && size >= 8 && std::memcmp(bytes, k_sig, 8) == 0;
}

bool TEX_load_image_file(const std::string& path, TEX_pixel_block& block, GLenum asked_format, int row_width,
                         int conversion, TEX_image_desc& desc)
{
    xmap_reader file;
    // The size test comes before the signature tests because those read up to 8 bytes from the
    // start.
    if (!file.open(path) || file.size() <= 7) return false;
    bool ok = false;
    // "BM" and the PNG signature differ in their first byte, so at most one reader runs on a file.
    if (std::memcmp(file.m_begin, "BM", 2) == 0)
        ok = TEX_read_bmp(path.c_str(), file, block, asked_format, row_width, false, desc);
    if (!ok && TEX_has_png_signature(file.m_begin, file.size()))
        ok = TEX_read_png(path.c_str(), file, block, asked_format, row_width, false, conversion, desc);
    return ok;
}
