#pragma once
// What the install engine's reader fuzz targets share: a reader over the input bytes, and an
// error reporter that neither prints nor ends the run (a fatal report is valid output there).
#include "core/types/UTL_hooks.h"
#include "core/files/xmap.h"

#include <cstddef>
#include <cstdint>

namespace installer_fuzz {

inline void quiet_alert(const std::string&, const std::string&, const std::string&, const std::string&, int,
                        const char*, int)
{
}

// The bytes are not a mapping: the reader is emptied before it closes.
class memory_reader {
public:
    memory_reader(const std::uint8_t* data, std::size_t size)
    {
        static const bool hooked = (MACIBM_set_alert_hook(quiet_alert), true);
        (void)hooked;
        m_reader.m_begin = m_reader.m_cursor = reinterpret_cast<const char*>(data);
        m_reader.m_end = m_reader.m_begin + size;
    }
    ~memory_reader() { m_reader.m_begin = m_reader.m_cursor = m_reader.m_end = nullptr; }
    xmap_reader& get() { return m_reader; }

private:
    xmap_reader m_reader;
};

}  // namespace installer_fuzz
