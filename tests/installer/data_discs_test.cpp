// Disc discovery, the disc scan and the known installations.
#include "core/installer/UTL_installer_discs.h"
#include "core/installer/UTL_known_installs_wait.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_known_installs.h"
#include "translation/TRN_languages.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/file_faults.h"
#include "tests/support/lock_holder.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

std::string mount_line(int id, const std::string& mount_point, const std::string& fstype, const std::string& source)
{
    return std::to_string(id) + " 1 11:0 / " + mount_point + " ro,nosuid shared:9 - " + fstype + " " + source + " ro\n";
}

std::string marker(int version, const std::string& body)
{
    return "I\n" + std::to_string(version) + " Version\nDVD\n" + body;
}

// A fake drive: a folder, listed as an iso9660 mount in a mountinfo file of its own.
class disc_fixture : public ::testing::Test {
protected:
    void SetUp() override { UTL_set_mounts_file(m_mounts.file("mountinfo")); }
    void TearDown() override
    {
        UTL_set_mounts_file("");
        UTL_disc_marker_name.clear();
        // A disc's language list may have switched the language; later tests expect English.
        TRN_set_shell_language(0);
        TRN_use_english();
    }
    void set_mounts(const std::vector<std::string>& optical_roots)
    {
        std::string text = mount_line(20, "/", "ext4", "/dev/sda1");
        int id = 30;
        for (const std::string& root : optical_roots) text += mount_line(id++, root, "iso9660", "/dev/sr0");
        write_file(m_mounts.file("mountinfo"), text);
    }
    test_engine_state m_state;
    temp_dir m_mounts;
    temp_dir m_discs;
};

}  // namespace

TEST_F(disc_fixture, optical_mounts_are_found_by_file_system_or_device_and_unescaped)
{
    write_file(m_mounts.file("mountinfo"),
               mount_line(20, "/", "ext4", "/dev/sda1") + mount_line(21, "/media/u/A\\040B", "udf", "/dev/sdb") +
                   mount_line(22, "/mnt/usb", "vfat", "/dev/sdc1") + mount_line(23, "/mnt/cd", "auto", "/dev/cdrom") +
                   "malformed line\n" + "24 1 11:0 / /mnt/nofs ro - \n");
    EXPECT_EQ(UTL_list_optical_mounts(), (std::vector<std::string>{"/media/u/A B/", "/mnt/cd/"}));
}

TEST_F(disc_fixture, the_first_drive_holding_the_marker_is_chosen)
{
    const std::string empty_drive = m_discs.str() + "empty";
    const std::string disc = m_discs.str() + "disc";
    fs::create_directories(empty_drive);
    write_file(disc + "/dvd_version.txt", marker(1100, "VERSION v\n"));
    set_mounts({empty_drive, disc});
    UTL_disc_marker_name = "dvd_version.txt";
    EXPECT_EQ(UTL_find_dvd_drive(UTL_has_disc_marker), disc + "/");
    set_mounts({});
    EXPECT_EQ(UTL_find_dvd_drive(UTL_has_disc_marker), "");
}

TEST_F(disc_fixture, scan_reads_a_sample_disc_in_disc_mode)
{
    talvor_sample::release_options options;
    options.output_folder = m_discs.str() + "release";
    options.host = "127.0.0.1:9";
    talvor_sample::release_result result;
    std::string error;
    const auto files = talvor_sample::sample_release_demo_files(false);
    ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, &result, &error)) << error;
    ASSERT_EQ(result.disc_roots.size(), 2u);
    set_mounts({m_discs.str() + "nothing", result.disc_roots[1].substr(0, result.disc_roots[1].size() - 1)});

    UTL_installer_directory dir;
    ASSERT_EQ(dir.scan_dvd(m_state.engine().m_temp_folder), 0);
    EXPECT_EQ(UTL_disc_marker_name, "dvd_version.txt");
    EXPECT_EQ(dir.m_disc_root, result.disc_roots[1]);
    EXPECT_EQ(dir.m_remote_folder, "Talvor_11_DVD");
    EXPECT_EQ(dir.m_mode, INS_MODE_DISC);
    EXPECT_EQ(dir.m_status, 1100);
    ASSERT_FALSE(dir.m_entries.empty());
    EXPECT_EQ(dir.current(0).m_disc_number, 0);
    EXPECT_EQ(dir.m_entries.back().back().m_disc_number, 1);

    // A record that already names a source is left alone.
    EXPECT_EQ(dir.scan_dvd(m_state.engine().m_temp_folder), 1);
}

TEST_F(disc_fixture, scan_results_for_missing_and_bad_discs)
{
    struct {
        const char* name;
        std::string marker_text;  // empty: no marker file
        int result;
    } cases[] = {
        {"v1000", marker(1000, "VERSION v\n"), 7},
        {"bad_header", "I\n1100 Version\nSERVERS\nVERSION v\n", 8},
        {"v1200", marker(1200, "VERSION v\n"), 8},
        {"no_marker", "", 8},
        {"no_version", marker(1100, "LANG fr\nOTHER x\n"), 1},
        {"empty_version", marker(1100, "VERSION\n"), 1},
    };
    for (const auto& c : cases) {
        const std::string root = m_discs.str() + c.name + "/";
        fs::create_directories(root);
        if (!c.marker_text.empty()) write_file(root + "dvd_version.txt", c.marker_text);
        UTL_installer_directory dir;
        dir.m_disc_root = root;  // a known drive: no other drive is looked at
        EXPECT_EQ(dir.scan_dvd(m_state.engine().m_temp_folder), c.result) << c.name;
    }
    set_mounts({});
    UTL_installer_directory dir;
    EXPECT_EQ(dir.scan_dvd(m_state.engine().m_temp_folder), 6);
    EXPECT_TRUE(dir.m_disc_root.empty());
}

TEST_F(disc_fixture, only_directory_txt_is_taken_and_a_stale_one_never_stands_in)
{
    const std::string root = m_discs.str() + "disc/";
    write_file(root + "dvd_version.txt", marker(1100, "VERSION v\n"));
    const std::string directory =
        "I\n1100 Version\nINSTALLER\nFILE 0 0 0 0 0 0 1 1 0123456789abcdef0123456789abcdef a.txt\n";
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(root + "v/directory.txt.zip",
                                                        {{"extra.txt", "x"}, {"directory.txt", directory}}));
    UTL_installer_directory dir;
    dir.m_disc_root = root;
    ASSERT_EQ(dir.scan_dvd(m_state.engine().m_temp_folder), 0);
    EXPECT_EQ(dir.entry_count(), 1u);
    EXPECT_FALSE(fs::exists(m_state.engine().m_temp_folder + "extra.txt"));

    // An archive without the member: the fatal report, and the old file is gone.
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(root + "v/directory.txt.zip", {{"other.txt", directory}}));
    alert_recorder alerts;
    UTL_installer_directory again;
    again.m_disc_root = root;
    EXPECT_EQ(again.scan_dvd(m_state.engine().m_temp_folder), 3);
    EXPECT_FALSE(fs::exists(m_state.engine().m_temp_folder + "directory.txt"));
    EXPECT_FALSE(fs::exists(m_state.engine().m_temp_folder + "other.txt"));
    const auto got = alerts.alerts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 4);
    EXPECT_NE(got[0].lines[2].find(root + "v/directory.txt.zip"), std::string::npos);
    EXPECT_NE(got[0].lines[3].find(m_state.engine().m_temp_folder), std::string::npos);
}

class known_installs : public ::testing::Test {
protected:
    std::string list_file() const { return m_data.file("talvor_install_11.txt"); }
    temp_dir m_data;
    temp_dir m_installs;
    env_guard m_xdg{"XDG_DATA_HOME", m_data.path().string()};
    options_guard m_options;
};

TEST_F(known_installs, registered_once_by_exact_bytes_and_listed_while_they_exist)
{
    const std::string a = make_installation(m_installs.path() / "Talvor 11");
    const std::string b = make_installation(m_installs.path() / "talvor 11");  // another only by letter case
    // Folders the user chose come back with their own bytes: ':' and '\' in a name, and a name
    // that is not UTF-8.
    const std::string c = make_installation(m_installs.path() / "Games: 2024" / "back\\slash");
    const std::string d = make_installation(m_installs.path() / "caf\xE9 \xFF\x85");
    EXPECT_TRUE(UTL_register_install(a));
    EXPECT_TRUE(UTL_register_install(a));
    EXPECT_TRUE(UTL_register_install(b));
    EXPECT_TRUE(UTL_register_install(c));
    EXPECT_TRUE(UTL_register_install(d));
    EXPECT_EQ(read_file(list_file()), a + "\n" + b + "\n" + c + "\n" + d + "\n");
    std::vector<std::string> found;
    UTL_read_known_installs(found);
    EXPECT_EQ(found, (std::vector<std::string>{a, b, c, d}));

    // CRLF lines, a deleted folder and an empty line: only existing folders come back, the file stays.
    const std::string text = a + "\r\n" + m_installs.str() + "deleted/\r\n\r\n" + b + "\n";
    write_file(list_file(), text);
    UTL_read_known_installs(found);
    EXPECT_EQ(found, (std::vector<std::string>{a, b}));
    EXPECT_EQ(read_file(list_file()), text);
    EXPECT_TRUE(UTL_register_install(a));  // the CRLF line still counts as listed
    EXPECT_EQ(read_file(list_file()), text);
}

// A listed copy reached by another name (through a link on its way) is the same copy: it is listed
// already, gets no second line, and goes on at once while another installer holds the list.
TEST_F(known_installs, a_copy_listed_under_another_name_is_listed)
{
    const std::string a = make_installation(m_installs.path() / "games" / "Talvor 11");
    fs::create_directory_symlink(m_installs.path() / "games", m_installs.path() / "link");
    const std::string by_link = m_installs.str() + "link/Talvor 11/";
    ASSERT_TRUE(UTL_register_install(a));
    EXPECT_TRUE(UTL_install_listed(by_link));
    {
        const lock_holder list_held(UTL_known_installs_lock_path());
        ASSERT_TRUE(list_held.holds());
        INS_engine_state engine;
        INS_listing listing(by_link);
        EXPECT_EQ(listing.poll(engine), INS_listing::state::listed);
    }
    EXPECT_TRUE(UTL_register_install(by_link));
    EXPECT_EQ(read_file(list_file()), a + "\n");
}

// An update writes into what the list offers: a line that is not a plain absolute path to an
// installation is never offered, whatever wrote it.
TEST_F(known_installs, only_lines_naming_an_installation_away_from_the_root_and_home_are_offered)
{
    const std::string good = make_installation(m_installs.path() / "good");
    const std::string home = make_installation(m_installs.path() / "home");
    // Installations whose names hold control characters.
    const std::string odd = make_installation(m_installs.path() / "odd\x1b[0m");
    const std::string odd_c1 = make_installation(m_installs.path() / "odd\xc2\x85");
    const std::string bare = m_installs.str() + "bare/";
    fs::create_directories(bare);
    env_guard home_guard("HOME", home.substr(0, home.size() - 1));
    const struct {
        const char* what;
        std::string line;
        std::vector<std::string> offered;
    } cases[] = {
        {"the root", "/", {}},
        {"the root then NUL (a binary file)", std::string("/\0", 2) + good, {}},
        {"a way round to the root", "/./", {}},
        {"a control character", odd, {}},
        {"a C1 control character", odd_c1, {}},
        {"a relative path", ".", {}},
        {"the home folder", home, {}},
        {"a folder without an installation", bare, {}},
        {"a line too long to read whole, ending with a good folder", std::string(2047, 'x') + good, {}},
        {"a good one", good, {good}},
        {"a good one without its final slash", good.substr(0, good.size() - 1), {good}},
        {"a good one with CRLF", good + "\r", {good}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(list_file(), c.line + "\n");
        std::vector<std::string> found{"stale"};
        UTL_read_known_installs(found);
        EXPECT_EQ(found, c.offered);
    }
}

// A folder name may hold anything but "/" and NUL: one with a line end would write a second line.
TEST_F(known_installs, a_folder_whose_name_holds_a_line_end_is_not_registered)
{
    const std::string a = m_installs.str() + "a/";
    write_file(list_file(), a + "\n");
    EXPECT_FALSE(UTL_register_install(m_installs.str() + "x\n/\n"));
    EXPECT_FALSE(UTL_register_install(m_installs.str() + "x\r/"));
    EXPECT_EQ(read_file(list_file()), a + "\n");
}

TEST_F(known_installs, a_last_line_without_its_line_end_is_not_joined)
{
    const std::string a = m_installs.str() + "a/";
    const std::string b = m_installs.str() + "b/";
    write_file(list_file(), a);
    EXPECT_TRUE(UTL_register_install(b));
    EXPECT_EQ(read_file(list_file()), a + "\n" + b + "\n");
}

TEST_F(known_installs, no_known_installs_touches_nothing)
{
    const std::string a = m_installs.str();
    write_file(list_file(), a + "\n");
    options_guard off("--no_known_installs");
    std::vector<std::string> found{"stale"};
    UTL_read_known_installs(found);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(UTL_register_install(m_installs.str() + "other/"));
    EXPECT_EQ(read_file(list_file()), a + "\n");
}

// The caller learns that the copy will not be offered for updates.
TEST_F(known_installs, a_list_that_cannot_be_written_is_a_failure)
{
    fs::create_directories(list_file());  // a folder where the list belongs
    EXPECT_FALSE(UTL_register_install(m_installs.str()));
    EXPECT_TRUE(fs::is_directory(list_file()));
}

using talvor_test::nth_operation_fails;

// A registration that fails at any of its file operations (reading the list, writing it on a
// full disk, syncing, renaming) leaves the list byte for byte, never a piece of the new line that
// a later registration would keep as a line of its own; the standard error and the reason name
// the list. The next registration adds the line.
TEST_F(known_installs, a_registration_that_fails_at_any_file_operation_leaves_the_list_as_it_was)
{
    const std::string a = make_installation(m_installs.path() / "a");
    const std::string b = make_installation(m_installs.path() / "b");
    const std::string before = a + "\n";
    int count = 0;
    {
        write_file(list_file(), before);
        const nth_operation_fails counting(0);
        EXPECT_TRUE(UTL_register_install(b));
        count = nth_operation_fails::count;
    }
    EXPECT_EQ(read_file(list_file()), before + b + "\n");
    ASSERT_GE(count, 5) << "the list is read, and written through a file of its own";
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(count) + " failed");
        write_file(list_file(), before);
        std::string reason;
        bool registered = true;
        testing::internal::CaptureStderr();
        {
            const nth_operation_fails failing(n);
            registered = UTL_register_install(b, &reason);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(registered);
        EXPECT_EQ(read_file(list_file()), before);
        EXPECT_NE(err.find(list_file()), std::string::npos) << err;
        EXPECT_NE(reason.find(list_file()), std::string::npos) << reason;
        // The list's lock file stays beside it; nothing else may.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_data.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        names.erase(std::remove(names.begin(), names.end(), "talvor_install_11.txt.lock"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"talvor_install_11.txt"}) << "a temporary file is left";
    }
    EXPECT_TRUE(UTL_register_install(b));
    EXPECT_EQ(read_file(list_file()), before + b + "\n");
}

// Installers that register and unregister at the same moment each change the list that the others
// left: no line is lost and none that was taken off comes back. The processes are released
// together; each registers folders of its own and takes lines of its own off, many times over.
TEST_F(known_installs, processes_changing_the_list_at_once_keep_every_line)
{
    // What is on disk is not at stake here: without the wait for the disk the changes come faster.
    const FILE_fsync_fn before = FILE_set_fsync_hook([](int) { return 0; });
    constexpr int k_changes = 25;
    const auto line = [&](const char* kind, int process, int change) {
        return m_installs.str() + kind + std::to_string(process) + "-" + std::to_string(change) + "/";
    };
    for (const int processes : {2, 6}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        std::string start = m_installs.str() + "kept/\n";
        std::vector<std::string> wanted = {m_installs.str() + "kept/"};
        for (int i = 0; i < processes; ++i)
            for (int k = 0; k < k_changes; ++k) {
                start += line("gone", i, k) + "\n";
                wanted.push_back(line("new", i, k));
            }
        write_file(list_file(), start);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(go[1]);
                char c;
                while (read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
                bool ok = true;
                for (int k = 0; k < k_changes; ++k)
                    ok = UTL_register_install(line("new", i, k)) && UTL_unregister_install(line("gone", i, k)) && ok;
                _exit(ok ? 0 : 1);
            }
            children.push_back(child);
        }
        close(go[0]);
        close(go[1]);  // every child reads the end of the pipe at once
        for (const pid_t child : children) {
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // Every registration is there, in whatever order, and every line taken off is gone.
        std::vector<std::string> lines, lost, back;
        std::istringstream got(read_file(list_file()));
        for (std::string l; std::getline(got, l);) lines.push_back(l);
        std::sort(lines.begin(), lines.end());
        std::sort(wanted.begin(), wanted.end());
        std::set_difference(wanted.begin(), wanted.end(), lines.begin(), lines.end(), std::back_inserter(lost));
        std::set_difference(lines.begin(), lines.end(), wanted.begin(), wanted.end(), std::back_inserter(back));
        EXPECT_TRUE(lost.empty()) << lost.size() << " registrations lost, the first " << lost.front();
        EXPECT_TRUE(back.empty()) << back.size() << " lines came back or doubled, the first " << back.front();
        EXPECT_EQ(lines.size(), wanted.size());
    }
    FILE_set_fsync_hook(before);
}

// The first list is on disk, and so is its name in the data folder, before the copy counts as
// registered: a crash right after must not take it back.
TEST_F(known_installs, a_first_list_is_synced_with_its_folder)
{
    const std::string a = m_installs.str() + "a/";
    // The files that were put on disk, by name.
    static std::vector<std::string> s_synced;
    s_synced.clear();
    FILE_set_fsync_hook([](int fd) {
        char target[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n > 0) s_synced.emplace_back(target, static_cast<std::size_t>(n));
        return ::fsync(fd);
    });
    const bool registered = UTL_register_install(a);
    FILE_set_fsync_hook(nullptr);
    ASSERT_TRUE(registered);
    EXPECT_EQ(read_file(list_file()), a + "\n");
    const std::string folder = fs::canonical(m_data.path()).string();
    const auto& names = s_synced;
    EXPECT_NE(std::find(names.begin(), names.end(), folder + "/talvor_install_11.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), folder), names.end());
}

// A list the user keeps elsewhere through a link is changed there, and the link stays a link.
TEST_F(known_installs, a_list_that_is_a_link_is_written_where_it_leads)
{
    const std::string a = m_installs.str() + "a/";
    const std::string b = m_installs.str() + "b/";
    const temp_dir elsewhere;
    const struct {
        const char* what;
        std::string link_text;
    } cases[] = {{"an absolute link", elsewhere.file("list.txt")},
                 {"a relative link", fs::relative(elsewhere.path(), m_data.path()).string() + "/list.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(elsewhere.file("list.txt"), a + "\n");
        fs::remove(list_file());
        fs::create_symlink(c.link_text, list_file());
        ASSERT_TRUE(UTL_register_install(b));
        EXPECT_TRUE(fs::is_symlink(list_file()));
        EXPECT_EQ(read_file(elsewhere.file("list.txt")), a + "\n" + b + "\n");
        ASSERT_TRUE(UTL_unregister_install(a));
        EXPECT_TRUE(fs::is_symlink(list_file()));
        EXPECT_EQ(read_file(elsewhere.file("list.txt")), b + "\n");
    }
}

// The warning says what went wrong with the list: a list that cannot be read is not one that
// cannot be written.
TEST_F(known_installs, a_failed_registration_says_whether_the_list_could_not_be_read_or_written)
{
    const std::string a = m_installs.str() + "a/";
    const struct {
        FILE_operation op;
        const char* said;
    } cases[] = {{FILE_OP_READ, "could not read the file "}, {FILE_OP_RENAME, "could not write to the file "}};
    static std::atomic<int> s_failing{-1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        write_file(list_file(), "\n");
        s_failing = c.op;
        testing::internal::CaptureStderr();
        FILE_set_fault_hook([](FILE_operation op, const char*) { return op == s_failing.load() ? EIO : 0; });
        const bool registered = UTL_register_install(a);
        FILE_set_fault_hook(nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(registered);
        EXPECT_NE(err.find(c.said + list_file()), std::string::npos) << err;
    }
}

// A folder a run of ours began is offered before it holds an installation, and leaves the list
// when it is abandoned; the other lines stay byte for byte. The root and home are never written.
TEST_F(known_installs, an_interrupted_installation_is_offered_until_it_is_taken_off)
{
    const std::string done = make_installation(m_installs.path() / "done");
    const std::string begun = m_installs.str() + "begun/";
    const std::string bare = m_installs.str() + "bare/";
    fs::create_directories(bare);
    fs::create_directories(begun);
    INS_install_marker marker;
    marker.usage_choice = 1;
    marker.tiles = {{9, 12}, {18, 14}};
    ASSERT_TRUE(INS_mark_install_in_progress(begun, marker));
    const std::string text = done + "\r\n" + begun + "\n" + bare + "\n" + begun + "\n# note";
    write_file(list_file(), text);
    std::vector<std::string> found;
    UTL_read_known_installs(found);
    EXPECT_EQ(found, (std::vector<std::string>{done, begun, begun}));
    INS_install_marker read;
    ASSERT_TRUE(INS_read_install_marker(begun, read));
    EXPECT_EQ(read.usage_choice, 1);
    EXPECT_TRUE(read.tiles_known);
    EXPECT_EQ(read.tiles, marker.tiles);

    EXPECT_TRUE(UTL_unregister_install(begun));
    EXPECT_EQ(read_file(list_file()), done + "\r\n" + bare + "\n# note");
    EXPECT_TRUE(UTL_unregister_install(begun));  // not listed: nothing to do
    ASSERT_EQ(INS_clear_install_in_progress(begun), 0u);
    EXPECT_FALSE(INS_folder_is_interrupted_install(begun));

    env_guard home("HOME", bare.substr(0, bare.size() - 1));
    EXPECT_FALSE(UTL_register_install(bare));
    EXPECT_FALSE(UTL_register_install("/"));
    EXPECT_EQ(read_file(list_file()), done + "\r\n" + bare + "\n# note");
}

TEST_F(known_installs, a_missing_file_gives_an_empty_list)
{
    std::vector<std::string> found{"stale"};
    UTL_read_known_installs(found);
    EXPECT_TRUE(found.empty());
}

// Another process holds the list's lock (a stopped installer). The wait a window polls once a
// frame answers at once while the other holds it, says within its word delay that it waits (on the
// standard error, naming the list) and gets the lock once the other lets go, after which the
// registration under that lock adds the line. A registration that waits by itself gives up at its
// bound: it fails, says why and names the list, the list stays as it was, and so does taking a
// folder off it.
TEST_F(known_installs, a_change_of_the_list_waits_for_another_process_within_a_bound_and_says_so)
{
    const std::string a = make_installation(m_installs.path() / "a");
    const std::string b = make_installation(m_installs.path() / "b");
    write_file(list_file(), a + "\n");
    const float bound = g_list_wait_seconds.get_float(), word = g_list_wait_word_seconds.get_float();
    g_list_wait_word_seconds.set(0.2f);
    using state = UTL_known_installs_wait::state;
    const auto deadline = [] { return std::chrono::steady_clock::now() + k_prompt_limit; };
    {
        SCOPED_TRACE("the other lets go during the wait");
        g_list_wait_seconds.set(static_cast<float>(k_prompt_limit.count()));
        lock_holder holder(list_file() + ".lock");
        ASSERT_TRUE(holder.holds());
        testing::internal::CaptureStderr();
        UTL_known_installs_wait wait(UTL_known_installs_lock_path());
        for (const auto limit = deadline(); !wait.said() && std::chrono::steady_clock::now() < limit;)
            ASSERT_EQ(wait.poll(), state::waiting);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(wait.said());
        EXPECT_NE(err.find("Waiting for another installer to finish changing the list of installations. (" +
                           list_file() + ")"),
                  std::string::npos)
            << err;
        holder.let_go();
        for (const auto limit = deadline(); wait.poll() == state::waiting && std::chrono::steady_clock::now() < limit;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(wait.current(), state::taken);
        EXPECT_TRUE(UTL_register_install(b, nullptr, &wait.lock()));
        EXPECT_EQ(read_file(list_file()), a + "\n" + b + "\n");
    }
    {
        SCOPED_TRACE("the other holds it past the bound");
        g_list_wait_seconds.set(1.0f);
        const std::string c = make_installation(m_installs.path() / "c");
        lock_holder holder(list_file() + ".lock");
        ASSERT_TRUE(holder.holds());
        std::string reason;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(UTL_register_install(c, &reason));
        EXPECT_FALSE(UTL_unregister_install(a));
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string why = "Another installer did not finish changing the list of installations " + list_file() +
                                " within 1 seconds.";
        EXPECT_EQ(reason, why);
        EXPECT_NE(err.find("Waiting for another installer"), std::string::npos) << err;
        EXPECT_NE(err.find("could not write to the file " + list_file() +
                           " to register this copy of Talvor for the "
                           "Talvor updater. (" +
                           why + ")"),
                  std::string::npos)
            << err;
        EXPECT_EQ(read_file(list_file()), a + "\n" + b + "\n");
    }
    g_list_wait_seconds.set(bound);
    g_list_wait_word_seconds.set(word);
}
