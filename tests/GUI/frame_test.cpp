/*
 * Steps the frame-driven side of the GUI by hand: timers, deferred calls, idle hooks, and the
 * per-frame update with its layout. Tests set env.now and then call GUI_run_timers, GUI_idle or
 * GUI_update_frame themselves, so one call stands for one frame and no real waiting is needed.
 * Queued calls and the root controller are global and can refer to a test's locals, so a test that
 * leaves either in place clears it before returning.
 */
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_frame.h"

using namespace gui_test;

namespace {

class Frame : public gui_fixture {};

// Counts its ticks and runs an optional hook from inside tick(), which lets a test stop, start or
// delete timers while GUI_run_timers is still going through them.
struct ticker : gui_timer {
    using gui_timer::gui_timer;
    int ticks = 0;
    std::function<void()> on_tick;
    void tick() override
    {
        ++ticks;
        if (on_tick) on_tick();
    }
};

TEST_F(Frame, a_timer_first_ticks_one_period_after_its_start)
{
    env.now = 10.0;
    ticker t(0.5f);
    t.start();
    // Started at 10.0 with a period of 0.5, the timer is due at 10.5, so 10.4 is too early.
    env.now = 10.4;
    GUI_run_timers();
    EXPECT_EQ(t.ticks, 0);
    env.now = 10.5;
    GUI_run_timers();
    EXPECT_EQ(t.ticks, 1);
    t.start();  // already running: nothing changes
    EXPECT_FLOAT_EQ(t.last_tick_time(), 10.5f);
}

TEST_F(Frame, a_late_timer_catches_up_one_period_per_frame)
{
    env.now = 10.0;
    ticker t(0.5f);
    t.start();
    env.now = 12.0;  // a 2 second frame
    std::vector<int> per_frame;
    // Two seconds at 0.5 each leave four ticks owed, paid one per frame. The clock only creeps to
    // about 12.05 in the loop, short of the next due time of 12.5, so the last two frames give
    // none.
    for (int frame = 0; frame < 6; ++frame) {
        const int before = t.ticks;
        GUI_run_timers();
        per_frame.push_back(t.ticks - before);
        env.now += 0.01;
    }
    EXPECT_EQ(per_frame, (std::vector<int>{1, 1, 1, 1, 0, 0}));
}

TEST_F(Frame, no_timer_runs_in_a_modal_frame_and_stopped_or_new_timers_wait)
{
    env.now = 0;
    ticker a(1.0f), b(1.0f);
    a.start();
    b.start();
    env.now = 5;
    // Both timers are four periods overdue here, so only the modal state can hold them back.
    env.modal = true;
    GUI_run_timers();
    EXPECT_EQ(a.ticks + b.ticks, 0);
    env.modal = false;
    ticker* late = nullptr;
    ticker fresh(0.1f);
    // Whichever ticks first stops the other and starts a fresh timer.
    a.on_tick = [&] {
        b.stop();
        fresh.start();
        late = &fresh;
    };
    b.on_tick = [&] {
        a.stop();
        fresh.start();
        late = &fresh;
    };
    GUI_run_timers();
    EXPECT_EQ(a.ticks + b.ticks, 1);
    // fresh started during this pass at time 5 and is due at 5.1.
    EXPECT_EQ(fresh.ticks, 0);
    ASSERT_NE(late, nullptr);
}

TEST_F(Frame, a_timer_destroyed_by_another_tick_is_skipped)
{
    env.now = 0;
    auto* a = new ticker(1.0f);
    auto* b = new ticker(1.0f);
    a->start();
    b->start();
    int fired = 0;
    // Whichever timer fires deletes the other and nulls its pointer, so the two deletes at the end
    // free the survivor once and do nothing for the null.
    a->on_tick = [&] {
        ++fired;
        delete b;
        b = nullptr;
    };
    b->on_tick = [&] {
        ++fired;
        delete a;
        a = nullptr;
    };
    env.now = 1;
    GUI_run_timers();
    EXPECT_EQ(fired, 1);
    delete a;
    delete b;
}

TEST_F(Frame, a_call_queued_by_a_call_runs_in_the_same_pass)
{
    std::vector<std::string> ran;
    GUI_defer_call([&] {
        ran.push_back("first");
        GUI_defer_call([&] {
            ran.push_back("queued by first");
            return false;
        });
        return false;
    });
    GUI_defer_call([&] {
        ran.push_back("second");
        return false;
    });
    GUI_idle();
    // A call queued during the pass goes behind those already waiting, so "second" runs before it.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
}

TEST_F(Frame, a_call_runs_once_whatever_it_answers_and_one_that_requeues_itself_waits_a_pass)
{
    int runs = 0;
    GUI_defer_call([&] {
        ++runs;
        return true;  // the answer is ignored
    });
    // The queued copies refer to chain and runs, which are locals, so no copy may stay in the
    // queue when the test returns.
    std::function<void()> chain = [&] {
        GUI_defer_call([&] {
            ++runs;
            chain();  // queues a fresh copy of itself every time
            return false;
        });
    };
    GUI_idle();
    EXPECT_EQ(runs, 1);
    // Two more passes show that answering true did not put the call back.
    GUI_idle();
    GUI_idle();
    EXPECT_EQ(runs, 1);
    // A call that queues a new copy of itself may run once more in the pass, then waits.
    runs = 0;
    chain();
    GUI_idle();
    // The first copy and the one it queues both run; the third waits. The next pass can add at
    // most two more, hence the limit of 4.
    EXPECT_EQ(runs, 2);
    GUI_idle();
    EXPECT_LE(runs, 4);
    GUI_reset_state();  // drops the pending copy
}

TEST_F(Frame, deferred_calls_wait_while_idle_is_suspended_but_idle_hooks_run)
{
    struct idler : probe_controller {
        using probe_controller::probe_controller;
        int idles = 0;
        void idle_update() override { ++idles; }
    } c("c");
    c.set_root_widget(new probe("root", nullptr));
    GUI_set_root_controller(&c, 0);
    int runs = 0;
    GUI_defer_call([&] {
        ++runs;
        return false;
    });
    // Suspensions nest: after two suspends and one resume the call is still held, and the second
    // resume lets it run. The idle hook ran in both passes meanwhile.
    GUI_suspend_idle();
    GUI_suspend_idle();
    GUI_idle();
    GUI_resume_idle();
    GUI_idle();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(c.idles, 2);
    GUI_resume_idle();
    GUI_idle();
    EXPECT_EQ(runs, 1);
    // c is a local, so it must stop being the root before it is destroyed.
    GUI_set_root_controller(nullptr, 0);
}

TEST_F(Frame, update_frame_runs_the_controller_update_then_lays_the_root_out)
{
    event_log log;
    struct updater : probe_controller {
        using probe_controller::probe_controller;
        void per_frame_update() override { note("update"); }
    } c("c", &log);
    auto* root = new probe("root", nullptr);
    c.set_root_widget(root);
    GUI_set_root_controller(&c, 0);
    const std::uint8_t stamp = GUI_image_frame_stamp();
    GUI_update_frame({0, 0, 30, 20});
    EXPECT_EQ(root->get_bounds(), (gui_rect{0, 0, 30, 20}));
    // The stamp is 8 bits wide. The sum is computed as int, so the cast makes 255 + 1 wrap to 0 as
    // the stamp does.
    EXPECT_EQ(GUI_image_frame_stamp(), static_cast<std::uint8_t>(stamp + 1));
    // Only the last entry is compared, since installing the root may have logged before it.
    EXPECT_EQ(log.back(), "update WC:c");
    GUI_set_root_controller(nullptr, 0);
}

}  // namespace
