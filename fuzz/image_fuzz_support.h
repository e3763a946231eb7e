#pragma once
// What the image reader fuzz targets share: lowered image limits, an error reporter that stops
// the run only on a fatal report (no image may raise one), and a reader over an exact-size copy
// of the input, so AddressSanitizer sees any read past its end.
#include "core/TEX/TEX_image.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace image_fuzz {

inline void abort_on_fatal(const std::string&, const std::string&, const std::string&, const std::string&, int kind,
                           const char*, int)
{
    if (kind == 5) std::abort();
}

class input {
public:
    input(const std::uint8_t* data, std::size_t size, const char* name, std::int32_t max_side, std::size_t max_bytes)
        : m_copy(new char[size ? size : 1])
    {
        static const bool hooked = (MACIBM_set_alert_hook(abort_on_fatal), true);
        (void)hooked;
        TEX_limits().max_side = max_side;
        TEX_limits().max_bytes = max_bytes;
        if (size) std::memcpy(m_copy.get(), data, size);
        m_reader.m_path = name;
        m_reader.m_begin = m_reader.m_cursor = m_copy.get();
        m_reader.m_end = m_copy.get() + size;
    }
    // The bytes are not a mapping: the reader is emptied before it closes.
    ~input() { m_reader.m_begin = m_reader.m_cursor = m_reader.m_end = nullptr; }
    input(const input&) = delete;
    input& operator=(const input&) = delete;
    xmap_reader& reader() { return m_reader; }

private:
    std::unique_ptr<char[]> m_copy;
    xmap_reader m_reader;
};

}  // namespace image_fuzz
