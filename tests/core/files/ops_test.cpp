#include "core/files/FILE_ops.h"
#include "core/types/UTL_memory.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using talvor_test::alert_recorder;
using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {
constexpr UTL_err_code k_exists = 0x300000B7;        // system error 183
constexpr UTL_err_code k_not_empty = 0x30000091;     // system error 145
constexpr UTL_err_code k_no_such_file = 0x40000002;  // errno 2

std::vector<std::string> listing(const std::string& folder, int kind, std::vector<int>* kinds = nullptr)
{
    std::vector<std::string> names;
    std::vector<int> k;
    EXPECT_EQ(FILE_get_directory(folder, kind, names, k), 0u) << folder;
    EXPECT_EQ(names.size(), k.size());
    if (kinds) *kinds = k;
    return names;
}
}  // namespace

// ---- Whole files ---------------------------------------------------------------------------------
TEST(file_whole, round_trip_and_failing_steps)
{
    temp_dir dir;
    for (const std::string& bytes : {std::string(), std::string("a\0b\r\n", 5), std::string(300000, 'x')}) {
        std::string source = "stale";
        int line = 7;
        ASSERT_EQ(FILE_write_file(dir.file("f.bin"), bytes, &source, &line), 0u);
        EXPECT_EQ(source, "");
        EXPECT_EQ(line, -1);
        std::vector<char> back{'z'};
        ASSERT_EQ(FILE_read_file(dir.file("f.bin"), back, &source, &line), 0u);
        EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
    }
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "f.bin") << "no temporary file is left";

    std::string source;
    int line = -1;
    std::string out = "old";
    EXPECT_EQ(FILE_read_file(dir.file("missing"), out, &source, &line), k_no_such_file);
    EXPECT_EQ(out, "");
    EXPECT_EQ(source, "core/files/FILE_ops");
    EXPECT_NE(line, -1);

    EXPECT_EQ(FILE_write_file(dir.file("no/such/folder"), std::string("x"), &source, &line), k_no_such_file);
    // Reading a folder opens fine and then fails to read: never a success with no bytes.
    EXPECT_NE(FILE_read_file(dir.str(), out), 0u);
    // A folder where a file is expected is "Is a directory", not a huge allocation that costs the
    // memory reserve (a folder's end position reads as the largest offset).
    std::vector<char> bytes{'z'};
    EXPECT_EQ(FILE_read_file(dir.file(""), bytes, &source, &line), 0x40000015u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(FILE_read_file(dir.str(), out), 0x40000015u);
    EXPECT_FALSE(UTL_is_out_of_memory());
}

TEST(file_whole, only_regular_files_are_read_and_a_fifo_never_blocks)
{
    temp_dir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        UTL_err_code code;
    } cases[] = {
        {dir.file("fifo"), 0x40000013},  // "Operation not supported by device"
        {"/dev/zero", 0x40000013},       // endless: read whole it would never end
        {dir.str(), 0x40000015},         // "Is a directory"
        {dir.file("missing"), k_no_such_file},
    };
    for (const auto& c : cases) {
        std::string bytes = "old";
        std::string source;
        int line = -1;
        EXPECT_EQ(FILE_read_file(c.path, bytes, &source, &line), c.code) << c.path;
        EXPECT_EQ(bytes, "") << c.path;
        EXPECT_NE(line, -1) << c.path;
        int fd = -1;
        EXPECT_EQ(FILE_open_regular_file(c.path, fd), c.code) << c.path;
        EXPECT_EQ(fd, -1);
    }
}

TEST(file_whole, a_short_write_fails_and_keeps_the_old_file)
{
    temp_dir dir;
    write_file(dir.file("f"), "old contents");
    // The size limit cuts the write short (a partial write, then EFBIG).
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string source;
    int line = -1;
    const UTL_err_code code = FILE_write_file(dir.file("f"), std::string(5000, 'n'), &source, &line);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(code >> 28, 4u);
    EXPECT_NE(line, -1);
    EXPECT_EQ(read_file(dir.file("f")), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

namespace {
struct fsync_watch {
    static inline int calls = 0;
    static inline std::string target, old_bytes;
    static inline off_t new_size = 0;
    static inline bool in_order = true;
    static int record(int fd)
    {
        ++calls;
        struct stat st {};
        // The temporary file holds all new bytes while the target still holds the old ones.
        in_order = in_order && fstat(fd, &st) == 0 && st.st_size == new_size && read_file(target) == old_bytes;
        return ::fsync(fd);
    }
    static int fail(int)
    {
        errno = EIO;
        return -1;
    }
};
}  // namespace

TEST(file_whole, a_replaced_file_is_on_disk_before_it_takes_the_name)
{
    temp_dir dir;
    fsync_watch::target = dir.file("f");
    fsync_watch::old_bytes = "old contents";
    fsync_watch::new_size = 5;
    FILE_set_fsync_hook(&fsync_watch::record);
    ASSERT_EQ(FILE_write_file(dir.file("new"), std::string("fresh")), 0u);
    EXPECT_EQ(fsync_watch::calls, 0) << "a new name is synced once at the end, not file by file";
    write_file(dir.file("f"), "old contents");
    ASSERT_EQ(FILE_write_file(dir.file("f"), std::string("newer")), 0u);
    EXPECT_EQ(fsync_watch::calls, 1);
    EXPECT_TRUE(fsync_watch::in_order);

    // A sync that fails (a disk error) fails the write and keeps the old file.
    FILE_set_fsync_hook(&fsync_watch::fail);
    EXPECT_EQ(FILE_write_file(dir.file("f"), std::string("lost")), 0x40000005u);
    FILE_reset_hooks();
    EXPECT_EQ(read_file(dir.file("f")), "newer");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no temporary file";

    EXPECT_EQ(FILE_sync_file_system(dir.str()), 0u);
    EXPECT_EQ(FILE_sync_file_system(dir.file("f")), 0u);
    EXPECT_NE(FILE_sync_file_system(dir.file("missing/")), 0u);
}

// ---- Delete, make_dir, attributes -----------------------------------------------------------------
TEST(file_ops, delete_and_make_dir_codes)
{
    temp_dir dir;
    fs::create_directories(dir.path() / "full/x");
    fs::create_directory(dir.path() / "empty");
    write_file(dir.file("f"), "1");
    const struct {
        std::string path;
        UTL_err_code code;
    } cases[] = {
        {"", k_no_such_file}, {dir.file("empty") + "/", 0}, {dir.file("full") + "/", k_not_empty},
        {dir.file("f"), 0},   {dir.file("f"), 0x30000002},  // gone already
    };
    for (const auto& c : cases) EXPECT_EQ(FILE_delete(c.path), c.code) << c.path;
    EXPECT_FALSE(fs::exists(dir.path() / "empty"));
    EXPECT_TRUE(fs::exists(dir.path() / "full/x"));

    EXPECT_EQ(FILE_make_dir(dir.file("new") + "/"), 0u);
    EXPECT_TRUE(FILE_is_directory(dir.file("new") + "/"));
    const UTL_err_code again = FILE_make_dir(dir.file("new"));
    EXPECT_EQ(again, k_exists);
    EXPECT_FALSE(FILE_is_error_except_exists(again));
    EXPECT_FALSE(FILE_is_error_except_exists(0x40000011));
    EXPECT_FALSE(FILE_is_error_except_exists(0));
    const UTL_err_code deep = FILE_make_dir(dir.file("a/b/c"));
    EXPECT_TRUE(FILE_is_error_except_exists(deep)) << std::hex << deep;

    EXPECT_FALSE(FILE_file_exists(dir.file("full/x")));  // a folder is not a file
    write_file(dir.file("g"), "1");
    EXPECT_TRUE(FILE_file_exists(dir.file("g")));
    EXPECT_FALSE(FILE_is_directory(dir.file("g")));
    EXPECT_FALSE(FILE_file_exists(dir.file("nothing")));
}

TEST(file_ops, copy_file_keeps_mode_and_never_truncates_itself)
{
    temp_dir dir;
    write_file(dir.file("run.sh"), "#!/bin/sh\n");
    chmod(dir.file("run.sh").c_str(), 0555);
    write_file(dir.file("copy.sh"), "a much longer old file that must be replaced completely");
    ASSERT_EQ(FILE_copy_file(dir.file("run.sh"), dir.file("copy.sh")), 0u);
    EXPECT_EQ(read_file(dir.file("copy.sh")), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(dir.path() / "copy.sh").permissions(), fs::perms(0555));

    EXPECT_NE(FILE_copy_file(dir.file("run.sh"), dir.file("run.sh")), 0u);
    EXPECT_EQ(read_file(dir.file("run.sh")), "#!/bin/sh\n");
    EXPECT_EQ(FILE_copy_file(dir.file("missing"), dir.file("x")), 0x30000002u);

    ASSERT_EQ(FILE_clear_read_only(dir.file("run.sh")), 0u);
    EXPECT_TRUE((fs::status(dir.path() / "run.sh").permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_NE(FILE_clear_read_only(dir.file("missing")), 0u);
}

// ---- Trees: symbolic links are never followed ----------------------------------------------------
TEST(file_tree, delete_removes_links_not_their_targets)
{
    temp_dir outside, dir;
    write_file(outside.file("keep/precious.txt"), "mine");
    write_file(dir.file("tree/a/b/deep.txt"), "1");
    write_file(dir.file("tree/.hidden"), "1");
    fs::create_directory_symlink(outside.path() / "keep", dir.path() / "tree/a/link_dir");
    fs::create_symlink(outside.path() / "keep/precious.txt", dir.path() / "tree/link_file");

    EXPECT_EQ(FILE_delete_dir_tree(dir.file("tree") + "/"), 0u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "tree")));
    EXPECT_EQ(read_file(outside.file("keep/precious.txt")), "mine");

    // A link handed in as the tree itself is removed, not emptied.
    fs::create_directory_symlink(outside.path() / "keep", dir.path() / "alias");
    EXPECT_EQ(FILE_delete_dir_tree(dir.file("alias") + "/"), 0u);
    EXPECT_TRUE(fs::exists(outside.path() / "keep/precious.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "alias")));

    // A failure stops the walk and keeps the folder.
    EXPECT_NE(FILE_delete_dir_tree(dir.file("nothing") + "/"), 0u);
    // A file named as the folder is not a tree: it is kept.
    write_file(dir.file("plain"), "data");
    EXPECT_NE(FILE_delete_dir_tree(dir.file("plain") + "/"), 0u);
    EXPECT_EQ(read_file(dir.file("plain")), "data");
}

// ---- Trees: a deletion never enters another file system --------------------------------------------
namespace {
// The files under a folder, relative to it.
std::set<std::string> files_under(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), folder).generic_string());
    return files;
}

std::string s_mount;  // the folder the fault hook puts on another file system
int s_enter_answer = EXDEV;
int refuse_entering_the_mount(FILE_operation op, const char* path)
{
    return op == FILE_OP_ENTER_FOLDER && path == s_mount ? s_enter_answer : 0;
}
}  // namespace

// The file layer's fault hook stands in for the device number, so that this runs wherever the
// tests run: entering a folder answered with EXDEV is entering another file system.
TEST(file_tree, delete_keeps_a_folder_on_another_file_system_and_goes_on_with_the_rest)
{
    temp_dir dir;
    const std::string tree = dir.str() + "tree/";
    for (const char* f : {"Aircraft/a.acf", "Custom Scenery/usb/stick.txt", "Custom Scenery/usb/deep/d.txt",
                          "Custom Scenery/local/l.txt", "Resources/r.txt", "z.txt", "mark.txt"})
        write_file(tree + f, f);
    s_mount = tree + "Custom Scenery/usb/";
    s_enter_answer = EXDEV;
    FILE_set_fault_hook(&refuse_entering_the_mount);

    FILE_tree_deletion deletion{.last_file = "mark.txt"};
    EXPECT_EQ(FILE_delete_dir_tree(tree, &deletion), FILE_ERR_OTHER_FILE_SYSTEM_KEPT);
    EXPECT_EQ(deletion.kept, std::vector<std::string>{s_mount});
    // The mount with all it holds stays, and so do the folders above it and the mark.
    EXPECT_EQ(files_under(tree),
              (std::set<std::string>{"Custom Scenery/usb/deep/d.txt", "Custom Scenery/usb/stick.txt", "mark.txt"}));
    EXPECT_FALSE(fs::exists(tree + "Custom Scenery/local"));

    // A folder that cannot be entered for any other reason fails the deletion, the mark kept.
    s_enter_answer = EACCES;
    EXPECT_EQ(FILE_delete_dir_tree(tree, &deletion), UTL_err_from_errno_system(EACCES));
    EXPECT_TRUE(deletion.kept.empty());
    EXPECT_EQ(read_file(tree + "mark.txt"), "mark.txt");

    // Unmounted, the folder is the tree's own: everything goes, the mark last.
    FILE_reset_hooks();
    EXPECT_EQ(FILE_delete_dir_tree(tree, &deletion), 0u);
    EXPECT_TRUE(deletion.kept.empty());
    EXPECT_FALSE(fs::exists(tree));
}

// Real mounts, in a user and mount namespace of the test's own where the kernel grants one (the
// test above holds the rule everywhere): a tmpfs, as a stick or a share would be mounted, and a
// bind mount of a folder of the same file system, which has the same device number.
TEST(file_tree, delete_stops_at_a_real_mount_and_at_a_bind_mount_of_the_same_file_system)
{
    temp_dir dir, outside;
    const std::string tree = dir.str() + "tree/";
    write_file(tree + "Aircraft/a.acf", "a");
    write_file(tree + "z.txt", "z");
    fs::create_directories(tree + "Aircraft/bound");
    fs::create_directories(tree + "Custom Scenery/usb");
    write_file(outside.file("keep.txt"), "mine");
    int report_pipe[2];
    ASSERT_EQ(pipe(report_pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report_pipe[0]);
        const std::string uid_map = "0 " + std::to_string(getuid()) + " 1";
        const std::string gid_map = "0 " + std::to_string(getgid()) + " 1";
        const auto put = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        const std::string usb = tree + "Custom Scenery/usb", bound = tree + "Aircraft/bound";
        // A user namespace where the kernel grants one; root needs only the mount namespace (some
        // containers refuse user namespaces to root).
        const bool own_user = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!own_user && (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)) _exit(77);
        if ((own_user && (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uid_map) ||
                          !put("/proc/self/gid_map", gid_map))) ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("talvor-test", usb.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            mount(outside.str().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const int stick = ::open((usb + "/stick.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (stick < 0) _exit(78);
        ::close(stick);
        FILE_tree_deletion deletion;
        std::string report = std::to_string(FILE_delete_dir_tree(tree, &deletion)) + "\n";
        for (const std::string& kept : deletion.kept) report += kept + "\n";
        report += ::access((usb + "/stick.txt").c_str(), F_OK) == 0 ? "stick stays\n" : "stick deleted\n";
        _exit(::write(report_pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 79);
    }
    ::close(report_pipe[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(report_pipe[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    ::close(report_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine gives no user and mount namespace to a test";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, std::to_string(FILE_ERR_OTHER_FILE_SYSTEM_KEPT) + "\n" + tree + "Aircraft/bound/\n" + tree +
                          "Custom Scenery/usb/\nstick stays\n");
    // Seen from outside the namespace: the bound folder's file is the user's still, the tree's
    // own files are gone and the mount points stay.
    EXPECT_EQ(read_file(outside.file("keep.txt")), "mine");
    EXPECT_EQ(files_under(tree), std::set<std::string>{});
    EXPECT_TRUE(fs::is_directory(tree + "Aircraft/bound") && fs::is_directory(tree + "Custom Scenery/usb"));
}

TEST(file_tree, copy_reproduces_the_tree_and_copies_links_as_links)
{
    temp_dir outside, dir;
    write_file(outside.file("big/file"), "outside");
    write_file(dir.file("src/a/b/deep.txt"), "deep");
    write_file(dir.file("src/top.txt"), "top");
    write_file(dir.file("src/.hidden"), "h");
    fs::create_directory(dir.path() / "src/empty");
    fs::create_directory_symlink(dir.path() / "src", dir.path() / "src/a/loop");
    fs::create_directory_symlink(outside.path() / "big", dir.path() / "src/out");

    ASSERT_EQ(FILE_copy_tree(dir.file("src"), dir.file("dst")), 0u);
    EXPECT_EQ(read_file(dir.file("dst/a/b/deep.txt")), "deep");
    EXPECT_EQ(read_file(dir.file("dst/top.txt")), "top");
    EXPECT_EQ(read_file(dir.file("dst/.hidden")), "h");
    EXPECT_TRUE(fs::is_directory(dir.path() / "dst/empty"));
    ASSERT_TRUE(fs::is_symlink(dir.path() / "dst/a/loop"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "dst/a/loop"), dir.path() / "src");
    ASSERT_TRUE(fs::is_symlink(dir.path() / "dst/out"));

    // A single file copies as a file.
    ASSERT_EQ(FILE_copy_tree(dir.file("src/top.txt"), dir.file("one.txt")), 0u);
    EXPECT_EQ(read_file(dir.file("one.txt")), "top");
    EXPECT_NE(FILE_copy_tree(dir.file("missing"), dir.file("x")), 0u);

    // A folder that cannot be made fails the copy, also when it would have stayed empty.
    for (const char* target : {"one.txt", "no/such/parent/dst"})
        EXPECT_NE(FILE_copy_tree(dir.file("src/empty"), dir.file(target)), 0u) << target;
    EXPECT_EQ(read_file(dir.file("one.txt")), "top");
}

// A folder that cannot be listed (here: no descriptor is left to open it, which root cannot
// bypass as it bypasses permissions) fails the copy instead of copying as an empty folder.
TEST(file_tree, copy_fails_on_a_folder_it_cannot_list)
{
    temp_dir dir;
    write_file(dir.file("src/sub/file.txt"), "data");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    few.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    const int open_errno = errno;
    const UTL_err_code code = FILE_copy_tree(dir.file("src"), dir.file("dst"));
    for (int fd : taken) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_EQ(open_errno, EMFILE);
    EXPECT_NE(code, 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "dst/sub/file.txt"));
}

// ---- Listing ---------------------------------------------------------------------------------------
TEST(file_listing, kinds_filter_and_sort)
{
    temp_dir dir;
    for (const char* d : {"Aircraft", "plugins", "Output.txt", "zeta", ".hid", "Global Scenery", "custom scenery x",
                          "Custom Scenery", "RESOURCES", "Plane.acf", "x.inst"})
        fs::create_directory(dir.path() / d);
    for (const char* f : {"b", "a", "C", ".dot"}) write_file(dir.path() / f, "");
    fs::create_directory_symlink(dir.path() / "zeta", dir.path() / "zlink");

    std::vector<int> kinds;
    const auto sub = listing(dir.str(), FILE_LIST_SUBFOLDERS, &kinds);
    EXPECT_EQ(sub, (std::vector<std::string>{"Aircraft", "Custom Scenery", "zeta", "zlink"}));
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 1, 1}));

    const auto visible = listing(dir.str(), FILE_LIST_VISIBLE, &kinds);
    EXPECT_EQ(visible.size(), 14u);
    EXPECT_EQ(visible[0], "a");
    EXPECT_EQ(visible[2], "b");
    EXPECT_EQ(visible[3], "C");
    EXPECT_EQ(kinds[0], 0);
    for (const auto& n : visible) EXPECT_NE(n[0], '.');

    const auto all = listing(dir.str(), FILE_LIST_ALL);
    EXPECT_EQ(all.size(), 16u);
    EXPECT_EQ(all[0], ".dot");
    EXPECT_EQ(all[1], ".hid");
    for (const auto& n : all) EXPECT_TRUE(n != "." && n != "..");
}

// A folder that cannot be listed gives its error, never an empty listing; only one that does not
// exist counts as missing.
TEST(file_listing, a_folder_that_cannot_be_listed_returns_its_error)
{
    temp_dir dir;
    write_file(dir.path() / "full/file.txt", "x");
    write_file(dir.path() / "a file", "x");
    static std::string s_refused;
    s_refused = dir.str() + "full/";
    FILE_set_fault_hook(
        [](FILE_operation op, const char* path) { return op == FILE_OP_LIST && path == s_refused ? EACCES : 0; });
    const struct {
        std::string folder;
        UTL_err_code code;
        bool missing;
    } cases[] = {
        {dir.str() + "full/", UTL_err_from_errno_system(EACCES), false},
        {dir.str() + "missing/", UTL_err_from_errno_system(ENOENT), true},
        {dir.str() + "a file/", UTL_err_from_errno_system(ENOTDIR), true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names{"stale"};
        std::vector<int> kinds{1};
        EXPECT_EQ(FILE_get_directory(c.folder, FILE_LIST_ALL, names, kinds), c.code) << c.folder;
        EXPECT_TRUE(names.empty() && kinds.empty()) << c.folder;
        EXPECT_EQ(FILE_is_missing_error(c.code), c.missing) << c.folder;
    }
    // What cannot be listed is not deleted as an empty tree, nor copied as an empty one.
    EXPECT_EQ(FILE_delete_dir_tree(dir.str()), UTL_err_from_errno_system(EACCES));
    EXPECT_EQ(read_file(dir.path() / "full/file.txt"), "x");
    EXPECT_EQ(FILE_copy_tree(dir.str() + "full", dir.str() + "copy"), UTL_err_from_errno_system(EACCES));
    FILE_reset_hooks();
    EXPECT_EQ(listing(dir.str() + "full/", FILE_LIST_ALL), std::vector<std::string>{"file.txt"});
}

// Whatever stops a listing reads as itself, never as a bare number: a folder
// that loops back on itself, a name too long, a disk error, too many open files.
TEST(file_listing, every_error_a_listing_meets_has_a_readable_text)
{
    temp_dir dir;
    std::filesystem::create_symlink("loop", dir.path() / "loop");
    std::vector<std::string> names;
    std::vector<int> kinds;
    const UTL_err_code loop = FILE_get_directory(dir.str() + "loop/", FILE_LIST_ALL, names, kinds);
    EXPECT_EQ(FILE_get_error_text(loop), "Too many levels of symbolic links");
    EXPECT_FALSE(FILE_is_missing_error(loop));

    static int s_errno = 0;
    FILE_set_fault_hook([](FILE_operation op, const char*) { return op == FILE_OP_LIST ? s_errno : 0; });
    for (const int err : {ELOOP, ENAMETOOLONG, EIO, EMFILE, ENFILE, ENOMEM, EACCES, ENOENT, ENOTDIR, ESTALE}) {
        SCOPED_TRACE(strerrorname_np(err));
        s_errno = err;
        const UTL_err_code code = FILE_get_directory(dir.str(), FILE_LIST_ALL, names, kinds);
        ASSERT_NE(code, 0u);
        EXPECT_EQ(FILE_get_error_text(code).find("Error "), std::string::npos) << FILE_get_error_text(code);
    }
    FILE_reset_hooks();
}

// Every other operation of the file layer that fails tells the reason too: an error that the
// system's numbering has no number of its own for (a disk error, a loop, a name too long, too many
// open files) reads as itself, never as "Error 3:31".
TEST(file_ops, every_failed_operation_reads_as_its_reason)
{
    temp_dir dir;
    write_file(dir.file("f"), "1");
    static FILE_operation s_op;
    static int s_errno = 0;
    FILE_set_fault_hook([](FILE_operation op, const char*) { return op == s_op ? s_errno : 0; });
    const struct {
        const char* name;
        FILE_operation op;
        std::function<UTL_err_code()> run;
    } operations[] = {
        {"sync", FILE_OP_SYNC_FILE_SYSTEM, [&] { return FILE_sync_file_system(dir.file("f")); }},
        {"delete", FILE_OP_DELETE, [&] { return FILE_delete(dir.file("f")); }},
        {"make a folder", FILE_OP_MAKE_DIR, [&] { return FILE_make_dir(dir.file("new")); }},
        {"copy", FILE_OP_OPEN, [&] { return FILE_copy_file(dir.file("f"), dir.file("g")); }},
    };
    const struct {
        int err;
        const char* text;
    } errors[] = {
        {EIO, "Input/output error"},          {ELOOP, "Too many levels of symbolic links"},
        {ENAMETOOLONG, "File name too long"}, {EMFILE, "Too many open files"},
        {ESTALE, "Stale file handle"},
    };
    for (const auto& o : operations)
        for (const auto& e : errors) {
            SCOPED_TRACE(std::string(o.name) + " " + strerrorname_np(e.err));
            s_op = o.op;
            s_errno = e.err;
            const UTL_err_code code = o.run();
            ASSERT_NE(code, 0u);
            EXPECT_EQ(FILE_get_error_text(code), e.text);
        }
    FILE_reset_hooks();
    EXPECT_EQ(read_file(dir.file("f")), "1");
}

TEST(file_listing, order_ignores_case_and_puts_prefixes_first)
{
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"a", "B", true},  {"B", "a", false},        {"ab", "abc", true},     {"ABC", "ab", false},
        {"x", "X", false}, {"\xC3\xA9", "z", false}, {"z", "\xC3\xA9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FILE_less_no_case(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(file_listing, a_folder_without_separator_is_fatal)
{
    temp_dir dir;
    alert_recorder alerts;
    std::vector<std::string> names{"stale"};
    std::vector<int> kinds{1};
    EXPECT_NE(FILE_get_directory(dir.file("x"), 0, names, kinds), 0u);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].kind, 5);
    EXPECT_EQ(alerts.alerts()[0].lines[0], "Working path does not appear to be a directory!");
}

// ---- Disks, discs and other programs --------------------------------------------------------------
TEST(file_disk, space_and_the_device_of_a_path)
{
    std::uint64_t total = 0, free = 0;
    ASSERT_EQ(FILE_get_disk_space("/tmp/", &total, &free), 0u);
    EXPECT_GT(free, 0u);
    EXPECT_GE(total, free);
    EXPECT_NE(FILE_get_disk_space("/no/such/place/x", &total, &free), 0u);

    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /media/me/TALVOR\\040DISC ro,nosuid shared:9 - iso9660 /dev/sr0 ro\n"
        "41 22 0:5 / /media/me/TALVORX rw - tmpfs tmpfs rw\n";
    EXPECT_EQ(FILE_device_for_path("/media/me/TALVOR DISC/Instructions/x.txt", mountinfo), "/dev/sr0");
    EXPECT_EQ(FILE_device_for_path("/media/me/TALVOR DISC", mountinfo), "/dev/sr0");
    EXPECT_EQ(FILE_device_for_path("/media/me/TALVOR DISCO/x", mountinfo), "/dev/sda1");
    EXPECT_EQ(FILE_device_for_path("relative", mountinfo), "");
}

namespace {
void write_marker(bool save)
{
    ASSERT_EQ(FILE_write_file("launch_marker", std::string(save ? "saved" : "unsaved")), 0u);
}
}  // namespace

TEST(file_launch, failure_returns_and_success_shuts_down_and_exits)
{
    EXPECT_EQ(FILE_launch_and_exit("/nonexistent/program", "", true), -1);

    temp_dir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    FILE_set_shutdown_hook(&write_marker);
    EXPECT_EXIT(FILE_launch_and_exit("/bin/true/", "an argument; rm -rf x", true), ::testing::ExitedWithCode(0), "");
    FILE_reset_hooks();
    fs::current_path(old);
    EXPECT_EQ(read_file(dir.file("launch_marker")), "saved");
}
