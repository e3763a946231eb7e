// The disc marker reader on arbitrary bytes.
#include "core/installer/UTL_installer_discs.h"
#include "fuzz/installer_fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    installer_fuzz::memory_reader reader(data, size);
    std::string folder;
    UTL_read_disc_marker(reader.get(), folder);
    return 0;
}
