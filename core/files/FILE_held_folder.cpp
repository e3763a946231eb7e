#include "core/files/FILE_held_folder.h"

#include "core/files/FILE_entry_place.h"
#include "core/files/FILE_temp.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

UTL_err_code system_error() { return UTL_err_from_errno_readable(errno ? errno : EIO); }

std::string without_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The names in the folder of the descriptor, read through a descriptor of its own.
bool list(int dir, std::vector<std::string>& names)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (const dirent* e = ::readdir(listing)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool read = errno == 0;
    ::closedir(listing);
    // In the order of a listing, so that what a deletion reports reads the same each time.
    std::stable_sort(names.begin(), names.end(), FILE_less_no_case);
    return read;
}

UTL_err_code remove_at(int dir, const std::string& name, const std::string& shown, bool folder)
{
    errno = 0;
    if (FILE_injected_fault(FILE_OP_DELETE, shown)) return system_error();
    if (::unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) return system_error();
    return 0;
}

// With written, only what the run wrote goes: another's entry stays (in deletion.not_written), and
// so does each folder above it.
UTL_err_code empty_folder(int dir, const std::string& shown, const FILE_entry_place& top, FILE_tree_deletion& deletion,
                          const std::string& last_file, const FILE_written* written)
{
    std::vector<std::string> names;
    errno = 0;
    if (FILE_injected_fault(FILE_OP_LIST, shown) || !list(dir, names)) return system_error();
    bool kept = false, others = false;
    for (const std::string& name : names) {
        if (name == last_file) continue;
        const std::string entry = shown + name;
        FILE_entry_place at;
        const bool is_dir = FILE_read_entry_place(dir, name.c_str(), 0, at) && at.is_dir;
        if (!is_dir) {
            if (written && !written->holds_at(dir, name)) {
                deletion.not_written.push_back(entry);
                others = true;
                continue;
            }
            if (const UTL_err_code code = remove_at(dir, name, entry, false)) return code;
            continue;
        }
        errno = 0;
        const int refused = FILE_injected_fault(FILE_OP_ENTER_FOLDER, entry + "/");
        if (refused && refused != EXDEV) return system_error();
        if (refused == EXDEV || FILE_on_other_file_system(at, top)) {
            deletion.kept.push_back(entry + "/");
            kept = true;
            continue;
        }
        // Opened without following a link: one put there since is removed as itself above, next time.
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return system_error();
        const UTL_err_code code = empty_folder(sub, entry + "/", top, deletion, {}, written);
        ::close(sub);
        if (code == FILE_ERR_OTHER_FILE_SYSTEM_KEPT) kept = true;
        else if (code == FILE_ERR_NOT_WRITTEN_KEPT) others = true;
        else if (code) return code;
        else if (written && !written->holds_at(dir, name)) {
            // Emptied of the run's files, a folder that another made is still theirs.
            deletion.not_written.push_back(entry + "/");
            others = true;
        } else if (const UTL_err_code removed = remove_at(dir, name, entry + "/", true)) return removed;
    }
    if (kept) return FILE_ERR_OTHER_FILE_SYSTEM_KEPT;
    if (!last_file.empty() && std::find(names.begin(), names.end(), last_file) != names.end()) {
        if (written && !written->holds_at(dir, last_file)) {
            deletion.not_written.push_back(shown + last_file);
            return FILE_ERR_NOT_WRITTEN_KEPT;
        }
        if (const UTL_err_code code = remove_at(dir, last_file, shown + last_file, false)) return code;
    }
    return others ? FILE_ERR_NOT_WRITTEN_KEPT : 0;
}

}  // namespace

UTL_err_code FILE_empty_folder_at(int dir, const std::string& shown, FILE_tree_deletion& deletion)
{
    FILE_entry_place top;
    errno = 0;
    if (!FILE_read_entry_place(dir, "", AT_EMPTY_PATH, top)) return system_error();
    return empty_folder(dir, shown, top, deletion, deletion.last_file, nullptr);
}

UTL_err_code FILE_held_folder::hold(const std::string& folder)
{
    release();
    const std::string path = without_slash(folder);
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error();
    return adopt(fd);
}

UTL_err_code FILE_held_folder::make(const std::string& folder)
{
    release();
    const std::string path = without_slash(folder);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return UTL_err_from_errno_readable(EINVAL);
    const std::string name = path.substr(slash + 1);
    errno = 0;
    if (FILE_injected_fault(FILE_OP_MAKE_DIR, path)) return system_error();
    const FILE_fd above(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (above.get() < 0) return system_error();
    // Under its temporary name the folder is nobody's to find; renamed, it is the one this run made.
    const std::string temp = FILE_temp_path_for(name);
    if (::mkdirat(above.get(), temp.c_str(), 0777) != 0) return system_error();
    constexpr int k_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(above.get(), temp.c_str(), k_flags);
    if (fd >= 0 && ::renameat2(above.get(), temp.c_str(), above.get(), name.c_str(), RENAME_NOREPLACE) == 0)
        return adopt(fd);
    const int error = errno ? errno : EIO;
    if (fd >= 0) ::close(fd);
    (void)::unlinkat(above.get(), temp.c_str(), AT_REMOVEDIR);
    // A file system that cannot rename without replacing (some network ones) gets the folder made
    // at its name, and opened at once.
    if (fd >= 0 && error == EINVAL) {
        errno = 0;
        if (::mkdirat(above.get(), name.c_str(), 0777) != 0) return system_error();
        const int made = ::openat(above.get(), name.c_str(), k_flags);
        return made < 0 ? system_error() : adopt(made);
    }
    errno = error;
    return system_error();
}

std::string FILE_held_folder::look_path() const
{
    // A path made from a closed descriptor would lead to whatever takes its number next.
    assert(held());
    return held() ? "/proc/self/fd/" + std::to_string(m_fd) + "/" : std::string();
}

UTL_err_code FILE_held_folder::adopt(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const UTL_err_code code = system_error();
        ::close(fd);
        return code;
    }
    m_fd = fd;
    m_written = std::make_shared<FILE_written>();
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return 0;
}

bool FILE_held_folder::is_at(const std::string& folder) const
{
    struct stat st {};
    return held() && ::lstat(without_slash(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_device &&
           st.st_ino == m_inode;
}

bool FILE_held_folder::deleted() const
{
    struct stat st {};
    return held() && ::fstat(m_fd, &st) == 0 && st.st_nlink == 0;
}

UTL_err_code FILE_held_folder::delete_written(const std::string& folder, FILE_tree_deletion* deletion)
{
    FILE_tree_deletion local;
    FILE_tree_deletion& d = deletion ? *deletion : local;
    d.kept.clear();
    d.not_written.clear();
    if (!held()) return UTL_err_from_errno_readable(EBADF);
    if (!is_at(folder)) return FILE_ERR_MOVED_AWAY;
    std::string shown = folder;
    if (shown.empty() || shown.back() != '/') shown += '/';
    FILE_entry_place top;
    errno = 0;
    if (!FILE_read_entry_place(m_fd, "", AT_EMPTY_PATH, top)) return system_error();
    if (const UTL_err_code code = empty_folder(m_fd, shown, top, d, d.last_file, m_written.get())) return code;
    // Emptied, the folder goes only while its name still leads to it: the name may have been given
    // to another folder meanwhile, which is not this run's.
    if (!is_at(folder)) return FILE_ERR_MOVED_AWAY;
    errno = 0;
    if (FILE_injected_fault(FILE_OP_DELETE, shown)) return system_error();
    if (::rmdir(without_slash(folder).c_str()) != 0) {
        // Another's entry that came after the listing keeps the folder as the others do.
        if (errno != ENOTEMPTY && errno != EEXIST) return system_error();
        d.not_written.push_back(shown);
        return FILE_ERR_NOT_WRITTEN_KEPT;
    }
    return 0;
}

void FILE_held_folder::note_written(const std::string& name) const
{
    if (held()) m_written->note_at(m_fd, name);
}

void FILE_held_folder::release()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_written.reset();
    m_device = 0;
    m_inode = 0;
}
