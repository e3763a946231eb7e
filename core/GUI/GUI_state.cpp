#include "core/GUI/GUI_state.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"

gui_state& GUI_state()
{
    static gui_state state;
    return state;
}

void GUI_reset_state()
{
    gui_state& s = GUI_state();
    while (!s.deferred_calls.empty()) {
        gui_defer* d = s.deferred_calls.front();
        s.deferred_calls.pop_front();
        delete d;
    }
    // Controllers waiting for their deletion go now; dropping the queue would leak them. Each
    // destructor takes its controller out of the queue.
    while (!s.deletion_queue.empty()) delete s.deletion_queue.front();
    s = gui_state{};
}
