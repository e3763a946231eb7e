// Script files run by the installer program without a window: a good script ends the run with
// status 0, a script with a bad line ends it with status 1 before any line runs, and one whose
// recording cannot be replayed ends it with status 1.
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

using namespace talvor_app_test;

// Runs the installer program as a separate process and judges it by exit status, captured output
// and log. Three of the tests write or name a script, pass it with --ui_script and let run_program
// see the run through to its end. The fourth uses start_program instead, because it has to talk to
// the program while it runs: it reads the port from the log, sends commands over a plain socket,
// and collects the result with wait_program. Runs get a sandbox of their own and port preference
// 0, so neither files nor a fixed port are shared between them.
TEST(cli_program_scripts, the_exit_status_tells_a_good_script_from_a_bad_one)
{
    const struct {
        const char* body;
        int status;
        // Each text is searched for on its own, so these lists prove presence and absence but not
        // order.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"echo hello\nwait 0.2\necho \"after the wait\"\nquit\n",
         0,
         {"Executing:     echo hello\nhello\n", "after the wait\n", "Executing:     quit\n"},
         {"Couldn't parse"}},
        {"echo hello\necho hi there\nquit\n",
         1,
         {"Couldn't parse the line:\necho hi there\n", "Check your syntax & try again\n"},
         {"Executing:     echo hello"}},
        // A recording that cannot be read fails the script; it goes on at its next test.
        {"test replayed\nreplay missing.ixn\necho skipped\nend\nquit\n",
         1,
         {"Test failed: expected the recording \"missing.ixn\" to play, but found it could not be opened\n"},
         {"Executing:     echo skipped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Made anew for each case, so the output or log of one run can't satisfy the checks of the
        // next.
        program_sandbox box;
        const std::string script = box.root.file("script.txt");
        // The three header lines are added here; the bodies in the table hold commands only.
        talvor_test::write_file(script, std::string("I\n1000 Version\nCLI_SCRIPT\n") + c.body);
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--ui_script=" + script},
            box.environment(false), 60);
        EXPECT_EQ(r.status, c.status) << r.output << r.log;
        EXPECT_NE(r.output.find("Queueing script " + script), std::string::npos) << r.output;
        for (const std::string& text : c.present)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
        for (const std::string& text : c.absent)
            EXPECT_EQ(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    }
}

// The failed expectation drops the lines up to the next "test", so "echo skipped" never runs while
// "echo after" does. The script still reaches its "quit", yet the status stays 1: a later test
// that goes well does not make up for the failure.
TEST(cli_program_scripts, a_failed_expectation_skips_to_the_next_test_and_fails_the_run)
{
    program_sandbox box;
    const std::string script = box.root.file("fail.txt");
    talvor_test::write_file(script,
                            "I\n1000 Version\nCLI_SCRIPT\ntest first\nexpect text NoSuchText\necho skipped\n"
                            "test next\necho after\nquit\n");
    const run_result r = run_program(box,
                                     {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--ui_script=" + script},
                                     box.environment(false), 60);
    EXPECT_EQ(r.status, 1) << r.output;
    // "test" cleared the label the runner set, so the line has no "during".
    EXPECT_NE(r.output.find("expect text NoSuchText\nTest failed: expected \"NoSuchText\" visible, but found "
                            "\"NoSuchText\" not in widget hierarchy\n"),
              std::string::npos)
        << r.output;
    // The failure itself issues this screenshot command; the script has no such line.
    EXPECT_NE(r.output.find("Executing:     screenshot Expected NoSuchText visible\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Executing:     echo skipped"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Executing:     echo after\nafter\n"), std::string::npos) << r.output;
    // The log names the test that was current at the failure, not "next", which starts afterwards.
    EXPECT_NE(r.log.find("| In test: first\n"), std::string::npos) << r.log;
}

TEST(cli_program_scripts, a_missing_script_ends_the_run_with_status_1)
{
    program_sandbox box;
    // The path lies in the sandbox, but nothing is written there.
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--ui_script=" + box.root.file("none.txt")},
        box.environment(false), 60);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ERROR: unable to read command line script."), std::string::npos) << r.output;
}

TEST(cli_program_scripts, a_telnet_client_drives_the_program_without_a_window)
{
    program_sandbox box;
    const pid_t pid = start_program(
        box, {"--log_path=" + box.log_path(), "--testing", "--script", "--pref:_cli_port=0"}, box.environment(false));
    // The port is chosen by the system and logged.
    const std::string marker = "The test shell listens on 127.0.0.1:";
    int port = 0;
    // Up to 200 tries 50 ms apart, about 10 seconds in all. With the marker not yet logged, or no
    // digits after it, port stays 0 and the loop goes on.
    for (int i = 0; i < 200 && !port; ++i) {
        const std::string log = talvor_test::read_file(box.log_path());
        const std::size_t at = log.find(marker);
        if (at != std::string::npos) port = std::atoi(log.c_str() + at + marker.size());
        if (!port) usleep(50000);
    }
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Without a receive time-out, a program that neither answers nor closes would block the read
    // loop for good; with it, recv fails after 10 seconds of silence.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Both lines go out at once, without waiting for the negotiation bytes or the first answer.
    const std::string lines = "echo hi\r\nquit\r\n";
    ASSERT_EQ(::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lines.size()));
    std::string got;
    char buffer[4096];
    // Ends on 0, when the program closes the connection after "quit", or on -1, on an error or the
    // time-out. The checks below then see all that arrived.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const run_result r = wait_program(box, pid, 30);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    // The echo of "quit" may come before or after the answer to "echo hi".
    EXPECT_EQ(got.find("\xff\xfb\x01\xff\xfb\x03"
                       "echo hi\r\n"),
              0u)
        << got;
    EXPECT_NE(got.find("Executing:     echo hi\r\nhi\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("Executing:     quit\r\n"), std::string::npos) << got;
}
