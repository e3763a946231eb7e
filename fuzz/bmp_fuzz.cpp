// The BMP reader over arbitrary bytes, then the in-place shrink and the slope map the texture
// loader may run on the result. The input's length chooses the asked format and the canvas.
#include "core/TEX/TEX_bmp.h"
#include "core/TEX/TEX_utils.h"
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
    if (kind == 5) std::abort();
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

    static const GLenum k_formats[] = {GL_RGB, GL_RGBA, GL_ALPHA};
    const GLenum asked = k_formats[size % 3];
    const bool pow2 = (size / 3) % 2;

    xmap_reader r;
    r.m_path = "fuzz.bmp";
    r.m_begin = r.m_cursor = copy.get();
    r.m_end = copy.get() + size;
    TEX_pixel_block block;
    TEX_image_desc desc;
    if (TEX_read_bmp("fuzz.bmp", r, block, asked, 0, pow2, desc)) {
        if (!block.get() || desc.byte_size() > block.capacity) std::abort();
        if (asked != GL_ALPHA) TEX_height_to_normal(block.get(), desc, 1.0f);
        desc.box_reduce(block.get(), 2, 3);
    }
    r.m_begin = r.m_cursor = r.m_end = nullptr;
    return 0;
}
