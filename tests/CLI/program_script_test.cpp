// Script files run by the installer program without a window: a good script ends the run with
// status 0, a script with a bad line ends it with status 1 before any line runs.
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

using namespace talvor_app_test;

TEST(cli_program_scripts, the_exit_status_tells_a_good_script_from_a_bad_one)
{
    const struct {
        const char* body;
        int status;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"echo hello\nwait 0.2\necho \"after the wait\"\nquit\n", 0,
         {"Executing:     echo hello\nhello\n", "after the wait\n", "Executing:     quit\n"},
         {"Couldn't parse"}},
        {"echo hello\necho hi there\nquit\n", 1,
         {"Couldn't parse the line:\necho hi there\n", "Check your syntax & try again\n"},
         {"Executing:     echo hello"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        program_sandbox box;
        const std::string script = box.root.file("script.txt");
        talvor_test::write_file(script, std::string("I\n1000 Version\nCLI_SCRIPT\n") + c.body);
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--ui_script=" + script},
            box.environment(false), 60);
        EXPECT_EQ(r.status, c.status) << r.output << r.log;
        EXPECT_NE(r.output.find("Queueing script " + script), std::string::npos) << r.output;
        for (const std::string& text : c.present) EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
        for (const std::string& text : c.absent) EXPECT_EQ(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    }
}

TEST(cli_program_scripts, a_missing_script_ends_the_run_with_status_1)
{
    program_sandbox box;
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--ui_script=" + box.root.file("none.txt")},
        box.environment(false), 60);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ERROR: unable to read command line script."), std::string::npos) << r.output;
}
