// The PNG reader over arbitrary bytes, then the steps the texture loader runs on what it read
// (mip chain, transparent-colour fill). The input's length chooses the asked format, the
// conversion and the power-of-two canvas, so every seed is a plain image file.
#include "core/TEX/TEX_mipmap.h"
#include "core/TEX/TEX_png.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet_alert(const std::string&, const std::string&, const std::string&, const std::string&, int kind,
                 const char*, int)
{
    if (kind == 5) std::abort();  // no image may raise a fatal report
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        MACIBM_set_alert_hook(quiet_alert);
        TEX_limits().max_side = 1024;
        TEX_limits().max_bytes = 8u << 20;
        return true;
    }();
    (void)once;
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);

    static const GLenum k_formats[] = {GL_RGB, GL_RGBA, GL_ALPHA, GL_RG};
    const GLenum asked = k_formats[size % 4];
    const int conversion = static_cast<int>((size / 4) % 3);
    const bool pow2 = (size / 12) % 2;

    xmap_reader r;
    r.m_path = "fuzz.png";
    r.m_begin = r.m_cursor = copy.get();
    r.m_end = copy.get() + size;
    TEX_pixel_block block;
    TEX_image_desc desc;
    int kind = 0;
    if (TEX_read_png("fuzz.png", r, block, asked, 0, pow2, conversion, desc, &kind)) {
        if (!block.get() || desc.byte_size() > block.capacity) std::abort();
        if (pow2 && desc.format != GL_RG) {
            desc.width = TEX_next_pow2(desc.width);
            desc.height = TEX_next_pow2(desc.height);
            desc.row_extra = 0;
            const int bpp = TEX_bytes_per_pixel(desc.format);
            std::unique_ptr<unsigned char[]> mips(new unsigned char[TEX_mip_output_bytes(desc.width, desc.height, bpp, 1, -1) + 1]);
            TEX_build_mipmaps(desc, TEX_mip_linear_light, block.get(), mips.get(), 1, -1);
            desc.fill_transparent_colors(block.get());
        }
    }
    r.m_begin = r.m_cursor = r.m_end = nullptr;
    return 0;
}
