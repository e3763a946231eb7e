#include "core/CLI/CLI_disk.h"

#include "core/CLI/CLI_base.h"
#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace {

long no_room(int, const void*, std::size_t)
{
    errno = ENOSPC;
    return -1;
}

void disk_full(CLI_output_pipe*, std::vector<std::string>*)
{
    (void)FILE_set_write_hook(&no_room);
    UTL_log(UTL_LOG_INFO, "CLI", "The disk is full from now on.");
}

void disk_room(CLI_output_pipe*, std::vector<std::string>*)
{
    (void)FILE_set_write_hook(nullptr);
    UTL_log(UTL_LOG_INFO, "CLI", "The disk has room again.");
}

}  // namespace

void CLI_install_disk_commands()
{
    CLI_register_simple_command("disk_full", &disk_full,
                                "Every write of installed files fails from now on, as on a full disk");
    CLI_register_simple_command("disk_room", &disk_room, "Writes go through again after disk_full");
}
