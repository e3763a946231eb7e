// Waits, expectations and their report, screenshots, dumps and the frame-rate file.
#include "core/CLI/CLI_capture.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_floating_windows.h"
#include "core/CLI/CLI_queries.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_desktop.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/MACIBM_output_path.h"
#include "platform/QORVIS_main_loop.h"
#include "tests/CLI/ui_spies.h"
#include "tests/support/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace cli_test;

namespace {

// Runs the test in a fresh working folder, so "Output/" is its own.
class in_temp_folder {
public:
    // m_dir is built before this body runs, so the new folder exists when it becomes the working
    // folder; m_old has kept the former one by then.
    in_temp_folder() : m_old(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.path()); }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time m_dir goes.
    ~in_temp_folder() { std::filesystem::current_path(m_old); }

private:
    talvor_test::temp_dir m_dir;
    std::filesystem::path m_old;
};

// A capture that serves each request in the next frame by writing an empty file where the
// program's capture would write the picture.
struct fake_capture {
    // Holds the names of accepted requests, in order; one answered with CLI_SHOT_BUSY is not
    // added.
    static inline std::vector<std::string> requests;
    // The one picture asked for and not yet drawn. Empty means idle, so request() takes a single
    // picture at a time.
    static inline std::string pending_name;
    // Set to false to play a program that draws no more frames: a request then stays pending until
    // the shell gives up on it.
    static inline bool serve = true;
    static CLI_screenshot_answer request(const std::string& name)
    {
        if (!pending_name.empty()) return CLI_SHOT_BUSY;
        requests.push_back(name);
        pending_name = name;
        return CLI_SHOT_TAKEN;
    }
    static bool pending() { return !pending_name.empty(); }
    // Setting this does not stop frame_drawn() from writing its file. It changes what failure()
    // tells the shell once the picture is no longer pending.
    static inline std::string write_error;  // the reason the last picture was not written
    static const char* failure() { return write_error.empty() ? nullptr : write_error.c_str(); }
    // The end of a drawn frame.
    static void frame_drawn()
    {
        if (!serve || pending_name.empty()) return;
        // The file is written before the name is cleared, so whoever sees pending() turn false can
        // already find the picture. The output path helper numbers the names, giving
        // cli_screenshot_1.png and then cli_screenshot_2.png for the same request.
        std::ofstream(MACIBM_unique_output_path(pending_name, ".png")).put('x');
        pending_name.clear();
    }
    static constexpr CLI_screenshot_hooks hooks = {&request, &pending, &failure};
};

// Adds the fake capture to the common fixture. Tests that need pictures install its hooks
// themselves and step with captured_frames(); with plain frame() a request would stay pending.
class cli_expect_test : public ui_fixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The capture's state is static and outlives a test, so
        // it is put back to idle here, or a request left pending by one test would make the next
        // one busy.
        ui_fixture::SetUp();
        fake_capture::requests.clear();
        fake_capture::pending_name.clear();
        fake_capture::serve = true;
        fake_capture::write_error.clear();
    }
    // Serves a request at the end of the frame that made it, so the shell finds the picture done
    // in the following frame. A screenshot command therefore spans two frames: one to ask, one to
    // see the answer.
    void captured_frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frame();
            fake_capture::frame_drawn();
        }
    }
};

}  // namespace

TEST_F(cli_expect_test, a_failure_is_reported_in_four_formats_with_its_context_and_counted)
{
    // The rows cover label or no label against time or no time. An elapsed time of 0 leaves out
    // the "after" part, and only the form with both a label and a time ends in a full stop. The
    // context joins test and subtest with " > ", drops the subtest when it is empty, and is an
    // empty line when there is no test.
    const struct {
        const char* label;
        double elapsed;
        const char* test;
        const char* subtest;
        const char* line;
        const char* title;
        const char* context;
    } cases[] = {
        {"", 0, "install", "eula", "Test failed: expected E, but found F\n", "Test failed!", "In test: install > eula"},
        {"", 5, "install", "", "Test failed: expected E, but found F after 5.0 seconds\n", "Test failed!",
         "In test: install"},
        {"L", 0, "", "", "Test failed: during \"L\", expected E, but found F\n", "Test failed during \"L\"!", ""},
        {"L", 5, "", "", "Test failed: during \"L\", expected E, but found F after 5.0 seconds.\n",
         "Test failed during \"L\"!", ""},
    };
    // The context is shared by the whole program, so the report picks up the label, test and
    // subtest set on it here without being passed them.
    cli_test_context& t = cli_test_context::get();
    for (const auto& c : cases) {
        t.m_label = c.label;
        t.m_test = c.test;
        t.m_subtest = c.subtest;
        CLI_report_expectation(&m_pipe, "E", "F", false, c.elapsed);
        EXPECT_EQ(m_pipe.take(), c.line);
        const talvor_test::alert_record a = m_alerts.alerts().back();
        EXPECT_EQ(a.lines[0], c.title);
        EXPECT_EQ(a.lines[1], "Expected E");
        EXPECT_EQ(a.lines[2], "But found F");
        EXPECT_EQ(a.lines[3], c.context);
        EXPECT_EQ(a.kind, 1);
    }
    EXPECT_EQ(t.m_failures, 4);
    // The label "L" of the last row is still set, yet a success does not mention it. It raises no
    // alert either, so the four from the rows remain the total.
    CLI_report_expectation(&m_pipe, "E", "F", true, 0);
    EXPECT_EQ(m_pipe.take(), "Test succeeded: found F\n");
    EXPECT_EQ(m_alerts.alerts().size(), 4u);
}

TEST_F(cli_expect_test, waits_end_when_their_condition_holds_or_report_once_their_time_is_out)
{
    run({"wait ui Setup 5", "echo after"});
    // Frames are a 30th of a second, so 5 seconds take 150 frames. After 149 the wait must still
    // be silent; the next four leave room for rounding of the summed times.
    frames(149);
    EXPECT_EQ(m_pipe.take(), "Executing:     wait ui Setup 5\n");
    frames(4);
    EXPECT_EQ(m_pipe.take(),
              "wait ui Setup 5\nTest failed: expected Screen \"Setup\" visible, but found it was missing "
              "after 5.0 seconds\nExecuting:     echo after\nafter\n");

    // A time-out of 0 asks once, then reports without seconds; an exponent still bounds the wait.
    run({"wait text Done 0", "wait text Done 1e-1", "echo after"});
    // The wait with time-out 0 fails in the frame it starts, and the second wait begins after it.
    // These two frames are not enough for its 0.1 seconds, which is three frame steps.
    frames(2);
    EXPECT_EQ(m_pipe.take(),
              "Executing:     wait text Done 0\nwait text Done 0\nTest failed: expected text \"Done\" "
              "in the widget hierarchy, but found it was missing\nExecuting:     wait text Done 1e-1\n");
    frames(4);
    EXPECT_NE(m_pipe.take().find("after 0.1 seconds\nExecuting:     echo after\n"), std::string::npos);

    // With no time-out given the wait is still open after three frames. Once the widget exists, a
    // single frame ends it without any report and also runs the echo.
    run({"wait text Done", "echo after"});
    frames(3);
    new spy(root(), {0, 0, 10, 10}, "Done");
    frame();
    EXPECT_EQ(m_pipe.take(), "Executing:     wait text Done\nExecuting:     echo after\nafter\n");
}

TEST_F(cli_expect_test, expectations_of_screens_and_texts)
{
    add_controller("Options", m_root);
    new spy(root(), {0, 0, 100, 20}, "Next");
    // Names match without regard to case but are reported as typed, so "options" stays lower case
    // in its outcome. A state may be shortened, as "vis" is for visible. A missing name satisfies
    // "hidden", while a window that is shown but not popped out fails "popped_out".
    const struct {
        const char* line;
        const char* outcome;
    } visible_root[] = {
        {"expect ui Options", "Test succeeded: found \"Options\" visible\n"},
        {"expect ui options vis", "Test succeeded: found \"options\" visible\n"},
        {"expect ui Options hidden", "Test failed: expected \"Options\" hidden, but found \"Options\" visible\n"},
        {"expect ui Nothing hidden", "Test succeeded: found \"Nothing\" not in WC hierarchy\n"},
        {"expect ui Options popped_out",
         "Test failed: expected \"Options\" popped out, but found \"Options\" visible, but not popped out\n"},
        {"expect text next", "Test succeeded: found \"next\" in widget hierarchy\n"},
        {"expect text Back hidden", "Test succeeded: found \"Back\" not in widget hierarchy\n"},
        // Written out by the matcher: a missing text is never taken as expected hidden.
        {"expect text Back vis",
         "Test failed: expected \"Back\" visible, but found \"Back\" not in widget hierarchy\n"},
    };
    for (const auto& c : visible_root) {
        run({c.line});
        // An expectation is decided in the frame it starts, so one frame per line is enough, and
        // take() empties the pipe for the next row.
        frame();
        const std::string out = m_pipe.take();
        EXPECT_NE(out.find(c.outcome), std::string::npos) << c.line << "\n" << out;
    }
    // A hidden window still exists for "wait ui", but "expect ui" sees it hidden.
    root()->set_alpha(0);
    // All three lines finish in one frame: the wait is satisfied at once, and a failed expectation
    // typed into a session does not stop the lines after it.
    run({"wait ui Options", "expect ui Options", "expect ui Options popped_out"});
    frame();
    const std::string out = m_pipe.take();
    EXPECT_NE(out.find("Test failed: expected \"Options\" visible, but found \"Options\" hidden\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("but found \"Options\" not visible\n"), std::string::npos) << out;
}

TEST_F(cli_expect_test, a_text_stands_clear_of_what_its_own_window_draws)
{
    add_controller("Page", m_root);
    // A page, and a popup over it whose title lies on the page's sentence.
    auto* page = new spy(root(), {0, 0, 800, 600}, "");
    // Rectangles are left, bottom, right, top. This sentence covers heights 400 to 420 and the
    // popup's title 410 to 430, so they overlap by 10 units, yet both must count as clear because
    // they lie under different windows.
    new spy(page, {100, 400, 700, 420}, "What would you like to install?");
    auto* popup = new spy(root(), {100, 200, 700, 500}, "");
    new spy(popup, {120, 410, 400, 430}, "SETTINGS");
    // Room kept under the title by a spacer, which draws nothing.
    new gui_spacer(popup, 0, 0);
    // The spacer is the child just added, hence back(); this must come before another widget is
    // added to the popup. Its top edge, 410, touches the bottom of the title, so it would spoil
    // the title's result if it counted as something drawn.
    popup->children().back()->set_bounds({120, 402, 680, 410});
    // A heading that runs into its box, and one a few units away from its own.
    new spy(popup, {120, 300, 300, 320}, "Proxy host");
    // Starts at 296 while the heading ends at 300: an overlap of 4 units.
    new spy(popup, {296, 300, 680, 320}, "first box");
    new spy(popup, {120, 250, 200, 270}, "Port");
    // Starts at 203 while "Port" ends at 200: no overlap, but the gap of 3 is still too small to
    // count as clear.
    new spy(popup, {203, 250, 680, 270}, "second box");
    const struct {
        const char* line;
        const char* outcome;
    } cases[] = {
        {"expect text SETTINGS clear", "Test succeeded: found \"SETTINGS\" (120, 410, 400, 430) stands clear\n"},
        {"expect text \"What would you like to install?\" clear", "stands clear\n"},
        {"expect text \"Proxy host\" clear",
         "but found \"Proxy host\" (120, 300, 300, 320) overlaps \"first box\" (296, 300, 680, 320)\n"},
        {"expect text Port clear", "but found \"Port\" (120, 250, 200, 270) is 3 from \"second box\""},
    };
    for (const auto& c : cases) {
        run({c.line});
        frame();
        const std::string out = m_pipe.take();
        EXPECT_NE(out.find(c.outcome), std::string::npos) << c.line << "\n" << out;
    }
}

TEST_F(cli_expect_test, a_failure_in_a_script_takes_a_screenshot_and_skips_to_the_next_test)
{
    in_temp_folder folder;
    CLI_set_screenshot_hooks(&fake_capture::hooks);
    // Lines from the script session behave differently from those typed into the fixture's
    // session: its output goes to standard output rather than to the pipe, and a failure asks for
    // a screenshot and skips ahead.
    CLI_session& script = CLI_script_session();
    for (const char* line : {"test first", "subtest part", "expect text NoSuchText", "echo skipped", "end",
                             "echo after", "test next", "echo next"})
        ASSERT_TRUE(script.execute_line(line));
    // Capturing starts after the lines are queued but before a frame runs, since it is the frames
    // that carry them out and print.
    testing::internal::CaptureStdout();
    captured_frames(4);
    const std::string out = talvor_test::captured_stdout();

    // The order matters: the screenshot is put in front of what is still queued, and the next line
    // carried out after it is the subtest's "end", so the subtest is closed properly although its
    // remaining lines are dropped.
    EXPECT_NE(out.find("Test failed: expected \"NoSuchText\" visible, but found \"NoSuchText\" not in widget "
                       "hierarchy\nExecuting:     screenshot Expected NoSuchText visible\nExecuting:     end\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("Executing:     echo next\nnext\n"), std::string::npos) << out;
    // The picture is named after the expectation, without the quotes that the report puts around
    // the text.
    EXPECT_EQ(fake_capture::requests, std::vector<std::string>{"Expected NoSuchText visible"});
    EXPECT_TRUE(std::filesystem::exists("Output/Expected NoSuchText visible_1.png"));
    ASSERT_EQ(m_alerts.alerts().size(), 1u);
    EXPECT_EQ(m_alerts.alerts()[0].lines[3], "In test: first > part");
    EXPECT_EQ(cli_test_context::get().m_failures, 1);
    // "end" closed the subtest with its failure kept for the test's summary.
    EXPECT_NE(cli_test_context::get().m_test_errors.find("Error(s) in subtest part:\nTest failed:"), std::string::npos);
}

TEST_F(cli_expect_test, a_failing_script_line_names_its_file_and_line_and_what_was_visible)
{
    // Two temporary folders are in use: this one is the working folder and receives the pictures,
    // while the other holds the script file.
    in_temp_folder folder;
    CLI_set_screenshot_hooks(&fake_capture::hooks);
    new spy(root(), {0, 0, 100, 20}, "Next");
    new spy_button(root(), {0, 30, 100, 50}, "Cancel");
    auto* hidden = new spy(root(), {0, 60, 100, 80}, "Secret");
    hidden->set_alpha(0);
    new spy(root(), {0, 90, 100, 110}, "Next");  // listed once
    talvor_test::temp_dir dir;
    const std::string path = dir.file("flow.txt");
    // Blank lines, comments and CR line ends count as an editor counts them.
    talvor_test::write_file(path,
                            "I\n1000 Version\nCLI_SCRIPT\ntest flow\r\n\n# waits next\n"
                            "expect text Missing\nend\ntest second\n   wait text Gone 0\nend\n");
    testing::internal::CaptureStdout();
    CLI_queue_ui_scripts(path);
    // Both tests fail and each failure waits for its own picture, so more frames are needed than
    // there are failing lines.
    captured_frames(8);
    const std::string out = talvor_test::captured_stdout();

    // The visible texts come in the order of the widgets. The second "Next" is not repeated and
    // the transparent "Secret" is left out, while the button is listed by the text it shows.
    EXPECT_NE(
        out.find("Test failed: expected \"Missing\" visible, but found \"Missing\" not in widget hierarchy\n" + path +
                 ":7: expected \"Missing\" visible, but found \"Missing\" not in widget hierarchy\n"
                 "Visible texts: \"Next\", \"Cancel\"\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(path + ":10: expected text \"Gone\" in the widget hierarchy, but found it was missing\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Secret"), std::string::npos) << out;
    const auto alerts = m_alerts.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].file, path);
    EXPECT_EQ(alerts[0].line, 7);
    EXPECT_EQ(alerts[1].line, 10);

    // A typed line has no script line: its failure says nothing more, and the alert names the shell.
    run({"expect text Missing"});
    frame();
    // The whole output is compared, which also shows that a failure typed into a session takes no
    // screenshot.
    EXPECT_EQ(m_pipe.take(),
              "Executing:     expect text Missing\nexpect text Missing\nTest failed: expected "
              "\"Missing\" visible, but found \"Missing\" not in widget hierarchy\n");
    EXPECT_EQ(m_alerts.alerts().back().file, "core/CLI/CLI_testing");
}

TEST_F(cli_expect_test, wait_gone_ends_once_the_text_has_gone_or_reports_that_it_stayed)
{
    auto* busy = new spy(root(), {0, 0, 100, 20}, "Checking files");
    // The text is matched by part and without regard to case, so "checking" finds "Checking files"
    // and the wait goes on while that widget is visible.
    run({"wait gone checking", "echo after"});
    frames(3);
    EXPECT_EQ(m_pipe.take(), "Executing:     wait gone checking\n");
    busy->set_alpha(0);  // hidden counts as gone, as it does for "expect text ... hidden"
    frame();
    EXPECT_EQ(m_pipe.take(), "Executing:     echo after\nafter\n");

    new spy(root(), {0, 30, 100, 50}, "Still here");
    run({"wait gone Still 1", "echo after"});
    // One second is 30 frames; the extra five allow for rounding and for the echo that follows.
    frames(35);
    EXPECT_EQ(m_pipe.take(),
              "Executing:     wait gone Still 1\nwait gone Still 1\nTest failed: expected text "
              "\"Still\" gone from the widget hierarchy, but found it was still there after 1.0 "
              "seconds\nExecuting:     echo after\nafter\n");
}

TEST_F(cli_expect_test, a_script_past_its_deadline_fails_at_its_line_and_ends_the_run)
{
    in_temp_folder folder;
    CLI_set_screenshot_hooks(&fake_capture::hooks);
    new spy(root(), {0, 0, 100, 20}, "Downloading");
    talvor_test::temp_dir dir;
    const std::string path = dir.file("late.txt");
    talvor_test::write_file(path,
                            "I\n1000 Version\nCLI_SCRIPT\ntest late\nwait text Finished\nend\n"
                            "test after\necho never\nend\n");
    double now = 0;
    // The deadline reads its own clock, the local variable captured by reference, so running
    // frames does not bring it closer; only the assignments below do. Nothing else is handed the
    // object: it applies by existing, and it is destroyed before the variable it reads.
    cli_script_deadline deadline(90, [&now] { return now; });
    testing::internal::CaptureStdout();
    CLI_queue_ui_scripts(path);
    captured_frames(3);
    EXPECT_FALSE(QORVIS_quit_requested());
    // Just short of the limit nothing may happen: no failure is counted and no quit is asked for,
    // though the wait has no time-out of its own.
    now = 89.9;
    captured_frames(2);
    EXPECT_FALSE(QORVIS_quit_requested());
    EXPECT_EQ(cli_test_context::get().m_failures, 0);
    now = 90;
    captured_frames(4);
    const std::string out = talvor_test::captured_stdout();
    EXPECT_NE(out.find(path + ":5: expected text \"Finished\" in the widget hierarchy, but found it was missing at "
                              "the run's deadline of 90 seconds\nVisible texts: \"Downloading\"\n"),
              std::string::npos)
        << out;
    // The second test was still queued when the deadline came, and it must not start: not even its
    // command lines are printed.
    EXPECT_EQ(out.find("never"), std::string::npos) << out;
    EXPECT_EQ(fake_capture::requests, std::vector<std::string>{"Expected text Finished in the widget hierarchy"});
    EXPECT_EQ(cli_test_context::get().m_failures, 1);
    EXPECT_TRUE(QORVIS_quit_requested());
}

TEST_F(cli_expect_test, screenshots_wait_for_their_own_picture_and_never_for_ever)
{
    in_temp_folder folder;
    // No capture is installed yet. All five lines still finish in a single frame, because a
    // refused screenshot has nothing to wait for.
    run({"screenshot", "screenshot", "screenshot ../outside", "screenshot /tmp/x", "echo done"});
    frame();
    // No capture in this program: said at once, and the script goes on.
    const std::string refused = m_pipe.take();
    EXPECT_EQ(refused.find("Executing:     screenshot\nERROR: This program cannot take screenshots; no "
                           "screenshot \"cli_screenshot\".\n"),
              0u);
    EXPECT_NE(refused.find("\"../outside\" leaves the output folder"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"/tmp/x\" leaves the output folder"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Executing:     echo done\ndone\n"), std::string::npos) << refused;
    // Two screenshots without a capture and two with names outside the output folder make four
    // failures; the counts further down build on this number.
    EXPECT_EQ(cli_test_context::get().m_failures, 4) << "a screenshot not taken fails the run";

    CLI_set_screenshot_hooks(&fake_capture::hooks);
    run({"screenshot", "screenshot", "echo done"});
    // The first request is made in this frame and its file is written at the end of it. The second
    // command must not start yet, as the first has still to see its picture done.
    captured_frames(1);
    EXPECT_EQ(m_pipe.take(), "Executing:     screenshot\n");
    captured_frames(3);
    EXPECT_EQ(m_pipe.take(), "Executing:     screenshot\nExecuting:     echo done\ndone\n");
    // Both commands use the same default name, so two numbered files show that the second waited
    // for a picture of its own instead of taking the first one's.
    EXPECT_TRUE(std::filesystem::exists("Output/cli_screenshot_1.png"));
    EXPECT_TRUE(std::filesystem::exists("Output/cli_screenshot_2.png"));
    EXPECT_EQ(cli_test_context::get().m_failures, 4);

    fake_capture::write_error = "No space left on device";  // taken, but the file failed
    run({"screenshot full", "echo done"});
    // The fake still serves the request, so the command ends quickly. The error comes from
    // failure(), which tells a picture that was taken but not stored from one that was never
    // taken.
    captured_frames(3);
    EXPECT_EQ(m_pipe.take(),
              "Executing:     screenshot full\nERROR: The screenshot \"full\" was not written: No space "
              "left on device\nExecuting:     echo done\ndone\n");
    fake_capture::write_error.clear();
    EXPECT_EQ(cli_test_context::get().m_failures, 5);

    fake_capture::serve = false;  // no frame is ever drawn
    run({"screenshot stuck", "echo done"});
    // Ten seconds are 300 frames, so 320 go past the limit. The command then fails, and the echo
    // shows that the queue moves on.
    captured_frames(320);
    EXPECT_NE(m_pipe.take().find("ERROR: The screenshot \"stuck\" was not taken within 10 seconds.\nExecuting:     "
                                 "echo done\n"),
              std::string::npos);
    EXPECT_EQ(cli_test_context::get().m_failures, 6);
}

TEST_F(cli_expect_test, dumps_list_captions_and_buttons)
{
    new spy_text_box(root(), {0, 0, 100, 20}, "Install folder");
    // A text box without a caption cannot be named in the dump, so it is counted in the "Skipped"
    // line instead.
    new spy_text_box(root(), {0, 40, 100, 60}, "");
    auto* sound = new spy_checkbox(root(), {0, 80, 100, 100}, "Sound", false);
    sound->set_help_text("Plays sounds");
    auto* plain = new spy_button(root(), {0, 120, 100, 140}, "");
    plain->m_button_text = "Apply";
    // The checkbox is listed among the buttons, by its shown text and its help text. The plain
    // button shows no text and has no help, so its button text stands alone.
    run({"dump text_boxes", "dump buttons"});
    frame();
    EXPECT_EQ(m_pipe.take(),
              "Executing:     dump text_boxes\nInstall folder\nSkipped 1 text boxes due to missing "
              "debug labels\nExecuting:     dump buttons\nSound: Plays sounds\nApply\n");
}

TEST_F(cli_expect_test, the_frame_rate_file_holds_frames_per_simulated_second_inside_the_output_folder)
{
    in_temp_folder folder;
    run({"monitor fps speed", "wait 10", "end monitor", "monitor fps ../escape", "end monitor"});
    // The ten seconds end after 300 or 301 frames and the rest let the later lines run. Dividing
    // by 10 gives 30.0 or 30.1, which is why only the first two characters are compared.
    frames(305);
    std::ifstream in("Output/speed.fps");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 2), "30") << text;  // 300 or 301 frames in 10 s
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Seen from the output folder, "../escape" would land in the working folder, so that is where
    // the file must be absent.
    EXPECT_FALSE(std::filesystem::exists("escape.fps"));

    CLI_execution_context context;
    context.m_fps_name = "empty";
    // The start is set to the present moment, so no time has passed and no frame has been counted.
    // Zero divided by zero is not a number, and it must be reported rather than written as a rate.
    context.m_fps_start = now();
    testing::internal::CaptureStdout();
    CLI_write_fps_file_now(context);
    EXPECT_EQ(talvor_test::captured_stdout().find("Got NaN. Time was 0.000000"), 0u);
}

namespace {

// A floating window manager that puts each window over the root controller's tree.
struct fake_windows {
    // Each test sets this to its own root controller and clears the lists it uses, because these
    // statics outlive the test that filled them.
    static inline gui_widget_controller* root = nullptr;
    static inline std::vector<gui_widget_controller*> open;
    static inline gui_rect last_rect;
    // The root controller counts as a window although it is never put in the open list.
    static bool has(gui_widget_controller* c)
    {
        return c == root || std::find(open.begin(), open.end(), c) != open.end();
    }
    static bool shown(gui_widget_controller* c) { return has(c); }
    // Kept apart from the open list: a popped out window remains open and visible.
    static inline std::vector<gui_widget_controller*> popped_out;
    static bool popped(gui_widget_controller* c)
    {
        return std::find(popped_out.begin(), popped_out.end(), c) != popped_out.end();
    }
    static void pop(gui_widget_controller* c) { popped_out.push_back(c); }
    static bool open_window(gui_widget_controller* c, int l, int b, int r, int t)
    {
        last_rect = {l, b, r, t};
        // The window's widget and controller are both hung under the root, so that searches which
        // walk down from the root find them. The bounds are given once the widget has its parent.
        c->root_widget()->set_parent(root->root_widget());
        root->add_child(c, root->root_widget());
        c->root_widget()->layout(last_rect);
        open.push_back(c);
        return true;
    }
    static void close_window(gui_widget_controller* c)
    {
        // The window is forgotten and detached from the root before it is marked for deletion, so
        // neither this list nor the root's tree still refers to it when it is deleted later.
        std::erase(open, c);
        c->root_widget()->set_parent(nullptr);
        root->remove_child(c);
        c->destroy_later();
    }
    static constexpr CLI_window_hooks hooks = {&has, &shown, &popped, &pop, &open_window, &close_window};
};

}  // namespace

TEST_F(cli_expect_test, a_label_with_a_duration_shows_its_banner_until_the_time_has_passed)
{
    fake_windows::root = m_root;
    fake_windows::open.clear();
    CLI_set_window_hooks(&fake_windows::hooks);
    // The first label has no duration, so finding exactly one banner after the first frame shows
    // that it opened none. The quotes keep "Big one" together as the text, leaving 1 as the
    // duration.
    run({"label Quick", "label \"Big one\" 1", "echo after"});
    frame();
    // Without a duration: no banner, and the next command starts in the same frame.
    EXPECT_EQ(m_pipe.take(), "Executing:     label Quick\nExecuting:     label Big one 1\n");
    ASSERT_EQ(CLI_find_controllers_by_name("Banner Overlay Window").size(), 1u);
    // The banner is laid over the full width and height of the root screen.
    EXPECT_EQ(fake_windows::last_rect, (gui_rect{0, 0, 1280, 768}));
    CLI_widget_list shown;
    CLI_find_widgets_by_text("Big one", shown);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(cli_test_context::get().m_label, "Big one");
    // The banner opened in the frame before these, so the last of them comes 29/30 of a second
    // later and the queue must still be held.
    frames(29);
    EXPECT_EQ(m_pipe.take(), "");
    frames(2);  // the first frame past 1 s closes it and the queue goes on
    EXPECT_EQ(m_pipe.take(), "Executing:     echo after\nafter\n");
    EXPECT_TRUE(CLI_find_controllers_by_name("Banner Overlay Window").empty());
    EXPECT_TRUE(fake_windows::open.empty());
}

TEST_F(cli_expect_test, pop_out_moves_a_shown_window_and_names_one_that_is_missing)
{
    fake_windows::root = m_root;
    fake_windows::open.clear();
    fake_windows::popped_out.clear();
    CLI_set_window_hooks(&fake_windows::hooks);
    gui_widget_controller* popup = add_controller("Settings");
    // The test opens this window itself, through the same function the hooks point to, and so has
    // to close it again below.
    ASSERT_TRUE(fake_windows::open_window(popup, 0, 0, 400, 300));
    run({"pop_out Settings", "expect ui Settings popped_out", "pop_out Nowhere"});
    frames(3);
    // One entry means that the window was popped out once and that the missing name led to no
    // call.
    EXPECT_EQ(fake_windows::popped_out, std::vector<gui_widget_controller*>{popup});
    const std::string out = m_pipe.take();
    EXPECT_EQ(out.find("Settings\" visible, but not popped out"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Nowhere\" missing from the widget hierarchy"), std::string::npos) << out;
    fake_windows::close_window(popup);
    // The closed controller is only marked for deletion; this frame gives the idle pass its chance
    // to delete it.
    frame();
    CLI_set_window_hooks(nullptr);
}

// The shell's windows are the floating window manager's; the root screen outside the manager is
// the whole main window, a window of its own.
TEST_F(cli_expect_test, window_questions_are_answered_by_the_floating_window_manager)
{
    CLI_install_floating_windows();
    const CLI_window_hooks& w = CLI_windows();
    EXPECT_TRUE(w.has_window(m_root));
    EXPECT_TRUE(w.is_visible(m_root));
    EXPECT_FALSE(w.is_popped_out(m_root));
    gui_widget_controller* inner = add_controller("inner", m_root);
    EXPECT_FALSE(w.has_window(inner));
    // The inner controller has no window of its own, so the search goes up its parents to the
    // root.
    EXPECT_EQ(CLI_window_controller_of(inner), m_root);

    gui_widget_controller* popup = add_controller("popup");
    ASSERT_TRUE(w.open_window(popup, 0, 0, 400, 300));
    EXPECT_TRUE(GUI_window_mgr()->has_window(popup));
    EXPECT_TRUE(w.is_visible(popup));
    EXPECT_FALSE(w.is_popped_out(popup));
    gui_widget_controller* nested = add_controller("nested", popup);
    EXPECT_EQ(CLI_window_controller_of(nested), popup);
    // Closing does not delete the controller at once, so the pointer can still be asked about in
    // the next two checks. They have to come before the frame that deletes it.
    w.close_window(popup);
    EXPECT_FALSE(w.has_window(popup));
    EXPECT_FALSE(w.is_visible(popup));
    frame();  // the idle pass deletes the closed window's controller (ASan would see a leak)
    CLI_set_window_hooks(nullptr);
}

namespace {

// Writes to the same event list as the spy widgets, so the order of the calls can be compared as
// plain text.
struct command_spy : cmnd_handler {
    void command_begin(int) override { events().push_back("begin"); }
    void command_continue(int, float, float) override { events().push_back("continue"); }
    void command_end(int) override { events().push_back("end"); }
};

}  // namespace

TEST_F(cli_expect_test, a_named_command_is_begun_continued_each_frame_and_ended_after_its_time)
{
    command_spy spy;
    // The manager is given a pointer to a local object, so the handler has to be taken out again
    // before the test returns.
    cmnd_mgr::get().set_command_handler(cmnd_menu, &spy);
    // For 0.1 seconds the command begins in frame 1 and is continued in frames 2 to 5. Frame 4
    // lies three steps of 1/30 after the start, which is not yet past the time, so the end comes
    // in frame 5. Without a duration, begin and end share one frame with no continue between them.
    const struct {
        const char* line;
        int frames;
        std::vector<std::string> calls;
    } cases[] = {
        {"command sim/operation/show_menu", 1, {"begin", "end"}},
        // Ended in the first frame 0.1 s after the start, after that frame's continue.
        {"command sim/operation/show_menu 0.1", 5, {"begin", "continue", "continue", "continue", "continue", "end"}},
        {"command sim/no/such 0.1", 5, {}},  // the do-nothing command: only the wait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        events().clear();
        run({c.line, "echo after"});
        frames(c.frames);
        EXPECT_EQ(events(), c.calls);
        EXPECT_NE(m_pipe.take().find("after\n"), std::string::npos);
    }
    // A session that goes away ends what it holds.
    events().clear();
    run({"command sim/operation/show_menu 10"});
    // The first frame begins the command and the second continues it; the end can then only come
    // from the session being destroyed.
    frames(2);
    m_session.reset();
    EXPECT_EQ(events(), (std::vector<std::string>{"begin", "continue", "end"}));
    cmnd_mgr::get().set_command_handler(cmnd_menu, nullptr);
}
