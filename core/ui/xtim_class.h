#pragma once
// The frame clock: measures each frame, turns it into a clamped simulation step, and keeps the
// elapsed real time that the whole program reads, a simulated time and time of day, interval
// flags, a one-second tick, the mouse buttons' timings, the pulsing colours and the caret blink.
//
// Written on the main thread once a frame. The elapsed real time is atomic and also published
// to the core's frame-clock hook, which other threads read.
#include "core/ui/cmnd_handler.h"

#include <atomic>
#include <cstdint>
#include <functional>

struct wmgr_mouse_button {
    int pressed_this_frame = 0;
    int released_this_frame = 0;
    int down = 0;
    int quick_release = 0;  // released within 0.25 s of the press
    int double_click = 0;   // pressed again within the double-click time
    int held_quarter = 0;   // down for more than 0.25 s
    int held_second = 0;    // down for more than 1 s
    float press_time = 0;
};

// The window manager's mouse record; buttons 0 left and 1 right.
struct wmgr_mouse_state {
    wmgr_mouse_button button[2];
    float last_activity_time = 0;
    float x = 0, y = 0;                      // layout units
    float seen_x = 999.0f, seen_y = 999.0f;  // where the clock saw it last frame
    float wheel = 0;
};

// What the clock asks the interaction recorder; every member may be null.
struct xtim_recorder_hooks {
    double (*fixed_frame_rate)() = nullptr;  // > 0 while recording, replaying or counting down
    bool (*recording_or_playing)() = nullptr;
    int (*frame_number)() = nullptr;
    double (*double_click_time)() = nullptr;  // < 0: use the platform's
};

class xtim_class : public cmnd_handler {
public:
    static constexpr double k_min_step = 0.001000100010001;    // 1 / 999.9
    static constexpr double k_max_step = 0.05025125628140704;  // 1 / 19.9
    static constexpr double k_long_frame = 0.05527638190954775;
    static constexpr int k_sim_intervals = 9;   // 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.025 s
    static constexpr int k_real_intervals = 4;  // 1, 0.2, 0.1, 0.05 s

    xtim_class();

    // The process-wide clock.
    static xtim_class& get();

    // One frame. The mouse record, when given, gets its button timings and activity time.
    void per_frame(wmgr_mouse_state* mouse = nullptr);
    // Elapsed and simulated time start again at 0 from now.
    void reset(wmgr_mouse_state* mouse = nullptr);
    void request_reset() { m_reset_pending = true; }
    // The simulation step from the real frame time (or the recorder's fixed rate).
    void compute_step(bool compensate, double lost_time);
    // The random seed from "--time_seed", else a random number from 0 to 16581375.
    void init_time_seed();

    static void seconds_to_hms(double seconds, float& hours, float& minutes, float& secs);

    // ---- Injection (tests, the recorder, the graphics layer) ----
    // Microseconds of a monotonic counter; null restores MACIBM_usec_since_start.
    void set_usec_source(std::function<std::uint64_t()> source);
    void set_recorder(const xtim_recorder_hooks& hooks) { m_recorder = hooks; }
    // Receives the six pulsing colour entries (87 to 92) each frame.
    void set_color_sink(void (*sink)(int entry, float r, float g, float b)) { m_color_sink = sink; }
    // The platform double-click time in seconds; read once on first need.
    void set_platform_double_click_time(float (*source)()) { m_platform_double_click = source; }

    // ---- Readings ----
    double elapsed() const { return m_elapsed.load(std::memory_order_relaxed); }
    double simulated() const { return m_simulated; }
    double raw_frame_time() const { return m_raw_frame_time; }
    float frame_time() const { return m_frame_time; }
    float smoothed_frame_time() const { return m_smoothed_frame_time; }
    float sim_step() const { return m_sim_step; }
    double busy_frame_time() const { return m_busy_frame_time; }
    int frame_counter() const { return m_frame_counter; }
    int one_second_tick() const { return m_tick; }
    float caret_blink() const { return m_caret_blink; }
    double zulu_time() const { return m_zulu; }
    double local_time() const { return m_local; }
    float day_of_year() const { return m_day_of_year; }
    double long_frame_time() const { return m_long_frame_time; }
    double time_bank() const { return m_time_bank; }
    int time_seed() const { return m_time_seed; }
    bool sim_interval(int i) const { return m_sim_flags[i]; }
    bool real_interval(int i) const { return m_real_flags[i]; }

    // ---- Settings ----
    double m_time_rate = 1.0;
    double m_compensation_delay = 10.0;
    bool m_compensation_log = false;
    bool m_compensation_enabled = false;
    // Seconds spent in buffer swaps since the last tick (added by the end of frame).
    double m_swap_time = 0;

    // The double-click time in use (the recorder's, else the platform's).
    double double_click_time();

private:
    double now_seconds() const;
    void update_mouse(wmgr_mouse_state& mouse);
    void update_intervals();
    void advance_time_of_day();

    std::function<std::uint64_t()> m_usec;
    xtim_recorder_hooks m_recorder;
    void (*m_color_sink)(int, float, float, float) = nullptr;
    float (*m_platform_double_click)() = nullptr;
    float m_platform_double_click_value = -1;

    int m_frame_counter = 0;
    double m_long_frame_time = 0;
    double m_time_bank = 0;
    bool m_reset_pending = true;
    bool m_first_frame = true;
    double m_raw_frame_time = 0.02;
    float m_frame_time = 0.02f;
    float m_smoothed_frame_time = 0;
    float m_sim_step = 0.02f;
    double m_busy_frame_time = 0;
    std::atomic<double> m_elapsed{0};
    double m_simulated = 0;
    double m_zulu = 82800.0;
    double m_local = 57600.0;
    float m_day_of_year = 90.0f;
    int m_tick = 0;
    float m_caret_blink = 0;
    int m_time_seed = 0;
    double m_reset_base = 0;
    double m_previous_elapsed = 0;
    double m_tick_reference = 0;
    bool m_was_fixed = false;
    bool m_sim_flags[k_sim_intervals] = {};
    bool m_real_flags[k_real_intervals] = {};
    double m_sim_raised[k_sim_intervals] = {};
    double m_real_raised[k_real_intervals] = {};
};

// Microseconds since the first call (thread-safe).
std::uint64_t MACIBM_usec_since_start();
