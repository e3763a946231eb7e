// The PNG reader over arbitrary bytes, then the steps the texture loader runs on what it read
// (mip chain, transparent-colour fill). The input's length chooses the asked format, the
// conversion and the power-of-two canvas, so every seed is a plain image file.
#include "core/TEX/TEX_mipmap.h"
#include "core/TEX/TEX_png.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    image_fuzz::input in(data, size, "fuzz.png", 1024, 8u << 20);
    static const GLenum k_formats[] = {GL_RGB, GL_RGBA, GL_ALPHA, GL_RG};
    const GLenum asked = k_formats[size % 4];
    const int conversion = static_cast<int>((size / 4) % 3);
    const bool pow2 = (size / 12) % 2;

    TEX_pixel_block block;
    TEX_image_desc desc;
    int kind = 0;
    if (!TEX_read_png("fuzz.png", in.reader(), block, asked, 0, pow2, conversion, desc, &kind)) return 0;
    if (!block.get() || desc.byte_size() > block.capacity) std::abort();
    if (pow2 && desc.format != GL_RG) {
        desc.width = TEX_next_pow2(desc.width);
        desc.height = TEX_next_pow2(desc.height);
        desc.row_extra = 0;
        const int bpp = TEX_bytes_per_pixel(desc.format);
        std::unique_ptr<unsigned char[]> mips(
            new unsigned char[TEX_mip_output_bytes(desc.width, desc.height, bpp, 1, -1) + 1]);
        TEX_build_mipmaps(desc, TEX_mip_linear_light, block.get(), mips.get(), 1, -1);
        desc.fill_transparent_colors(block.get());
    }
    return 0;
}
