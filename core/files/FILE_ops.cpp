// File operations on the machine's folders.
// Sections: Whole files; Copy and delete; Folders and attributes; Listing; Discs; Starting another
// program.
#include "core/files/FILE_ops.h"
#include "core/files/FILE_held_folder.h"
#include "core/files/FILE_written.h"

#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/cdrom.h>
#include <numeric>
#include <spawn.h>
#include <strings.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Wraps the system's file calls for whole-file reads and writes, copies, deletes, listings, mount
// lookup and program launch, and turns errno into UTL_err_code results. Functions that take a path
// usually make it absolute first, and errno is set to 0 before many steps so that a leftover value
// is not taken for the cause. The hooks in s_hooks are shared by the whole process: the open,
// read, write, sync and rename wrappers ask the fault hook before they reach the system. Writing
// by path opens the parent folder and hands over to FILE_write_file_at, which builds a temporary
// file and renames it. The tree functions combine the single-file, folder and listing functions
// below.
extern char** environ;

namespace {

constexpr const char* k_source_file = "core/files/FILE_ops";
constexpr UTL_err_code k_err_not_found = 0x40000002;  // errno 2: what an empty path reports

std::string absolute(const std::string& path)
{
    std::string full = path;
    FILE_make_absolute(full);
    return full;
}

// Takes off one separator at most, and leaves a lone "/" as it is, since stripping that would turn
// the root into an empty path.
std::string without_trailing_separator(std::string path)
{
    if (path.size() > 1 && STR_is_path_separator(path.back())) path.pop_back();
    return path;
}

// The system's numbering where it has the error, else the errno numbering: a failure that the
// system's numbering could only give its generic number (EIO, ELOOP, EMFILE, ...) still reads as
// itself.
UTL_err_code system_error() { return UTL_err_from_errno_readable(errno); }

// Records the failing step; the code is never 0, even when the system left errno at 0.
UTL_err_code step_failed(int err, int line, std::string* out_source_file, int* out_line)
{
    if (out_source_file) *out_source_file = k_source_file;
    if (out_line) *out_line = line;
    UTL_err_code code = UTL_err_from_errno(err ? err : EIO);
    // A second fallback, for a mapping that itself gives 0: callers take 0 as success, so a failed
    // step must not return it.
    return code ? code : UTL_make_err(UTL_ERR_ERRNO, EIO);
}

void clear_failing_step(std::string* out_source_file, int* out_line)
{
    if (out_source_file) out_source_file->clear();
    // -1 stands for "no step failed", as a real step reports its own __LINE__, which is above 0.
    if (out_line) *out_line = -1;
}

// A FIFO or device opens without blocking here and is then refused: reading one could wait forever.
int open_regular(const std::string& full, int& err)
{
    errno = 0;
    const int fd = FILE_open(full, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    // The checks below look at the open descriptor, not at the path, so the file that is checked
    // is the same one that the caller goes on to read.
    err = 0;
    if (fstat(fd, &st) != 0) err = errno ? errno : EIO;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    else if (!S_ISREG(st.st_mode)) err = ENODEV;
    if (err) {
        ::close(fd);
        return -1;
    }
    // The descriptor keeps O_NONBLOCK, which has no effect on reading a regular file. The caller
    // must close it.
    return fd;
}

// Finds the size by seeking to the end, sizes the buffer once and fills it in a loop. `line`
// doubles as the failure flag: while it is 0 nothing has failed. A file that grows during the read
// is taken only up to the size found at the start, and on failure `out` is left empty.
template <typename Buffer>
UTL_err_code read_whole_file(const std::string& path, Buffer& out, std::string* out_source_file, int* out_line)
{
    clear_failing_step(out_source_file, out_line);
    out.clear();
    int err = 0, line = 0;
    const int fd = open_regular(absolute(path), err);
    if (fd < 0) return step_failed(err, __LINE__, out_source_file, out_line);

    off_t size = -1;
    // The second seek has to land on 0, or the loop would read from the end and get nothing.
    if ((size = ::lseek(fd, 0, SEEK_END)) < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        err = errno;
        line = __LINE__;
    } else {
        // resize can throw for a huge size. It is caught here so that the descriptor is still
        // closed and the caller gets an error code instead of an exception.
        try {
            out.resize(static_cast<std::size_t>(size));
        } catch (const std::exception&) {
            err = ENOMEM;
            line = __LINE__;
        }
        std::size_t got = 0;
        while (!line && got < out.size()) {
            errno = 0;
            // One call asks for at most 1 GiB, and may return less. A file of 2.5 GiB therefore
            // needs at least three rounds, with `got` marking where the next one continues.
            const long n = FILE_read(fd, out.data() + got, std::min<std::size_t>(out.size() - got, 1u << 30));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                err = n == 0 ? EIO : errno;  // a file that shrank while it was read
                line = __LINE__;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!line) return 0;
    // Bytes that did arrive are dropped, so a caller cannot mistake part of a file for the whole.
    out.clear();
    return step_failed(err, line, out_source_file, out_line);
}

// Cut-short transfers are retried; EINTR is not a failure.
bool write_all(int fd, const char* p, std::uint64_t n)
{
    // With n at 0 the loop is skipped and the result is true, so `p` may be null for an empty
    // file.
    while (n > 0) {
        errno = 0;
        const long w = FILE_write(fd, p, static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30)));
        if (w < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, since trying again could loop forever.
        // errno may still be 0 then, which step_failed reports as EIO.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::uint64_t>(w);
    }
    return true;
}

// Gives ::write the long result of the hook signature, so that its address can stand in the hook
// table.
long write_to_fd(int fd, const void* bytes, std::size_t size) { return static_cast<long>(::write(fd, bytes, size)); }

// What tests and the program put between these functions and the system: the disk writes, the
// faults of every file operation, and the step before the program ends for a launch.
struct file_hook_table {
    // fsync and write are never null, because their setters put the default in place of null, so
    // FILE_fsync and FILE_write call them without a test. The fault and shutdown hooks may be null
    // and are tested before use. The members are atomic so that a hook can be exchanged while
    // other threads use the table.
    std::atomic<FILE_fsync_fn> fsync{&::fsync};
    std::atomic<FILE_write_fn> write{&write_to_fd};
    std::atomic<FILE_fault_fn> fault{nullptr};
    std::atomic<FILE_shutdown_fn> shutdown{nullptr};
};
file_hook_table s_hooks;

}  // namespace

// ================================================================================================
// Whole files
// ================================================================================================
UTL_err_code FILE_open_regular_file(const std::string& path, int& out_fd)
{
    int err = 0;
    // On success the caller owns the descriptor and must close it; on failure out_fd is -1.
    out_fd = open_regular(absolute(path), err);
    return out_fd < 0 ? UTL_err_from_errno(err) : 0;
}

void FILE_reset_hooks()
{
    s_hooks.fsync.store(&::fsync);
    s_hooks.write.store(&write_to_fd);
    s_hooks.fault.store(nullptr);
    s_hooks.shutdown.store(nullptr);
}

// Returns the hook that was set before, so that a caller can put it back. Null turns injected
// faults off.
FILE_fault_fn FILE_set_fault_hook(FILE_fault_fn hook) { return s_hooks.fault.exchange(hook); }

int FILE_injected_fault(FILE_operation op, const std::string& path)
{
    // Loaded once into a local: a second load after the test could find that another thread had
    // set it to null.
    const FILE_fault_fn hook = s_hooks.fault.load();
    const int err = hook ? hook(op, path.c_str()) : 0;
    // errno takes the injected value, so a wrapper that then returns -1 looks just like a system
    // call that failed. With no fault, errno is left alone.
    if (err) errno = err;
    return err;
}

int FILE_open(const std::string& path, int flags, unsigned mode)
{
    if (FILE_injected_fault(FILE_OP_OPEN, path)) return -1;
    return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

long FILE_read(int fd, void* bytes, std::size_t size)
{
    // Only a descriptor is known here, so the hook gets an empty path. FILE_fsync and FILE_write
    // do the same.
    if (FILE_injected_fault(FILE_OP_READ, {})) return -1;
    return static_cast<long>(::read(fd, bytes, size));
}

int FILE_rename(const std::string& from, const std::string& to)
{
    // The hook is shown the new name, not the old one. FILE_write_file_at follows the same rule
    // for its rename.
    if (FILE_injected_fault(FILE_OP_RENAME, to)) return -1;
    return ::rename(from.c_str(), to.c_str());
}

// Null restores the real fsync instead of being stored, which keeps the table's entry callable.
FILE_fsync_fn FILE_set_fsync_hook(FILE_fsync_fn hook) { return s_hooks.fsync.exchange(hook ? hook : &::fsync); }

int FILE_fsync(int fd)
{
    if (FILE_injected_fault(FILE_OP_SYNC, {})) return -1;
    return s_hooks.fsync.load()(fd);
}

FILE_write_fn FILE_set_write_hook(FILE_write_fn hook) { return s_hooks.write.exchange(hook ? hook : &write_to_fd); }

long FILE_write(int fd, const void* bytes, std::size_t size)
{
    if (FILE_injected_fault(FILE_OP_WRITE, {})) return -1;
    return s_hooks.write.load()(fd, bytes, size);
}

bool FILE_is_disk_full_error(UTL_err_code code)
{
    // Codes reach callers in two numberings, from step_failed and from system_error, so ENOSPC is
    // compared in both. A used-up quota (EDQUOT) counts as a full disk too. The test against 0
    // keeps success from ever matching.
    return code != 0 && (code == UTL_err_from_errno(ENOSPC) || code == UTL_err_from_errno(EDQUOT) ||
                         code == UTL_err_from_errno_system(ENOSPC));
}

void FILE_start_writeback(int fd)
{
    // A failure (a file system without it, a pipe) only means the final sync does the work.
    const int saved = errno;
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Puts errno back, so that this optional step cannot hide the error of a step the caller has
    // yet to report.
    errno = saved;
}

// Waits for writes already under way, starts the rest and waits for those too, over the whole file
// (offset 0, length 0). It covers data pages only, not the file's metadata, so it does not replace
// an fsync.
void FILE_wait_writeback(int fd)
{
    const int saved = errno;
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    errno = saved;
}

FILE* FILE_fopen_utf8(const std::string& path, const char* mode)
{
    // A null mode means reading. "wb" becomes "wbe" below; the 'e' is an extension of the C
    // library.
    std::string m = mode ? mode : "r";
    m.push_back('e');  // close-on-exec: started programs must not inherit our files
    return std::fopen(path.c_str(), m.c_str());
}

UTL_err_code FILE_read_file(const std::string& path, std::vector<char>& out_bytes, std::string* out_source_file,
                            int* out_line)
{
    return read_whole_file(path, out_bytes, out_source_file, out_line);
}

UTL_err_code FILE_read_file(const std::string& path, std::string& out_bytes, std::string* out_source_file,
                            int* out_line)
{
    return read_whole_file(path, out_bytes, out_source_file, out_line);
}

// Written to a temporary name in the same folder and renamed into place, so that a crash or a
// full disk never leaves a half-written file under the real name.
UTL_err_code FILE_write_file(const std::string& path, const void* bytes, std::uint64_t size,
                             std::string* out_source_file, int* out_line)
{
    clear_failing_step(out_source_file, out_line);
    const std::string full = absolute(path);
    const std::string folder = FILE_get_parent_folder(full);
    errno = 0;
    // The folder stays open for the whole write, so the temporary file and the rename use the same
    // folder even if its path changes meanwhile.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return step_failed(errno, __LINE__, out_source_file, out_line);
    // The parent folder keeps its closing '/', so cutting off its length leaves the bare name:
    // "/a/b/c.txt" gives the folder "/a/b/" and the name "c.txt".
    const UTL_err_code code = FILE_write_file_at(dir, folder, full.substr(folder.size()), bytes, size, out_source_file,
                                                 out_line);
    ::close(dir);
    return code;
}

UTL_err_code FILE_write_file_at(int dir, const std::string& shown_folder, const std::string& name, const void* bytes,
                                std::uint64_t size, std::string* out_source_file, int* out_line, FILE_written* written)
{
    clear_failing_step(out_source_file, out_line);
    struct stat old {};
    // Only a regular file counts as replaced. A link under this name is not followed: the rename
    // puts the new file in place of the link, and the link's target stays untouched.
    const bool replacing = fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    int fd = -1;
    // A short name of its own, so that it fits beside a target of the longest legal name.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = FILE_temp_path_for(name);
        errno = 0;
        // An injected fault leaves fd at -1 with errno set, and so ends in the same failure return
        // as a real one.
        if (FILE_injected_fault(FILE_OP_OPEN, shown_folder + temp)) break;
        // O_EXCL makes the call fail with EEXIST when the name is taken, so a file that is already
        // there is never written over. That error alone leads to another try with a newly
        // requested name.
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return step_failed(errno, __LINE__, out_source_file, out_line);
    // Known by what it is, whatever its name becomes.
    if (written) written->note_fd(fd);

    // From here each step runs only while `line` is 0, so the first failure is the one reported.
    // The descriptor is closed on every path, and a failure also removes the temporary file.
    int err = 0, line = 0;
    // The replaced file's mode carries over (a program stays executable).
    if (replacing && fchmod(fd, old.st_mode & 07777) != 0) {
        err = errno;
        line = __LINE__;
    }
    if (!line && !write_all(fd, static_cast<const char*>(bytes), size)) {
        err = errno;
        line = __LINE__;
    }
    errno = 0;
    // The new data reaches the disk before it takes the old file's name: a crash then leaves the
    // old file or the new one, never an empty one. A new name costs no sync here; the caller
    // syncs once at the end (FILE_sync_file_system).
    if (!line && replacing && FILE_fsync(fd) != 0) {
        err = errno;
        line = __LINE__;
    }
    // Starting the writes early leaves less for the caller's sync at the end to wait for.
    if (!line && !replacing) FILE_start_writeback(fd);
    errno = 0;
    // Close runs even after a failure, but its own error counts only when nothing failed before
    // it. Some file systems report a failed write only here.
    if (::close(fd) != 0 && !line) {
        err = errno;
        line = __LINE__;
    }
    errno = 0;
    if (!line && (FILE_injected_fault(FILE_OP_RENAME, shown_folder + name) ||
                  ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0)) {
        err = errno;
        line = __LINE__;
    }
    // After a successful rename the temporary name no longer exists, so there is nothing to
    // remove.
    if (!line) return 0;
    ::unlinkat(dir, temp.c_str(), 0);
    return step_failed(err, line, out_source_file, out_line);
}

UTL_err_code FILE_write_file(const std::string& path, const std::vector<char>& bytes, std::string* out_source_file,
                             int* out_line)
{
    // data() of an empty vector may be null. That is allowed, because with size 0 write_all does
    // not touch the pointer.
    return FILE_write_file(path, bytes.data(), bytes.size(), out_source_file, out_line);
}

UTL_err_code FILE_write_file(const std::string& path, std::string_view bytes, std::string* out_source_file,
                             int* out_line)
{
    return FILE_write_file(path, bytes.data(), bytes.size(), out_source_file, out_line);
}

UTL_err_code FILE_sync_file_system(const std::string& path)
{
    const std::string full = absolute(path);
    errno = 0;
    if (FILE_injected_fault(FILE_OP_SYNC_FILE_SYSTEM, full)) return system_error();
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO. syncfs needs only some
    // descriptor on the file system, and flushes all of it, not just this path.
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return system_error();
    UTL_err_code code = ::syncfs(fd) == 0 ? 0 : system_error();
    ::close(fd);
    return code;
}

// Uses a descriptor the caller already holds and leaves it open. The path serves only to tell the
// fault hook what is being synced.
UTL_err_code FILE_sync_file_system_at(int fd, const std::string& path)
{
    errno = 0;
    if (FILE_injected_fault(FILE_OP_SYNC_FILE_SYSTEM, path)) return system_error();
    return ::syncfs(fd) == 0 ? 0 : system_error();
}

// ================================================================================================
// Copy and delete
// ================================================================================================
UTL_err_code FILE_copy_file(const std::string& source, const std::string& target)
{
    errno = 0;
    int in = FILE_open(absolute(source), O_RDONLY | O_CLOEXEC);
    if (in < 0) return system_error();
    struct stat st {};
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        // If fstat itself failed, `st` is still all zero and is no folder, so the errno of fstat
        // is kept.
        if (S_ISDIR(st.st_mode)) errno = EISDIR;
        UTL_err_code code = system_error();
        ::close(in);
        return code;
    }
    // There is no O_TRUNC here on purpose: the target may be the source under another name, and
    // must keep its bytes until the comparison below.
    int out = FILE_open(absolute(target), O_WRONLY | O_CREAT | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        UTL_err_code code = system_error();
        ::close(in);
        return code;
    }
    // Truncating a file onto itself would destroy it.
    struct stat ost {};
    // Device and inode together identify a file, so this also catches a hard link or a symbolic
    // link to the source, where the two paths differ. Only a target that passes is emptied.
    UTL_err_code code = 0;
    if (fstat(out, &ost) != 0) code = system_error();
    else if (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino) code = UTL_err_from_errno_readable(EINVAL);
    else if (ftruncate(out, 0) != 0) code = system_error();

    std::vector<char> buf(1 << 20);
    while (!code) {
        errno = 0;
        const long n = FILE_read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            code = system_error();
            break;
        }
        if (n == 0) break;
        if (!write_all(out, buf.data(), static_cast<std::uint64_t>(n))) code = system_error();
    }
    // The mode given at the open applies only to a new file and is cut by the umask: 0775 under
    // umask 022 gives 0755. This sets the full 0775, also on a target that existed.
    if (!code && fchmod(out, st.st_mode & 07777) != 0) code = system_error();
    ::close(in);
    errno = 0;
    // A late write error can show up at close, so a copy counts as done only when this succeeds
    // too.
    if (::close(out) != 0 && !code) code = system_error();
    return code;
}

UTL_err_code FILE_copy_tree(const std::string& source, const std::string& target)
{
    const std::string src = without_trailing_separator(absolute(source));
    const std::string dst = without_trailing_separator(absolute(target));
    struct stat st {};
    errno = 0;
    // lstat, not stat, so that a link is seen as a link and not as what it points to.
    if (lstat(src.c_str(), &st) != 0) return system_error();
    if (S_ISLNK(st.st_mode)) {
        // A link is copied as a link: following one could copy a parent into itself forever.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t n = readlink(src.c_str(), buf.data(), buf.size());
        if (n < 0) return system_error();
        struct stat dst_st {};
        // symlink fails when the name is taken, so an old file or link is removed first. A folder
        // in that place is left alone, and the symlink call then fails.
        if (lstat(dst.c_str(), &dst_st) == 0 && !S_ISDIR(dst_st.st_mode)) ::unlink(dst.c_str());
        errno = 0;
        // readlink adds no closing zero, so the text is built from exactly the n bytes it
        // returned.
        if (symlink(std::string(buf.data(), static_cast<std::size_t>(n)).c_str(), dst.c_str()) != 0)
            return system_error();
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) return FILE_copy_file(src, dst);

    // A folder that cannot be made (or a file in its place) fails the copy, also of an empty
    // folder.
    if (UTL_err_code code = FILE_make_dir(dst); FILE_is_error_except_exists(code)) return code;
    // "Already exists" was let through above, but what exists may be a file. A link to a folder is
    // accepted, since this check follows links.
    if (!FILE_is_directory(dst)) return UTL_err_from_errno_system(ENOTDIR);
    std::vector<std::string> names;
    std::vector<int> kinds;
    // A folder that cannot be listed is not copied, however empty its copy would look.
    if (UTL_err_code code = FILE_get_directory(src + "/", FILE_LIST_ALL, names, kinds)) return code;
    // The listing leaves out "." and "..", without which this recursion would never end. The first
    // failure stops the copy, and what was copied until then stays.
    for (const std::string& name : names)
        if (UTL_err_code code = FILE_copy_tree(src + "/" + name, dst + "/" + name)) return code;
    return 0;
}

bool FILE_delete_if_present(const std::string& path)
{
    if (FILE_delete(path) == 0) return true;
    struct stat st {};
    // A delete that failed still counts as done when nothing is there. Any other lstat error, such
    // as no permission, gives false, since the file may still exist.
    return ::lstat(absolute(path).c_str(), &st) != 0 && errno == ENOENT;
}

UTL_err_code FILE_delete(const std::string& path)
{
    if (path.empty()) return k_err_not_found;
    std::string full = absolute(path);
    errno = 0;
    if (FILE_injected_fault(FILE_OP_DELETE, full)) return system_error();
    // The closing separator decides the call: "/a/b/" goes to rmdir, which removes only an empty
    // folder, and "/a/b" to unlink, which removes a file or a link itself. Callers add "/" when
    // they mean a folder.
    if (STR_is_path_separator(full.back())) {
        full = without_trailing_separator(full);
        if (::rmdir(full.c_str()) != 0) return system_error();
    } else if (::unlink(full.c_str()) != 0) {
        return system_error();
    }
    return 0;
}

UTL_err_code FILE_delete_dir_tree(const std::string& folder, FILE_tree_deletion* deletion)
{
    FILE_tree_deletion local;
    FILE_tree_deletion& d = deletion ? *deletion : local;
    // A caller's record starts empty for each call, so entries from an earlier deletion do not mix
    // with these.
    d.kept.clear();
    const std::string dir = without_trailing_separator(absolute(folder));
    struct stat st {};
    errno = 0;
    if (lstat(dir.c_str(), &st) != 0) return system_error();
    // A link to a folder is removed itself; what it points to is not ours to delete.
    if (S_ISLNK(st.st_mode)) return FILE_delete(dir);
    // Anything else that is no folder stays: removing it as a folder fails.
    if (!S_ISDIR(st.st_mode)) return FILE_delete(dir + "/");
    errno = 0;
    // O_NOFOLLOW makes the open fail if the folder was exchanged for a link after the lstat above,
    // so the contents of another folder are not emptied.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error();
    const UTL_err_code code = FILE_empty_folder_at(fd, dir + "/", d);
    ::close(fd);
    // An error from emptying the folder comes first. Otherwise rmdir has the last word, and it
    // fails if anything is still inside.
    return code ? code : FILE_delete(dir + "/");
}

// ================================================================================================
// Folders and attributes
// ================================================================================================
UTL_err_code FILE_make_dir(const std::string& folder)
{
    const std::string dir = without_trailing_separator(absolute(folder));
    errno = 0;
    if (!dir.empty() && FILE_injected_fault(FILE_OP_MAKE_DIR, dir)) return system_error();
    if (dir.empty() || ::mkdir(dir.c_str(), 0777) != 0) return system_error();
    return 0;
}

// Lets a caller treat a folder that is already there as made. Two codes pass because system_error
// can answer in either numbering; 0x40000011 is errno 17, EEXIST, laid out like k_err_not_found.
bool FILE_is_error_except_exists(UTL_err_code code) { return code != 0 && code != 0x300000B7u && code != 0x40000011u; }

bool FILE_is_directory(const std::string& path)
{
    struct stat st {};
    return stat(without_trailing_separator(absolute(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FILE_file_exists(const std::string& path)
{
    struct stat st {};
    // Anything that is no folder counts, devices included. stat follows links, so a link whose
    // target is gone counts as not existing.
    return stat(absolute(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FILE_unreachable_part(const std::string& path)
{
    // Tests each folder on the way for search permission, from the top down, starting after the
    // root's slash. For "/a/b/c" it tries "/a" and then "/a/b"; if the second cannot be entered
    // the answer is "/a/b/". The whole path comes back when no folder is in the way.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        errno = 0;
        // A folder that is not there is no failure to reach it: what follows is simply missing.
        if (::access(path.substr(0, slash).c_str(), X_OK) != 0 && errno != ENOENT) return path.substr(0, slash + 1);
    }
    return path;
}

UTL_err_code FILE_clear_read_only(const std::string& path)
{
    const std::string full = absolute(path);
    struct stat st {};
    errno = 0;
    if (stat(full.c_str(), &st) != 0) return system_error();
    // Changes the mode only when the owner's write bit is missing, and adds just that bit: 0444
    // becomes 0644.
    if ((st.st_mode & S_IWUSR) == 0 && chmod(full.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return system_error();
    return 0;
}

UTL_err_code FILE_get_disk_space(const std::string& path, std::uint64_t* out_total, std::uint64_t* out_free,
                                 std::uint64_t* out_block)
{
    std::string folder = FILE_get_parent_folder(absolute(path));
    // push_back, not = ".": GCC 12 warns falsely (-Wrestrict) on assigning a literal here.
    if (folder.empty()) folder.push_back('.');
    struct statvfs vfs {};
    errno = 0;
    if (statvfs(folder.c_str(), &vfs) != 0) return system_error();
    // Block counts are in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes. The cast
    // comes first so that the product is made in 64 bits.
    if (out_total) *out_total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail is what an ordinary user may still fill; blocks kept back for the superuser are not
    // in it.
    if (out_free) *out_free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (out_block) *out_block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return 0;
}

// ================================================================================================
// Listing
// ================================================================================================
namespace {

bool ends_with_no_case(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

}  // namespace

// Compares byte by byte in lower case, and a name that is the start of another comes first. "abc"
// and "ABC" are equal here, neither less than the other. The cast to unsigned char is needed
// because tolower is undefined for negative values other than EOF.
bool FILE_less_no_case(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// Returns 1 to list the entry and 0 to leave it out. The order of the tests matters: a full
// listing accepts names with a leading dot before the next test would drop them, and the rules
// after that apply only to the listing of subfolders.
int FILE_filter_entry(const std::string& /*folder*/, const std::string& name, int listing_kind, int& entry_kind)
{
    if (name == "." || name == "..") return 0;
    if (listing_kind == FILE_LIST_ALL) return 1;
    if (!name.empty() && name[0] == '.') return 0;
    if (listing_kind == FILE_LIST_VISIBLE) return 1;
    if (listing_kind != FILE_LIST_SUBFOLDERS) return 1;
    if (entry_kind != FILE_ENTRY_FOLDER) return 0;
    // These are tested against folder names, without regard to case: a folder called "plane.acf"
    // is left out.
    static const char* const k_data_extensions[] = {".ACF", ".AFL", ".WPN", ".OBJ", ".WAV", ".SIT", ".REP",
                                                    ".TXT", ".FMS", ".FML", ".FLP", ".FDR", ".BMP", ".PNG",
                                                    ".PSS", ".IXN", ".JOY", ".PRF", ".inst"};
    for (const char* ext : k_data_extensions)
        if (ends_with_no_case(name, ext)) return 0;
    // Matches the first 14 characters, the length of both texts, so "Global Scenery 2" is left out
    // too. Unlike the tests around it, this one depends on case.
    if (name.compare(0, 14, "Global Scenery") == 0 || name.compare(0, 14, "custom scenery") == 0) return 0;
    for (const char* system : {"resources", "plugins", "liveries", "cockpit"})
        if (strcasecmp(name.c_str(), system) == 0) return 0;
    return 1;
}

UTL_err_code FILE_get_directory(const std::string& folder, int listing_kind, std::vector<std::string>& out_names,
                                std::vector<int>& out_kinds)
{
    // Cleared before anything can fail, and filled only at the very end, so after an error both
    // lists are empty.
    out_names.clear();
    out_kinds.clear();
    const std::string full = absolute(folder);
    if (full.size() >= 4 && !STR_is_path_separator(full.back())) {
        MACIBM_alert("Working path does not appear to be a directory!",
                     "This is not consistent with my labelling practices!",
                     "I need to end all paths with the directory indicator!", full, 5, __FILE__, __LINE__);
        return UTL_err_from_errno_system(ENOTDIR);
    }
    // Whatever stops a listing (a folder that loops back on itself, too many open files, a disk
    // error) reads as itself, never as a generic number.
    errno = 0;
    if (FILE_injected_fault(FILE_OP_LIST, full)) return UTL_err_from_errno_readable(errno);
    DIR* dir = opendir(full.empty() ? "." : full.c_str());
    if (!dir) return UTL_err_from_errno_readable(errno);
    std::vector<std::string> names;
    std::vector<int> kinds;
    UTL_err_code code = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is reset each round because the fstatat below may have changed it.
        errno = 0;
        dirent* e = readdir(dir);
        if (!e) {
            if (errno != 0) code = UTL_err_from_errno_readable(errno);
            break;
        }
        std::string name = e->d_name;
        int kind = FILE_ENTRY_FILE;
        if (e->d_type == DT_DIR) {
            kind = FILE_ENTRY_FOLDER;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            // A link to a folder lists as a folder; the tree operations check links themselves.
            struct stat st {};
            // Flags of 0 make this follow a link. DT_UNKNOWN comes from file systems that do not
            // give the type, so it has to be asked for. When the call fails, as for a broken link,
            // the entry stays a file.
            if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) kind = FILE_ENTRY_FOLDER;
        }
        const int verdict = FILE_filter_entry(full, name, listing_kind, kind);
        if (verdict == 2) {
            names.clear();
            kinds.clear();
            break;
        }
        if (verdict == 1) {
            names.push_back(std::move(name));
            kinds.push_back(kind);
        }
    }
    closedir(dir);
    if (code) return code;

    // Sorts positions instead of the names, so that each name and its kind stay together: for "b",
    // "A" the order becomes 1, 0.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so names that differ only in case keep the order in which the folder gave them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return FILE_less_no_case(names[a], names[b]); });
    out_names.reserve(order.size());
    out_kinds.reserve(order.size());
    for (std::size_t i : order) {
        out_names.push_back(std::move(names[i]));
        out_kinds.push_back(kinds[i]);
    }
    return 0;
}


bool FILE_is_missing_error(UTL_err_code code)
{
    // ENOTDIR belongs here because a path that leads through a file cannot exist either. Both
    // errors are compared in both numberings.
    return code != 0 && (code == UTL_err_from_errno_system(ENOENT) || code == UTL_err_from_errno_system(ENOTDIR) ||
                         code == UTL_err_from_errno(ENOENT) || code == UTL_err_from_errno(ENOTDIR));
}

// ================================================================================================
// Discs
// ================================================================================================
namespace {
// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string unescape_mount_field(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs three more characters after the backslash. "My\040Disc" becomes "My Disc", as
        // octal 40 is 32, the blank. The added 3 and the loop's own step together pass over all
        // four characters.
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool path_is_under(const std::string& path, const std::string& mount)
{
    // The root needs its own case: its name already ends in the separator that the test below
    // looks for after the mount's name.
    if (mount == "/") return !path.empty() && path[0] == '/';
    // The match must end at a whole path part, so "/mnt/cd" does not count as holding
    // "/mnt/cdrom/x".
    return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}
}  // namespace

FILE_mount FILE_mount_for_path(const std::string& path, const std::string& mountinfo_text)
{
    std::istringstream in(mountinfo_text);
    std::string line;
    FILE_mount best;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // The fifth field is the mount point. A varying number of optional fields follows, so the
        // type and the device can only be found from the "-" that ends them: one and two places
        // after it.
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3) continue;
        const std::string mount = unescape_mount_field(f[4]);
        // The longest mount point wins: for "/media/disc/a", "/media/disc" beats "/". With equal
        // lengths the later line wins, since a later mount on the same point covers the earlier
        // one.
        if (path_is_under(path, mount) && mount.size() >= best.point.size()) {
            best.point = mount;
            best.device = unescape_mount_field(*(dash + 2));
        }
    }
    return best;
}

std::string FILE_device_for_path(const std::string& path, const std::string& mountinfo_text)
{
    return FILE_mount_for_path(path, mountinfo_text).device;
}

UTL_err_code FILE_eject_disc(const std::string& path)
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    const std::string device = FILE_device_for_path(without_trailing_separator(absolute(path)), text.str());
    // Mounts without a device node behind them name something with no leading slash, such as
    // "tmpfs", and there is nothing to eject.
    if (device.empty() || device[0] != '/') return UTL_err_from_errno_readable(ENODEV);
    errno = 0;
    // O_NONBLOCK lets the drive be opened even when it holds no readable disc.
    int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return system_error();
    UTL_err_code code = ioctl(fd, CDROMEJECT, 0) == 0 ? 0 : system_error();
    ::close(fd);
    return code;
}

// ================================================================================================
// Starting another program
// ================================================================================================
namespace {
// Starts the program without waiting for it and does not hand back its process id. The pointers in
// argv refer to the strings in `args`, which must live until the call is over.
bool spawn(const char* file, const std::vector<std::string>& args, bool search_path)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // Closes every descriptor from 3 up in the child, so it inherits only standard input, output
    // and error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    // The child outlives us in its own session, with the signals we ignore back to normal.
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored in a started program, so SIGPIPE is put back to its default
    // there.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = search_path ? posix_spawnp(&pid, file, &actions, &attr, argv.data(), environ)
                               : posix_spawn(&pid, file, &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly instead of relying on errno.
    return rc == 0;
}
}  // namespace

FILE_shutdown_fn FILE_set_shutdown_hook(FILE_shutdown_fn hook) { return s_hooks.shutdown.exchange(hook); }

// Returns only on failure, with -1. Once the other program has started, this process ends here
// with status 0.
int FILE_launch_and_exit(const std::string& path, const std::string& arguments, bool save)
{
    std::string full = absolute(path);
    if (full.size() > 1 && STR_is_path_separator(full.back())) full.pop_back();
    UTL_log_raw(("Launching: " + full + " with " + arguments + "\n").c_str());

    struct stat st {};
    if (stat(full.c_str(), &st) != 0) return -1;
    bool started;
    // A regular file with execute permission is run directly. Anything else, such as a folder or a
    // document, goes to xdg-open, which is looked up in PATH and does not get the arguments.
    if (S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) {
        std::vector<std::string> args{full};
        // The whole text is passed as a single argument and is not split at blanks: "-a -b"
        // arrives as one string.
        if (!arguments.empty()) args.push_back(arguments);
        started = spawn(full.c_str(), args, false);
    } else {
        started = spawn("xdg-open", {"xdg-open", full}, true);
    }
    if (!started) return -1;

    // The hook runs only after the start succeeded, so a failed launch leaves this program running
    // without having been shut down.
    if (FILE_shutdown_fn hook = s_hooks.shutdown.load()) hook(save);
    UTL_log_finish();
    // _Exit does not flush the C streams, so buffered output would be lost without this call.
    std::fflush(nullptr);
    // Static destructors would race threads still running; the orderly part is the hook's job.
    std::_Exit(0);
}
