/*
 * Finds the installer's disc and, when the program runs from it, moves the run to a copy in a
 * private folder. The relaunch checks that the executable lies under the disc root, copies it,
 * spawns the copy with the same arguments and then hands the folder's owner file to the new
 * process. Any failure before the spawn succeeds yields false, and the caller's process can run on
 * from the disc.
 */
#include "app/Installer-f/wizards/INS_disc_start.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_temp.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/types/UTL_options.h"
#include "platform/QORVIS_main_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// An empty path stays empty, so that it does not turn into the root folder.
std::string as_folder(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Copies until end of file. Calls interrupted by a signal are repeated, and a read or write error
// ends the copy with false.
bool copy_bytes(int from, int to)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // A write may take fewer bytes than asked: of 65536 bytes, 40000 may go first and the
        // remaining 25536 in the next round.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

}  // namespace

std::string INS_use_mounts_file_option(int argc, const char* const* argv)
{
    command_line_options options;
    options.parse(command_line_options::join_arguments(argc, argv));
    // Without the option neither setting below is touched.
    if (!options.has_option("--mounts_file")) return {};
    const std::string file = options.get_option("--mounts_file");
    UTL_set_mounts_file(file);
    QORVIS_set_mounts_file(file);
    return file;
}

std::string INS_find_disc(const std::string& marker_name)
{
    // The marker check gets the name through this global, so it must be set before the search.
    UTL_disc_marker_name = marker_name;
    return UTL_find_dvd_drive(&UTL_has_disc_marker);
}

bool INS_is_under_disc_root(const std::string& exe_path, const std::string& disc_root)
{
    if (disc_root.empty() || exe_path.empty()) return false;
    const std::string root = as_folder(disc_root);
    // The closing slash keeps sibling folders apart: for root "/media/disc", "/media/disc/setup"
    // matches but "/media/disc2/setup" does not. The root itself does not count as under it.
    return exe_path.size() > root.size() && exe_path.compare(0, root.size(), root) == 0;
}

// Returns the path of the copy, or an empty string after reporting the error. The copy keeps the
// file name and is created with mode 0700, because it must be executable to be spawned.
std::string INS_copy_executable(const std::string& exe_path, const std::string& folder)
{
    const std::size_t slash = exe_path.find_last_of('/');
    const std::string name = slash == std::string::npos ? exe_path : exe_path.substr(slash + 1);
    const std::string copy = as_folder(folder) + name;
    const int from = open(exe_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        std::fprintf(stderr, "Cannot read %s: %s\n", exe_path.c_str(), std::strerror(errno));
        return {};
    }
    // Never over a file or link someone else put there.
    const int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (to < 0) {
        std::fprintf(stderr, "Cannot create %s: %s\n", copy.c_str(), std::strerror(errno));
        close(from);
        return {};
    }
    const bool copied = copy_bytes(from, to);
    close(from);
    // The close comes first in the condition so that it also runs after a failed copy; it can
    // itself report a late write error. A partial copy is removed.
    if (close(to) != 0 || !copied) {
        std::fprintf(stderr, "Cannot copy %s to %s\n", exe_path.c_str(), copy.c_str());
        unlink(copy.c_str());
        return {};
    }
    return copy;
}

long INS_spawn_program(const std::string& path, const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which must stay unchanged until the spawn returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // An error is turned into 0, which is never a child's process id.
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 0;
    return static_cast<long>(pid);
}

bool INS_relaunch_from_disc(const std::string& exe_path, const std::string& disc_root,
                            const std::string& private_folder, const std::vector<std::string>& argv,
                            const INS_spawn_fn& spawn)
{
    if (!INS_is_under_disc_root(exe_path, disc_root) || private_folder.empty()) return false;
    const std::string copy = INS_copy_executable(exe_path, private_folder);
    if (copy.empty()) return false;
    std::vector<std::string> args = argv;
    // Argument 0 must name the copy, not the file on the disc; the other arguments pass through
    // unchanged.
    if (args.empty()) args.push_back(copy);
    else args[0] = copy;
    const long pid = spawn(copy, args);
    if (pid <= 0) {
        std::fprintf(stderr, "Cannot start %s; running from the disc.\n", copy.c_str());
        return false;
    }
    // The owner file is replaced in one rename: at every moment it names a live process.
    const std::string owner = as_folder(private_folder) + FILE_run_owner_file_name;
    // Written only after the spawn, as the text needs the child's id and start time. The copy
    // already runs by then, so a failed write is reported but the result stays true.
    if (FILE_file_exists(owner)) {
        const std::string text = std::to_string(pid) + " " + std::to_string(FILE_process_start_time(pid)) + "\n";
        if (FILE_write_file(owner, text) != 0) std::fprintf(stderr, "Cannot hand %s to the copy\n", owner.c_str());
    }
    std::printf("Started from the disc; running on from %s\n", copy.c_str());
    return true;
}
