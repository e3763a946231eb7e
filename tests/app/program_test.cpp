// The installer program end to end in a window: it updates the folder named on its command
// line from the local test server and ends with the result.
#include "tests/app/program_runner.h"

#include "core/types/UTL_err.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <filesystem>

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
