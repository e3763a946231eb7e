/*
 * Turns readings of a microsecond counter, or a recorder's fixed rate, into the frame's elapsed
 * time, simulation step and everything timed from them. per_frame drives it all: a pending reset
 * comes first, then the raw frame time, the step, the simulated time and time of day, and last the
 * flags, mouse timings, colours and caret. The order matters, because compute_step reads the raw
 * frame time, while update_intervals and update_mouse read the elapsed time stored earlier in the
 * same frame.
 */
#include "core/ui/xtim_class.h"

#include "core/thread/UTL_clock.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// An entry's position is the index that sim_interval() takes; m_sim_flags and m_sim_raised follow
// the same order.
constexpr double k_sim_interval_seconds[xtim_class::k_sim_intervals] = {10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.025};
constexpr double k_real_interval_seconds[xtim_class::k_real_intervals] = {1, 0.2, 0.1, 0.05};
constexpr double k_day = 86400.0;
// Far enough back that the first press after a reset is never a double click.
constexpr float k_no_press = -1.0e6f;

double clamp_step(double t) { return std::clamp(t, xtim_class::k_min_step, xtim_class::k_max_step); }

}  // namespace

std::uint64_t MACIBM_usec_since_start()
{
    static const std::uint64_t s_start = UTL_usec_now();
    return UTL_usec_now() - s_start;
}

xtim_class::xtim_class() { compute_step(false, 0); }

xtim_class& xtim_class::get()
{
    static xtim_class s_clock;
    return s_clock;
}

// The reset base stays as it was, so a source that counts from another origin needs a reset() to
// keep the elapsed time from jumping.
void xtim_class::set_usec_source(std::function<std::uint64_t()> source) { m_usec = std::move(source); }

double xtim_class::now_seconds() const
{
    return static_cast<double>(m_usec ? m_usec() : MACIBM_usec_since_start()) / 1e6;
}

// Both clocks and the times their flags were last raised must return to 0 together; old raised
// times would count as a large gap and set the flags at once. The time of day, frame counter and
// time bank carry on.
void xtim_class::reset(wmgr_mouse_state* mouse)
{
    m_elapsed.store(0, std::memory_order_relaxed);
    m_simulated = 0;
    m_reset_base = now_seconds();
    m_previous_elapsed = 0;
    m_tick_reference = 0;
    m_reset_pending = false;
    std::fill(std::begin(m_sim_raised), std::end(m_sim_raised), 0.0);
    std::fill(std::begin(m_real_raised), std::end(m_real_raised), 0.0);
    if (mouse) {
        for (wmgr_mouse_button& b : mouse->button) b.press_time = k_no_press;
        mouse->last_activity_time = 0;
    }
    UTL_set_frame_clock_seconds(0);
}

void xtim_class::compute_step(bool compensate, double lost_time)
{
    // A fixed rate ignores the time rate and the bank, but not the bounds: 60 gives a step of
    // 0.0167 s, while 10 would give 0.1 and is cut to 0.05025.
    const double rate = m_recorder.fixed_frame_rate ? m_recorder.fixed_frame_rate() : -1;
    if (rate > 0) {
        m_sim_step = static_cast<float>(clamp_step(1.0 / rate));
        return;
    }
    const double scaled = m_time_rate * m_raw_frame_time;
    // Adds up the real seconds of consecutive long frames; one shorter frame sets it back to 0. At
    // a time rate of 2 or more the sum is left untouched.
    if (m_time_rate < 2.0) m_long_frame_time = scaled > k_long_frame ? m_long_frame_time + m_raw_frame_time : 0;
    double step = clamp_step(scaled);
    if (compensate) {
        // A long frame's lost time is banked and paid back in later steps, never above the bound.
        m_time_bank = std::min(m_time_bank + std::max(0.0, lost_time), m_compensation_delay);
        // With a time rate of 1, a 0.25 s frame banks 0.19975 s and has no room to repay. A 0.02 s
        // frame after it repays 0.03025 s, which fills its step to the bound and leaves 0.1695 s.
        const double repaid = std::min(m_time_bank, k_max_step - step);
        if (repaid > 0) {
            step += repaid;
            m_time_bank -= repaid;
        }
        if (m_compensation_log && (lost_time > 0 || repaid > 0))
            UTL_log(UTL_LOG_DEBUG, "DR", "Lost %f s, repaid %f s, bank %f s", lost_time, repaid, m_time_bank);
    }
    m_sim_step = static_cast<float>(step);
}

void xtim_class::init_time_seed()
{
    if (g_command_line.has_option("--time_seed"))
        m_time_seed = std::atoi(g_command_line.get_option("--time_seed").c_str());
    else m_time_seed = int_rand_range(0, 16581375);
}

void xtim_class::seconds_to_hms(double seconds, float& hours, float& minutes, float& secs)
{
    UTL_seconds_to_hms(seconds, hours, minutes, secs);
}

double xtim_class::double_click_time()
{
    const double recorded = m_recorder.double_click_time ? m_recorder.double_click_time() : -1;
    if (recorded >= 0) return recorded;
    // The first value that isn't negative is kept, the 0.5 s default included, so a platform
    // source set after that is not asked. The recorder is asked on each call.
    if (m_platform_double_click_value < 0)
        m_platform_double_click_value = m_platform_double_click ? m_platform_double_click() : 0.5f;
    return m_platform_double_click_value;
}

void xtim_class::per_frame(wmgr_mouse_state* mouse)
{
    if (m_reset_pending) reset(mouse);
    ++m_frame_counter;

    const double rate = m_recorder.fixed_frame_rate ? m_recorder.fixed_frame_rate() : -1;
    const bool fixed = rate > 0;
    const bool recording = fixed && m_recorder.recording_or_playing && m_recorder.recording_or_playing();
    const int frame = recording && m_recorder.frame_number ? m_recorder.frame_number() : 0;
    double elapsed = m_elapsed.load(std::memory_order_relaxed);
    if (fixed) {
        m_raw_frame_time = 1.0 / rate;
        // While recording or playing, elapsed time depends on the frame number alone: frame 90 at
        // 30 per second is 3.0 s.
        elapsed = recording ? frame * m_raw_frame_time : elapsed + m_raw_frame_time;
    } else {
        // After a fixed-rate stretch the wall clock is re-based on the elapsed time, so the
        // clock never runs backwards when the recorder lets go.
        if (m_was_fixed) m_reset_base = now_seconds() - m_previous_elapsed - m_raw_frame_time;
        const double t = now_seconds() - m_reset_base;
        m_raw_frame_time = t - m_previous_elapsed;
        elapsed = t;
    }
    m_previous_elapsed = elapsed;
    m_was_fixed = fixed;
    m_elapsed.store(elapsed, std::memory_order_relaxed);

    m_frame_time = static_cast<float>(clamp_step(m_raw_frame_time));
    // The part of the scaled frame time that the step's upper bound cuts off.
    const double lost = m_compensation_enabled ? std::max(0.0, m_time_rate * m_raw_frame_time - k_max_step) : 0;
    compute_step(m_compensation_enabled, lost);
    m_smoothed_frame_time = fixed ? static_cast<float>(m_raw_frame_time)
                                  : static_cast<float>(0.875 * m_smoothed_frame_time + 0.125 * m_raw_frame_time);
    // m_tick still holds the previous frame's value here. The swap seconds gathered over about one
    // second serve as a fraction: 0.25 with a smoothed 0.02 s frame leaves 0.015 s busy.
    if (m_tick) {
        m_busy_frame_time = (1.0 - m_swap_time) * m_smoothed_frame_time;
        m_swap_time = 0;
    }

    // A fixed-rate frame advances the simulated time by two steps, as the recorder expects.
    if (fixed) m_simulated = recording ? frame * static_cast<double>(m_sim_step) : m_simulated + m_raw_frame_time;
    m_simulated += m_sim_step;

    advance_time_of_day();
    update_intervals();

    // The reference moves to the present, not on by one second, so a 3.5 s gap gives a single
    // tick. The absolute difference also catches elapsed time that jumps back with the recorder's
    // frame number.
    if (std::fabs(static_cast<float>(elapsed - m_tick_reference)) > 1.0f) {
        m_tick = 1;
        m_tick_reference = elapsed;
    } else {
        m_tick = 0;
    }

    if (mouse) update_mouse(*mouse);

    // Swings between 0.8 and 1.0 about every 0.63 s.
    const float l = 0.9f + 0.1f * std::sin(10.0f * static_cast<float>(elapsed));
    if (m_color_sink) {
        m_color_sink(87, l, l, l);
        m_color_sink(88, l, 0.5f * l, 0);
        m_color_sink(89, l, 0.3f * l, 0.3f * l);
        m_color_sink(90, 0.3f * l, 0.3f * l, l);
        m_color_sink(91, 0.2f * l, 0.8f * l, 0.2f * l);
        m_color_sink(92, 0.7f * l, 0.7f * l, 0.2f * l);
    }
    // Off for the first half of each second and on for the second: 0.7 s truncates to 1, which is
    // odd, and 1.2 s to 2.
    m_caret_blink = static_cast<long long>(std::trunc(2.0 * elapsed)) % 2 != 0 ? 1.0f : 0.0f;

    UTL_set_frame_clock_seconds(elapsed);
    m_reset_pending = false;
}

void xtim_class::advance_time_of_day()
{
    double zulu = m_zulu + m_sim_step;
    float day = m_day_of_year;
    // One subtraction is enough, as a step is far shorter than a day: 86399.98 plus 0.05 becomes
    // 0.03 on the next day.
    if (zulu >= k_day) {
        zulu -= k_day;
        day += 1;
    } else if (zulu < 0) {
        zulu += k_day;
        day -= 1;
    }
    if (m_first_frame) {
        // From the first frame on the local time follows the Zulu time; no date change then.
        day = m_day_of_year;
        m_first_frame = false;
    }
    if (day > 359) day = 0;
    if (day < 0) day = 359;
    m_zulu = zulu;
    m_local = zulu;
    m_day_of_year = day;
}

void xtim_class::update_intervals()
{
    // Times built from microsecond readings land a hair short of a round interval.
    constexpr double k_slack = 1e-9;
    const double elapsed = m_elapsed.load(std::memory_order_relaxed);
    for (int i = 0; i < k_sim_intervals; ++i) {
        // Measured from the frame that last raised the flag, so missed intervals are not made up.
        // With 0.03 s frames, a 0.1 s interval is raised at 0.12, then at 0.24.
        m_sim_flags[i] = std::fabs(m_simulated - m_sim_raised[i]) >= k_sim_interval_seconds[i] - k_slack;
        if (m_sim_flags[i]) m_sim_raised[i] = m_simulated;
    }
    for (int i = 0; i < k_real_intervals; ++i) {
        m_real_flags[i] = std::fabs(elapsed - m_real_raised[i]) >= k_real_interval_seconds[i] - k_slack;
        if (m_real_flags[i]) m_real_raised[i] = elapsed;
    }
}

void xtim_class::update_mouse(wmgr_mouse_state& mouse)
{
    const double now = m_elapsed.load(std::memory_order_relaxed);
    const double t = double_click_time();
    for (wmgr_mouse_button& b : mouse.button) {
        // The previous press, read before this frame's press overwrites it. With a double-click
        // time of 0.5 s, presses at 10.0 and 10.3 make a double click, and one at 10.6 instead of
        // 10.3 does not.
        const double p = b.press_time;
        b.held_quarter = b.down && now > p + 0.25;
        b.held_second = b.down && now > p + 1.0;
        b.double_click = b.pressed_this_frame && p + t > now;
        // A press and release in one frame is a quick click too.
        const double press = b.pressed_this_frame ? now : p;
        b.quick_release = b.released_this_frame && press + 0.25 > now;
        if (b.pressed_this_frame) {
            b.down = 1;
            mouse.last_activity_time = static_cast<float>(now);
            b.press_time = static_cast<float>(now);
        }
        // Handled after the press, so a button pressed and released within one frame ends up not
        // down.
        if (b.released_this_frame) {
            b.down = 0;
            b.held_quarter = 0;
        }
    }
    // The seen position moves only when this test passes, so slow drift adds up: two moves of 0.3
    // in one direction count as activity on the second.
    if (std::fabs(mouse.x - mouse.seen_x) > 0.5f || std::fabs(mouse.y - mouse.seen_y) > 0.5f) {
        mouse.last_activity_time = static_cast<float>(now);
        mouse.seen_x = mouse.x;
        mouse.seen_y = mouse.y;
    }
}
