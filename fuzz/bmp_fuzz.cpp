// The BMP reader over arbitrary bytes, then the in-place shrink and the slope map the texture
// loader may run on the result. The input's length chooses the asked format and the canvas.
#include "core/TEX/TEX_bmp.h"
#include "core/TEX/TEX_utils.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    image_fuzz::input in(data, size, "fuzz.bmp", 1024, 8u << 20);
    static const GLenum k_formats[] = {GL_RGB, GL_RGBA, GL_ALPHA};
    const GLenum asked = k_formats[size % 3];
    const bool pow2 = (size / 3) % 2;

    TEX_pixel_block block;
    TEX_image_desc desc;
    if (!TEX_read_bmp("fuzz.bmp", in.reader(), block, asked, 0, pow2, desc)) return 0;
    if (!block.get() || desc.byte_size() > block.capacity) std::abort();
    if (asked != GL_ALPHA) TEX_height_to_normal(block.get(), desc, 1.0f);
    desc.box_reduce(block.get(), 2, 3);
    return 0;
}
