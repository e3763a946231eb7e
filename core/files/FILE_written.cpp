#include "core/files/FILE_written.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The number the file system gives each inode it hands out again (what a network file handle
// carries to tell a reused inode number from the file it named): 0 where it tells none.
std::uint32_t generation_of(int fd)
{
    unsigned int generation = 0;
    return ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0 ? generation : 0;
}

}  // namespace

bool FILE_written::read(int dir, const char* name, int flags, identity& out)
{
    struct statx stx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) !=
        0)
        return false;
    out.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.inode = static_cast<ino_t>(stx.stx_ino);
    // An inode number freed by another's deletion can be given to another's new file at once, in
    // the same tick of the file system's clock: its generation, else its birth time, tells them
    // apart. Only a file or a folder is opened to ask (a device or a pipe is never opened).
    if (stx.stx_mask & STATX_BTIME) {
        out.born_sec = stx.stx_btime.tv_sec;
        out.born_nsec = stx.stx_btime.tv_nsec;
    }
    if (flags & AT_EMPTY_PATH) out.generation = generation_of(dir);
    else if (S_ISREG(stx.stx_mode) || S_ISDIR(stx.stx_mode)) {
        const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            out.generation = generation_of(fd);
            ::close(fd);
        }
    }
    return true;
}

void FILE_written::note_fd(int fd)
{
    identity id;
    if (fd < 0 || !read(fd, "", AT_EMPTY_PATH, id)) return;
    const std::lock_guard<std::mutex> hold(m_lock);
    m_entries.insert(id);
}

void FILE_written::note_at(int dir, const std::string& name)
{
    identity id;
    if (!read(dir, name.c_str(), 0, id)) return;
    const std::lock_guard<std::mutex> hold(m_lock);
    m_entries.insert(id);
}

bool FILE_written::holds_at(int dir, const std::string& name) const
{
    identity id;
    if (!read(dir, name.c_str(), 0, id)) return false;
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.count(id) != 0;
}
