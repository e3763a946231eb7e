/*
 * Reads an entry's device and mount id with one statx call, and compares two such readings to tell
 * whether they lie on different file systems.
 */
#include "core/files/FILE_entry_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool FILE_read_entry_place(int dir, const char* name, int flags, FILE_entry_place& out)
{
    struct statx stx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &stx) != 0)
        return false;
    out.is_dir = S_ISDIR(stx.stx_mode);
    out.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.mount_id = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
    return true;
}

bool FILE_on_other_file_system(const FILE_entry_place& entry, const FILE_entry_place& top)
{
    // A mount id of 0 on either side leaves the device numbers to decide alone.
    return entry.device != top.device || (entry.mount_id && top.mount_id && entry.mount_id != top.mount_id);
}
