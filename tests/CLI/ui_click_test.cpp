// Widget queries and the click and check commands over spy widgets, frame by frame.
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_queries.h"
#include "core/CLI/CLI_widget_kinds.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_frame.h"
#include "tests/CLI/ui_spies.h"
#include "tests/GUI/gui_text_store.h"

using namespace cli_test;

namespace {

std::vector<std::string> texts(const CLI_widget_list& list)
{
    std::vector<std::string> out;
    for (const gui_widget* w : list) out.push_back(w->get_text());
    return out;
}

using strings = std::vector<std::string>;

}  // namespace

class cli_queries : public ui_fixture {};

TEST_F(cli_queries, find_widgets_by_the_text_they_show_then_help_then_button_text)
{
    auto* ok = new spy(root(), {0, 0, 100, 20}, "OK");
    new spy(ok, {0, 0, 50, 20}, "Look");  // inside its parent: listed after it
    new spy(root(), {0, 40, 100, 60}, "Cancel", "Leaves without saving");
    auto* faded = new spy(root(), {0, 80, 100, 100}, "Faded");
    faded->set_alpha(0);
    new spy(faded, {0, 80, 50, 100}, "Faded child");  // its parent is transparent
    new spy(root(), {900, 0, 950, 20}, "Outside");    // clipped away by the root
    auto* button = new spy_button(root(), {0, 120, 100, 140}, "");
    button->m_button_text = "Apply";
    new spy_text_box(root(), {0, 160, 100, 180}, "Ok");
    new spy_text_box(root(), {0, 200, 100, 220}, "OK");

    const struct {
        const char* search;
        strings found;
    } cases[] = {
        {"ok", {"OK", "Look"}},
        {"Faded", {}},
        {"Outside", {}},
        {"without saving", {"Cancel"}},  // only in the help text
        {"cancel", {"Cancel"}},          // shown, although also in no other help
        {"apply", {""}},                 // only a button's text
        {"", {"OK", "Look", "Cancel"}},  // every visible widget showing text
    };
    for (const auto& c : cases) {
        CLI_widget_list found;
        CLI_find_widgets_by_text(c.search, found);
        EXPECT_EQ(texts(found), c.found) << c.search;
    }
    EXPECT_EQ(CLI_find_text_boxes_by_caption("Ok").size(), 1u);
    EXPECT_TRUE(CLI_find_text_boxes_by_caption("ok").empty());
}

TEST_F(cli_queries, a_text_shown_by_one_widget_and_in_another_help_finds_only_the_first)
{
    new spy(root(), {0, 0, 100, 20}, "", "Press Next to go on");
    new spy(root(), {0, 40, 100, 60}, "Next");
    CLI_widget_list found;
    CLI_find_widgets_by_text("Next", found);
    EXPECT_EQ(texts(found), strings{"Next"});
}

// Where the pointer goes: the widget whose whole text it is, a button before a message line.
TEST_F(cli_queries, the_widget_to_point_at_has_the_whole_text_and_buttons_come_first)
{
    auto* stop = new spy_button(root(), {0, 0, 100, 20}, "");
    stop->m_button_text = "Stop";
    new spy(root(), {0, 40, 400, 60}, "Are you sure you want to stop the update?");
    new spy(root(), {0, 80, 100, 100}, "Stop");  // a label saying the same, after the button
    new spy(root(), {0, 120, 400, 140}, "The update was stopped.");
    new spy(root(), {0, 160, 100, 180}, "Cancel", "Stop here");

    const struct {
        const char* search;
        const char* found;  // the widget's shown text, or its button text; null: none
    } cases[] = {
        {"Stop", "Stop"},    {"stop", "Stop"},       {"The update was stopped.", "The update was stopped."},
        {"update", nullptr}, {"Stop here", nullptr},  // part of a text, a help text
    };
    for (const auto& c : cases) {
        const gui_widget* w = CLI_find_widget_to_point_at(c.search);
        if (!c.found) {
            EXPECT_EQ(w, nullptr) << c.search;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.search;
        EXPECT_EQ(w->get_text().empty() ? stop->m_button_text : w->get_text(), c.found) << c.search;
    }
    EXPECT_EQ(CLI_find_widget_to_point_at("Stop"), stop);
}

TEST_F(cli_queries, controllers_windows_and_centres)
{
    gui_widget_controller* page = add_controller("Agreement Page", m_root);
    gui_widget_controller* inner = add_controller("Terms", page);
    ASSERT_EQ(CLI_find_controllers_by_name("agreement PAGE").size(), 1u);
    EXPECT_EQ(CLI_find_controllers_by_name("agreement PAGE")[0], page);
    EXPECT_TRUE(CLI_find_controllers_by_name("Agreement").empty());
    // Without a floating window manager the root controller is the one window.
    EXPECT_EQ(CLI_window_controller_of(inner), m_root);
    static gui_widget_controller* s_page;
    s_page = page;
    static const CLI_window_hooks page_is_window = {[](gui_widget_controller* c) { return c == s_page; },
                                                    [](gui_widget_controller*) { return true; },
                                                    [](gui_widget_controller*) { return false; },
                                                    [](gui_widget_controller*) {},
                                                    nullptr,
                                                    nullptr};
    CLI_set_window_hooks(&page_is_window);
    EXPECT_EQ(CLI_window_controller_of(inner), page);
    EXPECT_EQ(CLI_window_controller_of(m_root), nullptr);

    const struct {
        gui_rect r;
        double x, y;
    } centres[] = {{{1, 0, 4, 3}, 2, 1}, {{-3, 0, 0, 0}, -1, 0}};
    for (const auto& c : centres) {
        gui_widget w(nullptr, 0);
        w.set_bounds(c.r);
        EXPECT_EQ(CLI_widget_center(w), std::make_pair(c.x, c.y));
    }
}

TEST_F(cli_queries, no_root_and_deleted_widgets_find_nothing)
{
    auto* ok = new spy(root(), {0, 0, 100, 20}, "OK");
    EXPECT_TRUE(CLI_widget_alive(ok));
    delete ok;
    // Only the address is compared: ASan sees no read of the deleted widget.
    EXPECT_FALSE(CLI_widget_alive(ok));
    new spy(root(), {0, 0, 100, 20}, "OK again");
    GUI_set_root_controller(nullptr, 0);
    CLI_widget_list found;
    CLI_find_widgets_by_text("OK", found);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(CLI_find_controllers_by_name("Main Menu").empty());
    EXPECT_FALSE(CLI_widget_alive(root()));
}

class cli_click_test : public ui_fixture {};

TEST_F(cli_click_test, an_accepted_click_searches_presses_releases_in_idle_settles_and_ends)
{
    new spy(root(), {0, 0, 100, 20}, "OK");
    new spy(root(), {0, 40, 100, 60}, "OK");
    run({"click OK", "echo next"});
    frames(5);
    // The last match is pressed at its centre; the other is reported as skipped.
    EXPECT_EQ(events(), (strings{"F2 down OK 50,50", "F3 up idle OK"}));
    EXPECT_EQ(m_pipe.take(),
              "Executing:     click OK\nSkipping clicking on widgets with text:\n\tOK\n"
              "Executing:     echo next\nnext\n");
}

TEST_F(cli_click_test, a_refused_press_tries_the_earlier_match_in_the_next_frame)
{
    new spy(root(), {0, 0, 100, 20}, "Next");
    (new spy(root(), {0, 40, 100, 60}, "Next"))->m_accepts = false;
    run({"click Next"});
    frames(6);
    EXPECT_EQ(events(), (strings{"F2 down Next 50,50", "F3 down Next 50,10", "F4 up idle Next"}));
}

TEST_F(cli_click_test, clicks_reach_help_texts_and_captions_and_report_what_is_missing)
{
    new spy(root(), {0, 0, 100, 20}, "", "Shows the licence");
    new spy_text_box(root(), {0, 40, 100, 60}, "Folder");
    // Each click starts in the frame the one before it ends.
    run({"click licence", "click Folder", "click Nowhere"});
    frames(12);
    EXPECT_EQ(events(), (strings{"F2 down  50,10", "F3 up idle ", "F6 down  50,50", "F7 up idle "}));
    EXPECT_NE(
        m_pipe.text.find("click Nowhere\nTest failed: expected Text \"Nowhere\" in the widget hierarchy, but found "
                         "it was missing\n"),
        std::string::npos)
        << m_pipe.text;
    EXPECT_EQ(m_alerts.alerts().size(), 1u);
}

TEST_F(cli_click_test, check_and_uncheck_click_only_boxes_in_the_other_state)
{
    auto* a = new spy_checkbox(root(), {0, 0, 100, 20}, "Sound", true);
    auto* b = new spy_checkbox(root(), {0, 40, 100, 60}, "Sound", false);
    const struct {
        const char* line;
        int frames_to_end;  // counted from the frame it starts
        bool a, b;
    } steps[] = {
        {"check Sound", 5, true, true},     // only b was unchecked
        {"check Sound", 1, true, true},     // nothing left to do: ends at once, silently
        {"uncheck Sound", 5, true, false},  // both are checked: the last match only
        {"chec Sound", 5, true, true},      // the matcher writes the word out: a check, not an uncheck
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        run({s.line, "echo done"});
        frames(s.frames_to_end);
        EXPECT_NE(m_pipe.take().find("Executing:     echo done\n"), std::string::npos);
        EXPECT_EQ(a->m_checked, s.a);
        EXPECT_EQ(b->m_checked, s.b);
    }
    run({"check Music"});
    frames(1);
    EXPECT_NE(m_pipe.take().find("check Music\nTest failed: expected checkbox with text \"Music\", but found it was "
                                 "missing\n"),
              std::string::npos);
}

TEST_F(cli_click_test, a_raw_click_holds_the_button_until_its_time_has_passed)
{
    new spy(root(), {90, 190, 110, 210}, "Target");
    run({"click at 100 200 for 0.1", "click at 0x64 0310 for -1"});
    frames(6);
    // Frames are a 30th of a second: the first frame past 0.1 s after the press releases, and the
    // next click, held for a negative time, starts and ends in that same frame.
    EXPECT_EQ(events(), (strings{"F1 down Target 100,200", "F2 drag Target", "F3 drag Target", "F4 drag Target",
                                 "F5 drag Target", "F5 up Target", "F5 down Target 100,200", "F5 up Target"}));
}

TEST_F(cli_click_test, a_widget_deleted_while_the_click_holds_it_is_never_touched)
{
    // Deleted after the search frame, after the press frame, and after the release was queued.
    for (int deleted_in : {1, 2, 3}) {
        SCOPED_TRACE(deleted_in);
        events().clear();
        auto* ok = new spy(root(), {0, 0, 100, 20}, "OK");
        run({"click OK", "echo after"});
        const int start = m_frame;
        while (m_frame < start + deleted_in - 1) frame();
        CLI_per_frame();  // the frame of the search, the press or the queued release
        delete ok;
        GUI_idle();
        now() += 1.0 / 30;
        ++m_frame;
        frames(4);
        EXPECT_NE(m_pipe.take().find("after\n"), std::string::npos);
        EXPECT_LE(events().size(), 1u);  // at most the press before the deletion
    }
}

// A widget made where a deleted one lived (the same address) is another widget: the release
// meant for the first never reaches it.
TEST_F(cli_click_test, a_new_widget_at_a_deleted_ones_address_is_not_released)
{
    alignas(spy) unsigned char storage[sizeof(spy)];
    spy* ok = new (storage) spy(root(), {0, 0, 100, 20}, "OK");
    run({"click OK", "echo after"});
    frames(2);
    ASSERT_EQ(events(), (strings{"F2 down OK 50,10"}));
    ok->~spy();
    spy* again = new (storage) spy(root(), {0, 0, 100, 20}, "OK");
    ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(ok));
    frames(4);
    EXPECT_EQ(events(), (strings{"F2 down OK 50,10"}));
    EXPECT_NE(m_pipe.take().find("after\n"), std::string::npos);
    again->~spy();
}

TEST_F(cli_click_test, a_session_that_goes_away_releases_what_it_pressed)
{
    new spy(root(), {90, 190, 110, 210}, "Target");
    run({"click at 100 200 for 10"});
    frames(2);
    m_session.reset();
    EXPECT_EQ(events().back(), "F3 up Target");

    events().clear();
    m_session = std::make_unique<CLI_session>(&m_pipe);
    run({"click Target"});
    frames(2);  // search, press
    m_session.reset();
    EXPECT_EQ(events(), (strings{"F4 down Target 100,200", "F5 up Target"}));
}

namespace {

struct box_values : gui_controls_provider {
    float value = 0;
    void get_range(std::int32_t, float& lo, float& hi) override { lo = 0, hi = 1; }
    float get_value(std::int32_t) override { return value; }
    void set_value(std::int32_t, float v) override { value = v; }
    bool is_enabled(std::int32_t) override { return true; }
    void begin_change(std::int32_t) override {}
    void end_change(std::int32_t) override {}
    float get_step(std::int32_t) override { return 0; }
    void add_control_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
};

struct choices : gui_radio_button_provider {
    std::int32_t selection = 2;
    bool is_choice_enabled(std::int32_t, std::int32_t) override { return true; }
    void select(std::int32_t, std::int32_t c) override { selection = c; }
    std::int32_t get_selection(std::int32_t) override { return selection; }
};

}  // namespace

// The toolkit's own kinds: the shell checks a real check box and reads radio buttons.
TEST_F(cli_click_test, the_toolkit_buttons_are_known_to_the_shell)
{
    CLI_install_widget_kinds();
    box_values values;
    choices group;
    auto* box = new gui_toggle_button(root(), "dg_checkbox.png", "", 4, true, false, &values, {});
    box->set_all_texts("Sound");
    box->layout({0, 0, 100, 20});
    auto* radio = new gui_radio_button(root(), "dg_radiobutton.png", "", 0, 2, false, &group, {}, true, false);
    radio->set_all_texts("Discs");
    const CLI_widget_kinds& k = CLI_kinds();
    EXPECT_TRUE(k.is_button(*box) && k.is_button(*radio));
    EXPECT_FALSE(k.is_button(*root()));
    EXPECT_TRUE(k.is_checkbox(*box));
    EXPECT_FALSE(k.is_checkbox(*radio));
    EXPECT_TRUE(k.is_checked(*radio));
    EXPECT_EQ(k.button_text(*radio), "Discs");

    run({"check Sound", "echo done"});
    frames(5);
    EXPECT_NE(m_pipe.take().find("Executing:     echo done\n"), std::string::npos);
    EXPECT_EQ(values.value, 1.0f);
    EXPECT_TRUE(k.is_checked(*box));
}

// A text box is found by its label, and a click on it gives it the keyboard focus.
TEST_F(cli_click_test, the_toolkit_text_box_is_known_by_its_label)
{
    CLI_install_widget_kinds();
    gui_test::text_store folder;
    folder.text[3] = "/opt/talvor";
    auto* box = new gui_edit_text(3, &folder, nullptr, root(), false, GUI_EDIT_SINGLE_LINE, 94, 3, "fill_box_text.png");
    box->set_label("Folder");
    box->layout({0, 0, 100, 20});
    const CLI_widget_kinds& k = CLI_kinds();
    EXPECT_TRUE(k.is_text_box(*box));
    EXPECT_FALSE(k.is_text_box(*root()));
    EXPECT_EQ(k.caption(*box), "Folder");
    EXPECT_EQ(box->describe(), "Folder: /opt/talvor");

    run({"click Folder"});
    frames(5);
    EXPECT_TRUE(GUI_has_focus(box));
    delete box;
}
