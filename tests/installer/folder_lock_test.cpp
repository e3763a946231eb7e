// The lock a run holds on an installation folder.
#include "core/installer/INS_folder_lock.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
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

}  // namespace

// A folder is one folder under every name that leads to it, and one that does not exist yet is
// held by whoever takes its lock first, also once that run has made it. Another folder stays free,
// and nothing of the locks is left once they are let go.
TEST_F(folder_lock, one_folder_is_locked_once_under_each_of_its_names)
{
    const std::string root = m_root.str();
    fs::create_directories(root + "games/existing");
    fs::create_directory_symlink(root + "games/existing", root + "link");
    fs::create_directory_symlink(root + "games", root + "games_link");
    const struct {
        const char* what;
        std::string held, other;
        bool make_held = false;  // the holder makes the folder after it took the lock
    } cases[] = {
        {"the same name", root + "games/existing/", root + "games/existing/"},
        {"a link to it", root + "games/existing/", root + "link/"},
        {"a link to the folder above it", root + "games/existing/", root + "games_link/existing/"},
        {"a name with . and ..", root + "games/existing/", root + "games/./x/../existing"},
        {"a new folder", root + "games/new/", root + "games/new/"},
        {"a new folder through a link above it", root + "games/new/", root + "games_link/new/"},
        {"a new folder made by its holder", root + "games/made/", root + "games_link/made/", true},
        {"a new folder two levels down", root + "games/a/b/", root + "games_link/a/b/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        INS_folder_lock holder, other;
        ASSERT_EQ(holder.take(c.held), FILE_lock_result::taken);
        if (c.make_held) fs::create_directories(c.held);
        EXPECT_EQ(other.take(c.other), FILE_lock_result::busy);
        EXPECT_FALSE(other.held());
        INS_folder_lock beside;
        EXPECT_EQ(beside.take(root + "games/elsewhere/"), FILE_lock_result::taken);
        holder.release();
        EXPECT_EQ(other.take(c.other), FILE_lock_result::taken);
        other.release();
        beside.release();
        EXPECT_TRUE(fs::is_empty(locks()));
        if (c.make_held) fs::remove(c.held);
    }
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
