#include "core/files/FILE_lock.h"

#include "core/files/FILE_ops.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// A removable lock file may be deleted and made again between our open and our lock: a few
// rounds always settle it, since each one means that another process finished with it.
constexpr int k_attempts = 16;

int lock_descriptor(int fd, bool wait, bool alone = true)
{
    for (;;) {
        if (::flock(fd, (alone ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB)) == 0) return 0;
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

std::atomic<FILE_lock_hook> s_sweeping{nullptr}, s_found_held{nullptr};

void call(const std::atomic<FILE_lock_hook>& hook, const std::string& path)
{
    if (const FILE_lock_hook h = hook.load()) h(path);
}

// A sweep holds an unheld removable file's lock for a moment, and a taker that opened that file
// then finds it held by nobody that works with it. Each sweep of a file holds the folder of the
// files shared for that moment; a taker that finds its file held holds that folder alone to learn
// whether the holder is one that stays: then no sweep holds any file there.
class sweep_guard {
public:
    explicit sweep_guard(const std::string& file)
    {
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
        // Not a file operation of the caller's: only a lock, never injected a fault.
        do m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (m_fd < 0 && errno == EINTR);
    }
    ~sweep_guard()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    sweep_guard(const sweep_guard&) = delete;
    sweep_guard& operator=(const sweep_guard&) = delete;
    enum class state { held, in_use, unusable };
    // Without waiting: in_use while a taker looks (for a sweep) or a sweep is at work (for a
    // taker); unusable where the folder cannot be opened or locked (a file system without flock
    // on folders), which tells nothing apart.
    [[nodiscard]] state hold(bool alone)
    {
        if (m_fd < 0) return state::unusable;
        const int err = lock_descriptor(m_fd, false, alone);
        return err == 0 ? state::held : err == EWOULDBLOCK ? state::in_use : state::unusable;
    }
    void let_go() { (void)::flock(m_fd, LOCK_UN); }

private:
    int m_fd = -1;
};

// How long a taker waits for the sweeps in its folder to end before it takes the holder of its file
// for one that stays: a sweep holds a file for a few system calls, so only a sweeper stopped in the
// middle of one makes it wait that long.
constexpr auto k_sweep_wait = std::chrono::seconds(5);

enum class holder { stays, moved_away, gone };

// The file that fd opened at the path is locked by another. A sweep that locked it deletes it, so
// the path names another file or none (moved_away), or else holds the folder shared until it is
// done; whoever holds it once no sweep does keeps it (stays). gone: it was let go meanwhile, and
// the lock is fd's now.
holder who_holds(int fd, const std::string& path)
{
    sweep_guard guard(path);
    const auto until = std::chrono::steady_clock::now() + k_sweep_wait;
    for (;;) {
        if (!still_at_path(fd, path)) return holder::moved_away;
        switch (guard.hold(true)) {
        case sweep_guard::state::held: {
            const int err = lock_descriptor(fd, false);
            guard.let_go();
            return err == 0 ? holder::gone : holder::stays;
        }
        case sweep_guard::state::unusable: return holder::stays;
        case sweep_guard::state::in_use: break;
        }
        if (std::chrono::steady_clock::now() >= until) return holder::stays;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

FILE_lock_hook FILE_set_lock_sweep_hook(FILE_lock_hook hook) { return s_sweeping.exchange(hook); }
FILE_lock_hook FILE_set_lock_found_held_hook(FILE_lock_hook hook) { return s_found_held.exchange(hook); }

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
        if (err == EWOULDBLOCK) call(s_found_held, path);
        // A removable file may be held by a sweep that is about to delete it, which is no
        // holder: the file at the path is then another one, taken as any new file is.
        if (err == EWOULDBLOCK && removable) {
            const holder by = who_holds(fd, path);
            if (by == holder::moved_away) {
                ::close(fd);
                err = EAGAIN;
                continue;
            }
            if (by == holder::gone) err = 0;
        }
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
    // taken from the file between the look and the unlink. While a taker looks at the folder's
    // files, this one is left for the next sweep; where the folder cannot be locked at all, the
    // sweep goes on without it.
    sweep_guard guard(path);
    if (guard.hold(false) == sweep_guard::state::in_use) {
        ::close(fd);
        return false;
    }
    const bool locked = lock_descriptor(fd, false) == 0;
    if (locked) call(s_sweeping, path);
    const bool removed = locked && still_at_path(fd, path) && ::unlink(path.c_str()) == 0;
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
