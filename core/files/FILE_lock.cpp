#include "core/files/FILE_lock.h"

#include "core/files/FILE_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A removable lock file may be deleted and made again between our open and our lock: a few
// rounds always settle it, since each one means that another process finished with it.
constexpr int k_attempts = 16;

int lock_descriptor(int fd, bool wait)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// The descriptor still names the file at the path: the lock guards what later takers open.
bool still_at_path(int fd, const std::string& path)
{
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FILE_lock::FILE_lock(FILE_lock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_removable(other.m_removable)
{
}

FILE_lock& FILE_lock::operator=(FILE_lock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_removable = other.m_removable;
    }
    return *this;
}

FILE_lock_result FILE_lock::take(const std::string& path, bool wait, bool removable, UTL_err_code* out_code)
{
    release();
    if (out_code) *out_code = 0;
    int err = 0;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        errno = 0;
        const int fd = FILE_open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            err = errno;
            break;
        }
        err = lock_descriptor(fd, wait);
        if (err == EWOULDBLOCK) {
            ::close(fd);
            return FILE_lock_result::busy;
        }
        if (err) {
            ::close(fd);
            break;
        }
        if (!removable || still_at_path(fd, path)) {
            m_fd = fd;
            m_path = path;
            m_removable = removable;
            return FILE_lock_result::taken;
        }
        ::close(fd);
        err = EAGAIN;
    }
    if (out_code) *out_code = UTL_err_from_errno_readable(err);
    return FILE_lock_result::failed;
}

bool FILE_lock::remove_if_unheld(const std::string& path)
{
    // Never made here: a file that is gone needs nothing.
    const int fd = FILE_open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Only a holder deletes the name, and the lock is ours until the close: the name cannot be
    // taken from the file between the look and the unlink.
    const bool removed = lock_descriptor(fd, false) == 0 && still_at_path(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

void FILE_lock::release()
{
    if (m_fd < 0) return;
    // Deleted while still held: whoever opened the old file finds it gone once it gets the lock.
    if (m_removable) ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
