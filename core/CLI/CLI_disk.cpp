/*
 * Makes writes fail as on a full disk by putting a hook in the file layer's write call.
 * "disk_full" stores a byte budget in s_room and then installs the hook; each hooked write takes
 * its size from that budget or fails with ENOSPC. "disk_room" removes the hook and leaves the
 * budget as it is. The budget is atomic because the writers run on several threads.
 */
#include "core/CLI/CLI_disk.h"

#include "core/CLI/CLI_base.h"
#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the disk still takes before it is full; the writers run on several threads.
std::atomic<std::int64_t> s_room{0};

long filling_disk(int fd, const void* bytes, std::size_t size)
{
    std::int64_t room = s_room.load();
    // A failed exchange reloads room and the size is tested again, so two threads cannot spend the
    // same bytes. A write that does not fit fails whole and costs nothing: with 100 bytes left,
    // 150 fail and a later 80 still pass.
    while (room >= static_cast<std::int64_t>(size))
        if (s_room.compare_exchange_weak(room, room - static_cast<std::int64_t>(size))) return ::write(fd, bytes, size);
    errno = ENOSPC;
    return -1;
}

void disk_full(CLI_output_pipe*, std::vector<std::string>* args)
{
    // "disk_full BYTES": the disk fills up while the program writes, after BYTES more bytes.
    std::int64_t room = 0;
    if (args && args->size() > 1) room = std::strtoll((*args)[1].c_str(), nullptr, 10);
    // Stored before the hook goes in, so the first hooked write already sees this budget. A
    // negative number counts as 0.
    s_room.store(room > 0 ? room : 0);
    (void)FILE_set_write_hook(&filling_disk);
    if (room > 0) UTL_log(UTL_LOG_INFO, "CLI", "The disk is full after %lld more bytes.", static_cast<long long>(room));
    else UTL_log(UTL_LOG_INFO, "CLI", "The disk is full from now on.");
}

void disk_room(CLI_output_pipe*, std::vector<std::string>*)
{
    (void)FILE_set_write_hook(nullptr);
    UTL_log(UTL_LOG_INFO, "CLI", "The disk has room again.");
}

}  // namespace

void CLI_install_disk_commands()
{
    // Both forms share one handler, which tells them apart by the number of words.
    CLI_register_simple_command("disk_full", &disk_full,
                                "Every write of installed files fails from now on, as on a full disk");
    CLI_register_simple_command(
        "disk_full <int>", &disk_full,
        "Writes of installed files fail, as on a full disk, once that many more bytes are written");
    CLI_register_simple_command("disk_room", &disk_room, "Writes go through again after disk_full");
}
