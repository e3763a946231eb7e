// The installer program end to end in a window: it updates the folder named on its command
// line from the local test server and ends with the result.
#include "tests/app/program_runner.h"

#include "core/types/UTL_err.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

using namespace talvor_app_test;
using talvor_test::read_file;
using talvor_test::write_file;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> update_args(const program_sandbox& box, const served_release& release,
                                     const std::string& folder)
{
    return {"--exit_when_done", "--log_path=" + box.log_path(), release.lookup_option(), folder};
}

}  // namespace

TEST(installer_program, installs_the_release_then_updates_it_keeping_the_users_change)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst dir/";

    const run_result first = run_program(box, update_args(box, release, folder), box.environment(true));
    ASSERT_EQ(first.status, 0) << first.output << first.log;
    const auto expected = release.expected_installation();
    const auto installed = files_under(folder);
    ASSERT_EQ(installed.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        ASSERT_TRUE(installed.count(path)) << path;
        EXPECT_EQ(talvor_sample::sample_release_md5(installed.at(path)), talvor_sample::sample_release_md5(bytes))
            << path;
    }
    EXPECT_NE(first.log.find("is up to date."), std::string::npos);
    EXPECT_NE(first.log.find("Clean exit from threads.\n"), std::string::npos);
    EXPECT_EQ(read_file(box.data_folder() + "talvor_install_11.txt"), folder + "\n");

    // The user edits one file and loses another: the edit stays, the lost file comes back.
    write_file(folder + "Resources/read me.txt", "my own notes");
    fs::remove(folder + "Resources/settings.txt");
    const run_result second = run_program(box, update_args(box, release, folder), box.environment(true));
    ASSERT_EQ(second.status, 0) << second.output << second.log;
    EXPECT_EQ(read_file(folder + "Resources/read me.txt"), "my own notes");
    EXPECT_NE(second.log.find("Keeping the locally modified file " + folder + "Resources/read me.txt"),
              std::string::npos);
    EXPECT_EQ(read_file(folder + "Resources/settings.txt"), expected.at("Resources/settings.txt"));
    EXPECT_EQ(read_file(box.data_folder() + "talvor_install_11.txt"), folder + "\n") << "registered once";
}

TEST(installer_program, a_missing_server_list_ends_with_status_1_and_the_error_in_the_log)
{
    talvor_test::temp_dir empty;
    talvor_test::test_http_server server(empty.str());
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(box,
                                     {"--exit_when_done", "--log_path=" + box.log_path(),
                                      "--pref:_lookup_host=" + server.host(), folder},
                                     box.environment(true));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    const std::string text = FILE_get_error_text(0x20000000u | 404u);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(r.log.find("could not be updated: " + text), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(box.data_folder() + "talvor_install_11.txt")) << "nothing registered";
}

// With a window the program stays open after its work; closed or stopped, a failed or unfinished
// run still ends non-zero.
TEST(installer_program, failed_or_stopped_runs_in_a_window_end_with_status_1)
{
    const struct {
        const char* name;
        bool stall;            // the server list never comes: the stop falls mid-update
        const char* wait_for;  // in the log, before the stop
    } cases[] = {{"failed, then closed", false, "could not be updated"},
                 {"stopped mid-update", true, "Video driver"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talvor_test::temp_dir empty;
        talvor_test::test_http_server server(empty.str());
        if (c.stall) server.set_fault("/_lookup_11_/server_list_11.txt", talvor_test::http_fault::stalled());
        program_sandbox box;
        const pid_t pid = start_program(
            box, {"--log_path=" + box.log_path(), "--pref:_lookup_host=" + server.host(), box.root.str() + "inst/"},
            box.environment(true));
        ASSERT_GT(pid, 0);
        bool seen = false;
        for (int i = 0; i < 600 && !seen; ++i) {
            seen = read_file(box.log_path()).find(c.wait_for) != std::string::npos &&
                   (!c.stall || server.request_count() > 0);
            if (!seen) usleep(100000);
        }
        kill(pid, SIGTERM);  // the window layer turns it into a quit, as closing the window does
        const run_result r = wait_program(box, pid, 60);
        ASSERT_TRUE(seen) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
        server.stop();
    }
}
