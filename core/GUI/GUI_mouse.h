#pragma once
// Pointer input: presses, drags, releases, hover, wheel, cursor and help-text queries over the
// root controller's tree. Entry points that answer an int answer 0 when a widget used the event
// and 1 when none did. Main thread only.
//
// Edge rules: the press hit test and the cursor query truncate the point to integers and count
// both edges of a rectangle; hover, wheel and help text compare floats against half-open
// rectangles (left and bottom in, right and top out).
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <string>

class gui_widget;

int GUI_mouse_down(const gui_mouse_event& event, std::int32_t click_count);
int GUI_mouse_drag(const gui_mouse_event& event);
int GUI_mouse_up(const gui_mouse_event& event);
void GUI_mouse_move(float x, float y);
int GUI_mouse_wheel(float x, float y, std::int32_t clicks);
int GUI_get_cursor(float x, float y, std::int32_t& cursor);
int GUI_get_help_text(float x, float y, std::string& text);

// Removes a widget and its subtree from the per-button state; with notify a capture among them
// is told mouse_cancel.
void GUI_forget_widget(gui_widget* w, bool notify);
void GUI_set_mouse_capture(std::int32_t button, gui_widget* w);
gui_widget* GUI_mouse_capture(std::int32_t button);
// Offers a press along the button's hit list; the first widget that takes it, or null.
gui_widget* GUI_offer_mouse_down(float x, float y, std::int32_t button, std::int32_t click_count);
