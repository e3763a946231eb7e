#pragma once
// Where an entry of a folder lies, read without following a link or triggering an automount: what
// a tree deletion asks of each entry before it enters it, so that it never leaves the file system
// it began on.
#include <cstdint>
#include <sys/types.h>

struct FILE_entry_place {
    bool is_dir = false;
    dev_t device = 0;
    std::uint64_t mount_id = 0;  // 0 where the system does not tell it
};

// The entry `name` of the folder open as `dir` (AT_FDCWD: a path), with statx flags added to
// AT_SYMLINK_NOFOLLOW and AT_NO_AUTOMOUNT (AT_EMPTY_PATH with "": the folder itself). False with
// errno set when it cannot be read.
bool FILE_read_entry_place(int dir, const char* name, int flags, FILE_entry_place& out);
// Another device, or another mount of the same one (a bind mount shares the device number).
bool FILE_on_other_file_system(const FILE_entry_place& entry, const FILE_entry_place& top);
