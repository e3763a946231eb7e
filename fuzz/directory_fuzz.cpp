// The installation directory reader on arbitrary bytes (the first byte picks the mode), then the
// tile grid it feeds. Every record that comes out must be safe to join to the install folder.
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "fuzz/installer_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int mode = (data[0] & 1) ? INS_MODE_DISC : INS_MODE_NETWORK;
    UTL_installer_directory dir;
    {
        installer_fuzz::memory_reader reader(data + 1, size - 1);
        UTL_read_installer_directory(reader.get(), dir, mode);
    }
    for (const auto& entry : dir.m_entries)
        for (const auto& f : entry)
            if (!INS_is_safe_relative_path(f.m_path)) __builtin_trap();
    INS_engine_state engine;
    INS_mark_available_tiles(engine, dir);
    return 0;
}
