/*
 * Drives the toolkit's work per frame and at idle time, on lists and counters shared through
 * GUI_state(). GUI_update_frame() runs due timers first, then updates the controller tree, lays
 * out the root widget and hands on refused focus. GUI_idle() lets the tree idle and then, unless
 * suspended, runs deferred calls, purges images and deletes queued controllers. A gui_defer queues
 * itself when constructed, and the queue deletes it after its run.
 */
#include "core/GUI/GUI_frame.h"

#include "core/GUI/GUI_draw.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <vector>

gui_timer::~gui_timer() { GUI_state().running_timers.erase(this); }

void gui_timer::start()
{
    // Starting a timer that already runs changes nothing: its current period is not begun anew.
    if (GUI_state().running_timers.insert(this).second) m_last_tick = static_cast<float>(GUI_env().elapsed_real_time());
}

void gui_timer::stop() { GUI_state().running_timers.erase(this); }

bool gui_timer::running() const { return GUI_state().running_timers.count(const_cast<gui_timer*>(this)) != 0; }

void GUI_run_timers()
{
    if (GUI_env().modal_frame_active()) return;
    gui_state& s = GUI_state();
    const std::vector<gui_timer*> snapshot(s.running_timers.begin(), s.running_timers.end());
    for (gui_timer* t : snapshot) {
        if (!s.running_timers.count(t)) continue;  // stopped or destroyed meanwhile
        const float due = t->m_last_tick + t->m_period;
        if (GUI_env().elapsed_real_time() >= static_cast<double>(due)) {
            t->tick();
            // Advancing by one period, not to the present time, lets a late timer catch up one
            // tick per call: from 10 with period 0.5, at time 11.2, it moves to 10.5, then 11.
            if (s.running_timers.count(t)) t->m_last_tick = t->m_last_tick + t->m_period;
        }
    }
}

gui_defer::gui_defer()
{
    gui_state& s = GUI_state();
    m_depth = s.deferred_depth;
    s.deferred_calls.push_back(this);
}

void gui_deferred_call::run()
{
    // The answer is ignored: a call that must wait for something queues a fresh call itself.
    if (m_fn) static_cast<void>(m_fn());
}

void GUI_defer_call(std::function<bool()> fn) { new gui_deferred_call(std::move(fn)); }

void GUI_run_deferred_calls()
{
    gui_state& s = GUI_state();
    std::vector<gui_defer*> later;
    while (!s.deferred_calls.empty()) {
        gui_defer* d = s.deferred_calls.front();
        s.deferred_calls.pop_front();
        // A call queued from outside has depth 0, one queued by it 1, and both run in this pass;
        // one queued by the latter has 2 and waits. This keeps calls that requeue themselves from
        // looping here forever.
        if (d->m_depth > 1) {
            later.push_back(d);
            continue;
        }
        const int outer = s.deferred_depth;
        s.deferred_depth = d->m_depth + 1;
        d->run();
        s.deferred_depth = outer;
        delete d;
    }
    // What waits for the next pass keeps its order and counts as queued from outside.
    for (gui_defer* d : later) {
        d->m_depth = 0;
        s.deferred_calls.push_back(d);
    }
}

void GUI_update_frame(const gui_rect& bounds)
{
    gui_state& s = GUI_state();
    GUI_run_timers();
    ++s.image_frame_stamp;
    if (gui_widget_controller* root = s.root_controller) {
        root->update_tree();
        // The update may have replaced or deleted the root.
        if (gui_widget_controller* now = s.root_controller)
            if (gui_widget* w = now->root_widget()) w->layout(bounds);
    }
    GUI_hand_on_refused_focus();
}

void GUI_idle()
{
    gui_state& s = GUI_state();
    if (s.root_controller) s.root_controller->idle_tree();
    if (s.idle_suspension != 0) return;
    GUI_run_deferred_calls();
    GUI_purge_unused_images();
    GUI_fbo_library_purge();
    // A controller's destructor takes it out of the queue.
    while (!s.deletion_queue.empty()) {
        gui_widget_controller* c = s.deletion_queue.front();
        // A busy controller at the front holds back those behind it until a later idle, which
        // keeps the deletion order.
        if (c->busy_count() != 0) break;
        delete c;
    }
}

void GUI_suspend_idle() { ++GUI_state().idle_suspension; }
void GUI_resume_idle() { --GUI_state().idle_suspension; }
std::uint8_t GUI_image_frame_stamp() { return GUI_state().image_frame_stamp; }
