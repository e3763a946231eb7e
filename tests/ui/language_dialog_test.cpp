// The language dialog of a first start and the start-up's loading frames, in a real window: the
// dialog's columns, a click on a language switching the translations, the modal loop until
// "Set Language" (the choice stored in the installer's preferences), and loading frames that
// borrow the window and give it back as it was.
#include "tests/GUI/gui_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/modal_framework.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_loading_screen.h"
#include "core/GUI/GUI_mouse.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/ui/MACIBM_dialogs.h"
#include "core/ui/MACIBM_language.h"
#include "core/ui/MACIBM_loading.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/macibm_language_wc.h"
#include "core/ui/pref_groups.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace gui_test;

namespace {

void collect_buttons(gui_widget* w, std::vector<gui_basic_button*>& out)
{
    if (auto* b = dynamic_cast<gui_basic_button*>(w)) out.push_back(b);
    for (gui_widget* c : w->children()) collect_buttons(c, out);
}

std::vector<gui_radio_button*> radios_of(gui_widget_controller& c)
{
    std::vector<gui_basic_button*> all;
    collect_buttons(c.root_widget(), all);
    std::vector<gui_radio_button*> radios;
    for (gui_basic_button* b : all)
        if (auto* r = dynamic_cast<gui_radio_button*>(b)) radios.push_back(r);
    return radios;
}

// The one button that is not a language: "Set Language".
gui_basic_button* set_button_of(gui_widget_controller& c)
{
    std::vector<gui_basic_button*> all;
    collect_buttons(c.root_widget(), all);
    for (gui_basic_button* b : all)
        if (!dynamic_cast<gui_radio_button*>(b)) return b;
    return nullptr;
}

// A click in the middle of a widget, as the window hands it to the toolkit.
void click(gui_widget* w)
{
    const gui_rect r = w->get_bounds();
    const gui_mouse_event e = press(static_cast<float>(r.left + r.right) / 2, static_cast<float>(r.bottom + r.top) / 2);
    GUI_mouse_down(e, 1);
    GUI_mouse_up(e);
}

class underneath : public gui_layout_widget_controller {
public:
    underneath() : gui_layout_widget_controller("underneath") { set_root_widget(new probe("root", nullptr)); }
};

// What a frame of the framework does while a modal screen is up; tests script it.
std::function<void(int frame)> s_on_frame;
int s_frames = 0;

class language_window : public modal_framework_test {
protected:
    void SetUp() override
    {
        if (!s_main) TALVOR_WINDOW_MISSING("no display");
        setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
        TRN_set_shell_language(-1);
        s_frames = 0;
        s_on_frame = nullptr;
        start_framework(
            [](void*) {
                if (s_on_frame) s_on_frame(s_frames);
                ++s_frames;
            },
            &below);
    }
    void TearDown() override
    {
        if (!s_main) return;
        MACIBM_loading_reset();
        modal_framework_test::TearDown();
        QORVIS_reset_quit_flag();
        TRN_set_shell_language(-1);
        TRN_use_english();
        unsetenv("XDG_CONFIG_HOME");
    }

    talvor_test::temp_dir config;
    underneath below;
};

}  // namespace

TEST_F(language_window, the_columns_split_the_list_rounding_the_first_half_up)
{
    struct row {
        std::vector<int> languages;
        std::vector<std::size_t> columns;  // radio buttons per column that has any
    };
    const row rows[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 4}},
        {{0}, {1}},
        {{0, 2}, {1, 1}},
        {{3, 0, 7}, {2, 1}},
    };
    for (const row& r : rows) {
        unsigned char dismissed = 0;
        macibm_language_wc dialog(&dismissed, r.languages);
        std::vector<int> choices;
        std::vector<std::size_t> columns;
        gui_widget* column = nullptr;
        for (gui_radio_button* radio : radios_of(dialog)) {
            if (radio->parent() != column) {
                column = radio->parent();
                columns.push_back(0);
            }
            ++columns.back();
            choices.push_back(radio->id());
        }
        EXPECT_EQ(columns, r.columns) << r.languages.size() << " languages";
        EXPECT_EQ(choices, r.languages) << "each language once, in the list's order";
    }
}

TEST_F(language_window, a_click_on_a_language_switches_the_translations_and_set_language_ends_the_loop)
{
    const std::string german = "Anwendung wird gestartet.";
    // Start-up's dialog is current, with the screen underneath as the root.
    MACIBM_show_dialog_by_id(-1, 2);
    GUI_set_root_controller(&below, 2);
    const float origin[2] = {MACIBM_screen_state.dialog_origin[0], MACIBM_screen_state.dialog_origin[1]};
    s_on_frame = [&](int frame) {
        auto* dialog = dynamic_cast<macibm_language_wc*>(GUI_get_root_controller());
        ASSERT_NE(dialog, nullptr) << "the dialog is the root controller while it is up";
        if (frame == 0) {
            EXPECT_EQ(MACIBM_screen_state.dialog_id, 994) << "up as the framework's dialog";
            EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], 0) << "it centres itself";
            EXPECT_EQ(dialog->get_selection(0), 0) << "English is selected when the dialog opens";
            for (gui_radio_button* radio : radios_of(*dialog))
                if (radio->id() == 2) click(radio);
            EXPECT_EQ(TRN_shell_language(), 2);
            EXPECT_EQ(TRN_translate("Starting application."), german) << "the translation follows at once";
        }
        if (frame == 2) click(set_button_of(*dialog));
    };
    EXPECT_EQ(MACIBM_run_language_dialog(), 2);
    EXPECT_EQ(s_frames, 3) << "one modal frame after another until the button";
    EXPECT_EQ(GUI_get_root_controller(), &below) << "the screen underneath comes back";
    EXPECT_EQ(MACIBM_screen_state.dialog_id, -1) << "and the dialog id and origin with it";
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], origin[0]);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[1], origin[1]);
    EXPECT_EQ(MACIBM_dialog_dismissed(), 0) << "the shared flag is ready for the next dialog";
    EXPECT_EQ(TRN_translate("Starting application."), german);
    const std::string prefs = talvor_test::read_file(pref_installer_prefs_path());
    EXPECT_NE(prefs.find("\n_lang 2\n"), std::string::npos) << "the next start does not ask again:\n" << prefs;
}

TEST_F(language_window, a_quit_while_the_dialog_is_up_takes_english_and_stores_nothing)
{
    s_on_frame = [](int frame) {
        if (frame == 1) QORVIS_request_quit();
    };
    EXPECT_EQ(MACIBM_run_language_dialog(), 0);
    EXPECT_EQ(s_frames, 2);
    EXPECT_EQ(GUI_get_root_controller(), &below);
    EXPECT_FALSE(std::filesystem::exists(pref_installer_prefs_path()));
}

TEST_F(language_window, start_up_asks_only_on_a_first_start_that_somebody_watches)
{
    int asked = 0;
    MACIBM_set_language_dialog_runner([&] {
        ++asked;
        TRN_set_shell_language(4);
        return 4;
    });
    struct row {
        int language;
        bool has_window, unattended;
        int asks, after;
    };
    const row rows[] = {
        {-1, true, false, 1, 4},   // a first start in a window
        {-1, false, false, 0, 0},  // no window: English
        {-1, true, true, 0, 0},    // "--exit_when_done" and the like: English
        {3, true, false, 0, 3},    // chosen before: kept
    };
    for (const row& r : rows) {
        asked = 0;
        TRN_set_shell_language(r.language);
        MACIBM_choose_startup_language(r.has_window, r.unattended);
        EXPECT_EQ(asked, r.asks) << r.language << " " << r.has_window << r.unattended;
        EXPECT_EQ(TRN_shell_language(), r.after) << r.language << " " << r.has_window << r.unattended;
    }
    MACIBM_set_language_dialog_runner(nullptr);
}

TEST_F(language_window, loading_frames_borrow_the_window_and_give_it_back)
{
    OGL_gl_recorder rec;
    MACIBM_show_loading_progress("Too early");
    EXPECT_EQ(MACIBM_loading_screen(), nullptr) << "nothing before the window can show it";
    EXPECT_EQ(rec.swaps(), 0u);

    MACIBM_set_loading_drawable(true);
    MACIBM_screen_state.dialog_id = 0;
    MACIBM_screen_state.dialog_origin[0] = 12;
    MACIBM_screen_state.dialog_origin[1] = 34;
    gui_widget_controller* during = nullptr;
    s_on_frame = [&](int) { during = GUI_get_root_controller(); };

    MACIBM_show_loading_progress("Will initialize plugins.");
    ui_screen_loading* screen = MACIBM_loading_screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(during, screen) << "the frame shows the loading screen";
    EXPECT_EQ(screen->status(), "Will initialize plugins.");
    EXPECT_FLOAT_EQ(screen->progress(), 0.02f) << "the first automatic step: the early call did not count";
    EXPECT_EQ(rec.swaps(), 1u) << "one frame, presented through the one swap";
    EXPECT_EQ(GUI_get_root_controller(), &below);
    EXPECT_EQ(MACIBM_screen_state.dialog_id, 0);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[0], 12);
    EXPECT_EQ(MACIBM_screen_state.dialog_origin[1], 34);

    MACIBM_show_loading_progress("Loading", 0.5f);
    MACIBM_show_loading_progress("Starting application.");
    EXPECT_EQ(MACIBM_loading_screen(), screen) << "made once, then reused";
    EXPECT_EQ(screen->status(), "Starting application.");
    EXPECT_NEAR(screen->progress(), 1.0f / 18, 1e-4) << "a given fraction does not advance the steps";
    EXPECT_EQ(rec.swaps(), 3u);
    EXPECT_EQ(GUI_get_root_controller(), &below);
}
