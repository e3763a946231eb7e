/*
 * Checks a DDS header in a mapped file and hands back a pointer to the pixels instead of a copy,
 * so the pointer is good only as long as the mapping. A missing signature just gives false, while
 * the later refusals are logged through TEX_reject. The description is built in a local and copied
 * out on success, so a refused file leaves the caller's desc as it was and data null.
 */
#include "core/TEX/TEX_dds.h"

#include "core/files/xmap.h"

#include <cstring>

namespace {

constexpr std::size_t k_header_bytes = 128;

std::uint32_t le32(const unsigned char* p)
{
    // Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool TEX_read_dds_header(xmap_reader& file, const unsigned char*& data, TEX_image_desc& desc)
{
    data = nullptr;
    const char* name = file.m_path.c_str();
    if (!file.m_begin || file.size() < 4 || std::memcmp(file.m_begin, "DDS ", 4) != 0) return false;
    if (file.size() < k_header_bytes) return TEX_reject(name, "DDS header is truncated");
    const auto* h = reinterpret_cast<const unsigned char*>(file.m_begin);

    const std::uint32_t flags = le32(h + 8);
    const std::uint32_t height = le32(h + 12);
    const std::uint32_t width = le32(h + 16);
    const std::uint32_t pf_flags = le32(h + 80);
    const unsigned char* fourcc = h + 84;
    const std::uint32_t caps = le32(h + 108);

    GLenum format = 0;
    if (pf_flags & 0x4) {
        if (std::memcmp(fourcc, "DXT1", 4) == 0) format = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        else if (std::memcmp(fourcc, "DXT3", 4) == 0) format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        else if (std::memcmp(fourcc, "DXT5", 4) == 0) format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        else return TEX_reject(name, "unknown DDS pixel format");
    }
    // Tested after the four-character code, so the uncompressed flag wins when both are set.
    if (pf_flags & 0x40) format = (pf_flags & 0x1) ? GL_BGRA : GL_BGR;
    if (!format) return TEX_reject(name, "DDS file names no pixel format");

    const TEX_image_limits& lim = TEX_limits();
    if (width < 1 || height < 1) return TEX_reject(name, "DDS width or height is not positive");
    // Compared as unsigned, before the casts to signed below, so a huge side cannot turn negative
    // and slip through.
    if (width > static_cast<std::uint32_t>(lim.max_side) || height > static_cast<std::uint32_t>(lim.max_side))
        return TEX_reject(name, "DDS width or height is too large");

    TEX_image_desc d;
    d.format = format;
    d.width = static_cast<std::int32_t>(width);
    d.height = static_cast<std::int32_t>(height);
    d.row_extra = 0;
    d.has_mipmaps = (flags & 0x20000) && (caps & 0x400000) ? 1 : 0;
    // The levels the header announces must all be in the file.
    const std::size_t bytes = d.byte_size();
    // byte_size counts the whole chain down to 1 x 1, so a mipmapped file holding fewer bytes than
    // that is refused. An 8 x 8 DXT1 chain needs 32 + 8 + 8 + 8 = 56 bytes. The subtraction cannot
    // wrap, as the file size was checked above.
    if (bytes > file.size() - k_header_bytes) return TEX_reject(name, "DDS pixel data is truncated");
    desc = d;
    data = h + k_header_bytes;
    return true;
}
