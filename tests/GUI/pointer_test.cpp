/*
 * Checks how pointer events travel through a tree of widgets: who is offered a press, who holds
 * the capture afterwards, and when that capture is cancelled. Probe widgets write the calls they
 * get into one shared log and answer as the test has set them, so the log's order shows the
 * routing. The GUI_mouse_* calls return 0 when the event was used and 1 when it was left over.
 * Root controller, capture, last press and clock outlive a single call, so tests advance env.now
 * or clear the log between steps.
 */
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_mouse.h"

using namespace gui_test;

namespace {

class Pointer : public gui_fixture {
protected:
    // root (0..100) -> [front (0..50 wide), back (whole)]; front -> knob
    void SetUp() override
    {
        gui_fixture::SetUp();
        screen = std::make_unique<probe_controller>("screen");
        root = new probe("root", nullptr, -1, 0, &log);
        screen->set_root_widget(root);
        // Root must not size its children, since front covers only a quarter of it. The knob gets
        // no rectangle of its own here; it takes its place from front.
        root->fills_children = false;
        front = new probe("front", root, -1, 0, &log);
        knob = new probe("knob", front, -1, 0, &log);
        back = new probe("back", root, -1, 0, &log);
        root->layout({0, 0, 100, 100});
        front->layout({0, 0, 50, 50});
        back->layout({0, 0, 100, 100});
        GUI_set_root_controller(screen.get(), 0);
    }
    void TearDown() override
    {
        // The global root is cleared before the controller dies, so it never points at a destroyed
        // object.
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        gui_fixture::TearDown();
    }
    // The probes hold its address, so it has to outlive the widget tree.
    event_log log;
    std::unique_ptr<probe_controller> screen;
    probe *root, *front, *knob, *back;
};

TEST_F(Pointer, a_press_is_offered_deepest_first_then_below_then_to_ancestors)
{
    EXPECT_EQ(GUI_mouse_down(press(10, 10), 1), 1);
    EXPECT_EQ(log, (event_log{"down1 knob", "down1 front", "down1 back", "down1 root"}));
    EXPECT_EQ(env.key_focus_clears, 1);
    log.clear();
    // Ten seconds rule out a double click; otherwise the same point would log down2.
    env.now += 10;
    back->down_answer = GUI_TAKEN;
    EXPECT_EQ(GUI_mouse_down(press(10, 10), 1), 0);
    EXPECT_EQ(log, (event_log{"down1 knob", "down1 front", "down1 back"}));
    EXPECT_EQ(GUI_mouse_capture(0), back);
}

TEST_F(Pointer, a_barrier_keeps_the_press_from_everything_behind_and_above_it)
{
    auto* modal = new probe("modal", nullptr, -1, GUI_STYLE_BARRIER, &log);
    modal->set_parent_first(root);
    modal->layout({0, 0, 60, 60});
    // The modal declines, so the press counts as unused, yet neither the widgets behind it nor
    // root are asked.
    EXPECT_EQ(GUI_mouse_down(press(10, 10), 1), 1);
    EXPECT_EQ(log, (event_log{"down1 modal"}));
}

// Offset and delay in seconds of a second press after one at (20, 20), and the click count it must
// report.
struct click_case {
    float dx, dy;
    double dt;
    std::int32_t second_count;
};

TEST_F(Pointer, double_clicks_need_a_near_point_within_the_time)
{
    // Both limits are exclusive: 2.9 points or 0.49 s still count 2, while exactly 3 points or 0.5
    // s start again at 1.
    const click_case cases[] = {
        {2, 2, 0.1, 2},  {-2, 0, 0.1, 2}, {2.9f, 0, 0.1, 2}, {3, 0, 0.1, 1},
        {0, -3, 0.1, 1}, {0, 0, 0.5, 1},  {0, 0, 0.49, 2},
    };
    for (const click_case& c : cases) {
        // Forgets the previous case's press, and the root with it, so the root is set again.
        GUI_reset_state();
        GUI_set_root_controller(screen.get(), 0);
        env.now += 100;
        log.clear();
        GUI_mouse_down(press(20, 20), 1);
        env.now += c.dt;
        GUI_mouse_down(press(20 + c.dx, 20 + c.dy), 1);
        // The first press fills log[0] to log[3] (knob, front, back, root), so log[4] is the
        // knob's view of the second.
        EXPECT_EQ(log[4], "down" + std::to_string(c.second_count) + " knob")
            << c.dx << "," << c.dy << " after " << c.dt;
    }
    // A third quick press counts 2 again.
    log.clear();
    env.now += 0.1;
    GUI_mouse_down(press(20, 20), 1);
    env.now += 0.1;
    GUI_mouse_down(press(20, 20), 1);
    EXPECT_EQ(log[4], "down2 knob");
}

TEST_F(Pointer, a_drag_is_kept_or_handed_to_an_ancestor_that_takes_over)
{
    // The pointer dangles from here on; nothing later in this test or in TearDown uses it.
    delete back;
    auto* scroller = new probe("scroller", nullptr, -1, GUI_STYLE_TAKES_OVER_DRAG, &log);
    scroller->set_parent(root);
    front->set_parent(scroller);
    scroller->layout({0, 0, 100, 100});
    knob->down_answer = GUI_TAKEN;
    scroller->down_answer = GUI_TAKEN;
    ASSERT_EQ(GUI_mouse_down(press(10, 10), 1), 0);
    EXPECT_EQ(GUI_mouse_drag(press(500, 500)), 0);  // kept at any distance
    EXPECT_EQ(GUI_mouse_capture(0), knob);
    log.clear();
    // Once the holder declines a drag, the ancestor with the take-over style gets a fresh down,
    // not a drag. Front lies between them but lacks the style, so it is not asked.
    knob->drag_answer = GUI_DECLINED;
    EXPECT_EQ(GUI_mouse_drag(press(12, 30)), 0);
    EXPECT_EQ(log, (event_log{"drag knob", "down1 scroller"}));  // no cancel to the knob
    EXPECT_EQ(GUI_mouse_capture(0), scroller);
    log.clear();
    EXPECT_EQ(GUI_mouse_up(press(12, 30)), 0);
    EXPECT_EQ(log, (event_log{"up scroller"}));
    // The first release ended the capture, so a second finds no taker.
    EXPECT_EQ(GUI_mouse_up(press(12, 30)), 1);
}

TEST_F(Pointer, a_capture_from_a_replaced_root_gets_cancel)
{
    knob->down_answer = GUI_TAKEN;
    ASSERT_EQ(GUI_mouse_down(press(10, 10), 1), 0);
    probe_controller other("other");
    auto* oroot = new probe("oroot", nullptr);
    other.set_root_widget(oroot);
    GUI_set_root_controller(&other, 0);
    log.clear();
    EXPECT_EQ(GUI_mouse_drag(press(11, 11)), 0);
    EXPECT_EQ(log, (event_log{"cancel knob"}));
    EXPECT_EQ(GUI_mouse_capture(0), nullptr);
    // `other` is destroyed when this body ends, before TearDown, so it must not remain the root.
    GUI_set_root_controller(screen.get(), 0);
}

TEST_F(Pointer, a_press_after_a_lost_release_cancels_the_old_capture)
{
    knob->down_answer = GUI_TAKEN;
    ASSERT_EQ(GUI_mouse_down(press(10, 10), 1), 0);
    log.clear();
    env.now += 10;
    // The point lies outside front, and the cancel still reaches the knob before the new press is
    // offered.
    GUI_mouse_down(press(80, 80), 1);
    EXPECT_EQ(log.front(), "cancel knob");
}

TEST_F(Pointer, buttons_other_than_0_and_1_and_missing_roots_are_ignored)
{
    EXPECT_EQ(GUI_mouse_down(press(10, 10, 2), 1), 1);
    EXPECT_TRUE(log.empty());
    GUI_set_root_controller(nullptr, 0);
    EXPECT_EQ(GUI_mouse_down(press(10, 10), 1), 1);
    EXPECT_EQ(GUI_mouse_wheel(10, 10, 1), 1);
    std::int32_t cursor = 5;
    EXPECT_EQ(GUI_get_cursor(10, 10, cursor), 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(Pointer, hover_reaches_everything_under_the_point_but_not_on_the_far_edges)
{
    GUI_mouse_move(10, 10);
    EXPECT_EQ(log, (event_log{"hover knob", "hover front", "hover back", "hover root"}));
    log.clear();
    // Front spans 0 to 50, and hover treats the right edge as outside.
    GUI_mouse_move(50, 10);  // on front's right edge
    EXPECT_EQ(log, (event_log{"hover back", "hover root"}));
    // The cursor query still counts the edge.
    front->cursor_answer = GUI_TAKEN;
    front->cursor_id = 7;
    std::int32_t cursor = 1;
    EXPECT_EQ(GUI_get_cursor(50, 10, cursor), 0);
    EXPECT_EQ(cursor, 7);
    // Reset so that an untouched value shows that a miss writes nothing.
    cursor = 1;
    EXPECT_EQ(GUI_get_cursor(51, 10, cursor), 1);
    EXPECT_EQ(cursor, 1);
}

TEST_F(Pointer, the_wheel_bubbles_to_an_outer_taker_and_help_text_falls_back)
{
    root->wheel_answer = GUI_TAKEN;
    EXPECT_EQ(GUI_mouse_wheel(10, 10, -1), 0);
    EXPECT_EQ(log, (event_log{"wheel knob", "wheel front", "wheel back", "wheel root"}));
    root->wheel_answer = GUI_DECLINED;
    EXPECT_EQ(GUI_mouse_wheel(10, 10, -1), 1);

    std::string text = "caller's";
    // Without a help text under the point, the caller's string stays as it was.
    EXPECT_EQ(GUI_get_help_text(10, 10, text), 1);
    EXPECT_EQ(text, "caller's");
    front->set_help_text("Front help");
    EXPECT_EQ(GUI_get_help_text(10, 10, text), 0);
    EXPECT_EQ(text, "Front help");
    text = "caller's";
    EXPECT_EQ(GUI_get_help_text(50, 10, text), 1);  // right edge: not over front
    EXPECT_EQ(text, "caller's");
}

TEST_F(Pointer, a_barrier_swallows_presses_drags_wheel_keys_cursor_and_help)
{
    front->set_help_text("Front help");
    auto* barrier = new gui_barrier_widget(nullptr);
    barrier->set_parent_first(root);
    barrier->layout({0, 0, 100, 100});
    EXPECT_EQ(GUI_mouse_down(press(10, 10), 1), 0);
    EXPECT_EQ(GUI_mouse_capture(0), barrier);
    EXPECT_EQ(GUI_mouse_drag(press(20, 20)), 0);
    EXPECT_EQ(GUI_mouse_up(press(20, 20)), 0);
    EXPECT_EQ(GUI_mouse_wheel(10, 10, 1), 0);
    std::int32_t cursor = 9;
    EXPECT_EQ(GUI_get_cursor(10, 10, cursor), 0);
    // The barrier overwrites the 9 with cursor 0, and below it empties the help string, so front's
    // text does not show through.
    EXPECT_EQ(cursor, 0);
    std::string text = "caller's";
    EXPECT_EQ(GUI_get_help_text(10, 10, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(barrier->dispatch_key('a', 'A', GUI_KEY_DOWN));
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(barrier->dim_alpha(), 0.75f);
}

TEST_F(Pointer, a_released_child_controller_cancels_its_capture)
{
    probe_controller child("child");
    auto* croot = new probe("croot", nullptr, -1, 0, &log);
    child.set_root_widget(croot);
    croot->set_parent_first(root);
    croot->layout({0, 0, 100, 100});
    screen->add_child(&child, root);
    croot->down_answer = GUI_TAKEN;
    env.now += 10;
    ASSERT_EQ(GUI_mouse_down(press(90, 90), 1), 0);
    ASSERT_EQ(GUI_mouse_capture(0), croot);
    log.clear();
    // The cancel is sent during the release itself, while croot still exists; no later mouse event
    // is needed.
    screen->release_child(&child, root);
    EXPECT_EQ(log, (event_log{"cancel croot"}));
    EXPECT_EQ(GUI_mouse_capture(0), nullptr);
}

}  // namespace
