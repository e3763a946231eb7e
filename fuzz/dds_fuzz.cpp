// The DDS header reader over arbitrary bytes; an accepted header's whole chain is then copied
// and flipped as the texture loader does, so a lying header shows up as a read past the input.
#include "core/TEX/TEX_dds.h"
#include "core/TEX/TEX_utils.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    image_fuzz::input in(data, size, "fuzz.dds", 4096, std::size_t(256) << 20);
    const unsigned char* pixels = nullptr;
    TEX_image_desc desc;
    if (!TEX_read_dds_header(in.reader(), pixels, desc)) return 0;
    const std::size_t bytes = desc.byte_size();
    if (pixels + bytes > reinterpret_cast<const unsigned char*>(in.reader().m_end)) std::abort();
    std::unique_ptr<unsigned char[]> chain(new unsigned char[bytes ? bytes : 1]);
    std::memcpy(chain.get(), pixels, bytes);
    desc.flip_levels(chain.get());
    return 0;
}
