/*
 * Checks the names of temporary files and the cleanup of what ended runs leave behind, both single
 * files in an installation and whole run folders. Ownership is read from a process id, in the
 * file's name or in a mark inside the folder, and the mark adds the process's start time because
 * ids are reused. The tests make real dead and killed processes, surround the leftovers with
 * look-alikes, run a sweep, then compare its count with the names still on disk. The last test
 * claims a run folder first, since the removal at exit takes no path.
 */
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

// The id of a process that has ended (and been reaped), so that nothing runs under it.
long dead_pid()
{
    // _exit skips the exit handlers and output buffers copied from the parent, which must not run
    // or be flushed a second time. Until waitpid collects the child, its id stays in use as a
    // zombie.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string temp_name_of(long pid) { return ".talvor-" + std::to_string(pid) + "-0123456789abcdef.tmp"; }

std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// ---- Temporary names ------------------------------------------------------------------------------
TEST(file_temp, the_longest_legal_name_is_written_beside_a_short_temporary_name)
{
    temp_dir dir;
    // 255 bytes is the usual limit for one name on Linux, so adding a suffix to the target's name
    // would fail. The temporary name is independent of it: with a seven-digit pid it takes 8 + 7 +
    // 1 + 16 + 4 = 36 bytes, within the 40 checked below.
    const std::string longest(255, 'n');
    const std::string target = dir.file(longest);
    const std::string temp = FILE_temp_path_for(target);
    EXPECT_EQ(FILE_get_parent_folder(temp), dir.str());
    EXPECT_LE(FILE_get_file_name(temp).size(), 40u);
    EXPECT_TRUE(FILE_is_temp_file_name(FILE_get_file_name(temp)));
    EXPECT_NE(FILE_temp_path_for(target), temp) << "each call gives a fresh name";

    // The first round creates the target and the second replaces an existing one.
    for (const std::string& bytes : {std::string("first"), std::string("second, replacing")}) {
        ASSERT_EQ(FILE_write_file(target, bytes), 0u);
        EXPECT_EQ(read_file(target), bytes);
    }
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{longest}) << "no temporary file is left";
}

TEST(file_temp, only_names_of_our_own_form_count_as_temporary)
{
    const struct {
        const char* name;
        bool ours;
        long pid;
    } cases[] = {
        {".talvor-123-0123456789abcdef.tmp", true, 123},
        {".talvor-4194304-ffffffffffffffff.tmp", true, 4194304},
        {"talvor-123-0123456789abcdef.tmp", false, 0},   // not hidden
        {".talvor-12a-0123456789abcdef.tmp", false, 0},  // pid not decimal
        {".talvor--0123456789abcdef.tmp", false, 0},     // no pid
        {".talvor-123-0123456789ABCDEF.tmp", false, 0},  // upper-case hex
        {".talvor-123-0123456789abcde.tmp", false, 0},   // 15 digits
        {".talvor-123-0123456789abcdef.tmp.bak", false, 0},
        {".talvor-123-0123456789abcdef", false, 0},
        {"scenery.dsf.tmp-123-4-5", false, 0},  // the form of earlier versions
        {".talvor-notes.tmp", false, 0},
    };
    for (const auto& c : cases) {
        long pid = 0;
        EXPECT_EQ(FILE_is_temp_file_name(c.name, &pid), c.ours) << c.name;
        // The pid is compared for accepted names alone; what a rejected name leaves in it is not
        // part of the contract tested here.
        if (c.ours) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

// ---- Leftovers in an installation ----------------------------------------------------------------
TEST(file_temp, a_run_killed_mid_write_leaves_a_temporary_file_that_the_next_run_removes)
{
    temp_dir dir;
    write_file(dir.file("keep.txt"), "user file");
    write_file(dir.file(".talvor-notes.tmp"), "user file of a similar name");
    write_file(dir.file("sub/" + temp_name_of(dead_pid())), "in a sub-folder: not this folder's");
    write_file(dir.file(temp_name_of(getpid())), "this run's own: still being written");
    write_file(dir.file("target-of-link"), "user data");
    // The name fits and its process is dead, yet a link must stay, and so must the directory made
    // below: a sweep takes regular files.
    const std::string link_name = temp_name_of(dead_pid());
    fs::create_symlink(dir.file("target-of-link"), dir.file(link_name));
    fs::create_directory(dir.file(temp_name_of(dead_pid())));

    // A child writes a temporary file as the writer does and is killed half-way.
    const pid_t child = fork();
    // SIGKILL cannot be caught, so no cleanup can run in the child. If creating or writing the
    // file fails, the child exits normally and the WIFSIGNALED check in the parent stops the test.
    if (child == 0) {
        const std::string temp = FILE_temp_path_for(dir.file("scenery.dsf"));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || ::write(fd, "half", 4) != 4) _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The parent cannot know the hex digits the child drew, so it compares the start of the name:
    // 8 characters for ".talvor-", the pid, and 1 for the dash. For pid 1234 that is
    // ".talvor-1234-", 13 characters.
    const std::string leftover = temp_name_of(child).substr(0, std::to_string(child).size() + 9);
    std::set<std::string> before = names_in(dir.path());
    // The eight are two user files, the sub-folder, this run's own file, the link and its target,
    // the directory, and the child's leftover.
    ASSERT_EQ(before.size(), 8u);

    EXPECT_EQ(FILE_remove_leftover_temp_files(dir.str()), 1);
    std::set<std::string> after = names_in(dir.path());
    EXPECT_EQ(after.size(), 7u);
    for (const std::string& name : before)
        if (!after.count(name)) {
            EXPECT_EQ(name.compare(0, leftover.size(), leftover), 0) << name;
        }
    EXPECT_EQ(read_file(dir.file("target-of-link")), "user data");
    EXPECT_TRUE(fs::is_symlink(dir.file(link_name)));
    EXPECT_TRUE(fs::exists(dir.file("sub/" + *names_in(dir.path() / "sub").begin())));
    // A second sweep finds nothing more, and a folder that does not exist counts as 0 too.
    EXPECT_EQ(FILE_remove_leftover_temp_files(dir.str()), 0);
    EXPECT_EQ(FILE_remove_leftover_temp_files(dir.file("missing/")), 0);
}

// ---- Run folders ----------------------------------------------------------------------------------
TEST(file_temp, stale_run_folders_go_and_live_or_foreign_ones_stay)
{
    temp_dir base;
    const long me = getpid();
    const unsigned long long my_start = FILE_process_start_time(me);
    // The marks written below are built from this value, so the test stops here if the start time
    // could not be read.
    ASSERT_NE(my_start, 0u);
    EXPECT_TRUE(FILE_process_is_alive(me, my_start));
    EXPECT_FALSE(FILE_process_is_alive(me, my_start + 1)) << "another process under a reused id";
    EXPECT_FALSE(FILE_process_is_alive(dead_pid()));

    // An empty owner means that no mark is written at all, which differs from a mark with bad
    // contents.
    auto run_folder = [&](const std::string& name, const std::string& owner) {
        write_file(base.file(name + "/directory.txt"), "data");
        if (!owner.empty()) write_file(base.file(name + "/" + FILE_run_owner_file_name), owner);
    };
    run_folder("talvor-dead01", std::to_string(dead_pid()) + " 12345\n");
    run_folder("talvor-live01", std::to_string(me) + " " + std::to_string(my_start) + "\n");
    // The pid is alive but the start time is one off, so the mark belongs to an earlier process
    // with the same id and the folder is stale.
    run_folder("talvor-reuse1", std::to_string(me) + " " + std::to_string(my_start + 1) + "\n");
    run_folder("talvor-fresh1", "");
    run_folder("talvor-aged01", "");
    const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // The time is set after the folder is filled, because creating an entry updates the folder's
    // own modification time.
    fs::last_write_time(base.file("talvor-aged01"), two_days_ago);
    run_folder("elsewhere/talvor-dead02", std::to_string(dead_pid()) + "\n");
    fs::create_directory_symlink(base.file("elsewhere/talvor-dead02"), base.file("talvor-link01"));
    // Eight characters follow "talvor-" here, where the folders that are removed have six.
    run_folder("talvor-toolong1", std::to_string(dead_pid()) + "\n");
    write_file(base.file("talvor-file01"), "a file, not a folder");

    // A folder that names no owner is no folder of ours, however old (the rule below).
    EXPECT_EQ(FILE_remove_stale_run_folders(base.str()), 2);
    // The two folders gone are talvor-dead01 and talvor-reuse1.
    EXPECT_EQ(names_in(base.path()),
              (std::set<std::string>{"talvor-live01", "talvor-fresh1", "talvor-aged01", "elsewhere", "talvor-link01",
                                     "talvor-toolong1", "talvor-file01"}));
    EXPECT_TRUE(fs::exists(base.file("elsewhere/talvor-dead02/directory.txt"))) << "never through a link";
}

// Only the mark our runs write makes a folder ours: a user's folder named like one of ours stays
// with its files however old it is, and so does a folder whose mark is damaged or is no plain
// file. A folder of ours with another file system mounted inside loses the rest, keeps the mount
// and its mark (so that a later run still knows it), and does not count as removed.
TEST(file_temp, only_a_folder_with_our_mark_goes_never_one_by_its_name_and_age)
{
    temp_dir base, elsewhere;
    const std::string dead = std::to_string(dead_pid());
    // A sound mark for a dead process, so that the folder linking to it can be spared only because
    // its mark is a link.
    write_file(elsewhere.file("owner.pid"), dead + " 1\n");
    // A mark is sound when it holds a pid above 0, a space, a start time and a line end, and
    // nothing else. A start time of 0 is accepted, while one number, three numbers or a last line
    // without its end are not.
    const struct {
        const char* name;
        std::string mark;  // "" none, "link" a link to a sound mark elsewhere, "folder" a folder
        bool removed;
    } cases[] = {
        {"talvor-backup", "", false},
        {"talvor-notes1", "", false},
        {"talvor-dead01", dead + " 12345\n", true},
        {"talvor-dead02", dead + " 0\n", true},
        {"talvor-nostrt", dead + "\n", false},
        {"talvor-extra1", dead + " 1 2\n", false},
        {"talvor-noeol1", dead + " 1", false},
        {"talvor-junk01", "not a pid\n", false},
        {"talvor-zero01", "0 1\n", false},
        {"talvor-link02", "link", false},
        {"talvor-dir001", "folder", false},
    };
    const auto three_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(72);
    for (const auto& c : cases) {
        const std::string folder = base.file(c.name) + "/";
        write_file(folder + "photos/p1.txt", "the user's");
        if (c.mark == "link") fs::create_symlink(elsewhere.file("owner.pid"), folder + FILE_run_owner_file_name);
        else if (c.mark == "folder") fs::create_directory(folder + FILE_run_owner_file_name);
        else if (!c.mark.empty()) write_file(folder + FILE_run_owner_file_name, c.mark);
        fs::last_write_time(folder, three_days_ago);
    }
    // Ours, with a stick mounted inside (the fault hook stands in for its other device).
    const std::string mounted = base.file("talvor-mount1") + "/";
    write_file(mounted + "directory.txt", "ours");
    write_file(mounted + "usb/stick.txt", "the user's");
    write_file(mounted + FILE_run_owner_file_name, dead + " 7\n");
    // Static, so the lambda can read it without a capture. It is assigned separately because an
    // initialiser would run just once, while the temporary folder changes when the test is
    // repeated in one process.
    static std::string s_usb;
    s_usb = mounted + "usb/";
    // EXDEV is the system's error for crossing devices. The hook returns it for entering usb/ and
    // 0 for other operations and paths.
    FILE_set_fault_hook(
        [](FILE_operation op, const char* path) { return op == FILE_OP_ENTER_FOLDER && path == s_usb ? EXDEV : 0; });

    // The two are talvor-dead01 and talvor-dead02; talvor-mount1 is emptied as far as possible but
    // not counted.
    EXPECT_EQ(FILE_remove_stale_run_folders(base.str()), 2);
    FILE_reset_hooks();
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(base.file(c.name)), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(read_file(base.file(c.name) + "/photos/p1.txt"), "the user's") << c.name;
        }
    }
    EXPECT_EQ(read_file(elsewhere.file("owner.pid")), dead + " 1\n");
    // directory.txt is gone, while the mark outlives it for the next sweep.
    EXPECT_EQ(names_in(mounted), (std::set<std::string>{"usb", FILE_run_owner_file_name}));
    EXPECT_EQ(read_file(mounted + "usb/stick.txt"), "the user's");
}

TEST(file_temp, the_run_folder_names_its_owner_and_goes_at_exit)
{
    temp_dir base;
    const std::string folder = base.file("talvor-mine01/");
    fs::create_directory(folder);
    ASSERT_TRUE(FILE_claim_run_folder(folder));
    long pid = 0;
    unsigned long long start = 0;
    std::istringstream(read_file(folder + FILE_run_owner_file_name)) >> pid >> start;
    EXPECT_EQ(pid, getpid());
    EXPECT_EQ(start, FILE_process_start_time(getpid()));
    // The sweep reads the mark just claimed and finds both the pid and the start time of a living
    // process.
    EXPECT_EQ(FILE_remove_stale_run_folders(base.str()), 0) << "this run's folder is never stale";

    write_file(folder + "server_list_10.txt", "x");
    // The call takes no path: it removes the folder recorded by FILE_claim_run_folder, together
    // with the file added since.
    FILE_remove_run_temp_folder();
    EXPECT_FALSE(fs::exists(folder));
    FILE_remove_run_temp_folder();  // a second call has nothing left to do
    EXPECT_TRUE(fs::exists(base.path()));
}
