// The lock a run holds on an installation folder.
#include "core/installer/INS_folder_lock.h"
#include "core/files/FILE_ops.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

class folder_lock : public ::testing::Test {
protected:
    std::string locks() const { return m_data.str() + "talvor_folder_locks"; }
    temp_dir m_data;
    temp_dir m_root;
    env_guard m_xdg{"XDG_DATA_HOME", m_data.path().string()};
};

// Fails one kind of file operation on the lock files and their folder with an errno number.
struct lock_files_fail {
    static inline std::atomic<int> op{-1}, error{0};
    static int fault(FILE_operation o, const char* path)
    {
        return o == op.load() && std::strstr(path, "talvor_folder_locks") ? error.load() : 0;
    }
    lock_files_fail(FILE_operation o, int e)
    {
        op = o;
        error = e;
        FILE_set_fault_hook(&fault);
    }
    ~lock_files_fail() { FILE_set_fault_hook(nullptr); }
};

// Takes the lock of the folder that the path leads to now, as a run that holds it open does.
FILE_lock_result hold_at(INS_folder_lock& lock, const std::string& folder, UTL_err_code* code = nullptr)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return FILE_lock_result::failed;
    return lock.hold_folder(st.st_dev, st.st_ino, code);
}

}  // namespace

// A folder is one folder under every name that leads to it, and one that does not exist yet is
// held by whoever takes its lock first, also once that run has made it (and the folders above it)
// and held it. Another folder stays free, and nothing of the locks is left once they are let go.
TEST_F(folder_lock, one_folder_is_locked_once_under_each_of_its_names)
{
    const std::string root = m_root.str();
    fs::create_directories(root + "games/existing");
    fs::create_directory_symlink(root + "games/existing", root + "link");
    fs::create_directory_symlink(root + "games", root + "games_link");
    const struct {
        const char* what;
        std::string held, other;
        std::string made{};   // the outermost folder the holder makes after it took the lock, if any
        std::string above{};  // folders above the held one that someone makes after it took the lock
    } cases[] = {
        {"the same name", root + "games/existing/", root + "games/existing/"},
        {"a link to it", root + "games/existing/", root + "link/"},
        {"a link to the folder above it", root + "games/existing/", root + "games_link/existing/"},
        {"a name with . and ..", root + "games/existing/", root + "games/./x/../existing"},
        {"a new folder", root + "games/new/", root + "games/new/"},
        {"a new folder through a link above it", root + "games/new/", root + "games_link/new/"},
        {"a new folder made by its holder", root + "games/made/", root + "games_link/made/", root + "games/made"},
        {"a new folder two levels down", root + "games/a/b/", root + "games_link/a/b/"},
        {"the same name, once its holder made the folders above it too", root + "games/a/b/made/",
         root + "games/a/b/made/", root + "games/a"},
        {"a link above a folder whose holder made the folders above it", root + "games/a/b/made/",
         root + "games_link/a/b/made/", root + "games/a"},
        {"a name with .. once the holder made the folders it passes", root + "games/a/b/made/",
         root + "games/a/b/../b/made/", root + "games/a"},
        {"the same new name, once the folders above it exist", root + "games/p/q/new/", root + "games/p/q/new/", "",
         root + "games/p/q"},
        {"the same new name with .., once the folders above it exist", root + "games/p/q/new/",
         root + "games/p/../p/q/new", "", root + "games/p/q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        INS_folder_lock holder, other;
        ASSERT_EQ(holder.take(c.held), FILE_lock_result::taken);
        if (!c.above.empty()) fs::create_directories(c.above);
        if (!c.made.empty()) {
            fs::create_directories(c.held);
            ASSERT_EQ(hold_at(holder, c.held), FILE_lock_result::taken);
        }
        EXPECT_EQ(other.take(c.other), FILE_lock_result::busy);
        EXPECT_FALSE(other.held());
        INS_folder_lock beside;
        EXPECT_EQ(beside.take(root + "games/elsewhere/"), FILE_lock_result::taken);
        holder.release();
        EXPECT_EQ(other.take(c.other), FILE_lock_result::taken);
        other.release();
        beside.release();
        EXPECT_TRUE(fs::is_empty(locks()));
        if (!c.made.empty()) fs::remove_all(c.made);
        if (!c.above.empty()) fs::remove_all(root + "games/p");
    }
}

// Two runs that reached a new folder under two names before either held it: the one that holds
// the folder itself once it exists works there, and the other, told so when it goes to hold the
// folder it made, lets go of all it held.
TEST_F(folder_lock, a_run_that_made_its_folder_gives_it_up_to_the_run_that_holds_it)
{
    const std::string folder = m_root.str() + "x/a/b/inst/";
    fs::create_directory(m_root.str() + "x");
    INS_folder_lock maker, other;
    ASSERT_EQ(maker.take(folder), FILE_lock_result::taken);
    fs::create_directories(folder);
    // The other name: a link made since to the folder above it.
    fs::create_directory_symlink(m_root.str() + "x/a/b", m_root.str() + "x/link");
    ASSERT_EQ(other.take(m_root.str() + "x/link/inst/"), FILE_lock_result::taken);
    EXPECT_EQ(hold_at(maker, folder), FILE_lock_result::busy);
    EXPECT_FALSE(maker.held());
    EXPECT_EQ(hold_at(other, folder), FILE_lock_result::taken);
    other.release();
    EXPECT_EQ(maker.take(folder), FILE_lock_result::taken);
    EXPECT_EQ(hold_at(maker, folder), FILE_lock_result::taken);
}

// A new folder that its holder made, bind-mounted under another name once it exists: a run
// given that name (in a mount namespace of its own) finds the folder held.
TEST_F(folder_lock, a_new_folder_bound_under_another_name_is_held)
{
    const std::string folder = m_root.str() + "x/a/b/inst/", bound = m_root.str() + "bound";
    fs::create_directories(m_root.str() + "x");
    fs::create_directory(bound);
    INS_folder_lock holder;
    ASSERT_EQ(holder.take(folder), FILE_lock_result::taken);
    fs::create_directories(folder);
    ASSERT_EQ(hold_at(holder, folder), FILE_lock_result::taken);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto put = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        const std::string uid_map = "0 " + std::to_string(getuid()) + " 1";
        const std::string gid_map = "0 " + std::to_string(getgid()) + " 1";
        // A user namespace where the kernel grants one; root needs only the mount namespace.
        const bool own_user = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!own_user && (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)) _exit(77);
        if ((own_user && (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uid_map) ||
                          !put("/proc/self/gid_map", gid_map))) ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        INS_folder_lock other;
        switch (other.take(bound + "/")) {
        case FILE_lock_result::busy: _exit(0);
        case FILE_lock_result::taken: _exit(1);
        case FILE_lock_result::failed: _exit(2);
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine gives no user and mount namespace to a test";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the run under the bound name took the folder; 2: it could not lock";
}

// A run that is killed holds nothing any more, also while a program it started lives on: the
// kernel drops the lock with the process, and no started program inherits it.
TEST_F(folder_lock, a_killed_holder_leaves_no_lock_behind)
{
    const std::string folder = m_root.str() + "inst/";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        INS_folder_lock lock;
        if (lock.take(folder) != FILE_lock_result::taken) _exit(1);
        char arg0[] = "sleep", arg1[] = "60";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t started = -1;
        if (posix_spawn(&started, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) _exit(1);
        (void)!write(ready[1], &started, sizeof started);
        for (;;) pause();
    }
    close(ready[1]);
    pid_t started = -1;
    ASSERT_EQ(read(ready[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    close(ready[0]);
    INS_folder_lock lock;
    EXPECT_EQ(lock.take(folder), FILE_lock_result::busy);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.take(folder), FILE_lock_result::taken);
    kill(started, SIGKILL);
}

// A lock that cannot be taken, whatever the system's reason, holds nothing and names the file (or
// the folder of the lock files) and the reason, as the system words it; so does a folder's own
// lock that cannot be taken once the folder exists.
TEST_F(folder_lock, a_lock_that_cannot_be_taken_holds_nothing_and_names_its_file_and_reason)
{
    const std::string folder = m_root.str() + "inst/";
    for (const FILE_operation op : {FILE_OP_MAKE_DIR, FILE_OP_OPEN})
        for (const int error : {EIO, EROFS, EDQUOT, ELOOP, ENAMETOOLONG, EMFILE, ESTALE, EACCES}) {
            SCOPED_TRACE(std::string(op == FILE_OP_OPEN ? "open: " : "make the folder: ") + strerrordesc_np(error));
            INS_folder_lock lock;
            UTL_err_code code = 0;
            {
                const lock_files_fail fails(op, error);
                EXPECT_EQ(lock.take(folder, &code), FILE_lock_result::failed);
            }
            EXPECT_FALSE(lock.held());
            EXPECT_EQ(FILE_get_error_text(code), strerrordesc_np(error));
            EXPECT_NE(lock.failed_file().find(locks()), std::string::npos) << lock.failed_file();
            EXPECT_EQ(INS_folder_lock_failed_text(folder, lock.failed_file(), code),
                      folder + " could not be locked against other installers, so nothing was changed there: " +
                          lock.failed_file() + ": " + strerrordesc_np(error));
            if (op != FILE_OP_OPEN) continue;
            // Taken before the folder existed; the folder's own lock then fails.
            ASSERT_EQ(lock.take(folder), FILE_lock_result::taken);
            fs::create_directories(folder);
            {
                const lock_files_fail fails(op, error);
                EXPECT_EQ(hold_at(lock, folder, &code), FILE_lock_result::failed);
            }
            EXPECT_FALSE(lock.held());
            EXPECT_EQ(FILE_get_error_text(code), strerrordesc_np(error));
            EXPECT_NE(lock.failed_file().find(locks() + "/"), std::string::npos) << lock.failed_file();
            fs::remove_all(folder);
        }
}
