// The shell's start-up, frame and end as the program calls them, and the output-file names.
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_hooks.h"
#include "core/GUI/GUI_env.h"
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_gui_env.h"
#include "core/ui/MACIBM_window_host.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_output_path.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/pref_groups.h"
#include "core/ui/reno_class.h"
#include "core/ui/wmgr_interactions.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "tests/support/test_support.h"

#include "messaging/UTL_notifiable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

// Runs the shell's start-up, pre-frame step, per-frame step and shutdown, and checks what they
// leave in process-wide state and on disk. Each test gets its own temporary directory, which
// serves as working directory and as XDG_CONFIG_HOME, so relative Output/ paths land inside it.
// The environment hooks, key bindings, command handlers, proxy and command line outlive a test, so
// whatever a test installs has to be taken out again. TearDown shuts the shell down even where a
// test already did so or never started it, so shutdown must tolerate such extra calls.
class shell_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.str().c_str(), 1);
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    void TearDown() override
    {
        MACIBM_shell_shutdown(false);
        // m_dir is destroyed only after TearDown, so the process has to leave the directory first.
        std::filesystem::current_path(m_old_cwd);
        unsetenv("XDG_CONFIG_HOME");
        // An option parsed by one test, such as --script, would otherwise change how the shell
        // behaves in the next.
        g_command_line.clear();
    }
    temp_dir m_dir;
    std::filesystem::path m_old_cwd;
};

struct counter : cmnd_handler {
    int continues = 0;
    float held = 0;
    // held keeps the h of the latest call, not a sum.
    void command_continue(int, float h, float) override { ++continues, held = h; }
};

TEST_F(shell_test, the_toolkit_reads_the_shell_between_start_up_and_shutdown)
{
    MACIBM_shell_init();
    gui_env& env = GUI_env();
    EXPECT_EQ(&env, &MACIBM_gui_env());
    EXPECT_EQ(&GUI_window_host(), &MACIBM_window_host());
    MACIBM_set_in_modal_frame(true);
    EXPECT_TRUE(env.modal_frame_active());
    MACIBM_set_in_modal_frame(false);
    EXPECT_FALSE(env.modal_frame_active());
    EXPECT_FLOAT_EQ(env.ui_scale(), wmgr_get_ui_scale());
    // No window: no pointer and nothing to clamp focus rings to.
    float x = 0, y = 0;
    gui_rect bounds;
    EXPECT_FALSE(env.pointer_position(&x, &y));
    EXPECT_FALSE(env.all_windows_bounds(bounds));
    // No window either for the floating windows: nothing to place them on, no pop-out.
    EXPECT_EQ(GUI_window_host().count_windows(), 0);
    EXPECT_FALSE(GUI_window_host().main_window_bounds(bounds));
    MACIBM_shell_shutdown(false);
    // GUI_env() is asked again because env still refers to the shell's object; after shutdown the
    // toolkit must answer with another one.
    EXPECT_NE(&GUI_env(), &MACIBM_gui_env());
    EXPECT_NE(&GUI_window_host(), &MACIBM_window_host());
}

TEST_F(shell_test, a_frame_continues_held_keys_and_advances_the_clock)
{
    g_command_line.clear();
    MACIBM_shell_init();
    EXPECT_EQ(reno_class::get().m_texture_res, 5);
    EXPECT_EQ(reno_class::get().m_comp_texes, 1);
    ASSERT_EQ(wmgr_key_state::get().m_bindings.size(), 3u);

    MACIBM_ui_state& ui = MACIBM_get_ui_state();
    // One-frame input state is set by hand here, so that the zeros checked below can only come
    // from the pre-frame step.
    ui.escape_pressed = true;
    ui.key_went_down = 1;
    wmgr_get_mouse_state().button[1].pressed_this_frame = 1;
    // The pre-frame step also runs the recorder's step, except in a modal frame.
    static int recorder_steps = 0;
    interaction_recorder_hooks recorder;
    // The lambda captures nothing, which is why the counter it raises is static.
    recorder.per_frame = [] { ++recorder_steps; };
    interaction_set_recorder_hooks(&recorder);
    MACIBM_shell_pre_frame();
    EXPECT_FALSE(ui.escape_pressed);
    EXPECT_EQ(ui.key_went_down, 0);
    EXPECT_EQ(wmgr_get_mouse_state().button[1].pressed_this_frame, 0);
    MACIBM_set_in_modal_frame(true);
    MACIBM_shell_pre_frame();
    MACIBM_set_in_modal_frame(false);
    // The hooks were passed by address and recorder is a local, so they are withdrawn before it
    // goes out of scope.
    interaction_set_recorder_hooks(nullptr);
    EXPECT_EQ(recorder_steps, 1);

    counter handler;
    cmnd_mgr::get().set_command_handler(cmnd_menu, &handler);
    // Nothing is held yet, so this frame adds no continue; only the two frames after the key press
    // count, which gives 2.
    MACIBM_shell_per_frame();
    wmgr_key_state::get().dispatch_key_bindings(27, zorm_DownFlag);
    MACIBM_shell_per_frame();
    MACIBM_shell_per_frame();
    EXPECT_EQ(handler.continues, 2);
    EXPECT_GE(handler.held, 0.0f);
    EXPECT_DOUBLE_EQ(UTL_frame_clock_seconds(), xtim_class::get().elapsed());
    wmgr_key_state::get().dispatch_key_bindings(27, zorm_UpFlag);
    // The handler is a local too and must be unregistered before the test returns.
    cmnd_mgr::get().set_command_handler(cmnd_menu, nullptr);
    EXPECT_EQ(cmnd_mgr::get().hold_count(cmnd_menu), 0);
}

TEST_F(shell_test, shutdown_saves_the_installer_preferences_only_outside_automated_runs)
{
    // Whatever keeps state hears of the end (2, 9, 0) before the preferences are written.
    struct listener : UTL_notifiable {
        std::vector<std::string> heard;
        void notify(std::uint32_t c, std::uint32_t s, std::int64_t v) override
        {
            // Noting whether the file exists at the moment of the call puts the order of notice
            // and save into the compared string.
            heard.push_back(std::to_string(c) + " " + std::to_string(s) + " " + std::to_string(v) +
                            (std::filesystem::exists(pref_installer_prefs_path()) ? " saved" : " unsaved"));
        }
    } l;
    // True alone would save, as the last case shows; with --script it must not. The saving case
    // comes last because its file would spoil the checks for absence.
    g_command_line.parse_text("--script");
    MACIBM_shell_init();
    MACIBM_shell_shutdown(true);
    EXPECT_FALSE(std::filesystem::exists(pref_installer_prefs_path()));

    g_command_line.clear();
    MACIBM_shell_init();
    MACIBM_shell_shutdown(false);
    EXPECT_FALSE(std::filesystem::exists(pref_installer_prefs_path()));
    EXPECT_TRUE(l.heard.empty()) << "neither an automated run nor a fatal end says anything";
    MACIBM_shell_init();
    MACIBM_shell_shutdown(true);
    EXPECT_TRUE(std::filesystem::exists(pref_installer_prefs_path()));
    EXPECT_EQ(l.heard, std::vector<std::string>{"2 9 0 unsaved"});
}

TEST_F(shell_test, startup_step_reads_and_saves_the_installer_preferences)
{
    g_command_line.clear();
    write_file(pref_installer_prefs_path(), "I\n10 Version\n_lang 0\n_proxy_host p:1\n");
    const UTL_startup_step step = MACIBM_shell_startup_step();
    ASSERT_TRUE(step.init(step.context));
    std::string proxy;
    UTL_http_get_proxy(proxy);
    EXPECT_EQ(proxy, "p:1");
    // Changed after loading, so the file compared below proves that shutdown writes the current
    // value and not the one it read. _get_beta, absent from the input, is written as 0.
    UTL_http_set_proxy("p:2");
    step.shutdown(step.context);
    EXPECT_EQ(talvor_test::read_file(pref_installer_prefs_path()),
              "I\n10 Version\n_lang 0\n_get_beta 0\n_proxy_host p:2\n");
    UTL_http_set_proxy("");
    const UTL_frame_participant frame = MACIBM_shell_frame_participant();
    EXPECT_GT(frame.order, UTL_FRAME_TEST_SHELL);
    EXPECT_LT(frame.order, UTL_FRAME_RUN_LOOP);
}

TEST_F(shell_test, output_names_are_unique_and_stay_in_the_output_folder)
{
    EXPECT_EQ(MACIBM_unique_output_path("shot", ".png"), "Output/shot_1.png");
    EXPECT_TRUE(std::filesystem::is_directory("Output"));
    // Asking for a name creates the folder but not the file, so number 1 has to be occupied by
    // hand before 2 is offered.
    write_file(m_dir.path() / "Output/shot_1.png", "x");
    EXPECT_EQ(MACIBM_unique_output_path("shot", ".png"), "Output/shot_2.png");
    // A name that already starts with Output/ does not get the prefix twice.
    EXPECT_EQ(MACIBM_unique_output_path("Output/sub/shot", ".png"), "Output/sub/shot_1.png");
    EXPECT_TRUE(std::filesystem::is_directory("Output/sub"));
    EXPECT_EQ(MACIBM_unique_output_path("", ".png"), "Output/_1.png");

    // With an empty name the recording's path supplies one, stripped of folder and extension:
    // /rec/flight.ixn gives flight.
    MACIBM_set_recording_path_source([] { return std::string("/rec/flight.ixn"); });
    EXPECT_EQ(MACIBM_unique_output_path("", ".png"), "Output/flight_1.png");
    MACIBM_set_recording_path_source(nullptr);

    // Parent steps at the start or in the middle, absolute paths, backslashes and colons are each
    // refused with an empty result.
    for (const char* bad : {"../escape", "/tmp/abs", "a/../../b", "a\\b", "c:x"})
        EXPECT_EQ(MACIBM_unique_output_path(bad, ".png"), "") << bad;
    EXPECT_FALSE(std::filesystem::exists(m_dir.path().parent_path() / "escape_1.png"));

    std::string long_name;
    // 80 two-byte characters make 160 bytes. The cut leaves 7 + 92 = 99 bytes before the suffix; a
    // 93rd byte of the name would be half a character.
    for (int i = 0; i < 80; ++i) long_name += "\xC3\xA4";
    const std::string path = MACIBM_unique_output_path(long_name, ".png");
    EXPECT_EQ(path.size(), 99u + 6u);  // "Output/" and 46 whole two-byte characters, then "_1.png"
}

}  // namespace
