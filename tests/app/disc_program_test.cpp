// The installer program started from a fake disc (a folder that a mount table of the test's own
// lists as an optical drive): it copies itself into a private folder, starts the copy with its
// arguments and ends; the copy runs on and logs the machine's folders.
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using talvor_app_test::program_sandbox;

namespace {

// The processes whose executable lies under the folder.
std::vector<long> processes_running_from(const std::string& folder)
{
    std::vector<long> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
        if (!ec && exe.string().rfind(folder, 0) == 0) found.push_back(std::stol(name));
    }
    return found;
}

}  // namespace

TEST(installer_program_disc, started_from_a_disc_it_runs_on_from_a_private_copy_that_logs_the_machines_folders)
{
    program_sandbox box;
    // A blank in the mount point, escaped in the table as the kernel writes it.
    const std::string disc = box.root.str() + "disc 1/";
    fs::create_directories(disc);
    talvor_test::write_file(disc + "dvd_version.txt", "I\n1100 Version\nDVD\n\nVERSION Talvor_11_DVD\n");
    const std::string on_disc = disc + "talvor_installer";
    std::error_code ec;
    fs::create_hard_link(TALVOR_INSTALLER_PATH, on_disc, ec);
    if (ec) fs::copy_file(TALVOR_INSTALLER_PATH, on_disc);
    std::string point = disc.substr(0, disc.size() - 1);
    point.replace(point.find("disc 1"), 6, "disc\\0401");
    const std::string mounts = box.root.file("mounts.txt");
    talvor_test::write_file(mounts, "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n31 20 11:0 / " + point +
                                        " ro,relatime shared:9 - iso9660 fakedisc1 ro\n");

    const pid_t pid = talvor_app_test::start_program_at(
        on_disc, box, {"--mounts_file=" + mounts, "--log_path=" + box.log_path()}, box.environment(false));
    ASSERT_GT(pid, 0);
    const talvor_app_test::run_result first = talvor_app_test::wait_program(box, pid, 120);
    EXPECT_EQ(first.status, 0) << first.output;
    // The program on the disc only moved: its copy writes the log.
    const std::string moved = "Started from the disc; running on from " + box.root.str() + "talvor-";
    EXPECT_NE(first.output.find(moved), std::string::npos) << first.output;

    ASSERT_TRUE(talvor_app_test::wait_for_log(box, "Nothing to do without a window.", 120))
        << talvor_test::read_file(box.output_path());
    // Its leftovers must not outlive the sandbox: wait for the copy to end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!processes_running_from(box.root.str()).empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(processes_running_from(box.root.str()).empty()) << "the copy did not end";

    const std::string log = talvor_test::read_file(box.log_path());
    const std::size_t exe_at = log.find("Executable: " + box.root.str() + "talvor-");
    ASSERT_NE(exe_at, std::string::npos) << log;
    EXPECT_EQ(log.find("Executable: " + disc), std::string::npos) << "the copy is not the disc's program";
    const std::string exe = log.substr(exe_at + 12, log.find('\n', exe_at) - exe_at - 12);
    EXPECT_EQ(fs::path(exe).filename(), "talvor_installer");
    const std::string copy_folder = fs::path(exe).parent_path().string() + "/";
    // Private: the folder and the copy are the user's alone.
    struct stat st {};
    ASSERT_EQ(lstat(copy_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(exe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The five folder lines, as written: names, tabs and the empty line after the last.
    const std::size_t at = log.find("os_dir_this_app");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string home = box.root.str() + "home/";
    const std::string expected_start = "os_dir_this_app\t\t=" + copy_folder + "\n" + "os_dir_desktop\t\t=" + home +
                                       "\n" + "os_dir_default_apps\t=" + home + "\n" +
                                       "os_dir_temp\t\t\t=" + box.root.str() + "talvor-";
    EXPECT_EQ(log.substr(at, expected_start.size()), expected_start) << log.substr(at, 400);
    const std::size_t prefs = log.find("\nos_dir_prefs\t\t\t=" + box.data_folder() + "\n\n", at);
    EXPECT_NE(prefs, std::string::npos) << log.substr(at, 400);
    // Five lines without a time stamp: nothing between them.
    EXPECT_EQ(std::count(log.begin() + static_cast<long>(at), log.begin() + static_cast<long>(prefs + 1), '\n'), 4);
}
