#include "core/files/FILE_root.h"

#include "core/files/FILE_ops.h"

#include <cassert>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

std::string with_slash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Fails as the system does.
int failed(int error)
{
    errno = error ? error : EIO;
    return -1;
}

}  // namespace

FILE_fd& FILE_fd::operator=(FILE_fd&& other) noexcept
{
    if (this != &other) {
        reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

void FILE_fd::reset(int fd)
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

FILE_root::descriptor::~descriptor()
{
    if (fd >= 0) ::close(fd);
}

FILE_root FILE_root::open(const std::string& folder)
{
    FILE_root root;
    root.m_folder = with_slash(folder);
    auto dir = std::make_shared<descriptor>();
    std::string path = root.m_folder;
    if (path.size() > 1) path.pop_back();
    errno = 0;
    dir->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir->fd < 0) dir->open_errno = errno ? errno : EIO;
    root.m_dir = std::move(dir);
    return root;
}

FILE_root FILE_root::share(int fd, const std::string& folder, std::shared_ptr<FILE_written> written)
{
    FILE_root root;
    root.m_folder = with_slash(folder);
    root.m_written = std::move(written);
    auto dir = std::make_shared<descriptor>();
    errno = 0;
    dir->fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (dir->fd < 0) dir->open_errno = fd < 0 ? EBADF : errno ? errno : EIO;
    root.m_dir = std::move(dir);
    return root;
}

std::string FILE_root::look_path() const
{
    // A path made from a closed descriptor would lead to whatever takes its number next.
    assert(is_open());
    return is_open() ? "/proc/self/fd/" + std::to_string(m_dir->fd) + "/" : std::string();
}

bool FILE_root::holds(const std::string& path, std::string* relative) const
{
    if (m_folder.empty() || path.size() <= m_folder.size() || path.compare(0, m_folder.size(), m_folder) != 0)
        return false;
    if (relative) *relative = path.substr(m_folder.size());
    return true;
}

int FILE_root::open_folder_of(const std::string& relative, bool make_folders, FILE_fd& out_folder,
                              std::string& out_name) const
{
    if (!is_open()) return failed(m_dir ? m_dir->open_errno : EBADF);
    const std::size_t last = relative.rfind('/');
    out_name = last == std::string::npos ? relative : relative.substr(last + 1);
    // Nothing below the folder is reached by a name that leads out of it.
    if (out_name.empty() || out_name == "." || out_name == ".." || relative.front() == '/') return failed(EINVAL);
    FILE_fd folder(::fcntl(m_dir->fd, F_DUPFD_CLOEXEC, 0));
    if (folder.get() < 0) return -1;
    std::string shown = m_folder;
    for (std::size_t start = 0; last != std::string::npos && start < last;) {
        const std::size_t end = relative.find('/', start);
        const std::string name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return failed(EINVAL);
        shown += name + '/';
        // A folder inside that the user replaced by a link (a scenery folder moved to another
        // disk) is followed, as the user meant: nothing from a server makes a link, and the names
        // from a server never climb out ("..", above). The folder itself is held, and the last name
        // is never followed.
        constexpr int k_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        int next = ::openat(folder.get(), name.c_str(), k_flags);
        if (next < 0 && errno == ENOENT && make_folders) {
            if (FILE_injected_fault(FILE_OP_MAKE_DIR, shown)) return -1;
            // Another writer may make it meanwhile: the folder is all that counts, and it is the
            // run's only when the run made it.
            const bool made = ::mkdirat(folder.get(), name.c_str(), 0777) == 0;
            if (!made && errno != EEXIST) return -1;
            next = ::openat(folder.get(), name.c_str(), k_flags);
            if (made && m_written) m_written->note_at(folder.get(), name);
        }
        if (next < 0) return -1;
        folder.reset(next);
    }
    out_folder = std::move(folder);
    return 0;
}

int FILE_root::open_file(const std::string& relative, int flags, unsigned mode, bool make_folders) const
{
    errno = 0;
    if (FILE_injected_fault(FILE_OP_OPEN, path_of(relative))) return -1;
    if (relative.empty() || relative == ".") {
        if (!is_open()) return failed(m_dir ? m_dir->open_errno : EBADF);
        return ::openat(m_dir->fd, ".", flags | O_CLOEXEC, static_cast<mode_t>(mode));
    }
    FILE_fd folder;
    std::string name;
    if (open_folder_of(relative, make_folders, folder, name) != 0) return -1;
    const auto open_as = [&](int how) {
        return ::openat(folder.get(), name.c_str(), how | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    };
    if (!m_written || !(flags & O_CREAT)) return open_as(flags);
    // Only an exclusive making says that the file is the run's own: one found there is opened as
    // it is, and stays whose it was.
    int fd = open_as(flags | O_EXCL);
    if (fd >= 0) m_written->note_fd(fd);
    else if (errno == EEXIST && !(flags & O_EXCL)) fd = open_as(flags & ~O_CREAT);
    return fd;
}

int FILE_root::make_folder(const std::string& relative) const
{
    std::string bare = relative;
    while (!bare.empty() && bare.back() == '/') bare.pop_back();
    if (bare.empty()) return is_open() ? 0 : failed(m_dir ? m_dir->open_errno : EBADF);
    FILE_fd folder;
    std::string name;
    if (open_folder_of(bare, true, folder, name) != 0) return -1;
    errno = 0;
    if (FILE_injected_fault(FILE_OP_MAKE_DIR, path_of(bare + '/'))) return -1;
    if (::mkdirat(folder.get(), name.c_str(), 0777) == 0) {
        if (m_written) m_written->note_at(folder.get(), name);
        return 0;
    }
    return errno == EEXIST ? 0 : -1;
}

int FILE_root::open_folder(const std::string& relative) const
{
    errno = 0;
    if (FILE_injected_fault(FILE_OP_OPEN, path_of(relative))) return -1;
    constexpr int k_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (relative.empty() || relative == ".") {
        if (!is_open()) return failed(m_dir ? m_dir->open_errno : EBADF);
        return ::openat(m_dir->fd, ".", k_flags);
    }
    FILE_fd folder;
    std::string name;
    if (open_folder_of(relative, false, folder, name) != 0) return -1;
    return ::openat(folder.get(), name.c_str(), k_flags);
}

int FILE_root::rename(const std::string& from, const std::string& to) const
{
    errno = 0;
    if (FILE_injected_fault(FILE_OP_RENAME, path_of(to))) return -1;
    FILE_fd from_folder, to_folder;
    std::string from_name, to_name;
    if (open_folder_of(from, false, from_folder, from_name) != 0 || open_folder_of(to, false, to_folder, to_name) != 0)
        return -1;
    return ::renameat(from_folder.get(), from_name.c_str(), to_folder.get(), to_name.c_str());
}

int FILE_root::unlink(const std::string& relative) const
{
    FILE_fd folder;
    std::string name;
    if (open_folder_of(relative, false, folder, name) != 0) return -1;
    return ::unlinkat(folder.get(), name.c_str(), 0);
}

int FILE_root::stat(const std::string& relative, struct stat& out) const
{
    FILE_fd folder;
    std::string name;
    if (open_folder_of(relative, false, folder, name) != 0) return -1;
    return ::fstatat(folder.get(), name.c_str(), &out, AT_SYMLINK_NOFOLLOW);
}
