// Sections: transitions and levels; list order; open, show, hide, raise, remove; the stack and
// the focus; the manager.
#include "core/GUI/GUI_desktop.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_state.h"

#include <algorithm>
#include <memory>

namespace {
// Transition times are stored as float readings of this toolkit clock, so a level is always worked
// out against the same time base that set its start and end.
float now() { return static_cast<float>(GUI_env().elapsed_real_time()); }
}  // namespace

// ---- Transitions and levels ----

float GUI_transition_level(const gui_transition& t)
{
    // Equal times would divide by zero below, so an instantaneous transition reads as the midpoint
    // of its two levels.
    if (t.start_time == t.end_time) return (t.start_level + t.end_level) / 2;
    // Linear in time: from level 0 at time 10 to level 1 at time 12, a clock at 10.5 gives 0.25.
    const float l = t.start_level +
                    (t.end_level - t.start_level) * (now() - t.start_time) / (t.end_time - t.start_time);
    // A hide runs from a high level to a low one, so the bounds are sorted first; std::clamp needs
    // the lower bound first.
    const float lo = std::min(t.start_level, t.end_level), hi = std::max(t.start_level, t.end_level);
    return std::clamp(l, lo, hi);
}

// Each edge moves on its own in a straight line. At level 0.5 a left edge of 110 is drawn at 60
// and a right edge of 440 at 240; fractions are cut off by the cast.
gui_rect GUI_zoom_rect(const gui_rect& r, float level)
{
    auto edge = [level](std::int32_t from, std::int32_t to) {
        const float e = static_cast<float>(from) + static_cast<float>(to - from) * level;
        // The target edge may be smaller than its starting value, so the bounds are sorted before
        // the clamp.
        const float lo = static_cast<float>(std::min(from, to)), hi = static_cast<float>(std::max(from, to));
        return static_cast<std::int32_t>(std::clamp(e, lo, hi));
    };
    return {edge(10, r.left), edge(10, r.bottom), edge(40, r.right), edge(40, r.top)};
}

gui_desktop_widget::gui_desktop_widget(gui_floating_window_mgr* manager)
    : gui_widget(nullptr, GUI_STYLE_CHILD_DRAW_MODE), m_manager(manager)
{
}

gui_desktop_widget::~gui_desktop_widget()
{
    // The barrier and the frames are children; frames belong to their window controllers.
    for (gui_floating_window_controller* w : m_windows)
        if (w->frame()->parent() == this) w->frame()->set_parent(nullptr);
}

gui_floating_window_controller* gui_desktop_widget::find_window(const gui_widget_controller* content) const
{
    for (gui_floating_window_controller* w : m_windows)
        if (w->content() == content) return w;
    return nullptr;
}

// The level drawn right now, with the transition kind in the out parameter. It is not const
// because the first call at or after the end time erases the entry and returns the end level;
// without an entry the frame's effective alpha alone decides between 0 and 1.
float gui_desktop_widget::get_window_level(gui_floating_window_frame* frame, std::int32_t& kind)
{
    auto it = m_transitions.find(frame);
    if (it == m_transitions.end()) {
        kind = GUI_TRANSITION_NONE;
        return frame->get_effective_alpha() > 0 ? 1.0f : 0.0f;
    }
    if (now() >= it->second.end_time) {
        const float end = it->second.end_level;
        m_transitions.erase(it);
        kind = GUI_TRANSITION_NONE;
        return end;
    }
    kind = it->second.kind;
    return GUI_transition_level(it->second);
}

// The level a window is heading for, not the one it shows: a window part way through hiding
// already answers 0. It leaves finished transitions in the map.
float gui_desktop_widget::get_target_level(gui_floating_window_frame* frame) const
{
    auto it = m_transitions.find(frame);
    if (it != m_transitions.end()) return it->second.end_level;
    return frame->get_effective_alpha() > 0 ? 1.0f : 0.0f;
}

// Relies on the list being sorted from high layer to low: higher layers are skipped and the first
// lower one ends the search. A window still fading out counts, since its alpha stays up until
// finish_hide.
gui_floating_window_controller* gui_desktop_widget::find_top_modal_window() const
{
    for (gui_floating_window_controller* w : m_windows) {
        if (w->layer() > GUI_LAYER_MODAL) continue;
        if (w->layer() < GUI_LAYER_MODAL) break;
        if (w->frame()->get_effective_alpha() != 0) return w;
    }
    return nullptr;
}

// Combined opacity of the modal windows, used as the barrier's alpha.
float gui_desktop_widget::modal_level()
{
    float a = 0;
    for (gui_floating_window_controller* w : m_windows) {
        if (w->layer() > GUI_LAYER_MODAL) continue;
        if (w->layer() < GUI_LAYER_MODAL || a >= 1) break;
        std::int32_t kind = 0;
        const float c = get_window_level(w->frame(), kind);
        // Layers the levels as translucent sheets: two modal windows at 0.5 each give 0.5 and then
        // 0.75, so the result never passes 1 and one dialog replacing another does not make the
        // barrier jump.
        a = (1 - c) * a + c;
    }
    return a;
}

std::vector<gui_floating_window_controller*> gui_desktop_widget::list_windows_of_layer(std::int32_t layer) const
{
    std::vector<gui_floating_window_controller*> out;
    for (gui_floating_window_controller* w : m_windows)
        if (w->layer() == layer) out.push_back(w);
    return out;
}

// True when no window that is not popped out lies above this one in its own layer. Popped-out
// windows do not cover others, so they are passed over; a content without a window gives false.
bool gui_desktop_widget::is_front_of_layer(const gui_widget_controller* content) const
{
    gui_floating_window_controller* me = find_window(content);
    if (!me) return false;
    if (me->mode() == GUI_MODE_POPPED_OUT || m_windows.front() == me) return true;
    // The front window is only a fallback: if it is popped out and nothing else qualifies before
    // this window, the final test still answers true.
    gui_floating_window_controller* nearest = m_windows.front();
    for (gui_floating_window_controller* w : m_windows) {
        if (w == me) break;
        if (w->mode() != GUI_MODE_POPPED_OUT) nearest = w;
    }
    return nearest->mode() == GUI_MODE_POPPED_OUT || nearest->layer() > me->layer();
}

int gui_desktop_widget::child_draw_mode(int, gui_widget* child, gui_rect&, OGL_fbo*&)
{
    if (child == m_barrier) {
        // Set whenever the draw mode is asked, so the barrier fades together with the modal
        // windows above and below it.
        child->set_alpha(modal_level());
        return 1;
    }
    auto* frame = dynamic_cast<gui_floating_window_frame*>(child);
    if (!frame) return 1;
    std::int32_t kind = 0;
    const float l = get_window_level(frame, kind);
    // A level of 0 skips the window, a full level draws it directly (4 for frame style 3, which
    // needs its backdrop), and anything between returns 2 for a window in transition.
    if (l <= 0) return 0;
    if (l >= 1) return frame->window()->frame_style() == 3 ? 4 : 1;
    return 2;
}

// ---- List order ----

void gui_desktop_widget::unlink(gui_floating_window_controller* w) { m_windows.remove(w); }

// Places the window after its equals, before the first lower layer: layer 2 put into 3, 2, 2, 1
// lands just before the 1. Unlinking first lets the same call move a listed window without
// duplicating it.
void gui_desktop_widget::insert_bottom_of_layer(gui_floating_window_controller* w)
{
    unlink(w);
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [w](auto* o) { return o->layer() < w->layer(); });
    m_windows.insert(it, w);
}

// Differs from the bottom insert only in the comparison: stopping at an equal layer puts the
// window ahead of its equals. Together the two keep the list sorted, which the early exits in the
// modal searches depend on.
void gui_desktop_widget::insert_top_of_layer(gui_floating_window_controller* w)
{
    unlink(w);
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [w](auto* o) { return o->layer() <= w->layer(); });
    m_windows.insert(it, w);
}

// ---- Open, show, hide, raise, remove ----

void gui_desktop_widget::open_window(gui_widget_controller* content, std::int32_t layer, std::int32_t frame_style,
                                     bool show_now)
{
    auto* w = new gui_floating_window_controller(m_manager, this, content, layer, frame_style);
    // A new window starts at the bottom of its layer; showing it moves it to the top.
    insert_bottom_of_layer(w);
    // Goes through the manager rather than straight to show_window, because the manager first
    // adopts the window controller as its child.
    if (show_now) m_manager->set_window_visible(content, true, GUI_TRANSITION_NONE, 0);
}

// The content must already have a window; set_window_visible checks that before calling.
void gui_desktop_widget::show_window(gui_widget_controller* content, std::int32_t kind, float duration)
{
    gui_floating_window_controller* w = find_window(content);
    gui_floating_window_frame* frame = w->frame();
    insert_top_of_layer(w);
    std::int32_t ignored = 0;
    // Read before the alpha is raised: a hidden window would otherwise report level 1 and appear
    // without any transition.
    const float c = get_window_level(frame, ignored);
    frame->set_alpha(1.0f);
    if (frame->parent() != this) frame->set_parent(this);
    // Needs the new alpha, because frames with no alpha are left out of the stack and of the focus
    // choice.
    update_stack();
    const float t = now();
    // The time is scaled by the distance left: a window caught at 0.25 with a duration of 2 needs
    // only 1.5 to reach full level.
    const gui_transition tr{t, c, t + (1 - c) * duration, 1.0f, kind};
    // With no time to run, any older entry is erased, so a hide under way cannot go on lowering
    // the level.
    if (tr.end_time != t) m_transitions[frame] = tr;
    else m_transitions.erase(frame);
    // Cancels the tick that hide_window may have scheduled for the end of a hide.
    frame->stop();
}

// Starts a fade from the current level, or finishes at once if there is no time to run. During the
// fade the frame keeps its alpha, its place in the stack and its parent.
void gui_desktop_widget::hide_window(gui_widget_controller* content, std::int32_t kind, float duration)
{
    gui_floating_window_controller* w = find_window(content);
    gui_floating_window_frame* frame = w->frame();
    std::int32_t ignored = 0;
    const float c = get_window_level(frame, ignored);
    const float t = now();
    const gui_transition tr{t, c, t + c * duration, 0.0f, kind};
    if (tr.end_time != t) {
        m_transitions[frame] = tr;
        frame->start();
        // The period counts from the last tick, so the next one falls at the end of the
        // transition: last tick 9.5 and end 12 give 2.5. A moment already past gives 0.
        frame->set_period(std::max(0.0f, tr.end_time - frame->last_tick_time()));
        return;
    }
    m_transitions.erase(frame);
    frame->stop();
    finish_hide(content);
}

// Takes the window off the desktop but keeps it in the list, ready to be shown again. The alpha
// must reach 0 before update_stack, which then drops the frame, rechecks the barrier and moves the
// focus.
void gui_desktop_widget::finish_hide(gui_widget_controller* content)
{
    gui_floating_window_controller* w = find_window(content);
    if (!w) return;
    insert_bottom_of_layer(w);
    if (w->parent_controller() == m_manager) m_manager->release_child(w, this);
    w->frame()->set_alpha(0.0f);
    w->frame()->set_parent(nullptr);
    update_stack();
}

void gui_desktop_widget::raise_window(gui_widget_controller* content)
{
    gui_floating_window_controller* w = find_window(content);
    if (!w) return;
    insert_top_of_layer(w);
    update_stack();
}

void gui_desktop_widget::remove_window(gui_widget_controller* content)
{
    gui_floating_window_controller* w = find_window(content);
    if (!w) return;
    unlink(w);
    gui_floating_window_frame* frame = w->frame();
    m_transitions.erase(frame);
    // The content's widget tree is detached so that it does not stay under a frame whose
    // controller is about to be destroyed; a root already moved elsewhere is left alone.
    if (gui_widget* root = content->root_widget(); root && root->parent() == frame) root->set_parent(nullptr);
    content->set_commander_parent(nullptr);
    frame->set_parent(nullptr);
    frame->stop();
    w->clear_desktop();
    w->destroy_later();
}

void gui_desktop_widget::drop_window(gui_floating_window_controller* w)
{
    // Searches by controller, not by content, and does nothing for a window that remove_window has
    // already unlinked.
    if (std::find(m_windows.begin(), m_windows.end(), w) == m_windows.end()) return;
    unlink(w);
    m_transitions.erase(w->frame());
    w->frame()->stop();
    if (w->frame()->parent() == this) w->frame()->set_parent(nullptr);
    w->clear_desktop();
    update_stack();
}

// ---- The stack and the focus ----

void gui_desktop_widget::update_stack()
{
    gui_floating_window_controller* m = find_top_modal_window();
    if (!m && m_barrier) {
        gui_barrier_widget* b = m_barrier;
        // The member is cleared before the delete, so nothing reached during destruction sees a
        // dying barrier.
        m_barrier = nullptr;
        delete b;
    } else if (m && !m_barrier) {
        m_barrier = new gui_barrier_widget(this);
        m_barrier->set_bounds(get_bounds());
    }

    // The wanted children, top first, with the barrier right below the topmost modal window: modal
    // A, modal B and plain C give A, barrier, B, C, so B is blocked as well.
    std::vector<gui_widget*> order;
    for (gui_floating_window_controller* w : m_windows) {
        if (w->frame()->get_effective_alpha() <= 0) continue;
        order.push_back(w->frame());
        if (w == m) order.push_back(m_barrier);
    }
    // Reparenting happens only when the order really changed; all are detached before any is added
    // back, so the new order is built from scratch.
    if (order != children()) {
        for (gui_widget* c : order) c->set_parent(nullptr);
        for (gui_widget* c : order) c->set_parent(this);
    }

    gui_floating_window_controller* f = nullptr;
    for (gui_floating_window_controller* w : m_windows)
        if (w->frame()->get_effective_alpha() > 0 && w->layer() != GUI_LAYER_NO_FOCUS) {
            f = w;
            break;
        }
    if (f && focused_child() != f) {
        // While the focus lies outside the desktop it is not taken away; the window is only
        // recorded as the one to receive it.
        if (!on_active_chain()) {
            set_focused_child(f);
        } else {
            // Follows the remembered focus from the window down to its deepest commander, then
            // offers the focus from the deepest upwards, so a window gets back its last field or,
            // if that refuses, the nearest ancestor that accepts.
            std::vector<gui_commander*> path{f};
            while (path.back()->focused_child()) path.push_back(path.back()->focused_child());
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                if (GUI_take_focus(*it)) break;
        }
    } else if (!f && on_active_chain()) {
        // With no window left to take it, the desktop itself holds the focus.
        GUI_take_focus(this);
    }
}

// ---- The manager ----

gui_floating_window_mgr::gui_floating_window_mgr() : gui_widget_controller("Floating window mgr")
{
    m_desktop = new gui_desktop_widget(this);
    set_root_widget(m_desktop);
}

gui_floating_window_mgr::~gui_floating_window_mgr()
{
    // Closing unlinks the window from this list, so the front is fetched afresh each round and the
    // loop ends.
    while (!m_desktop->windows().empty()) {
        gui_floating_window_controller* w = m_desktop->windows().front();
        close_window(w->content(), false);
        delete w;
    }
}

void gui_floating_window_mgr::open_window(gui_widget_controller* content, std::int32_t layer, std::int32_t frame_style,
                                          bool show_now)
{
    // One window per content at most, which lookups by content rely on.
    if (!content || has_window(content)) return;
    m_desktop->open_window(content, layer, frame_style, show_now);
}

void gui_floating_window_mgr::set_window_visible(gui_widget_controller* content, bool visible, std::int32_t kind,
                                                 float duration)
{
    gui_floating_window_controller* w = m_desktop->find_window(content);
    if (!w) return;
    if (visible) {
        // Adoption happens only on the way from hidden to shown; finish_hide releases the
        // controller again.
        if (!(w->frame()->get_effective_alpha() > 0) && w->parent_controller() != this) add_child(w, m_desktop);
        m_desktop->show_window(content, kind, duration);
    } else if (w->frame()->get_effective_alpha() > 0) {
        m_desktop->hide_window(content, kind, duration);
    }
}

void gui_floating_window_mgr::close_window(gui_widget_controller* content, bool delete_content)
{
    gui_floating_window_controller* w = m_desktop->find_window(content);
    if (!w) return;
    // A zero duration makes hide_window finish immediately, so the stack and the focus are settled
    // before the window is removed.
    if (w->frame()->get_effective_alpha() > 0) set_window_visible(content, false, GUI_TRANSITION_NONE, 0);
    if (delete_content) content->destroy_later();
    m_desktop->remove_window(content);
    if (content->parent_controller() == w) w->release_child(content, nullptr);
    // Comes last because the hide and the removal above both find the window through its content.
    w->clear_content();
}

void gui_floating_window_mgr::set_window_flags(gui_widget_controller* content, std::int32_t flags)
{
    if (gui_floating_window_controller* w = m_desktop->find_window(content)) w->set_flags(flags);
}

void gui_floating_window_mgr::set_window_rect(gui_widget_controller* content, const gui_rect& r)
{
    gui_floating_window_controller* w = m_desktop->find_window(content);
    if (!w) return;
    w->set_rect_clamped(r);
    w->frame()->mark_for_layout();
}

void gui_floating_window_mgr::set_window_mode_of(gui_widget_controller* content, std::int32_t mode,
                                                 std::int32_t monitor)
{
    if (gui_floating_window_controller* w = m_desktop->find_window(content)) w->set_mode(mode, monitor);
}

void gui_floating_window_mgr::fit_window_to_monitor(gui_widget_controller* content)
{
    if (gui_floating_window_controller* w = m_desktop->find_window(content)) w->keep_on_screen(true);
}

bool gui_floating_window_mgr::has_window(const gui_widget_controller* content) const
{
    return m_desktop->find_window(content) != nullptr;
}

// Follows the target level, so the answer turns false as soon as a hide begins, while the window
// may still be fading on screen.
bool gui_floating_window_mgr::is_window_visible(const gui_widget_controller* content) const
{
    gui_floating_window_controller* w = m_desktop->find_window(content);
    return w && m_desktop->get_target_level(w->frame()) > 0;
}

bool gui_floating_window_mgr::is_window_popped_out(const gui_widget_controller* content) const
{
    gui_floating_window_controller* w = m_desktop->find_window(content);
    return w && w->mode() == GUI_MODE_POPPED_OUT;
}

bool gui_floating_window_mgr::any_modal_window_visible() const
{
    for (gui_floating_window_controller* w : m_desktop->windows())
        if (w->layer() == GUI_LAYER_MODAL && m_desktop->get_target_level(w->frame()) > 0) return true;
    return false;
}

void gui_floating_window_mgr::remove_child(gui_widget_controller* child)
{
    // A window controller deleted while still adopted leaves both lists.
    gui_widget_controller::remove_child(child);
    if (auto* w = dynamic_cast<gui_floating_window_controller*>(child)) m_desktop->drop_window(w);
}

// Does nothing for a null content, for one whose parent is not a window controller, or for a
// window already cut off from its desktop.
void GUI_raise_window(gui_widget_controller* content)
{
    auto* w = content ? dynamic_cast<gui_floating_window_controller*>(content->parent_controller()) : nullptr;
    if (w && w->desktop()) w->desktop()->raise_window(content);
}

gui_floating_window_mgr* GUI_window_mgr()
{
    // Held by pointer and never deleted here, so no destructor runs for it during static teardown.
    static gui_floating_window_mgr* mgr = new gui_floating_window_mgr();
    return mgr;
}
