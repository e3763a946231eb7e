// Script files and the built-in commands: the runner, its refusals, help and the test context.
#include "tests/CLI/cli_fixture.h"

#include "platform/QORVIS_main_loop.h"
#include "tests/support/test_support.h"

using namespace cli_test;

namespace {

// Exercises the script runner and the built-in commands inside the test process. The runner's
// tests write files, queue them with CLI_queue_ui_scripts, step frames through run_scripts(), then
// compare the captured standard output and the alerts in m_alerts. The command tests leave the
// runner out: they give lines to a CLI_session of their own, call poll() to carry them out and
// read the answer from a recording_pipe. Waits follow the clock of now(), so they cost no real
// time. Standard output must be captured before a script is queued, since queueing already prints.
const char* const k_header = "I\n1000 Version\nCLI_SCRIPT\n";

class cli_script_test : public shell_fixture {
protected:
    // Writes the body exactly as given and returns the full path. The header is left to the
    // caller, so that a test can leave it out or spoil it.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir.file(name);
        talvor_test::write_file(path, body);
        return path;
    }
    // Runs frames until the script session has nothing left (or quit was asked).
    void run_scripts()
    {
        // At most 300 frames, 10 seconds on the shell's clock, so a script that never finishes
        // can't hang the test. The session is fetched anew each time because a frame may end it.
        for (int i = 0; i < 300 && CLI_current_script_session() && !CLI_current_script_session()->idle(); ++i) frame();
    }
    talvor_test::temp_dir m_dir;
};

const char* const k_rule = "+-------------------------------------------------------------------------------\n";

}  // namespace

TEST_F(cli_script_test, runs_a_script_in_order_after_its_label)
{
    talvor_test::log_capture log;
    // Mixes the line ends a script may have: CR LF, LF, a lone CR and a zero byte. The length 14
    // is needed for the last piece (9 characters, the zero byte, 4 more); without it the string
    // would stop before "quit". That last line has no line end and still runs.
    const std::string path = script("ok.txt", std::string(k_header) +
                                                  "test smoke\r\n"
                                                  "echo starting\n"
                                                  "wait 0.5\n"
                                                  "   # a comment, never matched\n"
                                                  "\n\n  echo \"#x\"\r" +
                                                  std::string("echo done\0quit", 14));
    testing::internal::CaptureStdout();
    CLI_queue_ui_scripts(path);
    run_scripts();
    const std::string out = talvor_test::captured_stdout();
    // The full output is compared, so blank and comment lines must leave no trace. The quoted "#x"
    // is an argument, not a comment, and shows without its quotes.
    const std::string expected = "\n\nQueueing script " + path + "\n\n" + "Executing:     label " + path + "\n" +
                                 "LABEL: " + path + "\n" +
                                 "Executing:     test smoke\n"
                                 "Executing:     echo starting\nstarting\n"
                                 "Executing:     wait 0.5\n"
                                 "Executing:     echo #x\n#x\n"
                                 "Executing:     echo done\ndone\n"
                                 "Executing:     quit\n";
    EXPECT_EQ(out, expected);
    // The "quit" after the zero byte was run as a line of its own.
    EXPECT_TRUE(QORVIS_quit_requested());
    EXPECT_EQ(cli_test_context::get().m_test, "smoke");
    EXPECT_EQ(cli_test_context::get().m_label, "");  // "test" clears the script's label
    // What goes to the console is logged as well, with a prefix.
    EXPECT_NE(log.text().find("I/CLI: Executing:     echo starting"), std::string::npos) << log.text();
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(cli_script_test, a_bad_line_stops_the_run_before_any_line_runs)
{
    // "echo" takes a single string, so the unquoted "hi there" matches no command. The lines
    // around it are valid, which shows that one bad line is enough to hold back the others.
    const std::string path = script("bad.txt", std::string(k_header) + "echo starting\necho hi there\necho after\n");
    testing::internal::CaptureStdout();
    CLI_queue_ui_scripts(path);
    run_scripts();
    const std::string out = talvor_test::captured_stdout();
    EXPECT_NE(out.find(std::string("Command not found: 'echo hi there'.\n\n\n\n") + k_rule +
                       "Couldn't parse the line:\necho hi there\n\nFrom the file " + path +
                       "\nCheck your syntax & try again\n" + k_rule + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Executing:"), std::string::npos) << out;
    const auto alerts = m_alerts.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The refusal at the depth limit has this same kind; files that can't be read as scripts have
    // 5.
    EXPECT_EQ(alerts[0].kind, 4);
    EXPECT_EQ(alerts[0].lines[0], "Couldn't parse the line:");
    EXPECT_EQ(alerts[0].lines[1], "echo hi there");
    // The alert has the console's texts without the blank line between them.
    EXPECT_EQ(alerts[0].lines[2], "From the file " + path);
    EXPECT_EQ(alerts[0].lines[3], "Check your syntax & try again");
}

TEST_F(cli_script_test, refuses_a_missing_file_or_one_without_its_header)
{
    // The order matters: alert i is compared with path i below. A missing file and the three kinds
    // of wrong header get the same message.
    const std::string cases[] = {
        m_dir.file("missing.txt"),
        script("no_header.txt", "echo one\necho two\n"),
        script("wrong_version.txt", "I\n999 Version\nCLI_SCRIPT\necho one\n"),
        script("wrong_keyword.txt", "I\n1000 Version\nOTHER\necho one\n"),
    };
    for (const std::string& path : cases) {
        testing::internal::CaptureStdout();
        CLI_queue_ui_scripts(path);
        run_scripts();
        const std::string out = talvor_test::captured_stdout();
        // Not even the label that starts a good script may run.
        EXPECT_EQ(out.find("Executing:"), std::string::npos) << out;
    }
    const auto alerts = m_alerts.alerts();
    // Stops the test on a wrong count, since the loop below uses the alert's index to read cases.
    ASSERT_EQ(alerts.size(), 4u);
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        EXPECT_EQ(alerts[i].kind, 5);
        EXPECT_EQ(alerts[i].lines[0], "ERROR: unable to read command line script.");
        EXPECT_EQ(alerts[i].lines[1], cases[i]);
    }
}

TEST_F(cli_script_test, a_script_that_starts_itself_stops_at_the_depth_limit_and_fails_the_run)
{
    // The path is needed before the file exists, because the script's body names the script
    // itself.
    const std::string path = m_dir.file("self.txt");
    script("self.txt", std::string(k_header) + "echo again\nscript \"" + path + "\"\n");
    testing::internal::CaptureStdout();
    CLI_queue_ui_scripts(path);
    run_scripts();
    const std::string out = testing::internal::GetCapturedStdout();
    std::size_t runs = 0;
    // Only answers are counted: in "Executing:     echo again" the word follows a space, not a
    // line end.
    for (std::size_t at = out.find("\nagain\n"); at != std::string::npos; at = out.find("\nagain\n", at + 1)) ++runs;
    // The copy at the limit still echoes; it is its own "script" line that is refused. That makes
    // one refusal and so one alert, not one for each level.
    EXPECT_EQ(runs, std::size_t(k_cli_max_script_depth));
    const std::string refusal = "ERROR: scripts may start scripts only 8 deep; " + path + " is not run.";
    EXPECT_NE(out.find(refusal + "\n"), std::string::npos) << out;
    const auto alerts = m_alerts.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, 4);
    EXPECT_EQ(alerts[0].lines[0], refusal);
}

TEST_F(cli_script_test, scripts_joined_by_ampersands_run_one_after_the_other)
{
    const std::string a = script("a.txt", std::string(k_header) + "echo a1\nwait 0.2\necho a2\n");
    const std::string b = script("b.txt", std::string(k_header) + "echo b1\n");
    testing::internal::CaptureStdout();
    // The doubled and trailing ampersands leave empty names between and after the paths. These
    // must be dropped, which the last check confirms by looking for a "Queueing script" line
    // without a name.
    CLI_queue_ui_scripts(a + "&&&&" + b + "&&");
    run_scripts();
    const std::string out = talvor_test::captured_stdout();
    const std::size_t qa = out.find("Queueing script " + a + "\n");
    const std::size_t qb = out.find("Queueing script " + b + "\n");
    // This finds the first "a2", which is in the "Executing:" line of the command, ahead of its
    // answer. The same holds for "b1".
    const std::size_t a2 = out.find("a2\n");
    const std::size_t lb = out.find("Executing:     label " + b);
    const std::size_t b1 = out.find("b1\n");
    ASSERT_NE(qa, std::string::npos);
    ASSERT_NE(qb, std::string::npos);
    EXPECT_LT(qa, qb);
    EXPECT_LT(qb, a2);  // both queued before anything runs
    // The second script's label waits for the first script's last command, although a "wait" lies
    // before that command.
    EXPECT_LT(a2, lb);
    EXPECT_LT(lb, b1);
    EXPECT_EQ(out.find("Queueing script \n"), std::string::npos);
}

TEST_F(cli_script_test, help_lists_the_syntaxes_in_registration_order)
{
    recording_pipe pipe;
    CLI_session session(&pipe);
    // execute_line() takes the line in and poll() runs it, so the pipe is read only after the
    // poll.
    ASSERT_TRUE(session.execute_line("help"));
    session.poll();
    const std::string all = pipe.take();
    // Position 0 ties the listing to the start of the output, and the text fixes the order of the
    // first commands. Registering another command among them changes this text.
    EXPECT_EQ(all.find("Executing:     help\necho <string> \nwait <float> \n"
                       "wait frames <int> - Waits until the given number of frames has been drawn\n"
                       "monitor fps \nmonitor fps <string> \n"
                       "end monitor \nwait ui <string> - Waits indefinitely"),
              0u)
        << all;
    EXPECT_NE(all.find("\ncommand <string> <float> - Execute the specified command for the specified duration, in "
                       "seconds\ncommand <string> - Execute the specified command instantly\n"),
              std::string::npos);
    EXPECT_NE(all.find("\npress select_all <int> - Simulates pressing the select_all key/shortcut a number of times\n"),
              std::string::npos);
    EXPECT_NE(all.find("\nhelp <string> - Prints a list of all registed commands matching <string>\n"),
              std::string::npos);
    // Arguments are shown as <string>, <int> or <float>; a # in any line of the listing fails the
    // test.
    EXPECT_EQ(all.find('#'), std::string::npos);

    ASSERT_TRUE(session.execute_line("help wait"));
    session.poll();
    // Compared in full, so a new or reworded "wait" command has to be entered here too, at its
    // place in the registration order.
    EXPECT_EQ(pipe.take(),
              "Executing:     help wait\n"
              "wait <float> \n"
              "wait frames <int> - Waits until the given number of frames has been drawn\n"
              "wait ui <string> - Waits indefinitely for a screen with the given debug name to exist in the widget "
              "hierarchy\n"
              "wait ui <string> <float> - Waits up to the specified amount of time (in seconds) for a screen with the "
              "given debug name to exist in the widget hierarchy\n"
              "wait text <string> - Waits indefinitely for the given text to exist in the widget hierarchy\n"
              "wait text <string> <float> - Waits up to the specified amount of time (in seconds) for the given text "
              "to exist in the widget hierarchy\n"
              "wait gone <string> - Waits indefinitely until the given text is gone from the widget hierarchy\n"
              "wait gone <string> <float> - Waits up to the specified amount of time (in seconds) until the given "
              "text is gone from the widget hierarchy\n");
}

TEST_F(cli_script_test, test_structure_and_the_refused_output_file)
{
    recording_pipe pipe;
    CLI_session session(&pipe);
    cli_test_context& t = cli_test_context::get();
    // The steps build on each other. After "test first" and "su inner", the first "end" closes
    // only the subtest and leaves "first" current; the second closes the test. "te" and "subt" are
    // also accepted as short forms.
    const struct {
        const char* line;
        const char* test;
        const char* subtest;
    } steps[] = {
        {"test first", "first", ""}, {"su inner", "first", "inner"},  // abbreviated: still the subtest
        {"end", "first", ""},        {"end", "", ""},
        {"te again", "again", ""},   {"subt x", "again", "x"},
    };
    for (const auto& s : steps) {
        // Set again before each line, so that the empty label checked below can only come from the
        // command just run.
        t.m_label = "label";
        ASSERT_TRUE(session.execute_line(s.line));
        session.poll();
        EXPECT_EQ(t.m_test, s.test) << s.line;
        EXPECT_EQ(t.m_subtest, s.subtest) << s.line;
        EXPECT_EQ(t.m_label, "") << s.line;
    }
    // Drops the output of the steps, so the comparison below sees one command only.
    pipe.take();
    // The line is accepted because its syntax is right; the refusal comes when poll() runs it.
    ASSERT_TRUE(session.execute_line("set_output_file results.txt"));
    session.poll();
    EXPECT_EQ(pipe.take(),
              "Executing:     set_output_file results.txt\n"
              "ERROR: Tried to set an output file, but this session doesn't support file output.\n");
}

TEST_F(cli_script_test, a_label_with_a_duration_holds_the_queue_and_its_banner)
{
    // The hooks below capture nothing, so they can reach only static counters. Statics outlive the
    // test, hence the reset for a repeated run in the same process.
    static int opened = 0, closed = 0;
    opened = closed = 0;
    // Handed over by pointer, so it must stay alive as long as it is set.
    static const CLI_banner_hooks banner = {
        [](const std::string&) -> void* {
            ++opened;
            return &opened;
        },
        [](void*) { return true; },
        [](void*) { ++closed; },
    };
    CLI_set_banner_hooks(&banner);
    recording_pipe pipe;
    CLI_session session(&pipe);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(session.execute_line("label \"Big one\" 1"));
    ASSERT_TRUE(session.execute_line("echo after"));
    // Both lines are queued, but this poll runs only the label: its duration of 1 second keeps
    // "echo after" waiting.
    session.poll();
    EXPECT_EQ(pipe.take(), "Executing:     label Big one 1\n");
    // 29 steps of 1/30 make about 0.97 seconds, just short of the label's 1 second, so nothing may
    // be written yet. The 0.1 added afterwards brings it to about 1.07 and frees the queue.
    for (int i = 0; i < 29; ++i) {
        now() += 1.0 / 30;
        session.poll();
    }
    EXPECT_EQ(pipe.take(), "");
    now() += 0.1;
    session.poll();
    EXPECT_EQ(pipe.take(), "Executing:     echo after\nafter\n");
    // The label's text goes to standard output, not to the session's pipe, which is why both are
    // checked.
    EXPECT_EQ(talvor_test::captured_stdout(), "LABEL: Big one\n");
    // Many polls pass while the label is held, yet the banner is opened once and closed once.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    // Takes the hooks out again, so later tests don't call into this one's counters.
    CLI_set_banner_hooks(nullptr);
}
