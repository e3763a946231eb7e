// The frame clock against a microsecond counter the test sets: steps, clamping, smoothing,
// time rate, long frames, the fixed rate of the recorder, the tick and the mouse timings.
#include "core/types/UTL_hooks.h"
#include "core/ui/xtim_class.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class clock_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads the fixture's counter through this lambda, so time stands still until
        // frame() moves it.
        m_clock.set_usec_source([this] { return m_usec; });
    }
    // The recorder values are static and outlive the fixture object, so they go back to "no
    // recorder" for the next test.
    void TearDown() override { s_fixed_rate = -1, s_recording = false, s_frame = 0; }
    // Moves the counter and then runs one clock frame. Rounding keeps the steps exact: 0.01 s is
    // 10000 microseconds, where truncation could lose one. Tests begin with frame(0), which sets
    // the origin of elapsed time.
    void frame(double seconds)
    {
        m_usec += static_cast<std::uint64_t>(std::llround(seconds * 1e6));
        m_clock.per_frame(&m_mouse);
    }
    void use_recorder()
    {
        // The hooks read the statics on each call, so a test can switch the recorder on and off
        // between frames. A fixed rate of -1 leaves the clock on the wall time.
        xtim_recorder_hooks h;
        h.fixed_frame_rate = [] { return s_fixed_rate; };
        h.recording_or_playing = [] { return s_recording; };
        h.frame_number = [] { return s_frame; };
        h.double_click_time = [] { return 0.5; };
        m_clock.set_recorder(h);
    }
    std::uint64_t m_usec = 5000000;  // not zero: the first frame resets to "now"
    xtim_class m_clock;
    wmgr_mouse_state m_mouse;
    static inline double s_fixed_rate = -1;
    static inline bool s_recording = false;
    static inline int s_frame = 0;
};

TEST_F(clock_test, construction_defaults)
{
    EXPECT_DOUBLE_EQ(m_clock.raw_frame_time(), 0.02);
    EXPECT_FLOAT_EQ(m_clock.frame_time(), 0.02f);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), 0.02f);
    EXPECT_DOUBLE_EQ(m_clock.m_time_rate, 1.0);
    // 82800 s is 23:00, one hour before midnight; the local default of 57600 s is 16:00.
    EXPECT_DOUBLE_EQ(m_clock.zulu_time(), 82800.0);
    EXPECT_DOUBLE_EQ(m_clock.local_time(), 57600.0);
    EXPECT_FLOAT_EQ(m_clock.day_of_year(), 90.0f);
}

TEST_F(clock_test, free_running_at_100_fps)
{
    frame(0);
    EXPECT_DOUBLE_EQ(m_clock.elapsed(), 0.0);
    int ticks = 0, first_tick = -1;
    for (int i = 1; i <= 250; ++i) {
        frame(0.01);
        if (m_clock.one_second_tick()) {
            ++ticks;
            if (first_tick < 0) first_tick = i;
        }
    }
    EXPECT_NEAR(m_clock.elapsed(), 2.5, 1e-9);
    EXPECT_FLOAT_EQ(m_clock.frame_time(), 0.01f);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), 0.01f);
    EXPECT_NEAR(m_clock.smoothed_frame_time(), 0.01, 1e-4);
    EXPECT_NEAR(m_clock.simulated(), 2.5 + xtim_class::k_min_step, 1e-5);  // the first frame's step is the minimum
    // One hundred steps of 0.01 s reach the full second, but the tick rises on the frame after. A
    // third tick would need about 3 s, so 250 frames give two.
    EXPECT_EQ(first_tick, 101);
    EXPECT_EQ(ticks, 2);
    EXPECT_DOUBLE_EQ(UTL_frame_clock_seconds(), m_clock.elapsed());
}

TEST_F(clock_test, steps_are_clamped_and_long_frames_still_count)
{
    frame(0);
    frame(0.1);  // 10 fps
    // The raw time keeps the real length of the frame; only the frame time and the simulation step
    // are cut to k_max_step.
    EXPECT_NEAR(m_clock.raw_frame_time(), 0.1, 1e-9);
    EXPECT_FLOAT_EQ(m_clock.frame_time(), static_cast<float>(xtim_class::k_max_step));
    EXPECT_FLOAT_EQ(m_clock.sim_step(), static_cast<float>(xtim_class::k_max_step));
    EXPECT_NEAR(m_clock.long_frame_time(), 0.1, 1e-9);
    frame(0.1);
    // Consecutive long frames add up, 0.1 + 0.1, and the first short frame sets the sum back to 0.
    EXPECT_NEAR(m_clock.long_frame_time(), 0.2, 1e-9);
    frame(10.0);
    EXPECT_NEAR(m_clock.elapsed(), 10.2, 1e-9);
    EXPECT_FLOAT_EQ(m_clock.frame_time(), static_cast<float>(xtim_class::k_max_step));
    frame(0.02);
    EXPECT_DOUBLE_EQ(m_clock.long_frame_time(), 0.0);
    frame(0);  // two readings in the same microsecond
    EXPECT_DOUBLE_EQ(m_clock.raw_frame_time(), 0.0);
    // The raw time may be 0, but the step given out does not fall below k_min_step.
    EXPECT_FLOAT_EQ(m_clock.frame_time(), static_cast<float>(xtim_class::k_min_step));
}

TEST_F(clock_test, time_rate_scales_the_step_not_the_frame_time)
{
    m_clock.m_time_rate = 2.0;
    frame(0);
    frame(0.01);
    EXPECT_FLOAT_EQ(m_clock.frame_time(), 0.01f);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), 0.02f);
    frame(0.04);  // scaled past the bound
    // The bound applies after scaling: 0.04 s at rate 2 would be 0.08 s.
    EXPECT_FLOAT_EQ(m_clock.sim_step(), static_cast<float>(xtim_class::k_max_step));
    // From a time rate of 2 on, long frames are not summed.
    EXPECT_DOUBLE_EQ(m_clock.long_frame_time(), 0.0);
}

TEST_F(clock_test, compensation_repays_lost_time_within_the_bound)
{
    m_clock.m_compensation_enabled = true;
    frame(0);
    frame(0.15);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), static_cast<float>(xtim_class::k_max_step));
    // The part of the frame cut off by the bound goes into the bank. The next frame is only 0.01 s
    // long but steps by k_max_step, and the difference is taken from the bank.
    EXPECT_NEAR(m_clock.time_bank(), 0.15 - xtim_class::k_max_step, 1e-9);
    frame(0.01);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), static_cast<float>(xtim_class::k_max_step));
    EXPECT_NEAR(m_clock.time_bank(), 0.15 - xtim_class::k_max_step - (xtim_class::k_max_step - 0.01), 1e-6);
}

TEST_F(clock_test, fixed_rate_follows_the_recorder_and_never_runs_back)
{
    use_recorder();
    frame(0);
    frame(0.01);
    s_fixed_rate = 30;
    s_recording = true;
    s_frame = 90;
    frame(0.5);
    // Under a fixed rate, elapsed time is the frame number over the rate, 90 / 30 = 3 s, and the
    // 0.5 s on the wall do not count. Simulated time is one step ahead at 91 steps.
    EXPECT_DOUBLE_EQ(m_clock.elapsed(), 3.0);
    EXPECT_FLOAT_EQ(m_clock.sim_step(), static_cast<float>(1.0 / 30));
    EXPECT_FLOAT_EQ(m_clock.smoothed_frame_time(), static_cast<float>(1.0 / 30));
    EXPECT_NEAR(m_clock.simulated(), 91 * static_cast<double>(static_cast<float>(1.0 / 30)), 1e-9);

    // The recorder lets go: the wall clock carries on from the replayed time.
    s_fixed_rate = -1;
    s_recording = false;
    frame(0.01);
    EXPECT_GE(m_clock.elapsed(), 3.0);
    // The first frame after the release still advances by the recorder's 1/30 s, not by the 0.01 s
    // of the wall clock; the frame after that is measured normally again.
    EXPECT_NEAR(m_clock.elapsed(), 3.0 + 1.0 / 30, 1e-6);
    frame(0.01);
    EXPECT_NEAR(m_clock.raw_frame_time(), 0.01, 1e-9);
}

TEST_F(clock_test, time_of_day_wraps_at_midnight_and_turns_the_date)
{
    frame(0);
    const double before = m_clock.zulu_time();
    frame(0.01);
    EXPECT_NEAR(m_clock.zulu_time() - before, 0.01, 1e-6);
    // Local time starts seven hours behind but equals zulu time once frames have run.
    EXPECT_DOUBLE_EQ(m_clock.local_time(), m_clock.zulu_time());
    // These are 80000 frames, 4000 s on the wall. Midnight is 3600 s away from the start, so it is
    // crossed once and the day goes from 90 to 91.
    for (int i = 0; i < 4000 * 20; ++i) frame(0.05);  // about an hour of simulated time
    EXPECT_LT(m_clock.zulu_time(), 86400.0);
    EXPECT_FLOAT_EQ(m_clock.day_of_year(), 91.0f);
}

TEST_F(clock_test, mouse_timings_and_activity)
{
    use_recorder();
    frame(0);
    frame(1.0);
    wmgr_mouse_button& left = m_mouse.button[0];
    // The first press after a reset is no double click.
    left.pressed_this_frame = 1;
    frame(0.01);
    EXPECT_EQ(left.double_click, 0);
    EXPECT_EQ(left.down, 1);
    // The clock reads the pressed and released flags but the test owns them: left set, they would
    // count as a new press on the next frame.
    left.pressed_this_frame = 0;
    left.released_this_frame = 1;
    frame(0.2);
    EXPECT_EQ(left.quick_release, 1);
    left.released_this_frame = 0;
    left.pressed_this_frame = 1;
    frame(0.1);  // 0.3 s after the previous press
    // The presses came at 1.01 s and 1.31 s, within the 0.5 s the hook returns.
    EXPECT_EQ(left.double_click, 1);
    left.pressed_this_frame = 0;
    frame(0.3);
    EXPECT_EQ(left.held_quarter, 1);
    EXPECT_EQ(left.held_second, 0);
    frame(0.9);
    EXPECT_EQ(left.held_second, 1);
    left.released_this_frame = 1;
    frame(0.01);
    // The hold flag survives the frame of the release, so code handling the release can still tell
    // a long hold from a click. It drops one frame later.
    EXPECT_EQ(left.held_second, 1);
    EXPECT_EQ(left.quick_release, 0);
    left.released_this_frame = 0;
    frame(0.01);
    EXPECT_EQ(left.held_second, 0);

    // A press and release within one frame is a quick click.
    left.pressed_this_frame = left.released_this_frame = 1;
    frame(0.01);
    EXPECT_EQ(left.quick_release, 1);
    left.pressed_this_frame = left.released_this_frame = 0;

    const float activity = m_mouse.last_activity_time;
    // Moving 0.4 from the seen position does not count as activity, 0.6 does.
    m_mouse.x = m_mouse.seen_x + 0.4f;
    frame(0.5);
    EXPECT_FLOAT_EQ(m_mouse.last_activity_time, activity);
    m_mouse.x = m_mouse.seen_x + 0.6f;
    frame(0.5);
    EXPECT_FLOAT_EQ(m_mouse.last_activity_time, static_cast<float>(m_clock.elapsed()));
}

TEST_F(clock_test, caret_colours_and_hms)
{
    static float s_colors[100][3];
    m_clock.set_color_sink(
        [](int e, float r, float g, float b) { s_colors[e][0] = r, s_colors[e][1] = g, s_colors[e][2] = b; });
    frame(0);
    frame(0.75);
    EXPECT_FLOAT_EQ(m_clock.caret_blink(), 1.0f);
    // At 0.75 s the sine argument is 7.5, so l is about 0.994. Entry 88 receives l, half of it and
    // 0.
    const float l = 0.9f + 0.1f * std::sin(10.0f * 0.75f);
    EXPECT_FLOAT_EQ(s_colors[88][0], l);
    EXPECT_FLOAT_EQ(s_colors[88][1], 0.5f * l);
    EXPECT_FLOAT_EQ(s_colors[88][2], 0.0f);
    frame(0.45);
    EXPECT_FLOAT_EQ(m_clock.caret_blink(), 0.0f);

    float h, m, s;
    // 3725.5 is 3600 + 2 * 60 + 5.5.
    xtim_class::seconds_to_hms(3725.5, h, m, s);
    EXPECT_FLOAT_EQ(h, 1);
    EXPECT_FLOAT_EQ(m, 2);
    EXPECT_FLOAT_EQ(s, 5.5f);
}

TEST_F(clock_test, interval_flags_rise_when_their_time_has_passed)
{
    frame(0);
    int real_half_tenths = 0, sim_seconds = 0;
    for (int i = 0; i < 100; ++i) {
        frame(0.01);
        // Each flag is up for single frames, so adding it once per frame counts its rises: 1 s in
        // steps of 0.05 s gives 20.
        real_half_tenths += m_clock.real_interval(3);  // every 0.05 s
        sim_seconds += m_clock.sim_interval(3);        // every 1 s of simulated time
    }
    EXPECT_EQ(real_half_tenths, 20);
    EXPECT_EQ(sim_seconds, 1);
}

}  // namespace
