#pragma once
// The toolkit's process-wide state in one object, so tests can start from a clean slate.
// Main thread only.
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

class gui_commander;
class gui_widget;
class gui_widget_controller;
class gui_timer;
class gui_defer;

struct gui_button_state {
    gui_widget* capture = nullptr;
    std::vector<gui_widget*> hit_list;
    float press_x = 0;
    float press_y = 0;
    float press_time = 0;
};

struct gui_state {
    gui_widget_controller* root_controller = nullptr;
    gui_commander* focus_root = nullptr;
    gui_button_state buttons[2];
    std::int32_t idle_suspension = 0;
    std::uint8_t image_frame_stamp = 0;
    std::set<gui_timer*> running_timers;
    std::deque<gui_defer*> deferred_calls;  // owned until run
    int deferred_depth = 0;                 // > 0 while a deferred call runs
    std::deque<gui_widget_controller*> deletion_queue;
    // Which commander the last drawn frame showed a focus ring for, so tests can ask.
    std::uint32_t draw_serial = 0;
    std::uint32_t focus_ring_serial = 0;
    const gui_commander* focus_ring_holder = nullptr;
    // A screen that took the focus back from a widget that stopped taking it, until one of its
    // stops has it again.
    gui_widget_controller* focus_handed_to = nullptr;
};

gui_state& GUI_state();
// Forgets every pointer and deletes queued deferred calls; owners delete their controllers first.
void GUI_reset_state();
