// The DDS header reader over arbitrary bytes; an accepted header's whole chain is then copied
// and flipped as the texture loader does, so a lying header shows up as a read past the input.
#include "core/TEX/TEX_dds.h"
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
        TEX_limits().max_side = 4096;
        return true;
    }();
    (void)once;
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);

    xmap_reader r;
    r.m_path = "fuzz.dds";
    r.m_begin = r.m_cursor = copy.get();
    r.m_end = copy.get() + size;
    const unsigned char* pixels = nullptr;
    TEX_image_desc desc;
    if (TEX_read_dds_header(r, pixels, desc)) {
        const std::size_t bytes = desc.byte_size();
        if (pixels + bytes > reinterpret_cast<const unsigned char*>(r.m_end)) std::abort();
        std::unique_ptr<unsigned char[]> chain(new unsigned char[bytes ? bytes : 1]);
        std::memcpy(chain.get(), pixels, bytes);
        desc.flip_levels(chain.get());
    }
    r.m_begin = r.m_cursor = r.m_end = nullptr;
    return 0;
}
