// Help tips in a real window: the pointer is moved with window events, the clock reads a counter
// the test sets, and the cursor calls go to a recorder. A tip comes only after a full second of
// rest (and three without a key) over a widget with a help text; it goes at the next movement or
// press; the cursor follows what the widget under the pointer asks for.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_resources.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/help_tip_mgr.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_main_loop.h"
#include "tests/ui/window_events.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

talvor_window* s_main = nullptr;
std::uint64_t s_usec = 0;

// ---- A platform that records the cursor calls ----

struct cursor_record {
    std::vector<std::string> calls;
    int hidden = 0;
    struct icon {
        int width, height, hot_x, hot_y;
    };
    std::vector<icon> icons;
};
cursor_record s_rec;

SDL_Cursor* fake_handle(int n) { return reinterpret_cast<SDL_Cursor*>(static_cast<std::uintptr_t>(0x1000 + 16 * n)); }

help_tip_platform recording_platform()
{
    help_tip_platform p;
    p.set_arrow_cursor = [] { s_rec.calls.push_back("arrow"); };
    p.set_cursor = [](SDL_Cursor* c) {
        s_rec.calls.push_back(c ? "cursor " + std::to_string((reinterpret_cast<std::uintptr_t>(c) - 0x1000) / 16)
                                : "cursor none");
    };
    p.cursor_visible = [] { return s_rec.hidden == 0; };
    p.show_cursor = [] {
        s_rec.calls.push_back("show");
        return s_rec.hidden = 0;
    };
    p.hide_cursor = [] {
        s_rec.calls.push_back("hide");
        ++s_rec.hidden;
    };
    p.icon_from_rgba = [](int w, int h, int, const void*, int hx, int hy) {
        s_rec.icons.push_back({w, h, hx, hy});
        return fake_handle(static_cast<int>(s_rec.icons.size()) - 1);
    };
    p.destroy_icon = [](SDL_Cursor*) {};
    return p;
}

// The index of the icon made for (id, dragging) in load order: ids 3..25, then 19 dragging.
int icon_index(int id, bool dragging) { return dragging ? 23 : id - 3; }

class help_tips : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (wmgr_init(1)) s_main = wmgr_get_main_window();
        xtim_class::get().set_usec_source([] { return s_usec; });
    }
    static void TearDownTestSuite()
    {
        xtim_class::get().set_usec_source(nullptr);
        help_tip_mgr::destroy();
        if (s_main) wmgr_init(0);
        s_main = nullptr;
    }
    void SetUp() override
    {
        if (!s_main) TALVOR_WINDOW_MISSING("no display");
        GUI_reset_state();
        s_rec = cursor_record{};
        screen = std::make_unique<probe_controller>("screen");
        root = new probe("root", nullptr);
        screen->set_root_widget(root);
        root->fills_children = false;
        helped = new probe("helped", root);
        helped->set_help_text("Where the simulator is installed");
        helped->cursor_answer = GUI_TAKEN;
        helped->cursor_id = 19;
        plain = new probe("plain", root);
        root->layout({0, 0, 800, 600});
        helped->layout({100, 100, 300, 200});
        plain->layout({400, 100, 600, 200});
        GUI_set_root_controller(screen.get(), 0);
        help_tip_mgr::get().set_platform(recording_platform());
        s_usec = 0;
        QORVIS_dispatch_pending_events();
        xtim_class::get().reset(&wmgr_get_mouse_state());
        MACIBM_shell_pre_frame();
    }
    void TearDown() override
    {
        if (!s_main) return;
        help_tip_mgr::destroy();
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        GUI_reset_state();
    }

    // Window pixels: y counts from the top of the 800 x 600 window.
    static Uint32 window_id() { return SDL_GetWindowID(s_main->m_platform->window); }
    static void push_motion(int x, int y) { window_events::push_motion(window_id(), x, y); }
    static void push_button(Uint32 type, int x, int y)
    {
        window_events::push_button(window_id(), type, x, y, SDL_BUTTON_LEFT);
    }
    // One frame at time t: input, the clock, the tips, then the next frame's flags cleared.
    static void frame(double t)
    {
        s_usec = static_cast<std::uint64_t>(t * 1e6);
        QORVIS_dispatch_pending_events();
        xtim_class::get().per_frame(&wmgr_get_mouse_state());
        help_tip_mgr::get().per_frame();
        MACIBM_shell_pre_frame();
    }
    static bool tip_visible()
    {
        help_tip_mgr& m = help_tip_mgr::get();
        return GUI_window_mgr()->is_window_visible(m.tip()) && GUI_window_mgr()->is_window_visible(m.anchor());
    }

    std::unique_ptr<probe_controller> screen;
    probe* root = nullptr;
    probe* helped = nullptr;
    probe* plain = nullptr;
};

TEST_F(help_tips, a_resting_pointer_brings_the_tip_after_one_second_and_three_without_keys)
{
    frame(5.0);
    // A key 1.9 s before the pointer comes to rest: when the rest is over only 2.9 s have gone.
    MACIBM_get_ui_state().key_went_down = 1;
    frame(8.1);
    push_motion(150, 450);  // layout (150, 150), over the helped widget
    frame(10.0);
    frame(11.0);
    EXPECT_FALSE(tip_visible()) << "one second of rest is not more than one second";
    frame(11.05);
    EXPECT_FALSE(tip_visible()) << "the key was only 2.95 s ago";
    frame(11.2);
    ASSERT_TRUE(tip_visible());
    EXPECT_EQ(help_tip_mgr::get().tip()->tip_text(), "Where the simulator is installed");
    EXPECT_EQ(help_tip_mgr::get().shown_text(), "Where the simulator is installed");

    // The tip stays while the pointer rests, and goes at the next movement.
    frame(13.0);
    EXPECT_TRUE(tip_visible());
    push_motion(160, 450);
    frame(13.5);
    EXPECT_FALSE(tip_visible());
    EXPECT_EQ(help_tip_mgr::get().shown_text(), help_tip_mgr::k_marker);
    frame(14.5);
    EXPECT_FALSE(tip_visible()) << "exactly one second of rest, keys long ago";
    frame(14.75);
    EXPECT_TRUE(tip_visible());

    // A press hides it as well, and a key press keeps it away for three seconds.
    push_button(SDL_MOUSEBUTTONDOWN, 160, 450);
    push_button(SDL_MOUSEBUTTONUP, 160, 450);
    frame(14.8);
    EXPECT_FALSE(tip_visible());
    MACIBM_get_ui_state().key_went_down = 1;
    frame(16.0);
    EXPECT_FALSE(tip_visible());
    frame(19.1);
    EXPECT_TRUE(tip_visible());
}

TEST_F(help_tips, the_text_is_fetched_once_per_rest)
{
    push_motion(500, 450);  // over the widget without a help text
    frame(1.0);
    frame(3.0);
    EXPECT_FALSE(tip_visible());
    EXPECT_EQ(help_tip_mgr::get().shown_text(), "");
    // A widget with a help text comes to lie under the resting pointer: still no tip.
    plain->set_help_text("Came later");
    frame(4.0);
    EXPECT_FALSE(tip_visible());
    // The next movement and rest fetch again.
    push_motion(501, 450);
    frame(5.0);
    frame(6.1);
    EXPECT_TRUE(tip_visible());
    EXPECT_EQ(help_tip_mgr::get().tip()->tip_text(), "Came later");
}

TEST_F(help_tips, the_tip_is_placed_in_the_window_under_the_pointer)
{
    push_motion(150, 450);
    frame(1.0);
    frame(2.5);
    ASSERT_TRUE(tip_visible());
    help_tip_mgr& m = help_tip_mgr::get();
    const float w = m.tip()->preferred_width();
    EXPECT_GT(w, 16.0f) << "the text has a width in the tip's font";
    const float h = m.tip()->height_for_width(w);
    EXPECT_GT(h, 8.0f);
    const int window[4] = {0, 0, 800, 600};
    const help_tip_placement expected = help_tip_place(window, w, h, 150, 150);
    const gui_floating_window_controller* tip = GUI_window_mgr()->desktop()->find_window(m.tip());
    const gui_floating_window_controller* anchor = GUI_window_mgr()->desktop()->find_window(m.anchor());
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(tip->rect(), (gui_rect{expected.tip[0], expected.tip[1], expected.tip[2], expected.tip[3]}));
    EXPECT_EQ(tip->rect().bottom, 158) << "8 above the pointer";
    EXPECT_EQ(anchor->rect(),
              (gui_rect{expected.anchor[0], expected.anchor[1], expected.anchor[2], expected.anchor[3]}));
    EXPECT_EQ(m.anchor()->anchor_state(), 0);
    EXPECT_EQ(tip->layer(), 4);
}

TEST_F(help_tips, cursor_images_follow_the_widget_and_the_left_button)
{
    push_motion(150, 450);
    frame(1.0);
    // Every image of ids 3..25 and the dragging handle exists and is built with its hot spot.
    ASSERT_EQ(s_rec.icons.size(), 24u);
    EXPECT_EQ(help_tip_mgr::get().cursor_count(), 24u);
    for (int id = 3; id < GUI_cursor_count; ++id) {
        const auto& icon = s_rec.icons[static_cast<std::size_t>(icon_index(id, false))];
        EXPECT_EQ(icon.hot_x, GUI_cursor_hotspot(id)[0]) << GUI_cursor_name(id);
        EXPECT_EQ(icon.hot_y, GUI_cursor_hotspot(id)[1]) << GUI_cursor_name(id);
        EXPECT_GT(icon.width * icon.height, 0);
    }
    const auto& drag = s_rec.icons[static_cast<std::size_t>(icon_index(19, true))];
    EXPECT_EQ(drag.hot_x, GUI_cursor_hotspot(19)[0]);
    EXPECT_EQ(drag.hot_y, GUI_cursor_hotspot(19)[1]);

    using calls = std::vector<std::string>;
    const std::string handle = "cursor " + std::to_string(icon_index(19, false));
    const std::string dragging = "cursor " + std::to_string(icon_index(19, true));
    EXPECT_EQ(s_rec.calls, calls{handle});
    frame(1.1);
    EXPECT_EQ(s_rec.calls, calls{handle}) << "no platform call while the pair stays";

    helped->down_answer = GUI_TAKEN;
    push_button(SDL_MOUSEBUTTONDOWN, 150, 450);
    frame(1.2);
    EXPECT_EQ(s_rec.calls.back(), dragging);
    push_button(SDL_MOUSEBUTTONUP, 150, 450);
    frame(1.3);
    EXPECT_EQ(s_rec.calls.back(), handle);

    // Off the widget: the arrow. A widget asking for 2 hides the pointer once; 0 shows it again.
    s_rec.calls.clear();
    push_motion(500, 450);
    frame(1.4);
    EXPECT_EQ(s_rec.calls, calls{"arrow"});
    plain->cursor_answer = GUI_TAKEN;
    plain->cursor_id = 2;
    frame(1.5);
    frame(1.6);
    EXPECT_EQ(s_rec.calls, (calls{"arrow", "hide"}));
    plain->cursor_id = 0;
    frame(1.7);
    EXPECT_EQ(s_rec.calls, (calls{"arrow", "hide", "show", "arrow"}));

    // An id without an image (above 25) gives the arrow through a null handle.
    plain->cursor_id = 40;
    frame(1.8);
    EXPECT_EQ(s_rec.calls.back(), "cursor none");
}

// ---- Headless parts: sizes and placement ----

TEST(help_tip_sizes, width_and_height_follow_the_text)
{
    struct row {
        float text_width;
        int lines_at_300;
        float width;
    };
    const row rows[] = {
        {250.0f, 1, 266.0f}, {249.2f, 1, 266.0f},  // raised to whole pixels first
        {299.5f, 1, 316.0f},                       // 300 after rounding: not below 300
        {500.0f, 2, 316.0f}, {500.0f, 3, 316.0f}, {500.0f, 4, 416.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text_width);
        EXPECT_EQ(help_tip_wc::width_for(r.text_width, r.lines_at_300), r.width);
    }
    EXPECT_EQ(help_tip_wc::height_for(14.0f, 3), 50.0f);
}

TEST(help_tip_sizes, placement_keeps_the_tip_in_the_frame)
{
    const int frame[4] = {0, 0, 1024, 768};
    struct row {
        const char* what;
        float mx, my;
        int tip[4];
        int anchor[4];
        bool flipped;
    };
    const row rows[] = {
        {"middle: centred above", 500, 300, {450, 308, 550, 348}, {495, 304, 505, 308}, false},
        {"near the top: below, anchor on the top edge", 500, 720, {450, 660, 550, 700}, {495, 700, 505, 704}, true},
        {"far left: the left margin", 5, 300, {10, 308, 110, 348}, {14, 304, 24, 308}, false},
        {"far right: the right margin", 1020, 300, {914, 308, 1014, 348}, {1000, 304, 1010, 308}, false},
        {"bottom left corner", 0, 0, {10, 10, 110, 50}, {14, 6, 24, 10}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const help_tip_placement p = help_tip_place(frame, 100, 40, r.mx, r.my);
        EXPECT_EQ(std::vector<int>(p.tip, p.tip + 4), std::vector<int>(r.tip, r.tip + 4));
        EXPECT_EQ(std::vector<int>(p.anchor, p.anchor + 4), std::vector<int>(r.anchor, r.anchor + 4));
        EXPECT_EQ(p.flipped, r.flipped);
    }
    // A frame narrower than the tip: its left edge stays at the left margin.
    const int narrow[4] = {0, 0, 60, 768};
    EXPECT_EQ(help_tip_place(narrow, 100, 40, 30, 300).tip[0], 10);
}

TEST(help_tip_sizes, replay_label_is_the_modifiers_and_the_key)
{
    EXPECT_EQ(help_tip_replay_label(65, 1), wmgr_modifiers_to_display_text(1) + " A");
    EXPECT_EQ(help_tip_replay_label(65, 0), "A");
    EXPECT_EQ(help_tip_replay_label(65, 5), wmgr_modifiers_to_display_text(5) + " A");
}

}  // namespace
