// The interaction recorder and player: the file format, scheduling, sources, the end of a
// playback, and a recorded session of spy widgets replayed by "replay" to the same end state.
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_mouse.h"
#include "core/testing/interaction_recorder.h"
#include "core/types/UTL_product.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_keys.h"
#include "tests/CLI/ui_spies.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace cli_test;

namespace {

using strings = std::vector<std::string>;

// A window-like source: records what reaches it and plays back through the same entry points.
class spy_source : public interaction_recording_source, public interaction_sink {
public:
    // Records whose first field is 3 go to a source built with the default id; the recordings
    // below rely on that.
    explicit spy_source(int id = 3) : interaction_recording_source(id) {}
    void take_interactions(std::vector<interaction_record>& list) override
    {
        m_taken.push_back(list.size());
        m_queue.take(list);
    }
    void clear_interactions() override { m_queue.reversed.clear(); }
    // The queue calls back into this object as the sink, so played input runs through the same
    // mouse_down and key_down as live input.
    void play_frame(int frame) override { m_queue.play_frame(frame, *this); }
    bool has_pending() const override { return !m_queue.reversed.empty(); }

    void mouse_down(int x, int y, int button) override
    {
        record(interaction_mouse_down, {double(x), double(y), double(button)});
        GUI_mouse_down(event(x, y, button), 1);
    }
    void mouse_up(int x, int y, int button) override
    {
        record(interaction_mouse_up, {double(x), double(y), double(button)});
        GUI_mouse_up(event(x, y, button));
    }
    void replayed_mouse_move(int x, int y) override { record(interaction_mouse_move, {double(x), double(y)}); }
    void mouse_wheel(int x, int y, int axis, int clicks) override {}
    void key_down(int c, int code, int flags) override { key(interaction_key_down, c, code, flags); }
    void key_up(int c, int code, int flags) override { key(interaction_key_up, c, code, flags); }

    std::vector<std::size_t> m_taken;
    interaction_queue m_queue;

private:
    static gui_mouse_event event(int x, int y, int button)
    {
        gui_mouse_event e;
        e.x = float(x);
        e.y = float(y);
        e.button = button;
        e.count = 1;
        return e;
    }
    void key(int type, int c, int code, int flags)
    {
        // The parameters are character, key code and flags. The key then goes through the window
        // manager to the focused widget, outside GUI_idle, so the spy logs it without the idle
        // mark.
        record(type, {double(c), double(code), double(flags)});
        wmgr_handle_key(wmgr_key_state::get(), c, code, flags);
    }
};

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_text(const std::string& path, const std::string& text)
{
    // Relative paths land in the temporary folder that the fixture makes current. The parent
    // folders must exist, as ofstream does not create them. The unnamed stream closes at the end
    // of its statement, so a load right after it sees the whole text.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

// A line reads source, frame, type, parameter count, parameters: "3 12 0 3 (640 480 0 )" is source
// 3, frame 12, type 0 and three numbers. Whole values are written without a point, while 2.5 gets
// trailing zeros.
TEST(interaction_file, lines_round_trip_and_parameters_keep_their_written_form)
{
    const struct {
        std::vector<double> params;
        const char* line;
    } cases[] = {
        {{640, 480, 0}, "3 12 0 3 (640 480 0 )"},
        {{2.5}, "3 12 0 1 (2.500000000000000 )"},
        {{3, -2}, "3 12 0 2 (3 -2 )"},
        {{}, "3 12 0 0 ()"},
    };
    for (const auto& c : cases) {
        interaction_record r{12, 0, c.params, 3};
        EXPECT_EQ(interaction_format_line(r), c.line);
        std::vector<interaction_record> back;
        std::string error;
        ASSERT_TRUE(interaction_parse_file(std::string("I\n1 Version\n# comment\n") + c.line + "\n", back, error))
            << error;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].params, c.params);
        EXPECT_EQ(back[0].frame, 12);
        EXPECT_EQ(back[0].source, 3);
    }
    std::vector<interaction_record> back;
    std::string error;
    // A byte order mark, CRLF line ends and a blank last line are all accepted. 0.1 has no exact
    // binary form, so a value read in double precision would not equal double(0.1f).
    ASSERT_TRUE(interaction_parse_file("\xEF\xBB\xBFI\r\n1 Version\r\n3 0 2 2 (0.1 7 )\r\n\r\n", back, error));
    EXPECT_EQ(back[0].params[0], double(0.1f));  // parameters are single precision
}

// The frame limit is one hour at the playback rate of 30: 30 * 3600 = 108000 is read and 108001
// refused. The parameter count is held to 0 to 8 before the numbers are read, so 2000000000
// becomes 8 and fails on the three that are present.
TEST(interaction_file, malformed_files_are_refused_and_counts_are_clamped)
{
    const struct {
        const char* body;
        bool ok;
        std::size_t params;  // of the first line when read
    } cases[] = {
        {"3 0 4 3 (97 65 8 )\n", true, 3},
        {"3 0 4 -5 (97 )\n", true, 0},                // a negative count reads nothing
        {"3 0 4 9 (1 2 3 4 5 6 7 8 9 )\n", true, 8},  // clamped to 8
        {"3 0 4 2000000000 (97 65 8 )\n", false, 0},  // clamped, then too few numbers
        {"3 0 4 3 (97 65\n", false, 0},               // truncated
        {"3 0 4\n", false, 0},
        {"3 0 4 3 97 65 8 )\n", false, 0},  // no "("
        {"3 0 4 1 (1e300 )\n", false, 0},   // beyond single precision
        {"3 0 4 1 (nan )\n", false, 0},
        {"3 99999999999 4 0 ()\n", false, 0},  // frame beyond int
        {"3 108000 4 0 ()\n", true, 0},        // an hour after the start
        {"3 108001 4 0 ()\n", false, 0},       // more
        {"3 2147483647 4 0 ()\n", false, 0},
    };
    for (const auto& c : cases) {
        std::vector<interaction_record> back;
        std::string error;
        EXPECT_EQ(interaction_parse_file(std::string("I\n1 Version\n") + c.body, back, error), c.ok) << c.body;
        if (c.ok) {
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].params.size(), c.params) << c.body;
        } else {
            EXPECT_NE(error.find("line 3: "), std::string::npos) << error;
            EXPECT_TRUE(back.empty());
        }
    }
    std::vector<interaction_record> back;
    std::string error;
    for (const char* bad : {"", "X\n1 Version\n", "I\n2 Version\n", "I\n"}) {
        EXPECT_FALSE(interaction_parse_file(bad, back, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Runs each test with a temporary folder as the current one, because recordings live under the
// relative path Output/interactions. The recorder is a single shared instance, so it is reset both
// before and after a test.
class interaction_replay : public ui_fixture {
protected:
    void SetUp() override
    {
        ui_fixture::SetUp();
        m_folder = std::filesystem::temp_directory_path() / ("ixn_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        interaction_recorder::instance().reset();
    }
    void TearDown() override
    {
        interaction_recorder::instance().reset();
        // The modal flag outlives a test, so one that stops while it is set would otherwise hold
        // up the frames of the next.
        MACIBM_set_in_modal_frame(false);
        std::filesystem::current_path(m_old_cwd);
        std::filesystem::remove_all(m_folder);
        ui_fixture::TearDown();
    }
    // The pre-frame step, then the shell's and the toolkit's frame.
    void full_frame()
    {
        // A modal frame skips the recorder's step, while the shell and the toolkit still get
        // theirs.
        if (!MACIBM_in_modal_frame()) interaction_per_frame();
        frame();
    }
    interaction_recorder& rec() { return interaction_recorder::instance(); }

    std::filesystem::path m_folder;
    std::filesystem::path m_old_cwd;
};

TEST_F(interaction_replay, playback_starts_150_frames_after_the_load_reaches_every_source_and_ends)
{
    // With no hooks set, the first source is built without the recorder hearing of it, and the
    // install has to pick it up. The second one is built after the install; both must receive the
    // recording.
    interaction_set_recorder_hooks(nullptr);
    spy_source a;  // a window opened before the shell starts
    interaction_install_recorder();
    interaction_install_recorder();  // installed twice: still one list each
    spy_source b;
    spy_source other(0);
    auto* keys = new spy_keys(root(), {0, 0, 100, 20});
    ASSERT_TRUE(GUI_take_focus(keys));
    // Frame order, equal frames in file order; source 7 is no one's.
    write_text("Output/interactions/test.ixn",
               "I\n1 Version\n3 1 5 3 (97 65 16 )\n3 0 4 3 (97 65 8 )\n"
               "3 1 4 3 (98 66 8 )\n7 0 4 3 (99 67 8 )\n3 2 5 3 (98 66 16 )\n");
    EXPECT_EQ(rec().get_fixed_frame_rate(), -1.0f);
    ASSERT_TRUE(rec().load_recording("test.ixn"));
    EXPECT_EQ(rec().get_file_path(), "Output/interactions/test.ixn");
    EXPECT_EQ(rec().get_fixed_frame_rate(), 30.0f);
    EXPECT_TRUE(rec().is_replay_pending());
    // The load is followed by 149 steps without input, and playback starts on the 150th. At 30
    // frames a second that is a wait of five seconds.
    for (int i = 0; i < 149; ++i) interaction_per_frame();
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(rec().is_playing());
    interaction_per_frame();  // frame 0 plays in the step that starts the playback
    // There are two events because both sources with id 3 pass the key on. Both say F1, since
    // frame() never runs here and the spies' counter stands still.
    EXPECT_EQ(events(), (strings{"F1 key 97 65 8", "F1 key 97 65 8"}));
    EXPECT_EQ(a.m_taken, std::vector<std::size_t>{4});
    EXPECT_EQ(b.m_taken, std::vector<std::size_t>{4});
    EXPECT_TRUE(other.m_taken.empty());
    EXPECT_EQ(rec().get_double_click_time(), 0.5f);

    MACIBM_set_in_modal_frame(true);  // a modal frame holds the playback
    // is_playing() turns false while the playback is held, but the fixed rate stays at 30, which
    // tells a held playback from a finished one.
    EXPECT_FALSE(rec().is_playing());
    EXPECT_EQ(rec().get_fixed_frame_rate(), 30.0f);
    MACIBM_set_in_modal_frame(false);

    events().clear();
    interaction_per_frame();
    // One source plays its whole frame before the next one does, in file order: the release of 97,
    // then the press of 98.
    EXPECT_EQ(events(), (strings{"F1 key 97 65 16", "F1 key 98 66 8", "F1 key 97 65 16", "F1 key 98 66 8"}));
    EXPECT_TRUE(rec().is_playing());
    interaction_per_frame();  // the last frame: played, then idle
    EXPECT_FALSE(rec().is_playing());
    EXPECT_FALSE(rec().is_replay_pending());
    EXPECT_EQ(rec().get_fixed_frame_rate(), -1.0f);
}

TEST_F(interaction_replay, unreadable_recordings_schedule_nothing_and_replay_ends_at_once)
{
    write_text("Output/interactions/bad.ixn", "I\n1 Version\n3 0 4 3 (97\n");
    // A valid start, then far more than a session could have recorded (a sparse file).
    write_text("Output/interactions/huge.ixn", "I\n1 Version\n");
    std::filesystem::resize_file("Output/interactions/huge.ixn", interaction_recorder::k_max_recording_bytes + 1);
    // A replay that cannot start fails the run, naming the recording and why.
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"missing.ixn", "it could not be opened"}, {"bad.ixn", "line 3: "}, {"huge.ixn", "it is larger than 64 MiB"}};
    // The counter belongs to a shared context, so it is compared with its starting value and must
    // go up by one for each case.
    int failures = cli_test_context::get().m_failures;
    for (const auto& c : cases) {
        // The echo queued behind the replay shows that a failed one ends by itself and lets the
        // next command run.
        run({std::string("replay ") + c.name, "echo after"});
        frames(2);
        const std::string out = m_pipe.take();
        EXPECT_NE(
            out.find(std::string("Test failed: expected the recording \"") + c.name + "\" to play, but found " + c.why),
            std::string::npos)
            << out;
        EXPECT_EQ(cli_test_context::get().m_failures, ++failures) << c.name;
        EXPECT_NE(out.find("after"), std::string::npos) << c.name;
        EXPECT_FALSE(rec().is_replay_pending());
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rec().load_recording("huge.ixn"));
    EXPECT_NE(talvor_test::captured_stdout().find("huge.ixn: it is larger than 64 MiB"), std::string::npos);
    // A name that climbs out of the recordings folder, or is an absolute path, is refused.
    EXPECT_FALSE(rec().start_recording("../escape"));
    EXPECT_FALSE(rec().start_recording("/tmp/escape"));
}

TEST_F(interaction_replay, a_recorded_session_writes_reads_back_identically_and_replays_to_the_same_end_state)
{
    spy_source window;
    auto build = [&](spy_checkbox*& box, spy_keys*& keys) {
        box = new spy_checkbox(root(), {0, 100, 100, 120}, "Sound", false);
        keys = new spy_keys(root(), {0, 0, 100, 20});
        ASSERT_TRUE(GUI_take_focus(keys));
    };
    // The frame number is cut off because the replay happens on other frames than the recording:
    // "F4 up Sound" becomes " up Sound".
    auto dump = [](spy_checkbox* box, spy_keys* keys) {
        std::string out = std::string("checked=") + (box->m_checked ? "1" : "0") + " typed=" + keys->m_typed + "\n";
        for (const std::string& e : events()) out += e.substr(e.find(' ')) + "\n";  // without the frame
        return out;
    };
    spy_checkbox* box = nullptr;
    spy_keys* keys = nullptr;
    build(box, keys);

    ASSERT_TRUE(rec().start_recording("session"));
    full_frame();  // the countdown runs out: recording frame 0 comes next
    ASSERT_TRUE(rec().is_recording());
    full_frame();
    // The point lies inside the checkbox, which spans 0 to 100 across and 100 to 120 down. The
    // press and the release together toggle it once.
    window.mouse_down(50, 110, 0);
    full_frame();
    window.mouse_up(50, 110, 0);
    window.key_down('O', 79, 1 | zorm_DownFlag);
    full_frame();
    window.key_up('O', 79, 1 | zorm_UpFlag);
    // Press and release fall in the same recorded frame, so only the order of the records keeps
    // the press first on replay.
    window.key_down('k', 75, zorm_DownFlag);
    window.key_up('k', 75, zorm_UpFlag);
    full_frame();
    full_frame();
    const std::string recorded = dump(box, keys);
    const std::vector<interaction_record> made = rec().interactions();
    ASSERT_EQ(made.size(), 6u);

    const std::string path = rec().get_file_path();
    EXPECT_EQ(path, "Output/interactions/session_1.ixn");
    ASSERT_TRUE(rec().write_recording());
    std::vector<interaction_record> back;
    std::string error;
    ASSERT_TRUE(interaction_parse_file(read_text(path), back, error)) << error;
    ASSERT_EQ(back.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(back[i].frame, made[i].frame);
        EXPECT_EQ(back[i].type, made[i].type);
        EXPECT_EQ(back[i].params, made[i].params);
        EXPECT_EQ(back[i].source, made[i].source);
    }

    // A fresh screen, then the replay through the shell.
    delete box;
    delete keys;
    events().clear();
    // New widgets start unchecked and with nothing typed, so the state compared below can come
    // only from the replay. The window is kept, as the source with id 3 that plays the records.
    build(box, keys);
    run({"replay " + path, "echo replayed"});
    // The wait of 150 frames and the few recorded ones fit within 200; the bound stops a replay
    // that never ends from hanging the test.
    int n = 0;
    while (m_pipe.text.find("replayed\n") == std::string::npos && n++ < 200) full_frame();
    ASSERT_LT(n, 200) << "replay never ended";
    EXPECT_NE(m_pipe.text.find("Executing:     echo replayed"), std::string::npos);
    EXPECT_EQ(dump(box, keys), recorded);
    // Checked apart from the dump, as two sessions in which nothing happened would also compare
    // equal.
    EXPECT_TRUE(box->m_checked);
    EXPECT_EQ(keys->m_typed, "Ok");
}
