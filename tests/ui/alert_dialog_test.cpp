// The alert dialog in a real window: raised on the main thread it draws modal frames until
// Return (or its buttons) answer it, then brings back the screen that was up; a fatal report
// ends the process after its box; and the dialog ids set the root, size and origin.
#include "tests/GUI/gui_test_support.h"
#include "tests/ui/live_windows.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_dialogs.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/macibm_alert_wc.h"
#include "core/ui/qtim_class.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_shell.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace gui_test;

namespace {

// The window that gets the pushed keys. It is set in SetUp, and TearDown does nothing while it is
// null.
talvor_window* s_main = nullptr;

// What the frames of an open alert saw, and what they do.
struct alert_frames {
    int frames = 0;
    // Frames in which the alert's controller was the root. The first of them fills the fields
    // below and pushes the key, so this must be 0 before each alert.
    int with_alert_root = 0;
    SDL_Keycode key = SDLK_RETURN;  // pushed once the dialog has drawn a frame
    bool shoot = false;
    std::string texts[7];
    float rows_scroll = -1;  // how far the text rows can scroll; -1: no scroll area holds them
    bool buttons_in_view = false;
    float veil = -1;  // the alpha of the dark ground around the box; -1: it has none
};

// Appends each widget of the tree under w that is a T, w itself included, parents before their
// children. w must not be null.
template <class T>
void collect(gui_widget* w, std::vector<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    for (gui_widget* c : w->children()) collect(c, out);
}

// Shared edges count as inside. The vertical axis points up: bottom is the smaller value.
bool inside(const gui_rect& in, const gui_rect& out)
{
    return in.left >= out.left && in.right <= out.right && in.bottom >= out.bottom && in.top <= out.top;
}
alert_frames s_seen;

// Queues a press and its release, addressed to the main window. SDL copies each event, so the
// local may go; the dialog gets the key when the queue is next read, not inside this call.
void push_key(SDL_Keycode sym, SDL_Scancode sc)
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(s_main->m_platform->window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
}

// Runs as a draw step of each modal frame. MACIBM_alert does not return until the dialog is
// answered, so a test can only look at the open dialog, and answer it, from in here.
void on_frame(void*)
{
    macibm_alert_wc* alert = MACIBM_alert_controller();
    ++s_seen.frames;
    if (!alert || GUI_get_root_controller() != alert) return;
    // The count is tested before it is raised: the first alert frame sees 0 and goes on, the
    // second sees 1 and stops here. So the texts are read once and the key is pushed once.
    if (s_seen.with_alert_root++ > 0) return;
    for (int id = 0; id < 7; ++id) alert->get_text(id, s_seen.texts[id]);
    std::vector<gui_scroller*> scrollers;
    collect(alert->root_widget(), scrollers);
    // With no scroll area, or with more than one, the field keeps its -1, which tells that case
    // from an area with nothing to scroll (0).
    if (scrollers.size() == 1) s_seen.rows_scroll = scrollers[0]->get_max_scroll(1);
    std::vector<gui_basic_button*> buttons;
    collect(alert->root_widget(), buttons);
    int shown = 0;
    bool all_inside = true;
    for (gui_basic_button* b : buttons) {
        gui_rect seen;
        if (!b->get_visible_rect(seen)) continue;
        ++shown;
        // A button that is partly clipped has bounds larger than its visible rectangle, so it
        // fails this test.
        all_inside = all_inside && inside(b->get_bounds(), seen);
    }
    // all_inside starts as true and would stay so with no button at all, hence the check that at
    // least one was shown.
    s_seen.buttons_in_view = shown > 0 && all_inside;
    for (const auto& d : alert->root_widget()->decorators())
        if (auto* ground = dynamic_cast<gui_decorator_solid_bkgnd*>(d.get())) s_seen.veil = ground->alpha();
    std::fprintf(stderr, "alert shown: %s\n", s_seen.texts[2].c_str());
    if (s_seen.shoot) qtim_class::get().request_screenshot("alert");
    qtim_class::get().per_frame();
    // The key goes out last, when everything has been read from the dialog. Any other key value
    // pushes nothing, and the alert would stay up waiting.
    if (s_seen.key == SDLK_RETURN) push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    else if (s_seen.key == SDLK_ESCAPE) push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    else if (s_seen.key == SDLK_KP_ENTER) push_key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER);
}

class alert_dialog : public live_windows_test {
protected:
    // Gives the modal loop a framework whose frames run the probe, the end of the frame and the
    // frame limit. The probe must be in place before a test raises an alert, or nothing would
    // answer it.
    void SetUp() override
    {
        live_windows_test::SetUp();
        s_main = wmgr_get_main_window();
        GUI_reset_state();
        g_command_line.clear();
        s_seen = alert_frames{};
        // Screenshots go to the relative path "Output", so the test runs inside its own temporary
        // folder.
        fs::current_path(m_dir.path());
        fw.m_frame.add({"probe", UTL_FRAME_DRAW, &on_frame, nullptr});
        fw.m_frame.add(wmgr_end_frame_participant());
        fw.m_frame.add(MACIBM_frame_limit_participant(fw));
        fw.m_limiter.start();
        MACIBM_set_modal_framework(&fw);
        MACIBM_install_alert_reporter();
        // Id -1 leaves no root controller while the dialog controllers are made; id 0 then puts
        // the desktop up, the state that an alert has to bring back.
        MACIBM_show_dialog_by_id(-1, 0);
        MACIBM_create_dialog_controllers();
        MACIBM_show_dialog_by_id(0, 0);
    }
    void TearDown() override
    {
        if (!s_main) return;
        s_main = nullptr;
        MACIBM_destroy_dialog_controllers();
        MACIBM_reset_alert_state();
        // fw is a member of the fixture and is destroyed after TearDown, so the modal loop must
        // not keep its address.
        MACIBM_set_modal_framework(nullptr);
        GUI_set_root_controller(nullptr, 0);
        GUI_reset_state();
        // m_old was read when the fixture was constructed, before SetUp changed the folder. Going
        // back here leaves the temporary folder before m_dir is destroyed.
        fs::current_path(m_old);
    }

    fs::path m_old = fs::current_path();
    talvor_test::temp_dir m_dir;
    talvor_test::log_capture m_log;
    // With an argument count of 0, the argument list is only this null end mark. It stands before
    // fw so that it is initialized when fw's constructor gets its address.
    char* argv0 = nullptr;
    MACIBM_framework fw{0, &argv0};
};

TEST_F(alert_dialog, return_dismisses_it_and_the_desktop_comes_back)
{
    s_seen.shoot = true;
    // A copy, because showing the alert changes the origin in the shared screen state.
    const float origin[2] = {MACIBM_screen_state.dialog_origin[0], MACIBM_screen_state.dialog_origin[1]};
    OGL_gl_recorder rec;
    // Blocks here: the modal frames call on_frame, which pushes Return, and the call comes back
    // once that has answered the dialog.
    MACIBM_alert("The download failed.", "Check your connection.", "Then try again.", "https://example.org/help", 2,
                 "src/x/foo.cpp", 42);

    EXPECT_GE(s_seen.with_alert_root, 1);
    // The key pushed in the first alert frame is handled after that frame, so one or two more may
    // be drawn before the dialog closes.
    EXPECT_LE(s_seen.with_alert_root, 3) << "Return answered it";
    EXPECT_GE(rec.swaps(), static_cast<std::size_t>(s_seen.frames)) << "each modal frame is presented";
    EXPECT_EQ(s_seen.texts[0], "Understood");
    EXPECT_EQ(s_seen.texts[2], "The download failed.");
    // The first line is text 2, so the fourth argument would be text 5. Here it is a link, which
    // belongs to the "Learn More" button instead.
    EXPECT_EQ(s_seen.texts[5], "") << "a link is no text row";
    EXPECT_EQ(s_seen.texts[6], "") << "only a broken assumption shows where it came from";
    EXPECT_EQ(MACIBM_dialog_title(), "BE ADVISED");
    EXPECT_GT(s_seen.veil, 0.0f);
    EXPECT_LT(s_seen.veil, 1.0f) << "the screen it was raised over shows, dimmed, around it";
    // What was up before is back, and the run goes on.
    EXPECT_EQ(MACIBM_screen_state.dialog_id, 0);
    EXPECT_EQ(GUI_get_root_controller(), GUI_window_mgr());
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], origin[0]);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[1], origin[1]);
    EXPECT_EQ(MACIBM_alert_controller()->caption(), "Understood");
    EXPECT_FALSE(MACIBM_alert_controller()->has_link()) << "the dialog keeps nothing of a report";
    EXPECT_NE(m_log.text().find("| The download failed."), std::string::npos);
    // The request made in the first alert frame gives the file its name, with the number 1 added.
    EXPECT_TRUE(fs::exists("Output/alert_1.png"));
    // Set the variable to a path to keep the picture, which otherwise lies only in the temporary
    // folder.
    if (const char* keep = std::getenv("TALVOR_KEEP_ALERT_SHOT"))
        fs::copy_file("Output/alert_1.png", keep, fs::copy_options::overwrite_existing);
}

TEST_F(alert_dialog, escape_and_keypad_enter_answer_it_like_return)
{
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_KP_ENTER}) {
        // Without this reset the second round would start with with_alert_root above 0; on_frame
        // would then return before pushing the key, and the alert would never be answered.
        s_seen = alert_frames{};
        s_seen.key = key;
        // A fourth text in square brackets is neither a row nor a link: "[ Retry ]" becomes the
        // caption "Retry", without brackets and blanks.
        MACIBM_alert("A", "", "", "[ Retry ]", 3, "f.cpp", 1);
        EXPECT_GE(s_seen.with_alert_root, 1) << key;
        EXPECT_LE(s_seen.with_alert_root, 3) << key << ": the key answered it";
        EXPECT_EQ(s_seen.texts[0], "Retry") << "a button line names the main button";
        EXPECT_EQ(s_seen.texts[5], "");
        EXPECT_EQ(MACIBM_screen_state.dialog_id, 0);
    }
}

// A report with a long path or a server's long answer must not push the buttons out of the dialog.
TEST_F(alert_dialog, long_rows_scroll_and_the_buttons_stay_in_view)
{
    const struct {
        const char* name;
        int repeat;  // of a 30-character phrase in each row
        bool scrolls;
    } cases[] = {{"short", 1, false}, {"long", 40, true}};
    // The same text fills all four rows. One phrase must leave nothing to scroll; forty must
    // overflow the scroll area and still leave each shown button unclipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string row;
        for (int i = 0; i < c.repeat; ++i) row += "/a/folder/with/a/long/name/ ";
        s_seen = alert_frames{};
        MACIBM_alert(row, row, row, row, 1, "f.cpp", 1);
        ASSERT_GE(s_seen.with_alert_root, 1);
        EXPECT_GE(s_seen.rows_scroll, 0.0f) << "the rows lie in one scroll area";
        EXPECT_EQ(s_seen.rows_scroll > 0.0f, c.scrolls) << s_seen.rows_scroll;
        EXPECT_TRUE(s_seen.buttons_in_view);
    }
}

// Drives the controller directly, with no modal loop, so the dismissed flag alone tells whether an
// input answered the dialog.
TEST_F(alert_dialog, keys_and_buttons_of_the_controller)
{
    macibm_alert_wc* alert = MACIBM_alert_controller();
    // A reference to the shared flag itself: writing 0 rearms it, and reading it shows what the
    // controller has set since.
    unsigned char& dismissed = MACIBM_dialog_dismissed();
    // Only the press of an answering key counts. The release of Return must do nothing, and
    // neither may other keys.
    const struct {
        std::int32_t key, flags;
        bool answered;
    } cases[] = {
        {ZORM_VK_RETURN, GUI_KEY_DOWN, true}, {ZORM_VK_ENTER, GUI_KEY_DOWN, true}, {ZORM_VK_ESCAPE, GUI_KEY_DOWN, true},
        {ZORM_VK_RETURN, GUI_KEY_UP, false},  {ZORM_VK_TAB, GUI_KEY_DOWN, false},  {'A', GUI_KEY_DOWN, false},
    };
    for (const auto& c : cases) {
        dismissed = 0;
        alert->set_lines(MACIBM_make_alert_record("A", "", "", "plain", 1, "f.cpp", 1));
        EXPECT_EQ(alert->handle_key(0, c.key, c.flags), c.answered) << c.key;
        EXPECT_EQ(dismissed, c.answered ? 1 : 0) << c.key;
    }

    // "Learn More" shows only with a link; pressing it opens the link and answers the dialog.
    const fs::path bin = m_dir.path() / "bin";
    fs::create_directories(bin);
    const fs::path opened = m_dir.path() / "opened";
    // Written under another name and renamed, so that the file is whole once it is there.
    talvor_test::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part' && mv '" +
                                                  opened.string() + ".part' '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string, since the pointer from getenv may not outlive the setenv below.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    alert->set_lines(MACIBM_make_alert_record("A", "", "", "", 1, "f.cpp", 1));
    EXPECT_EQ(alert->get_value(macibm_alert_wc::k_learn_more), 0.0f);
    alert->set_lines(MACIBM_make_alert_record("A", "", "", "https://example.org/x", 1, "f.cpp", 1));
    EXPECT_EQ(alert->get_value(macibm_alert_wc::k_learn_more), 1.0f);
    dismissed = 0;
    alert->execute(macibm_alert_wc::k_learn_more);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(alert->has_link());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The opener runs as a process of its own and may finish after execute has returned. If the
    // file never comes, the wait ends after 30 seconds and the comparison below fails.
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(talvor_test::read_file(opened.string()), "https://example.org/x");

    // With no program to open it, the dialog stays up and shows the address instead of the button.
    const fs::path nothing = m_dir.path() / "no-programs";
    fs::create_directories(nothing);
    // The path now holds a single empty folder, so no opener can be found.
    setenv("PATH", nothing.c_str(), 1);
    alert->set_lines(MACIBM_make_alert_record("A", "", "", "https://example.org/y", 1, "f.cpp", 1));
    dismissed = 0;
    alert->execute(macibm_alert_wc::k_learn_more);
    // Put back before the checks, so that whatever runs later finds its programs again.
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(alert->get_value(macibm_alert_wc::k_learn_more), 0.0f);
    std::string shown;
    // The fourth row, empty while the link had its button, now carries the address.
    alert->get_text(macibm_alert_wc::k_first_line + 3, shown);
    EXPECT_EQ(shown,
              "No program to open web pages was found. Open this address in a web browser:\nhttps://example.org/y");
    // The failed opening must leave the dialog usable: the main button still answers it.
    alert->execute(macibm_alert_wc::k_main_button);
    EXPECT_EQ(dismissed, 1);
}

// Id -1 clears the root and has a fixed width, id 0 takes the desktop and the width of the screen,
// and id 994 changes the size but keeps the root.
TEST_F(alert_dialog, dialog_ids_set_root_size_and_origin)
{
    MACIBM_show_dialog_by_id(-1, 0);
    EXPECT_EQ(GUI_get_root_controller(), nullptr);
    EXPECT_EQ(MACIBM_screen_state.dialog_width, 1024);
    MACIBM_show_dialog_by_id(0, 0);
    EXPECT_EQ(GUI_get_root_controller(), GUI_window_mgr()) << "the installer's desktop";
    EXPECT_EQ(MACIBM_screen_state.dialog_width, MACIBM_screen_state.screen_width);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], 0);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[1], 0);
    MACIBM_show_dialog_by_id(994, 0);
    EXPECT_EQ(GUI_get_root_controller(), GUI_window_mgr()) << "the alert leaves the root alone";
    EXPECT_EQ(MACIBM_screen_state.dialog_width, 420);
    // Saving hands back the current origin and leaves the shared one at 0; restoring must bring
    // back the saved value.
    const macibm_dialog_position at = MACIBM_save_dialog_position();
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], 0);
    // Set to 1 first, so that the 0 found below can only come from the restore.
    MACIBM_dialog_dismissed() = 1;
    MACIBM_restore_dialog(994, at, nullptr);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], at.x);
    EXPECT_EQ(MACIBM_dialog_dismissed(), 0);
    EXPECT_EQ(MACIBM_screen_state.dialog_id, 994);
}

// "--testing" alone is somebody's session with the test shell: the alert is shown and waits for
// its answer.
TEST_F(alert_dialog, the_test_shell_alone_shows_it_and_waits)
{
    g_command_line.parse_text("--testing");
    testing::internal::CaptureStdout();
    MACIBM_alert("Shown to the tester.", "", "", "", 2, "f.cpp", 1);
    EXPECT_EQ(talvor_test::captured_stdout(), "") << "not printed instead";
    EXPECT_GE(s_seen.with_alert_root, 1) << "the dialog was up until Return answered it";
    EXPECT_EQ(s_seen.texts[2], "Shown to the tester.");
}

TEST_F(alert_dialog, automated_runs_never_open_it)
{
    for (const char* option : {"--ui_script=x.txt", "--script=x.txt", "--fps_test=1", "--testing --script"}) {
        // Each entry is tried on its own, without the options of the round before.
        g_command_line.clear();
        g_command_line.parse_text(option);
        testing::internal::CaptureStdout();
        MACIBM_alert("Too large a texture!", "", "", "", 2, "f.cpp", 1);
        EXPECT_NE(talvor_test::captured_stdout().find("E/SYS: | Too large a texture!"), std::string::npos);
        // frames is not reset between rounds, so it has to stay 0 through all of them. If a dialog
        // did open, the probe would still answer it, and the test would fail here instead of
        // hanging.
        EXPECT_EQ(s_seen.frames, 0) << option << ": no modal frame was drawn";
    }
}

}  // namespace
