#pragma once
// The frame cycle without drawing: timers, deferred calls, the per-frame update and layout, and
// the idle pass with the deletion queue. The shell calls, once a frame and in this order,
// GUI_update_frame, the drawing, then GUI_idle. Main thread only.
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <functional>

// A periodic callback. A timer that fell behind ticks once per frame until it has caught up, one
// period at a time; no timer runs during a modal frame.
class gui_timer {
public:
    explicit gui_timer(float period) : m_period(period) {}
    virtual ~gui_timer();
    gui_timer(const gui_timer&) = delete;
    gui_timer& operator=(const gui_timer&) = delete;

    virtual void tick() = 0;
    // The first tick comes one period after the start; starting a running timer changes nothing.
    void start();
    void stop();
    bool running() const;
    float period() const { return m_period; }
    void set_period(float period) { m_period = period; }
    float last_tick_time() const { return m_last_tick; }

private:
    friend void GUI_run_timers();
    float m_period;
    float m_last_tick = 0;
};

// Work for the next idle pass. Construction queues the object; the pass runs and deletes it.
class gui_defer {
public:
    gui_defer();
    virtual ~gui_defer() = default;
    gui_defer(const gui_defer&) = delete;
    gui_defer& operator=(const gui_defer&) = delete;
    virtual void run() = 0;

protected:
    friend void GUI_run_deferred_calls();
    int m_depth;  // 0 queued outside a pass, else 1 + the depth of the call that queued it
};

// A callable for the next idle pass, run once; its answer is ignored.
class gui_deferred_call : public gui_defer {
public:
    explicit gui_deferred_call(std::function<bool()>&& fn) : m_fn(std::move(fn)) {}
    void run() override;

private:
    std::function<bool()> m_fn;
};

void GUI_defer_call(std::function<bool()> fn);

void GUI_run_timers();
// Runs the queued calls. A call queued by a running call runs in the same pass, after those
// queued before it; a call queued one level further down waits for the next pass, so a call
// that keeps queueing itself cannot hold the pass in a loop.
void GUI_run_deferred_calls();

void GUI_update_frame(const gui_rect& bounds);
void GUI_idle();
// Suspensions nest; while suspended, idle work waits but the controllers' idle hooks still run.
void GUI_suspend_idle();
void GUI_resume_idle();
std::uint8_t GUI_image_frame_stamp();
