// The server list reader on arbitrary bytes.
#include "core/installer/UTL_installer.h"
#include "fuzz/installer_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    installer_fuzz::memory_reader reader(data, size);
    UTL_server_list list;
    UTL_read_server_list(reader.get(), list);
    return 0;
}
