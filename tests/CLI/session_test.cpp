// Execution contexts and sessions: queue timing, the line editor, Tab completion, history,
// failure skipping and frame-rate monitoring.
#include "tests/CLI/cli_fixture.h"

using namespace cli_test;

namespace {

// The tests put whole lines or single key codes into a session, let poll() run what is queued, and
// compare the text that reached the pipe. Time moves only where a test adds to now().
class cli_session_test : public shell_fixture {
protected:
    // The cast keeps bytes above 127 positive where plain char is signed.
    void type(const std::string& keys)
    {
        for (const char c : keys) session.handle_char(static_cast<unsigned char>(c));
    }
    // Must stay declared before the session, which is built with its address. Members are
    // destroyed in reverse, so the pipe also outlives the session. take() hands over the text
    // gathered since the last call.
    recording_pipe pipe;
    CLI_session session{&pipe};
};

}  // namespace

TEST_F(cli_session_test, runs_every_command_that_finishes_at_once_then_waits)
{
    ASSERT_TRUE(session.execute_line("echo a"));
    ASSERT_TRUE(session.execute_line("wait 1"));
    ASSERT_TRUE(session.execute_line("echo b"));
    EXPECT_EQ(pipe.take(), "");  // matched now, run at the next poll
    // The "Executing:" lines go to stderr as well as to the pipe, while the echoed "a" goes to the
    // pipe alone, so both are captured around the same poll.
    testing::internal::CaptureStderr();
    session.poll();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pipe.take(), "Executing:     echo a\na\nExecuting:     wait 1\n");
    EXPECT_EQ(err, "Executing:     echo a\nExecuting:     wait 1\n");
    // After half of the wait nothing may appear. The next half brings it to exactly one second,
    // and that same poll both ends the wait and runs "echo b".
    now() += 0.5;
    session.poll();
    EXPECT_EQ(pipe.take(), "");
    now() += 0.5;
    session.poll();
    EXPECT_EQ(pipe.take(), "Executing:     echo b\nb\n");
    EXPECT_TRUE(session.idle());
}

TEST_F(cli_session_test, a_frame_runs_a_bounded_number_of_commands)
{
    const std::size_t limit = CLI_execution_context::k_max_commands_per_frame;
    // Two full frames and one command over: the polls below must run limit, limit and 1, so what
    // exceeds a frame is carried on and not dropped.
    for (std::size_t i = 0; i < 2 * limit + 1; ++i) ASSERT_TRUE(session.execute_line("echo x"));
    testing::internal::CaptureStderr();
    for (const std::size_t expected : {limit, limit, std::size_t(1)}) {
        session.poll();
        const std::string out = pipe.take();
        std::size_t ran = 0;
        for (std::size_t at = out.find("Executing:"); at != std::string::npos; at = out.find("Executing:", at + 1))
            ++ran;
        EXPECT_EQ(ran, expected);
    }
    // Captured only to keep the many "Executing:" lines out of the test log; the text is thrown
    // away.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(session.idle());
}

TEST_F(cli_session_test, says_why_a_line_runs_nothing)
{
    // An unquoted second word fits no echo syntax, so this line is unknown. The next two could
    // still become commands: "wait u" lacks the rest of "wait ui", and "c" fits several commands.
    EXPECT_FALSE(session.execute_line("echo hello world"));
    EXPECT_FALSE(session.execute_line("wait u"));
    EXPECT_FALSE(session.execute_line("c x"));
    EXPECT_EQ(pipe.take(),
              "Command not found: 'echo hello world'.\nCommand incomplete: 'wait u'.\n"
              "Command incomplete: 'c x'.\n");
    // Refused lines leave nothing in the queue.
    EXPECT_TRUE(session.idle());
    // Only spaces are trimmed: a trailing tab marks the last word finished and runs nothing.
    EXPECT_TRUE(session.execute_line("  quit  "));
    EXPECT_FALSE(session.execute_line("quit\t"));
}

TEST_F(cli_session_test, edits_the_line_with_redraws_and_cursor_moves)
{
    // Typing at the end of the line echoes just the new characters. Any other edit shows up in the
    // pipe as "[old>new]", a redraw of the line.
    type("abd");
    EXPECT_EQ(pipe.take(), "abd");
    session.handle_char(28);  // left
    EXPECT_EQ(pipe.take(), "\x1b[D");
    // The cursor stands at 2, before the "d". The redraw leaves the terminal's cursor behind the
    // fourth character, so one move left must follow to bring it back to 3.
    type("c");
    EXPECT_EQ(pipe.take(), "[abd>abcd]\x1b[D");
    EXPECT_EQ(session.edit_text(), "abcd");
    EXPECT_EQ(session.cursor(), 3u);
    session.handle_char(1);  // home
    EXPECT_EQ(pipe.take(), "\x1b[D\x1b[D\x1b[D");
    session.handle_char(127);  // backspace at 0
    session.handle_char(28);
    EXPECT_EQ(pipe.take(), "");
    // From 0 to the end of "abcd" takes four single moves, just as home took three from position
    // 3.
    session.handle_char(5);  // end
    EXPECT_EQ(pipe.take(), "\x1b[C\x1b[C\x1b[C\x1b[C");
    session.handle_char(29);  // right at the end
    // A line feed neither enters the line nor becomes part of it, so Enter sent as CR LF counts
    // once.
    session.handle_char(10);  // line feed
    EXPECT_EQ(pipe.take(), "");
    session.handle_char(8);
    EXPECT_EQ(pipe.take(), "[abcd>abc]");
    // Bytes above 127 and other control codes are typed like any other.
    type("\x80\x02");
    EXPECT_EQ(session.edit_text(), "abc\x80\x02");
}

TEST_F(cli_session_test, a_line_that_never_ends_stays_bounded)
{
    // Five keys too many: the surplus is dropped with a bell and the text typed so far stays.
    type(std::string(CLI_session::k_max_line + 5, 'x'));
    EXPECT_EQ(session.edit_text().size(), CLI_session::k_max_line);
    EXPECT_NE(pipe.text.find("<bell>"), std::string::npos);
}

TEST_F(cli_session_test, completes_and_lists_with_tab)
{
    // With several matches Tab lists only what is left of each word ("cho " for echo) and writes
    // the line again. A single match is filled in, with a space if an argument follows ("echo ")
    // and none if the command is whole ("help"). With nothing to offer, the bell sounds and the
    // line stays.
    const struct {
        const char* typed;
        const char* output;  // after the typed echo
        const char* line;    // the edited text afterwards
    } cases[] = {
        {"e", "\n  cho \n  nd\n  xpect \ne", "e"},
        {"ech", "[ech>echo ]", "echo "},
        {"", "<bell>", ""},
        {"zz", "<bell>", "zz"},
        {"wait ", "\n  frames \n  gone \n  text \n  ui \nwait ", "wait "},
        {"echo ", "[echo >echo  ]", "echo  "},
        {"he", "[he>help]", "help"},
    };
    for (const auto& c : cases) {
        // A new session for each case, so no text is left over from the one before.
        CLI_session s(&pipe);
        for (const char* k = c.typed; *k; ++k) s.handle_char(static_cast<unsigned char>(*k));
        pipe.take();
        s.handle_char(9);
        EXPECT_EQ(pipe.take(), c.output) << "'" << c.typed << "'";
        EXPECT_EQ(s.edit_text(), c.line) << "'" << c.typed << "'";
    }
    // A second Tab after "echo  " changes nothing.
    CLI_session s(&pipe);
    for (const char k : std::string("echo \t")) s.handle_char(k);
    s.handle_char(9);
    EXPECT_EQ(s.edit_text(), "echo  ");
}

TEST_F(cli_session_test, recalls_and_reruns_history)
{
    session.handle_char(30);  // up on a fresh session
    EXPECT_EQ(pipe.take(), "");
    type("echo one\r");
    type("echo two\r");
    // The first step up goes from the empty line to "echo two", the second to "echo one", with the
    // cursor placed behind its 8 characters.
    session.handle_char(30);
    session.handle_char(30);
    EXPECT_EQ(session.edit_text(), "echo one");
    EXPECT_EQ(session.cursor(), 8u);
    session.handle_char(31);
    EXPECT_EQ(session.edit_text(), "echo two");
    // Back on "echo one", the typed "s" makes it "echo ones", which Enter queues as a third
    // command.
    session.handle_char(30);
    type("s\r");
    pipe.take();
    session.poll();
    EXPECT_EQ(pipe.take(),
              "Executing:     echo one\none\nExecuting:     echo two\ntwo\n"
              "Executing:     echo ones\nones\n");
    // The edited entry stands in its old place and as the newest.
    EXPECT_EQ(session.m_history, (std::vector<std::string>{"echo ones", "echo two", "echo ones", ""}));
    // Every Enter adds an entry, an empty line too; the history stays bounded.
    for (std::size_t i = 0; i < CLI_session::k_max_history + 10; ++i) session.handle_char(13);
    EXPECT_EQ(session.m_history.size(), CLI_session::k_max_history);
    EXPECT_EQ(session.edit_text(), "");
}

TEST_F(cli_session_test, a_failure_skips_to_the_next_test_and_runs_the_screenshot_first)
{
    for (const char* line : {"echo a", "echo b", "test x", "echo c"}) ASSERT_TRUE(session.execute_line(line));
    // Commands are dropped until one starts with a word from this list. Here "echo a" and "echo b"
    // go, "test x" runs, and "echo c" after it runs normally.
    session.m_skip_until = {"test", "subtest", "end", "quit"};
    // This runs ahead of the queue and is not subject to the skipping. Its words are only
    // announced; the function prints "shot", which tells its output from that of a real echo.
    session.m_run_first = std::make_unique<CLI_simple_command>(
        &pipe, std::vector<std::string>{"echo", "first"},
        [](CLI_output_pipe* p, std::vector<std::string>*) { p->printf("shot\n"); });
    session.poll();
    EXPECT_EQ(pipe.take(), "Executing:     echo first\nshot\nExecuting:     test x\nExecuting:     echo c\nc\n");
    EXPECT_EQ(cli_test_context::get().m_test, "x");
}

TEST_F(cli_session_test, monitoring_follows_the_command_not_the_abbreviation)
{
    // Static because the writer below is a lambda without captures and cannot reach locals. The
    // counter is set to 0 again for runs that repeat the test in one process.
    static int written = 0;
    static std::string name;
    written = 0;
    CLI_set_fps_writer([](CLI_execution_context& c) {
        ++written;
        name = c.m_fps_name;
    });
    // Without a name the recording is called "fps_test". The last case shortens both the start and
    // the stop command.
    const struct {
        const char* start;
        const char* stop;
        const char* name;
    } cases[] = {{"monitor fps", "end monitor", "fps_test"},
                 {"monitor fps \"my test\"", "end monitor", "my test"},
                 {"mon fps", "end m", "fps_test"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(session.execute_line(c.start));
        ASSERT_TRUE(session.execute_line("wait 0.1"));
        session.poll();
        EXPECT_TRUE(session.m_fps_on) << c.start;
        EXPECT_EQ(session.m_fps_name, c.name);
        // Five steps of 1/30 s make about 0.167 s, which outlasts the wait of 0.1 s, so the stop
        // command finds the queue empty.
        for (int i = 0; i < 5; ++i) {
            now() += 1.0 / 30;
            session.poll();
        }
        EXPECT_GE(session.m_fps_frames, 3);
        ASSERT_TRUE(session.execute_line(c.stop));
        session.poll();
        EXPECT_FALSE(session.m_fps_on) << c.stop;
    }
    // One write for each of the three stops; the name is that of the last case.
    EXPECT_EQ(written, 3);
    EXPECT_EQ(name, "fps_test");
    // The writer is set globally and would otherwise stay in place for later tests.
    CLI_set_fps_writer(nullptr);
}

namespace {

// Never finishes by itself, so only the end of its session can stop it; cancel() counts how often
// that happens.
struct held : CLI_command {
    static int released;
    using CLI_command::CLI_command;
    bool is_done() override { return false; }
    void cancel() override { ++released; }
};
int held::released = 0;

}  // namespace

TEST_F(cli_session_test, a_dying_context_releases_and_deletes_its_commands)
{
    held::released = 0;
    CLI_set_ui_maker(CLI_UI_CLICK_AT, [](CLI_output_pipe* p, std::vector<std::string> w) {
        CLI_command_list out;
        out.push_back(std::make_unique<held>(p, w));
        return out;
    });
    {
        CLI_session s(&pipe);
        ASSERT_TRUE(s.execute_line("click at 1 2 for 10"));
        // Stays queued behind the held command, so the session also has to delete a command that
        // never started.
        ASSERT_TRUE(s.execute_line("echo never"));
        s.poll();
        EXPECT_EQ(pipe.take(), "Executing:     click at 1 2 for 10\n");
    }
    EXPECT_EQ(held::released, 1);  // and ASan sees no leak
    CLI_set_ui_maker(CLI_UI_CLICK_AT, nullptr);
}

TEST_F(cli_session_test, a_ui_command_without_its_maker_ends_at_once)
{
    ASSERT_TRUE(session.execute_line("replay x.ixn"));
    ASSERT_TRUE(session.execute_line("echo after"));
    // The failed replay does not take "echo after" with it: one poll reports the failure and runs
    // the next line.
    session.poll();
    // The recording is not there: the replay fails and ends in the same pass.
    EXPECT_EQ(pipe.take(),
              "Executing:     replay x.ixn\nTest failed: expected the recording \"x.ixn\" to play, but "
              "found it could not be opened\nExecuting:     echo after\nafter\n");
}
