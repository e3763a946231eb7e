// The error reporter without its dialog: the boxed report of automated runs and its exits,
// the hand-over of worker reports to the main thread, the message box before the interface,
// and the framework dialog arithmetic.
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_alert.h"
#include "messaging/exce_class.h"
#include "platform/QORVIS_shell.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using talvor_test::read_file;

namespace {

// The rule is one plus and 79 dashes, 80 characters without the prefix. The reporter's output has
// to match it character for character.
const std::string k_rule = "+" + std::string(79, '-');

// Builds the exact text the tests compare with: rule, one row per entry, rule, each with the
// prefix in front. An empty entry still gives a row "| " with its trailing space, so a report of
// four lines and a location makes seven rows even when some lines are empty.
std::string boxed(const std::string& prefix, const std::vector<std::string>& lines)
{
    std::string out = prefix + k_rule + "\n";
    for (const std::string& l : lines) out += prefix + "| " + l + "\n";
    return out + prefix + k_rule + "\n";
}

class alert_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This option makes the run an automated one, so reports go to the box on stdout. Tests of
        // the message box or of the display hook clear the command line first.
        g_command_line.parse_text("--ui_script=none.txt");
        MACIBM_install_alert_reporter();
    }
    // The hooks, command line, thread state and queues belong to the process, not to the fixture,
    // so what one test leaves behind would reach the next. The threads are shut down before the
    // queues they report into are destroyed. Tests that never called start_threads() pass through
    // here too, hence the check.
    void TearDown() override
    {
        MACIBM_reset_alert_state();
        QORVIS_suppress_message_boxes(false);
        if (MACIBM_threads_running()) MACIBM_threads_shutdown();
        UTL_error_queues_destroy();
        g_command_line.clear();
    }
    // Has to run on the test's own thread before a worker reports: that thread later drains the
    // queue, and a worker's report needs a queue to wait in.
    static void start_threads()
    {
        MACIBM_threads_init();
        UTL_error_queues_create();
    }
    talvor_test::log_capture m_log;
    // Holds the files through which the child process of an EXPECT_EXIT hands results back; what
    // the child changes in memory is lost to the test.
    talvor_test::temp_dir m_dir;
};

TEST_F(alert_test, automated_runs_print_the_box_and_go_on_for_kinds_0_to_3)
{
    for (const char* option : {"--ui_script=x", "--script", "--testing --fps_test=1"}) {
        g_command_line.parse_text(option);
        for (int kind = 0; kind <= 3; ++kind) {
            testing::internal::CaptureStdout();
            // The directory is cut from the source path, so "src/x/foo.cpp" and 42 end up as the
            // row "(foo.cpp:42)". All four kinds return to the caller, or the loop would not go
            // on.
            MACIBM_alert("A", "B", "C", "D", kind, "src/x/foo.cpp", 42);
            EXPECT_EQ(talvor_test::captured_stdout(), boxed("E/SYS: ", {"A", "B", "C", "D", "(foo.cpp:42)"}))
                << option << " kind " << kind;
        }
    }
    const std::string log = m_log.text();
    EXPECT_NE(log.find("E/SYS: " + k_rule + "\n"), std::string::npos);
    EXPECT_NE(log.find("E/SYS: | (foo.cpp:42)\n"), std::string::npos);
}

TEST_F(alert_test, automated_fatal_kinds_end_with_exit_code_1)
{
    for (int kind : {4, 5}) {
        // The exit happens in a child process, so its stdout is redirected inside the statement to
        // a file of its own for each kind, such as stdout4.txt. The test's own stdout stays
        // untouched.
        const std::string out = m_dir.file("stdout" + std::to_string(kind) + ".txt");
        EXPECT_EXIT(
            {
                std::freopen(out.c_str(), "w", stdout);
                MACIBM_alert("Fatal", "B", "C", "", kind, "a\\b\\bar.cpp", 7);
            },
            // Whoever started the run reads why it ended on the standard error too.
            ::testing::ExitedWithCode(1), "Fatal B C")
            << kind;
        // The backslash path is shortened to bar.cpp as well, and the empty fourth line keeps its
        // row in the box, while the text on the standard error joins the lines with spaces.
        EXPECT_EQ(read_file(out), boxed("E/SYS: ", {"Fatal", "B", "C", "", "(bar.cpp:7)"})) << kind;
    }
    EXPECT_NE(m_log.text().find("E/SYS: | Fatal\n"), std::string::npos);
}

TEST_F(alert_test, a_worker_report_reaches_the_main_threads_drain)
{
    start_threads();
    // Away from the main thread the report is only queued: after the join the queue holds one
    // record, and the box appears when the main thread drains it, still with the worker's file and
    // line.
    std::thread worker([] { MACIBM_alert("From a worker", "", "", "", 2, "w.cpp", 3); });
    worker.join();
    ASSERT_NE(MACIBM_error_queue(), nullptr);
    EXPECT_EQ(MACIBM_error_queue()->size(), 1u);

    testing::internal::CaptureStdout();
    MACIBM_drain_thread_errors();
    EXPECT_EQ(talvor_test::captured_stdout(), boxed("E/SYS: ", {"From a worker", "", "", "", "(w.cpp:3)"}));
    EXPECT_EQ(MACIBM_error_queue()->size(), 0u);
    // Besides the box, the drain logs a line of its own that marks the report as coming from a
    // worker.
    EXPECT_NE(m_log.text().find("A worker thread reported: From a worker"), std::string::npos);
}

TEST_F(alert_test, reports_left_at_shutdown_reach_the_log)
{
    start_threads();
    std::thread([] { MACIBM_alert("Late report", "", "", "", 1, "w.cpp", 5); }).join();
    testing::internal::CaptureStdout();
    // Unlike the drain, this empties the queue into the log alone and prints nothing on stdout.
    MACIBM_log_thread_errors();
    EXPECT_EQ(talvor_test::captured_stdout(), "");
    EXPECT_NE(m_log.text().find("E/SYS: | Late report\n"), std::string::npos);
    EXPECT_EQ(MACIBM_error_queue()->size(), 0u);
}

TEST_F(alert_test, a_fatal_worker_report_lets_the_worker_return_and_ends_on_the_main_thread)
{
    start_threads();
    bool returned = false;
    std::thread worker([&] {
        // Kind 4 on a worker is queued and the call returns. The exit is left to the drain, so
        // code after a fatal report on a worker does run. Reading the plain bool is sound because
        // join() comes first.
        MACIBM_alert("Worker fatal", "", "", "", 4, "w.cpp", 9);
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned);
    const std::string out = m_dir.file("drain.txt");
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            MACIBM_drain_thread_errors();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(read_file(out).find("E/SYS: | Worker fatal\n"), std::string::npos);
}

TEST_F(alert_test, a_broken_assumption_on_a_worker_ends_the_process)
{
    start_threads();
    // Kind 5 does not wait for a drain: the process ends from the worker itself with code 1. The
    // worker is started inside the statement so that it runs in the child process. Its log lines
    // have their own prefix and keep the full source path instead of the bare file name.
    EXPECT_EXIT({ std::thread([] { MACIBM_alert("L1", "L2", "L3", "L4", 5, "src/x/foo.cpp", 42); }).join(); },
                ::testing::ExitedWithCode(1), "");
    const std::string log = m_log.text();
    for (const char* line :
         {"THREAD FATAL ASSERT: L1\n", "THREAD FATAL ASSERT: L4\n", "THREAD FATAL ASSERT: src/x/foo.cpp:42\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(alert_test, before_the_interface_a_message_box_shows_it_and_the_log_keeps_it)
{
    g_command_line.clear();
    // With boxes suppressed the text goes to the standard error, where the test can read it and
    // nobody has to click.
    QORVIS_suppress_message_boxes(true);
    testing::internal::CaptureStderr();
    MACIBM_alert("A", "B", "C", "D", 1, "f.cpp", 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("A\nB\nC\nD"), std::string::npos);
    EXPECT_NE(m_log.text().find("E/SYS: | D\n"), std::string::npos);
}

TEST_F(alert_test, an_interactive_fatal_report_shuts_down_in_order_and_exits_1)
{
    g_command_line.clear();
    QORVIS_suppress_message_boxes(true);
    // The hook's lambda captures nothing, so it reaches the path through a static.
    static std::string s_marker;
    s_marker = m_dir.file("shutdown_ran");
    // The child writes the marker before it exits, which proves that the shutdown hook ran on the
    // way out.
    MACIBM_set_fatal_shutdown([](void*) { talvor_test::write_file(s_marker, "yes"); }, nullptr);
    EXPECT_EXIT(MACIBM_alert("Fatal", "", "", "", 4, "f.cpp", 1), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(s_marker), "yes");

    // A report raised while another is shown cannot be shown: the process ends.
    MACIBM_set_ui_ready(true);
    // Both reports are of kind 1, which otherwise returns; it is the nesting that ends the
    // process.
    MACIBM_set_alert_display([](const macibm_alert_record&, int) { MACIBM_alert("Inner", "", "", "", 1, "f.cpp", 2); });
    EXPECT_EXIT(MACIBM_alert("Outer", "", "", "", 1, "f.cpp", 1), ::testing::ExitedWithCode(1), "");
}

// A fatal report shown in the window ends the program once it is answered; the box is gone then, so
// whoever started the program reads it as one text: on the standard error, or where the program
// tells its errors.
TEST_F(alert_test, a_fatal_report_answered_in_the_window_is_told_to_whoever_started_the_program)
{
    g_command_line.clear();
    // An empty display returns at once, as if the user had answered the dialog.
    MACIBM_set_alert_display([](const macibm_alert_record&, int) {});
    MACIBM_set_ui_ready(true);
    // The lines are joined with single spaces and the empty second one is skipped, so no double
    // space appears. The expected text is a regular expression, hence the escaped dots.
    EXPECT_EXIT(MACIBM_alert("No file.", "", "Report it.", "p/q", 4, "f.cpp", 1), ::testing::ExitedWithCode(1),
                "No file\\. Report it\\. p/q");
    static std::string s_told;
    s_told = m_dir.file("told");
    // With this hook set the same joined text is handed to it, here written to a file because the
    // hook runs in the child.
    MACIBM_set_fatal_report([](const std::string& text, void*) { talvor_test::write_file(s_told, text); }, nullptr);
    EXPECT_EXIT(MACIBM_alert("No file.", "", "Report it.", "p/q", 4, "f.cpp", 1), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(s_told), "No file. Report it. p/q");
}

TEST_F(alert_test, with_the_interface_up_the_dialog_shows_it)
{
    g_command_line.clear();
    static std::vector<macibm_alert_record> s_shown;
    s_shown.clear();
    MACIBM_set_alert_display([](const macibm_alert_record& r, int) { s_shown.push_back(r); });
    MACIBM_set_ui_ready(true);
    MACIBM_alert("A", "B", "C", "https://example.org/x", 2, "f.cpp", 1);
    MACIBM_alert("", "", "", "", 1, "f.cpp", 2);
    ASSERT_EQ(s_shown.size(), 1u);
    // An address in the fourth line is stored as the link, and the plain text stays empty.
    EXPECT_EQ(s_shown[0].link, "https://example.org/x");
    EXPECT_TRUE(s_shown[0].plain.empty());
    // The empty report was not shown but still logged.
    EXPECT_NE(m_log.text().find("E/SYS: | (f.cpp:2)\n"), std::string::npos);
}

TEST_F(alert_test, a_worker_report_waits_while_an_alert_is_open)
{
    g_command_line.clear();
    start_threads();
    static std::vector<std::string> s_shown;
    static std::size_t s_queued_inside = 0;
    s_shown.clear();
    MACIBM_set_alert_display([](const macibm_alert_record& r, int) {
        s_shown.push_back(r.line1);
        // The second call is the drained worker report itself. Without this return it would start
        // another worker and queue one more.
        if (s_shown.size() > 1) return;
        // A worker reports while the first alert is up, and the frame's drain runs.
        std::thread([] { MACIBM_alert("From a worker", "", "", "", 2, "w.cpp", 3); }).join();
        // The drain must leave the queue alone here: showing the report now would nest it in the
        // open alert, which ends the process. The one record waits for the drain after
        // MACIBM_alert has returned.
        MACIBM_drain_thread_errors();
        s_queued_inside = MACIBM_error_queue()->size();
    });
    MACIBM_set_ui_ready(true);
    MACIBM_alert("Outer", "", "", "", 2, "f.cpp", 1);
    EXPECT_EQ(s_queued_inside, 1u) << "kept for the first frame after the alert";
    MACIBM_drain_thread_errors();
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[1], "From a worker");
    EXPECT_EQ(MACIBM_error_queue()->size(), 0u);
}

TEST(alert_lines, fourth_line_and_caption)
{
    EXPECT_EQ(MACIBM_classify_fourth_line("https://example.org/x"), macibm_line4_link);
    EXPECT_EQ(MACIBM_classify_fourth_line("http://a"), macibm_line4_link);
    EXPECT_EQ(MACIBM_classify_fourth_line("[ Quit ]"), macibm_line4_button);
    // A closing bracket before the final one makes the line plain text.
    EXPECT_EQ(MACIBM_classify_fourth_line("[ a ] b ]"), macibm_line4_plain);
    // The shortest button: the opening and the closing mark share one space, and the caption comes
    // out empty.
    EXPECT_EQ(MACIBM_classify_fourth_line("[ ]"), macibm_line4_button);
    EXPECT_EQ(MACIBM_classify_fourth_line("plain"), macibm_line4_plain);
    EXPECT_EQ(MACIBM_alert_button_caption("[ Quit ]"), "Quit");
    EXPECT_EQ(MACIBM_alert_button_caption("[ ]"), "");
    EXPECT_EQ(MACIBM_alert_button_caption("[ " + std::string(250, 'x') + " ]").size(), 199u);
    // Two-byte characters are never split.
    std::string umlauts;
    for (int i = 0; i < 120; ++i) umlauts += "\xC3\xA4";
    // Captions are capped at 199 bytes. Here x and 99 two-byte characters fill exactly 199;
    // without the x the hundredth character would be cut in half, so the caption stops at 198.
    EXPECT_EQ(MACIBM_alert_button_caption("[ x" + umlauts + " ]").size(), 199u);
    EXPECT_EQ(MACIBM_alert_button_caption("[ " + umlauts + " ]").size(), 198u);

    const macibm_alert_record r = MACIBM_make_alert_record("1", "2", "3", "[ Go ]", 5, "/a/b/c.cpp", 12);
    EXPECT_EQ(r.button, "[ Go ]");
    // The record has a location for kind 5 and none for kind 1, although the printed box shows it
    // for kinds 0 to 3.
    EXPECT_EQ(r.location, "(c.cpp:12)");
    EXPECT_TRUE(MACIBM_make_alert_record("1", "2", "3", "4", 1, "c.cpp", 1).location.empty());
}

TEST(framework_dialogs, table_and_centring)
{
    ASSERT_NE(MACIBM_find_dialog(994), nullptr);
    EXPECT_STREQ(MACIBM_find_dialog(994)->title, "BE ADVISED");
    EXPECT_EQ(MACIBM_find_dialog(994)->width, 420);
    // Id -1 has an entry whose title is null, whereas 0 and 1004 have no entry at all, so finding
    // an entry does not guarantee a title.
    EXPECT_EQ(MACIBM_find_dialog(-1)->title, nullptr);
    EXPECT_EQ(MACIBM_find_dialog(0), nullptr);
    EXPECT_EQ(MACIBM_find_dialog(1004), nullptr);

    struct row {
        int w, h;
        float scale, dw, dh, x, y;
    };
    // The plain case is (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156. At 2560x1080 the
    // dialog is centred in the left half, (1280 - 1024) / 2 = 128, but at 3840x1080 across the
    // full width. A dialog larger than the screen starts at 0. Scale divides the screen first:
    // (1920 / 2 - 420) / 2 = 270.
    const row rows[] = {
        {1920, 1080, 1, 1024, 768, 448, 156},  {2560, 1080, 1, 1024, 768, 128, 156},
        {3840, 1080, 1, 1024, 768, 1408, 156}, {800, 600, 1, 1024, 768, 0, 0},
        {1920, 1080, 2, 420, 260, 270, 140},   {1000, 1000, 1, 1000, 1000, 0, 0},
    };
    for (const row& r : rows) {
        // No row expects -1, so a call that leaves an output unwritten fails.
        float x = -1, y = -1;
        MACIBM_dialog_origin(r.w, r.h, r.scale, r.dw, r.dh, x, y);
        EXPECT_FLOAT_EQ(x, r.x) << r.w << "x" << r.h;
        EXPECT_FLOAT_EQ(y, r.y) << r.w << "x" << r.h;
    }
}

}  // namespace
