/*
 * Routes pointer events into the root controller's widget tree and keeps a hit list, a capture and
 * the last press for each button. A press collects the hit widgets, offers itself along that list
 * and makes the taker the capture; drags and the release then go to the capture without a new hit
 * test. Hover, wheel and help text walk the tree themselves and leave the button state alone.
 * Handlers may remove widgets or change the capture, so the state is read again after a callback.
 */
#include "core/GUI/GUI_mouse.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

bool valid_button(std::int32_t b) { return b == 0 || b == 1; }

gui_widget* root_widget()
{
    gui_widget_controller* rc = GUI_state().root_controller;
    return rc ? rc->root_widget() : nullptr;
}

bool inside_half_open(const gui_rect& c, float x, float y)
{
    return c.left <= x && x < c.right && c.bottom <= y && y < c.top;
}

void send_hover(gui_widget* w, const gui_rect& clip, float x, float y)
{
    // An alpha of 0 or less hides the widget's whole subtree from the pointer.
    if (w->alpha() <= 0) return;
    const gui_rect r = w->get_bounds();
    if (!inside_half_open(r, x, y)) return;  // most siblings end here
    const gui_rect c = GUI_intersect(r, clip);
    if (!inside_half_open(c, x, y)) return;
    // The index loop asks for children() on each pass; an iterator would go stale if a handler
    // changed the list.
    for (size_t i = 0; i < w->children().size(); ++i) send_hover(w->children()[i], c, x, y);
    w->mouse_move(x, y);
}

// Children first, then the widget itself; the first that answers {1, 1} wins.
template <typename Ask>
gui_widget* find_taker(gui_widget* w, const gui_rect& clip, float x, float y, const Ask& ask)
{
    if (w->alpha() <= 0) return nullptr;
    const gui_rect r = w->get_bounds();
    if (!inside_half_open(r, x, y)) return nullptr;
    const gui_rect c = GUI_intersect(r, clip);
    if (!inside_half_open(c, x, y)) return nullptr;
    // Earlier siblings win over later ones, and a parent is asked only after its whole subtree has
    // declined.
    for (size_t i = 0; i < w->children().size(); ++i)
        if (gui_widget* found = find_taker(w->children()[i], c, x, y, ask)) return found;
    return ask(w) == GUI_TAKEN ? w : nullptr;
}

bool in_hit_list(std::int32_t button, const gui_widget* w)
{
    // Compares addresses only, so the question may be put about a widget that no longer exists.
    const auto& list = GUI_state().buttons[button].hit_list;
    return std::find(list.begin(), list.end(), w) != list.end();
}

}  // namespace

// Stores no capture itself; that is left to the caller.
gui_widget* GUI_offer_mouse_down(float x, float y, std::int32_t button, std::int32_t click_count)
{
    if (!valid_button(button)) return nullptr;
    // Handlers may change the list: walk it afresh, skipping what was already offered.
    std::set<gui_widget*> offered;
    for (;;) {
        const auto& list = GUI_state().buttons[button].hit_list;
        gui_widget* next = nullptr;
        for (gui_widget* w : list)
            if (!offered.count(w)) {
                next = w;
                break;
            }
        if (!next) return nullptr;
        offered.insert(next);
        if (next->mouse_down(x, y, button, click_count) == GUI_TAKEN)
            return in_hit_list(button, next) ? next : nullptr;  // gone while handling its own press
    }
}

int GUI_mouse_down(const gui_mouse_event& event, std::int32_t click_count)
{
    const std::int32_t b = event.button;
    gui_state& s = GUI_state();
    if (!valid_button(b) || !s.root_controller) return 1;
    // Comes before the press is offered, so a focus set by the handler that takes the press
    // survives.
    GUI_env().clear_key_focus();
    gui_button_state& st = s.buttons[b];
    // A capture whose release never came is told, so it does not stay pressed.
    if (gui_widget* stale = st.capture) {
        // Cleared before the call, so the handler already finds the button free.
        st.capture = nullptr;
        stale->mouse_cancel(b);
    }
    s.buttons[b].hit_list.clear();
    if (gui_widget* root = root_widget()) {
        std::int32_t n = click_count;
        const auto dx = static_cast<std::int32_t>(event.x - st.press_x);
        const auto dy = static_cast<std::int32_t>(event.y - st.press_y);
        const float now = static_cast<float>(GUI_env().elapsed_real_time());
        // Distances are truncated first: a press at x 100 followed by one at 102.9 gives 2 and can
        // still count as a double click, while 103 gives 3 and cannot.
        if (std::abs(dx) <= 2 && std::abs(dy) <= 2 && now - st.press_time < GUI_env().double_click_time()) n = n + 1;
        std::vector<gui_widget*> list;
        root->hit_test(event.x, event.y, b, n, list);
        s.buttons[b].hit_list = std::move(list);
        gui_widget* taker = GUI_offer_mouse_down(event.x, event.y, b, n);
        // Overwrites a capture that a handler set during the press; null when no widget took it.
        s.buttons[b].capture = taker;
        s.buttons[b].press_x = event.x;
        s.buttons[b].press_y = event.y;
        // The clock is read again after the handlers, so the time they take does not use up the
        // double-click interval.
        s.buttons[b].press_time = static_cast<float>(GUI_env().elapsed_real_time());
    }
    return s.buttons[b].capture ? 0 : 1;
}

int GUI_mouse_drag(const gui_mouse_event& event)
{
    const std::int32_t b = event.button;
    gui_state& s = GUI_state();
    if (!valid_button(b) || !s.root_controller || !s.buttons[b].capture) return 1;
    gui_widget* c = s.buttons[b].capture;
    gui_widget* root = root_widget();
    // The root may have changed since the press. A capture outside the present tree is cancelled
    // instead of dragged.
    if (!root || !c->is_descendant_of(root)) {
        c->mouse_cancel(b);
        if (s.buttons[b].capture != c) return 0;  // the handler let go of it
    } else {
        if (c->mouse_drag(event.x, event.y, b) != GUI_DECLINED) return 0;
        if (s.buttons[b].capture != c) return 0;  // gone while dragging
    }
    // Hand the drag over to the nearest ancestor that takes over drags.
    s.buttons[b].press_x = event.x;
    s.buttons[b].press_y = event.y;
    // The search starts at the parent, so the widget that declined is not asked again. The stored
    // press point has already moved, so an ancestor's mouse_down finds the hand-over position
    // there.
    gui_widget* taker = nullptr;
    for (gui_widget* a = c->parent(); a; a = a->parent())
        if ((a->style() & GUI_STYLE_TAKES_OVER_DRAG) && a->mouse_down(event.x, event.y, b, 1) != GUI_DECLINED) {
            taker = a;
            break;
        }
    // When no ancestor accepts, the capture becomes null, and further drags and the release answer
    // 1.
    s.buttons[b].capture = taker;
    return 0;
}

int GUI_mouse_up(const gui_mouse_event& event)
{
    const std::int32_t b = event.button;
    gui_state& s = GUI_state();
    if (!valid_button(b) || !s.root_controller) return 1;
    gui_widget* c = s.buttons[b].capture;
    if (!c) return 1;
    // Capture and list are emptied before the handler runs, so whatever it opens or removes meets
    // no leftover of this press.
    s.buttons[b].capture = nullptr;
    s.buttons[b].hit_list.clear();
    gui_widget* root = root_widget();
    if (root && c->is_descendant_of(root)) c->mouse_up(event.x, event.y, b);
    else c->mouse_cancel(b);
    return 0;
}

void GUI_mouse_move(float x, float y)
{
    if (gui_widget* root = root_widget()) send_hover(root, root->get_bounds(), x, y);
}

int GUI_mouse_wheel(float x, float y, std::int32_t clicks)
{
    gui_widget* root = root_widget();
    if (!root) return 1;
    return find_taker(root, root->get_bounds(), x, y, [&](gui_widget* w) { return w->mouse_wheel(x, y, clicks); }) ? 0
                                                                                                                   : 1;
}

int GUI_get_help_text(float x, float y, std::string& text)
{
    gui_widget* root = root_widget();
    if (!root) return 1;
    // A widget may write to the text and still decline; the caller's text is then put back.
    const std::string remembered = text;
    if (find_taker(root, root->get_bounds(), x, y, [&](gui_widget* w) { return w->get_help_text(x, y, text); }))
        return 0;
    text = remembered;
    return 1;
}

int GUI_get_cursor(float x, float y, std::int32_t& cursor)
{
    gui_widget* root = root_widget();
    if (!root) return 1;
    const std::int32_t remembered = cursor;
    if (root->find_cursor(x, y, cursor)) return 0;
    cursor = remembered;
    return 1;
}

void GUI_forget_widget(gui_widget* w, bool notify)
{
    if (!w) return;
    gui_state& s = GUI_state();
    for (std::int32_t b = 0; b < 2; ++b) {
        gui_button_state& st = s.buttons[b];
        if (st.capture == w) {
            // Cleared before the notice, so mouse_cancel does not find the widget still captured.
            st.capture = nullptr;
            if (notify) w->mouse_cancel(b);
        }
        st.hit_list.erase(std::remove(st.hit_list.begin(), st.hit_list.end(), w), st.hit_list.end());
    }
    // Reads the children, so the subtree must still be alive when this is called.
    for (size_t i = 0; i < w->children().size(); ++i) GUI_forget_widget(w->children()[i], notify);
}

void GUI_set_mouse_capture(std::int32_t button, gui_widget* w)
{
    // The previous holder is not told that it lost the capture.
    if (valid_button(button)) GUI_state().buttons[button].capture = w;
}

gui_widget* GUI_mouse_capture(std::int32_t button)
{
    return valid_button(button) ? GUI_state().buttons[button].capture : nullptr;
}
