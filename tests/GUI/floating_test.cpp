// Floating windows on the desktop: showing, hiding and fading on a fake clock, the layer order,
// the barrier and the focus, removal, placement by mode, pop-out and the frame's hit zones.
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_window_host.h"
#include "tests/GUI/gui_test_support.h"

#include <algorithm>
#include <memory>

using namespace gui_test;

namespace {

// OS windows side by side; index 0 is the main window. Pop-outs join the list.
struct fake_host : gui_window_host {
    // A closed pop-out keeps its slot with alive set to false. The handles given out by
    // create_popout are positions in this list, so erasing a slot would make the later handles
    // point at the wrong window.
    struct win {
        gui_rect bounds;
        bool popout = false;
        bool alive = true;
    };
    std::vector<win> windows{{{0, 0, 1024, 768}}};
    // A monitor that is not listed here has no full-screen window, and
    // fullscreen_bounds_on_monitor then returns false.
    std::vector<std::pair<int, gui_rect>> fullscreen;  // monitor -> bounds
    int popouts_made = 0, popouts_destroyed = 0;
    // Makes layout_rect_to_screen fail for any rectangle, which lets a test try a pop-out that has
    // no place on the screen.
    bool refuse_screen = false;

    int count_windows() override { return static_cast<int>(windows.size()); }
    // Leaves out untouched when it returns false, for an index out of range as well as for a
    // closed pop-out.
    bool window_bounds(int i, gui_rect& out) override
    {
        if (i < 0 || i >= count_windows() || !windows[i].alive) return false;
        out = windows[i].bounds;
        return true;
    }
    // Does not check the index as window_bounds does, so it must be below count_windows(). A
    // closed pop-out still counts as a pop-out.
    bool window_is_popout(int i) override { return windows[i].popout; }
    bool main_window_bounds(gui_rect& out) override { return window_bounds(0, out); }
    bool fullscreen_bounds_on_monitor(int monitor, gui_rect& out) override
    {
        for (auto& [m, b] : fullscreen)
            if (m == monitor) {
                out = b;
                return true;
            }
        return false;
    }
    // The union of the live windows, started from the main window. With {0, 0, 1024, 768} and
    // {1024, 0, 2048, 800} it gives {0, 0, 2048, 800}.
    gui_rect all_windows_bounds() override
    {
        gui_rect u = windows[0].bounds;
        for (const win& w : windows)
            if (w.alive)
                u = {std::min(u.left, w.bounds.left), std::min(u.bottom, w.bounds.bottom),
                     std::max(u.right, w.bounds.right), std::max(u.top, w.bounds.top)};
        return u;
    }
    gui_rect desktop_bounds() override { return all_windows_bounds(); }
    // The first live window in list order that overlaps the rectangle wins, so the main window is
    // preferred to a pop-out when both do. A rectangle on no window gives false and leaves out
    // alone.
    bool find_window_for_rect(const gui_rect& r, found_window& out) override
    {
        for (const win& w : windows)
            if (w.alive && !GUI_intersect(r, w.bounds).is_empty()) {
                out = {false, !w.popout, w.bounds};
                return true;
            }
        return false;
    }
    // Layout y grows upwards and screen y grows downwards, so y is flipped against the main
    // window's height of 768. The result is left, top, right, bottom: {100, 100, 400, 400} becomes
    // 100, 368, 400, 668. A rectangle that touches no live window fails too.
    bool layout_rect_to_screen(const gui_rect& r, int out[4]) override
    {
        found_window f;
        if (refuse_screen || !find_window_for_rect(r, f)) return false;
        out[0] = r.left, out[1] = 768 - r.top, out[2] = r.right, out[3] = 768 - r.bottom;
        return true;
    }
    // Takes only the size from the screen rectangle and puts the new window at x 2000, y 0, clear
    // of the other windows used here. A request of 300 by 200 gives {2000, 0, 2300, 200}. The
    // handle is a number and not a real object; counting from 1 keeps it from being null, so the
    // first pop-out, at index 1, gets handle 2.
    gui_popout_window* create_popout(gui_floating_window_controller*, const int s[4], int, int, int, int, bool,
                                     const std::string&) override
    {
        ++popouts_made;
        windows.push_back({{2000, 0, 2000 + s[2] - s[0], s[3] - s[1]}, true});
        return reinterpret_cast<gui_popout_window*>(windows.size());  // index + 1
    }
    // Only marks the slot as closed. From then on window_bounds, find_window_for_rect and the
    // union skip it, while popout_bounds still answers for it.
    void destroy_popout(gui_popout_window* w) override
    {
        ++popouts_destroyed;
        windows[reinterpret_cast<size_t>(w) - 1].alive = false;
    }
    gui_rect popout_bounds(gui_popout_window* w) override { return windows[reinterpret_cast<size_t>(w) - 1].bounds; }
};

// Gives each test a manager as the root controller, a desktop of the same size as the fake main
// window and a list of contents to clean up. Tests drive the clock through env.now and the
// deletion queue through idle().
class floating : public gui_fixture {
protected:
    void SetUp() override
    {
        gui_fixture::SetUp();
        GUI_set_window_host(&host);
        mgr = std::make_unique<gui_floating_window_mgr>();
        GUI_set_root_controller(mgr.get(), 0);
        mgr->desktop()->set_bounds({0, 0, 1024, 768});
        // The desktop starts with the focus, so a test can tell a window that took the focus from
        // one that left it alone.
        GUI_take_focus(mgr->desktop());
    }
    // The order matters: queued deletions run first, then the manager goes, and only then the
    // contents that are still listed. A content that was deleted elsewhere must have been removed
    // with forget() before this, or it would be deleted twice.
    void TearDown() override
    {
        GUI_idle();
        mgr.reset();
        for (auto* c : contents) delete c;
        GUI_set_window_host(nullptr);
        gui_fixture::TearDown();
    }
    // A content with a focusable widget of the given size.
    probe_controller* content(const std::string& name, gui_rect r = {0, 0, 200, 100})
    {
        auto* c = new probe_controller(name);
        auto* root = new probe(name, nullptr);
        // Without a focusable widget inside, a shown window would have nothing to hold the focus
        // and focus_in could not become true.
        root->focusable = true;
        c->set_root_widget(root);
        root->set_bounds(r);
        // The fixture owns the content from here on, until a test passes it to forget().
        contents.push_back(c);
        return c;
    }
    gui_desktop_widget* desk() { return mgr->desktop(); }
    // Whether the focus holder lies inside the window of a content.
    bool focus_in(gui_widget_controller* c)
    {
        // Climbs the commander chain from the focus holder up to the window controller. For a
        // content without a window the answer is false, because the loop ends before h can equal a
        // null pointer.
        for (gui_commander* h = GUI_focus_holder(); h; h = h->commander_parent())
            if (h == win(c)) return true;
        return false;
    }
    gui_floating_window_controller* win(gui_widget_controller* c) { return desk()->find_window(c); }
    // The content must have a window. The rectangle and the target that the query fills in are
    // dropped, as the tests only look at the mode: 1 for a window shown in full, 2 for one in the
    // middle of a fade.
    int draw_mode(gui_widget_controller* c)
    {
        gui_rect r;
        OGL_fbo* t = nullptr;
        return desk()->child_draw_mode(0, win(c)->frame(), r, t);
    }
    // Moves the clock and then fires the timers that are due. Setting env.now alone moves the
    // clock without firing any, which the tests use to look at a fade half way.
    void tick(double t)
    {
        env.now = t;
        GUI_run_timers();
    }
    void idle() { GUI_idle(); }
    // Only drops the pointer from the list and deletes nothing. Call it when a window or the
    // deletion queue is going to delete the content.
    void forget(gui_widget_controller* c)
    {
        contents.erase(std::remove(contents.begin(), contents.end(), c), contents.end());
    }

    fake_host host;
    std::unique_ptr<gui_floating_window_mgr> mgr;
    std::vector<gui_widget_controller*> contents;
};

// ---- The state machine ----

TEST_F(floating, opened_hidden_then_shown_modal_with_barrier_and_focus)
{
    auto* c = content("a");
    // The last argument is false, so the manager knows the window but the desktop gets no child
    // for it and the focus stays where it was.
    mgr->open_window(c, GUI_LAYER_MODAL, 1, false);
    EXPECT_TRUE(mgr->has_window(c));
    EXPECT_FALSE(mgr->is_window_visible(c));
    EXPECT_TRUE(desk()->children().empty());
    EXPECT_EQ(GUI_focus_holder(), desk());

    mgr->set_window_visible(c, true, GUI_TRANSITION_NONE, 0);
    // Children run from front to back. The barrier comes right after the modal frame, which puts
    // it between that window and whatever lies behind.
    ASSERT_EQ(desk()->children().size(), 2u);
    EXPECT_EQ(desk()->children()[0], win(c)->frame());
    EXPECT_EQ(desk()->children()[1], desk()->barrier());
    EXPECT_EQ(win(c)->frame()->alpha(), 1.0f);
    EXPECT_TRUE(focus_in(c));
    EXPECT_TRUE(mgr->any_modal_window_visible());
    EXPECT_EQ(draw_mode(c), 1);
}

TEST_F(floating, fade_in_then_half_way_hide_and_show_again)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, false);
    mgr->set_window_visible(c, true, GUI_TRANSITION_FADE, 0.25f);
    EXPECT_TRUE(mgr->is_window_visible(c));  // from the first frame
    std::int32_t kind = 0;
    // The fade began at 100, the fixture's starting time. At 100.125 half of its 0.25 s has
    // passed, hence the level of 0.5 below.
    env.now = 100.1;
    EXPECT_EQ(draw_mode(c), 2);
    env.now = 100.125;
    EXPECT_FLOAT_EQ(desk()->get_window_level(win(c)->frame(), kind), 0.5f);
    EXPECT_EQ(kind, GUI_TRANSITION_FADE);

    // Hiding from level 0.5 over 1 s takes 0.5 s; the frame stays until the timer fires.
    mgr->set_window_visible(c, false, GUI_TRANSITION_FADE, 1.0f);
    EXPECT_FALSE(mgr->is_window_visible(c));
    // A quarter of a second into the hide the level has dropped from 0.5 to 0.25. The timer is due
    // at 100.625, so this tick must not take the frame away.
    tick(100.375);
    EXPECT_EQ(win(c)->frame()->parent(), desk());
    EXPECT_NEAR(desk()->get_window_level(win(c)->frame(), kind), 0.25f, 1e-4);

    // Showing again stops the timer and climbs from 0.25.
    mgr->set_window_visible(c, true, GUI_TRANSITION_FADE, 1.0f);
    // A hide timer left running would later remove a window that is meant to be visible.
    EXPECT_FALSE(win(c)->frame()->running());
    EXPECT_NEAR(desk()->transitions().at(win(c)->frame()).start_level, 0.25f, 1e-4);
    // Climbing from 0.25 at a rate of 1 per second ends at 101.125, so the fade is over by now.
    // The time is also past 100.625, when the cancelled hide would have removed the frame, and the
    // last check shows that it is still there.
    tick(102);
    EXPECT_EQ(draw_mode(c), 1);
    EXPECT_TRUE(desk()->transitions().empty());  // dropped at the first query after its end
    EXPECT_EQ(win(c)->frame()->parent(), desk());
}

TEST_F(floating, hide_finishes_when_the_timer_fires)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    // The window was opened without a fade, so it starts at level 1 and needs the full 0.5 s. The
    // timer is due at exactly 100.5, and the two ticks below test either side of that moment.
    mgr->set_window_visible(c, false, GUI_TRANSITION_FADE, 0.5f);
    tick(100.49);
    EXPECT_EQ(win(c)->frame()->parent(), desk());
    tick(100.5);
    // Hiding takes the frame off the desktop and the controller off its parent, but the window
    // stays open: win(c) still finds it.
    EXPECT_EQ(win(c)->frame()->parent(), nullptr);
    EXPECT_EQ(win(c)->frame()->alpha(), 0.0f);
    EXPECT_EQ(win(c)->parent_controller(), nullptr);
    EXPECT_TRUE(desk()->children().empty());
    EXPECT_FALSE(win(c)->frame()->running());
}

TEST_F(floating, barrier_follows_the_topmost_modal_window)
{
    auto* a = content("a");
    auto* b = content("b");
    auto* low = content("low");
    mgr->open_window(low, 1, 1, true);
    mgr->open_window(a, GUI_LAYER_MODAL, 1, true);
    mgr->open_window(b, GUI_LAYER_MODAL, 1, true);
    // The lambda returns a copy, so each call is a fresh snapshot of the children, from front to
    // back.
    auto kids = [&] { return desk()->children(); };
    ASSERT_EQ(kids().size(), 4u);
    // Within a layer the window opened last lies in front, so b comes before a. There is one
    // barrier for both modal windows, under the front one, which shuts off a as well as low.
    EXPECT_EQ(kids()[0], win(b)->frame());
    EXPECT_EQ(kids()[1], desk()->barrier());
    EXPECT_EQ(kids()[2], win(a)->frame());
    EXPECT_EQ(kids()[3], win(low)->frame());

    mgr->set_window_visible(b, false, GUI_TRANSITION_FADE, 0.2f);
    EXPECT_EQ(kids()[1], desk()->barrier());  // still below b while it fades
    // The 0.2 s fade ends here. Only now does the barrier move down to a, and a takes the focus.
    tick(100.2);
    ASSERT_EQ(kids().size(), 3u);
    EXPECT_EQ(kids()[0], win(a)->frame());
    EXPECT_EQ(kids()[1], desk()->barrier());
    EXPECT_TRUE(focus_in(a));

    mgr->set_window_visible(a, false, GUI_TRANSITION_NONE, 0);
    // With no modal window left the desktop has no barrier at all, not merely a hidden one.
    EXPECT_EQ(desk()->barrier(), nullptr);
    EXPECT_EQ(kids(), std::vector<gui_widget*>{win(low)->frame()});
    EXPECT_FALSE(mgr->any_modal_window_visible());
}

TEST_F(floating, layer_order_and_raise)
{
    auto* a = content("a");
    auto* b = content("b");
    auto* top = content("top");
    mgr->open_window(a, 1, 1, true);
    mgr->open_window(b, 1, 1, true);
    mgr->open_window(top, 3, 1, true);
    // Lists the contents from the front window to the back one.
    auto order = [&] {
        std::vector<gui_widget_controller*> v;
        for (auto* w : desk()->windows()) v.push_back(w->content());
        return v;
    };
    EXPECT_EQ(order(), (std::vector<gui_widget_controller*>{top, b, a}));
    EXPECT_FALSE(desk()->is_front_of_layer(a));
    // Raising moves a window within its own layer only: a passes b, while top in layer 3 stays
    // ahead of both.
    GUI_raise_window(a);
    EXPECT_EQ(order(), (std::vector<gui_widget_controller*>{top, a, b}));
    EXPECT_TRUE(desk()->is_front_of_layer(a));  // only a higher layer lies in front
    EXPECT_TRUE(desk()->is_front_of_layer(top));
}

TEST_F(floating, no_focus_layer_leaves_the_focus_on_the_desktop)
{
    auto* tip = content("tip");
    mgr->open_window(tip, GUI_LAYER_NO_FOCUS, 0, true);
    EXPECT_EQ(GUI_focus_holder(), desk());
    auto* a = content("a");
    mgr->open_window(a, 1, 1, true);
    EXPECT_TRUE(focus_in(a));
    // The tip is still visible at this point, yet the focus goes past it to the desktop because
    // its layer never takes the focus.
    mgr->set_window_visible(a, false, GUI_TRANSITION_NONE, 0);
    EXPECT_EQ(GUI_focus_holder(), desk());
}

TEST_F(floating, set_window_rect_clamps_the_size)
{
    struct row {
        gui_rect in, want;
    } rows[] = {
        {{10, 20, 50, 40}, {10, 20, 110, 70}},     // below the minimum
        {{10, 20, 900, 700}, {10, 20, 510, 420}},  // above the maximum
        {{10, 20, 210, 120}, {10, 20, 210, 120}},  // within
    };
    auto* c = content("a");
    mgr->open_window(c, 1, 1, false);
    // The limits are minimum width and height, then maximum width and height. Clamping keeps the
    // left and bottom edges and moves the other two: 40 by 20 grows to 100 by 50, giving {10, 20,
    // 110, 70}, and 890 by 680 shrinks to 500 by 400.
    win(c)->set_limits(100, 50, 500, 400);
    for (const row& r : rows) {
        mgr->set_window_rect(c, r.in);
        EXPECT_EQ(win(c)->rect(), r.want);
    }
}

// ---- Removal leaves nothing behind ----

TEST_F(floating, closing_and_deleting_leaves_nothing_behind)
{
    auto* keep = content("keep");
    auto* gone = content("gone");
    auto* fading = content("fading");
    mgr->open_window(keep, GUI_LAYER_MODAL, 1, true);
    mgr->open_window(gone, GUI_LAYER_MODAL, 1, true);
    mgr->open_window(fading, 1, 1, true);
    // Leaves this window in the middle of a 1 s fade, with its timer running, for the close
    // further down.
    mgr->set_window_visible(fading, false, GUI_TRANSITION_FADE, 1.0f);
    // Kept as a pointer because the frame is looked at after its window has been closed. It is
    // valid only until idle() deletes the window controllers.
    gui_floating_window_frame* fading_frame = win(fading)->frame();
    EXPECT_TRUE(focus_in(gone));

    // The content goes away by itself: its window goes with it.
    forget(gone);
    // The deletion queue now owns the content, which is why it was forgotten first. After idle()
    // the pointer serves only as a key for the lookup and must not be followed.
    gone->destroy_later();
    idle();
    EXPECT_FALSE(mgr->has_window(gone));
    EXPECT_TRUE(focus_in(keep));
    // The barrier has moved under keep, the only modal window left.
    EXPECT_EQ(desk()->children()[1], desk()->barrier());

    // Closed while fading out: the timer and the transition go too.
    mgr->close_window(fading, false);
    EXPECT_FALSE(fading_frame->running());
    EXPECT_EQ(fading->parent_controller(), nullptr);
    EXPECT_EQ(fading->commander_parent(), nullptr);
    idle();  // deletes the window controllers
    EXPECT_TRUE(desk()->transitions().empty());
    // Far beyond the end of the 1 s fade. A timer that had outlived the window would fire here on
    // a deleted frame.
    tick(200);

    // With true the content is deleted along with its window, so it has to leave the fixture's
    // list. With false, as for fading above, the content survives and can be opened again.
    mgr->close_window(keep, true);
    forget(keep);
    idle();
    EXPECT_TRUE(desk()->windows().empty());
    EXPECT_TRUE(desk()->children().empty());
    EXPECT_EQ(desk()->barrier(), nullptr);
    EXPECT_TRUE(mgr->child_controllers().empty());
    EXPECT_TRUE(GUI_state().deletion_queue.empty());
    EXPECT_EQ(GUI_focus_holder(), desk());

    // The surviving content can be opened again.
    mgr->open_window(fading, 1, 1, true);
    EXPECT_TRUE(mgr->is_window_visible(fading));
}

// ---- Placement ----

TEST_F(floating, placement_by_mode)
{
    // Centring splits the space left over: (1024 - 600) / 2 = 212 and (768 - 350) / 2 = 209.
    // Filling with a maximum width of 800 leaves (1024 - 800) / 2 = 112 on each side. A maximum of
    // 32767 is larger than any window here and so limits nothing.
    struct row {
        const char* what;
        std::int32_t mode, monitor, max_w;
        gui_rect start, want;
    } rows[] = {
        {"centred on the main window", GUI_MODE_CENTERED, -1, 32767, {0, 0, 600, 350}, {212, 209, 812, 559}},
        {"fills the main window up to its maximum", GUI_MODE_FILL, -1, 800, {0, 0, 10, 10}, {112, 0, 912, 768}},
        {"monitor 0 without a full-screen window", GUI_MODE_FILL, 0, 32767, {0, 0, 10, 10}, {0, 0, 1024, 768}},
        {"another monitor without one is empty", GUI_MODE_FILL, 2, 32767, {5, 5, 10, 10}, {0, 0, 0, 0}},
        {"centred on monitor 1's full-screen window",
         GUI_MODE_CENTERED,
         1,
         32767,
         {0, 0, 100, 100},
         {1486, 350, 1586, 450}},
        {"covers every window", GUI_MODE_ALL_WINDOWS, 0, 32767, {0, 0, 10, 10}, {0, 0, 2048, 800}},
    };
    // A second, taller window to the right of the main one, which is also monitor 1's full-screen
    // window. Its centre is (1536, 400), so a window of 100 by 100 goes to {1486, 350, 1586, 450}.
    host.windows.push_back({{1024, 0, 2048, 800}});
    host.fullscreen.push_back({1, {1024, 0, 2048, 800}});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* c = content(r.what);
        mgr->open_window(c, 1, 1, true);
        win(c)->set_limits(-1, -1, r.max_w, 32767);
        win(c)->set_rect_raw(r.start);
        mgr->set_window_mode_of(c, r.mode, r.monitor);
        desk()->layout();
        EXPECT_EQ(win(c)->rect(), r.want);
        // The content's root widget fills the window rectangle exactly.
        EXPECT_EQ(c->root_widget()->get_bounds(), r.want);
        mgr->close_window(c, false);
    }
}

TEST_F(floating, free_window_follows_the_main_windows_top_left_corner)
{
    auto* a = content("a");
    auto* tip = content("tip");
    mgr->open_window(a, 1, 1, true);
    mgr->open_window(tip, GUI_LAYER_NO_FOCUS, 0, true);
    mgr->set_window_rect(a, {100, 500, 300, 700});
    mgr->set_window_rect(tip, {900, 600, 1000, 700});
    mgr->set_window_flags(tip, GUI_WINDOW_OFF_SCREEN_OK);
    desk()->layout();  // the first layout only remembers the windows
    EXPECT_EQ(win(a)->rect(), (gui_rect{100, 500, 300, 700}));

    // The top edge drops by 768 - 600 = 168 and the left edge stays, so both windows move down by
    // 168 and not sideways: 500 becomes 332 and 600 becomes 432. The tip's left edge at 900 is
    // then beyond the new right edge at 800, which its flag allows.
    host.windows[0].bounds = {0, 0, 800, 600};  // the main window shrinks by its top-right
    // The fake host tells nobody that its bounds have changed, so the test asks for the new layout
    // itself.
    desk()->invalidate(GUI_DIRTY_LAYOUT);
    desk()->layout();
    EXPECT_EQ(win(a)->rect(), (gui_rect{100, 332, 300, 532}));     // same distance from the top
    EXPECT_EQ(win(tip)->rect(), (gui_rect{900, 432, 1000, 532}));  // left outside: never pulled back
}

TEST_F(floating, keep_on_screen_keeps_fifty_units_on_the_window)
{
    // The size is kept and the window moves just far enough: on the right its left edge goes to
    // 1024 - 50 = 974, on the left its right edge goes to 50, and above the top its bottom edge
    // goes to 768 - 50 = 718. The last window is only 30 wide but lies wholly on the screen, so it
    // stays.
    struct row {
        gui_rect start, want;
    } rows[] = {
        {{1524, 100, 1824, 300}, {974, 100, 1274, 300}},  // far right: left edge 50 inside
        {{-400, 100, -100, 300}, {-250, 100, 50, 300}},   // far left
        {{100, 900, 400, 1100}, {100, 718, 400, 918}},    // above
        {{100, 100, 130, 120}, {100, 100, 130, 120}},     // on screen: unchanged
    };
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    for (const row& r : rows) {
        win(c)->set_rect_raw(r.start);
        win(c)->frame()->layout_children();
        mgr->fit_window_to_monitor(c);
        EXPECT_EQ(win(c)->rect(), r.want);
    }
    mgr->fit_window_to_monitor(content("none"));  // no window: nothing happens
}

// ---- Pop-out ----

TEST_F(floating, pop_out_and_back_by_the_close_box)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    mgr->set_window_flags(c, GUI_WINDOW_DELETE_ON_CLOSE);
    mgr->set_window_rect(c, {3000, 3000, 3300, 3200});  // on no window
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, -1);
    EXPECT_TRUE(mgr->is_window_popped_out(c));
    EXPECT_EQ(host.popouts_made, 1);
    // The window takes over the bounds of its new OS window: the place the fake host chose, with
    // the 300 by 200 size that was asked for.
    EXPECT_EQ(win(c)->rect(), (gui_rect{2000, 0, 2300, 200}));

    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, -1);  // same mode and monitor
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 1);   // monitor only: still one OS window
    EXPECT_EQ(host.popouts_made, 1);
    EXPECT_TRUE(desk()->is_front_of_layer(c));

    // Plays the part of the user closing the OS window. The window returns to free mode and is
    // hidden, keeping its size and the monitor set last.
    GUI_popout_closed(win(c));
    EXPECT_EQ(host.popouts_destroyed, 1);
    EXPECT_EQ(win(c)->mode(), GUI_MODE_FREE);
    EXPECT_EQ(win(c)->monitor(), 1);
    EXPECT_EQ(win(c)->rect(), (gui_rect{10, 10, 310, 210}));
    EXPECT_FALSE(mgr->is_window_visible(c));
    // The content has to leave the list before idle() deletes it, or TearDown would delete it
    // again.
    forget(c);
    idle();  // flag 0x2 queued the content; it takes its window with it
    EXPECT_TRUE(desk()->windows().empty());
}

TEST_F(floating, barrier_draws_nothing_in_a_popped_out_window)
{
    auto* modal = content("modal");
    auto* other = content("other");
    mgr->open_window(modal, GUI_LAYER_MODAL, 1, true);
    mgr->open_window(other, 1, 1, true);
    gui_barrier_widget* barrier = desk()->barrier();
    ASSERT_NE(barrier, nullptr);
    mgr->set_window_mode_of(modal, GUI_MODE_POPPED_OUT, 0);
    void* popout = win(modal)->popout_window();
    ASSERT_NE(popout, nullptr);

    struct frame_case {
        const char* what;
        // Compared as an address only, so any distinct pointer can stand for an OS window.
        void* drawing;
        bool skipped;
    };
    // Its address serves as the main window's identity; the value is never read.
    int main_window = 0;
    const frame_case cases[] = {
        {"the popped-out window's frame", popout, true},
        {"the main window's frame", &main_window, false},
        {"no drawing window known", nullptr, false},
    };
    for (const frame_case& c : cases) {
        env.drawing = c.drawing;
        EXPECT_EQ(barrier->drawing_popped_out_window(), c.skipped) << c.what;
    }
    // Back on the desktop, its old window no longer counts.
    env.drawing = popout;
    // The popout pointer is just a number from the fake host, so it can still be compared after
    // its OS window is gone.
    mgr->set_window_mode_of(modal, GUI_MODE_FREE, 0);
    ASSERT_NE(desk()->barrier(), nullptr);
    EXPECT_FALSE(desk()->barrier()->drawing_popped_out_window());
    env.drawing = nullptr;
}

TEST_F(floating, pop_out_that_cannot_be_placed_stays_on_the_desktop)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    // The rectangle cannot be turned into screen coordinates, so the manager must give up before
    // it asks the host for an OS window.
    host.refuse_screen = true;
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    EXPECT_FALSE(mgr->is_window_popped_out(c));
    EXPECT_EQ(host.popouts_made, 0);
}

TEST_F(floating, pop_out_window_destroyed_with_its_window)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    // The content is kept, but the OS window belongs to the floating window and has to go with it.
    mgr->close_window(c, false);
    idle();
    EXPECT_EQ(host.popouts_destroyed, 1);
}

TEST_F(floating, clearing_depth_only_for_the_main_window)
{
    auto* c = content("a");
    mgr->open_window(c, 1, 1, true);
    EXPECT_EQ(mgr->clear_kind({0, 0, 1024, 768}), GUI_CLEAR_DEPTH);
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    // The last entry in the host's list is the pop-out that was just made. Its own bounds ask for
    // an opaque clear, unlike those of the main window.
    EXPECT_EQ(mgr->clear_kind(host.windows.back().bounds), GUI_CLEAR_OPAQUE);
}

TEST_F(floating, preferred_size_and_zoom_geometry)
{
    auto* c = content("a", {100, 100, 300, 300});
    // The cast holds because content() makes every root widget a probe.
    static_cast<probe*>(c->root_widget())->pref_w = 150;
    static_cast<probe*>(c->root_widget())->pref_h = 80;
    mgr->open_window(c, 1, 4, true);
    mgr->set_window_flags(c, GUI_WINDOW_PREFERRED_SIZE);
    win(c)->frame()->mark_for_layout();
    desk()->layout();
    // The top-left corner is (100, 300), so a preferred size of 150 by 80 puts the right edge at
    // 250 and the bottom edge at 300 - 80 = 220.
    EXPECT_EQ(win(c)->rect(), (gui_rect{100, 220, 250, 300}));  // keeps its top-left corner
    // The window rectangle is the content's area. Style 4 adds its decoration outside it: 10 units
    // at the left, right and bottom, and 40 at the top.
    EXPECT_EQ(win(c)->frame()->get_bounds(), (gui_rect{90, 210, 260, 340}));

    // Each edge moves in a straight line from {10, 10, 40, 40} to the target. At level 0.5 the
    // left edge is (10 + 100) / 2 = 55 and the top edge (40 + 300) / 2 = 170. A level above 1
    // gives the same rectangle as 1.
    struct row {
        float level;
        gui_rect want;
    } rows[] = {
        {0, {10, 10, 40, 40}}, {0.5f, {55, 110, 145, 170}}, {1, {100, 210, 250, 300}}, {2, {100, 210, 250, 300}}};
    for (const row& r : rows) EXPECT_EQ(GUI_zoom_rect({100, 210, 250, 300}, r.level), r.want) << r.level;
}

// ---- Hit zones ----

TEST_F(floating, hit_zones)
{
    struct row {
        std::int32_t style, flags;
        float x, y;
        std::int32_t want;
    } rows[] = {
        // Window rectangle 100..400 x 100..300; style 4 decorates it to 90..410 x 90..340.
        {4, 0x1 | 0x10, 100, 319, GUI_ZONE_CLOSE},  // close wins over the top-left corner and edge
        {4, 0x10, 100, 319, 2},                     // without the button: the left edge
        {4, 0x1, 90, 200, GUI_ZONE_INSIDE - 2},     // border, no zone: outside the window
        {4, 0x40, 390, 330, GUI_ZONE_POPOUT},
        {2, 0x10, 400, 100, 7},  // bottom-right corner, edges included
        {2, 0x10, 250, 300, 4},  // top edge
        {1, 0x4, 250, 200, GUI_ZONE_MOVE},
        {1, 0x0, 250, 200, GUI_ZONE_INSIDE},
        {0, 0x1f, 250, 200, GUI_ZONE_INSIDE},  // style 0 has no zones
        {1, 0x4, 401, 200, GUI_ZONE_OUTSIDE},
    };
    for (const row& r : rows) {
        auto* c = content("z");
        // Opened hidden and never placed: hit_zone is handed the rectangle to test against, so the
        // window's own position does not matter.
        mgr->open_window(c, 1, r.style, false);
        mgr->set_window_flags(c, r.flags);
        EXPECT_EQ(win(c)->frame()->hit_zone(r.x, r.y, {100, 100, 400, 300}), r.want)
            << "style " << r.style << " flags " << r.flags << " at " << r.x << "," << r.y;
        mgr->close_window(c, false);
    }
}

}  // namespace

// ---- The frame's pointer handling ----

namespace {

class floating_frame : public floating {
protected:
    // Opens a window at exactly the given rectangle and lays out the desktop, so that the frame's
    // bounds are up to date before any pointer event reaches it.
    probe_controller* placed(const std::string& name, std::int32_t layer, gui_rect r, std::int32_t style = 1)
    {
        auto* c = content(name, r);
        mgr->open_window(c, layer, style, true);
        mgr->set_window_rect(c, r);
        desk()->layout();
        return c;
    }
    probe* root_of(gui_widget_controller* c) { return static_cast<probe*>(c->root_widget()); }
    // Stays empty until a test connects it to a probe.
    event_log log;
};

TEST_F(floating_frame, a_window_behind_takes_the_first_click_only_to_rise)
{
    auto* below = placed("below", 1, {100, 100, 400, 400});
    auto* above = placed("above", 1, {300, 300, 600, 600});
    // The probe would record the press and take it, so an empty log after the first click shows
    // that the press never reached the content.
    root_of(below)->log = &log;
    root_of(below)->down_answer = GUI_TAKEN;
    EXPECT_FALSE(desk()->is_front_of_layer(below));

    // The windows overlap only from 300 to 400, so this point belongs to the rear window alone.
    GUI_mouse_down(press(150, 150), 1);
    GUI_mouse_up(press(150, 150));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(desk()->is_front_of_layer(below));
    EXPECT_EQ(desk()->windows().front()->content(), below);

    // The same point again. The window is in front now, so the press goes through to the content
    // and is logged once.
    GUI_mouse_down({150, 150, 0, 1, 10.0}, 1);
    EXPECT_EQ(log.size(), 1u);
    GUI_mouse_up(press(150, 150));

    EXPECT_FALSE(desk()->is_front_of_layer(above));
}

TEST_F(floating_frame, pressing_the_background_raises_and_captures_but_moves_nothing)
{
    auto* c = placed("a", 1, {100, 100, 400, 400});
    gui_floating_window_frame* f = win(c)->frame();
    // Called on the frame itself, without the desktop's dispatch. The frame takes the press even
    // though no flag gives it a zone to act on.
    EXPECT_EQ(f->mouse_down(200, 200, 0, 1), GUI_TAKEN);
    EXPECT_EQ(f->pressed_zone(), GUI_ZONE_INSIDE);
    f->mouse_drag(260, 260, 0);
    f->mouse_up(260, 260, 0);
    EXPECT_EQ(win(c)->rect(), (gui_rect{100, 100, 400, 400}));
    EXPECT_EQ(f->pressed_zone(), GUI_ZONE_OUTSIDE);

    mgr->set_window_flags(c, GUI_WINDOW_MOVABLE);  // the move zone drags the whole window
    f->mouse_down(200, 200, 0, 1);
    // No drag comes in between: the release applies the remaining movement of (60, 50) by itself,
    // so {100, 100, 400, 400} becomes {160, 150, 460, 450}.
    f->mouse_up(260, 250, 0);
    EXPECT_EQ(win(c)->rect(), (gui_rect{160, 150, 460, 450}));
}

TEST_F(floating_frame, resizing_stops_at_the_limits_and_the_desktop)
{
    // The movement counts from the press, one unit inside the edge. From 101 to 390 is 289, which
    // would leave a width of 11, so the left edge stops at 400 - 100 = 300. From 399 to 900 would
    // go past the maximum, so the right edge stops at 100 + 500 = 600. Without limits the right
    // edge stops one unit from the left one, at 101.
    struct row {
        const char* what;
        float from_x, from_y, to_x, to_y;
        // In the last row the desktop stops the edge, not the maximum width, which would have
        // allowed -100. A left edge of 9 is what a pointer held at x = 10 gives: 10 - 101 = -91,
        // and 100 - 91 = 9.
        gui_rect want;
        bool limits = true;
    } rows[] = {
        {"left edge past the minimum", 101, 250, 390, 250, {300, 100, 400, 400}},
        {"right edge past the left one, no limits set", 399, 250, 20, 250, {100, 100, 101, 400}, false},
        {"right edge past the maximum", 399, 250, 900, 250, {100, 100, 600, 400}},
        {"bottom-left corner", 101, 101, 150, 130, {149, 129, 400, 400}},
        {"left edge beyond the desktop", 101, 250, -500, 250, {9, 100, 400, 400}},
    };
    host.windows[0].bounds = {0, 0, 1024, 768};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* c = placed(r.what, 1, {100, 100, 400, 400}, 2);
        mgr->set_window_flags(c, GUI_WINDOW_RESIZABLE);
        if (r.limits) win(c)->set_limits(100, 100, 500, 500);
        gui_floating_window_frame* f = win(c)->frame();
        ASSERT_EQ(f->mouse_down(r.from_x, r.from_y, 0, 1), GUI_TAKEN);
        f->mouse_up(r.to_x, r.to_y, 0);
        EXPECT_EQ(win(c)->rect(), r.want);
        mgr->close_window(c, false);
    }
}

TEST_F(floating_frame, close_button_acts_only_when_released_over_it)
{
    auto* c = placed("a", 1, {100, 100, 400, 400}, 4);
    mgr->set_window_flags(c, GUI_WINDOW_CLOSE_BUTTON | GUI_WINDOW_DELETE_ON_CLOSE);
    gui_floating_window_frame* f = win(c)->frame();
    std::int32_t cursor = -1;
    // The window ends at 400 and style 4 adds 40 above it, so y 420 lies in the title strip, over
    // the close button.
    EXPECT_EQ(f->get_cursor(105, 420, cursor), GUI_TAKEN);
    EXPECT_EQ(cursor, 18);

    ASSERT_EQ(f->mouse_down(105, 420, 0, 1), GUI_TAKEN);
    EXPECT_EQ(f->pressed_zone(), GUI_ZONE_CLOSE);
    // A release away from the button cancels the press, so the user can still back out.
    f->mouse_up(300, 300, 0);
    EXPECT_TRUE(mgr->is_window_visible(c));

    f->mouse_down(105, 420, 0, 1);
    f->mouse_up(106, 421, 0);
    EXPECT_FALSE(mgr->is_window_visible(c));
    EXPECT_TRUE(mgr->has_window(c));  // closed by the user: hidden, still open
    // The delete-on-close flag has queued the content, so it must leave the list before idle()
    // runs.
    forget(c);
    idle();
    EXPECT_FALSE(mgr->has_window(c));
}

TEST_F(floating_frame, cursors_follow_the_zones_and_their_flags)
{
    // Window 100..400 x 100..300, decorated to 90..410 x 90..340.
    struct row {
        std::int32_t flags;
        float x, y;
        std::int32_t want;
    } rows[] = {
        {0x1 | 0x40 | 0x10, 105, 325, 18},  // close button, over the left edge and the corner
        {0x1 | 0x40 | 0x10, 390, 325, 18},  // pop-out button
        {0x1 | 0x40 | 0x10, 92, 200, 19},   // left edge
        {0x1 | 0x40 | 0x10, 250, 338, 19},  // top edge
        {0x1 | 0x40 | 0x10, 405, 95, 19},   // bottom-right corner
        {0x1 | 0x40 | 0x10, 250, 200, 0},   // the content area
        {0x40 | 0x4, 105, 325, 0},          // no close button, not resizable: no zone cursor
        {0x1, 92, 200, 0},
    };
    for (const row& r : rows) {
        auto* c = placed("z", 1, {100, 100, 400, 300}, 4);
        mgr->set_window_flags(c, r.flags);
        // Starts at -1 so that an expected cursor of 0 proves that the frame wrote a value.
        std::int32_t cursor = -1;
        EXPECT_EQ(win(c)->frame()->get_cursor(r.x, r.y, cursor), GUI_TAKEN);
        EXPECT_EQ(cursor, r.want) << "flags " << r.flags << " at " << r.x << "," << r.y;
        mgr->close_window(c, false);
    }
}

TEST_F(floating_frame, a_popped_out_frame_takes_no_press_and_shows_no_zone_cursor)
{
    auto* c = placed("a", 1, {100, 100, 400, 400}, 4);
    mgr->set_window_flags(c, GUI_WINDOW_CLOSE_BUTTON | GUI_WINDOW_RESIZABLE);
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    gui_floating_window_frame* f = win(c)->frame();
    // Read after the pop-out, because the window has taken over the OS window's bounds by then.
    const gui_rect r = win(c)->rect();
    // On the desktop this point, next to the bottom-left corner, would start a resize. In a
    // pop-out the frame declines the press.
    EXPECT_EQ(f->mouse_down(r.left + 1, r.bottom + 1, 0, 1), GUI_DECLINED);
    std::int32_t cursor = -1;
    EXPECT_EQ(f->get_cursor(r.left, r.bottom + 100, cursor), GUI_TAKEN);
    EXPECT_EQ(cursor, 0);
}

TEST_F(floating_frame, deleting_a_shown_window_controller_directly_leaves_nothing)
{
    auto* keep = placed("keep", GUI_LAYER_MODAL, {0, 0, 100, 100});
    auto* gone = placed("gone", GUI_LAYER_MODAL, {0, 0, 100, 100});
    // A hide followed by a show, both with a fade, puts the timer and the transition list to use
    // before the deletion. Neither may keep a reference to the frame.
    mgr->set_window_visible(gone, false, GUI_TRANSITION_FADE, 1.0f);
    mgr->set_window_visible(gone, true, GUI_TRANSITION_FADE, 1.0f);
    forget(gone);  // the window controller owns its content while it holds it
    // Goes round close_window and the deletion queue, so the destructor alone has to take the
    // window off the desktop, the manager and the barrier.
    delete win(gone);
    EXPECT_FALSE(mgr->has_window(gone));
    EXPECT_TRUE(desk()->transitions().empty());
    // What is left is keep's frame and the barrier, now under it.
    EXPECT_EQ(desk()->children().size(), 2u);
    EXPECT_EQ(desk()->children()[1], desk()->barrier());
    EXPECT_EQ(mgr->child_controllers().size(), 1u);
    EXPECT_TRUE(focus_in(keep));
}

}  // namespace
