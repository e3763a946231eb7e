/*
 * Lays out, measures and draws simple container widgets, and forwards or claims mouse queries for
 * some of them. The switcher and the squisher keep no copy of their state: they read a control
 * value under their own id whenever they are measured or laid out, and a change reaches them
 * through receive, which only marks them dirty. Both also keep the focus path in line with what is
 * shown. The barrier dims what lies behind it, except while a popped-out window is being drawn.
 */
#include "core/GUI/GUI_containers.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_providers.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/TEX/tman.h"

#include <algorithm>

namespace {

std::int32_t widest_child(const gui_widget& w)
{
    std::int32_t out = 0;
    for (gui_widget* c : w.children()) out = std::max(out, c->get_measured_width());
    return out;
}

std::int32_t tallest_child(const gui_widget& w, std::int32_t width)
{
    std::int32_t out = 0;
    for (gui_widget* c : w.children()) out = std::max(out, c->get_measured_height(width));
    return out;
}

}  // namespace

// Unary container

void gui_unary_container::layout_children()
{
    // Only the last child is laid out, and both measure methods ask that same child, so size and
    // layout agree.
    if (!children().empty()) children().back()->set_bounds(get_bounds());
}

void gui_unary_container::measure_width(std::int32_t& out)
{
    out = children().empty() ? 0 : children().back()->get_measured_width();
}

void gui_unary_container::measure_height(std::int32_t width, std::int32_t& out)
{
    out = children().empty() ? 0 : children().back()->get_measured_height(width);
}

// Placeholder

void gui_wc_placeholder::child_added(gui_widget* child)
{
    gui_commander* k = child;
    // The search begins at the child itself, so its own controller wins over one further up; with
    // none found, the child goes on the focus path.
    for (gui_widget* w = child; w; w = w->parent())
        if (w->attached_controller()) {
            k = w->attached_controller();
            break;
        }
    set_focused_child(k);
}

// Switcher

gui_switcher::gui_switcher(std::int32_t id, gui_controls_provider* provider, gui_widget* parent, bool, bool)
    : gui_widget(id, parent, 0), m_provider(provider)
{
    if (m_provider) m_provider->add_control_listener(id, this, 0, 0);
}

std::int32_t gui_switcher::selected_index() const
{
    const auto v = static_cast<std::int32_t>(m_provider ? m_provider->get_value(id()) : 0.0f);
    const auto& kids = children();
    // The value names a child's id, not its position. For ids 10, 20, 30 a value of 20 gives index
    // 1; 25 matches none and gives 3, the child count, which the callers treat as no selection.
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->id() == v) return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(kids.size());
}

void gui_switcher::layout_children()
{
    const std::int32_t s = selected_index();
    const gui_rect r = get_bounds();
    const std::int32_t w = r.width();
    for (size_t i = 0; i < children().size(); ++i) {
        // Children sit side by side, one width apart, with the selected one at offset 0: for w =
        // 100 and s = 1 the offsets are -100, 0, 100. With no match s is the count, so each child
        // lies to the left of the bounds.
        const std::int32_t offset = (static_cast<std::int32_t>(i) - s) * w;
        children()[i]->set_bounds({r.left + offset, r.bottom, r.right + offset, r.top});
    }
    // Points the focus path at the shown child. The focus itself moves only if it lies at or below
    // this switcher and something on the child's path accepts it.
    if (s >= 0 && static_cast<size_t>(s) < children().size() && focused_child() != children()[s])
        set_focused_child(children()[s]);
}

std::vector<gui_widget*> gui_switcher::children_in_reading_order() const
{
    const auto s = static_cast<std::size_t>(selected_index());
    // Siblings shifted aside are left out, so GUI_collect_focusable finds no Tab stops in them.
    if (s >= children().size()) return {};
    return {children()[s]};
}

// Measured over the whole set of children, not just the selected one, so a new selection leaves
// the size alone and receive needs to mark only the layout.
void gui_switcher::measure_width(std::int32_t& out) { out = widest_child(*this); }
void gui_switcher::measure_height(std::int32_t width, std::int32_t& out) { out = tallest_child(*this, width); }

void gui_switcher::receive(std::uint64_t, std::uint64_t) { invalidate(GUI_DIRTY_LAYOUT); }

// Squisher

gui_squisher::gui_squisher(std::int32_t id, gui_widget* parent, gui_controls_provider* provider)
    : gui_widget(id, parent, 0), m_provider(provider)
{
    if (m_provider) m_provider->add_control_listener(id, this, 0, 0);
}

void gui_squisher::measure_width(std::int32_t& out)
{
    const float v = m_provider ? m_provider->get_value(id()) : 0.0f;
    // At value 0 the child is not measured and the width is 0; measure_height does the same, so
    // the collapsed widget asks for no room.
    out = (v == 0.0f || children().empty()) ? 0 : children().back()->get_measured_width();
}

void gui_squisher::measure_height(std::int32_t width, std::int32_t& out)
{
    const float v = m_provider ? m_provider->get_value(id()) : 0.0f;
    out = (v == 0.0f || children().empty()) ? 0 : children().back()->get_measured_height(width);
}

std::vector<gui_widget*> gui_squisher::children_in_reading_order() const
{
    if (!m_provider || static_cast<std::int32_t>(m_provider->get_value(id())) == 0) return {};
    return children();
}

void gui_squisher::layout_children()
{
    if (children().empty()) return;
    gui_widget* child = children().front();
    const auto v = static_cast<std::int32_t>(m_provider ? m_provider->get_value(id()) : 0.0f);
    const gui_rect r = get_bounds();
    if (v != 0) {
        child->set_bounds(r);
        return;
    }
    // The focus must leave before the child shrinks to an empty rectangle, or keys would go on
    // reaching a widget with no area. Releasing from this widget leaves its own focused-child link
    // in place.
    if (child->on_active_chain()) GUI_release_focus(this);
    child->set_bounds({r.left, r.bottom, r.left, r.bottom});
}

void gui_squisher::receive(std::uint64_t, std::uint64_t)
{
    // Unlike in the switcher, the value here changes the measured size too, so width and height
    // are marked along with the layout.
    invalidate(GUI_DIRTY_LAYOUT | GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

// Barrier

gui_mouse_result gui_barrier_widget::get_help_text(float, float, std::string& out)
{
    out.clear();
    return GUI_TAKEN;
}

gui_mouse_result gui_barrier_widget::get_cursor(float, float, std::int32_t& cursor)
{
    cursor = 0;
    return GUI_TAKEN;
}

// Mouse catcher

gui_mouse_result gui_mouse_catcher::mouse_down(float x, float y, std::int32_t button, std::int32_t click_count)
{
    return m_provider ? m_provider->mouse_down(x, y, button, click_count) : GUI_DECLINED;
}

gui_mouse_result gui_mouse_catcher::mouse_drag(float x, float y, std::int32_t button)
{
    return m_provider ? m_provider->mouse_drag(x, y, button) : GUI_DECLINED;
}

void gui_mouse_catcher::mouse_up(float x, float y, std::int32_t button)
{
    if (m_provider) m_provider->mouse_up(x, y, button);
}

void gui_mouse_catcher::mouse_cancel(std::int32_t button)
{
    if (m_provider) m_provider->mouse_cancel(button);
}

gui_mouse_result gui_mouse_catcher::mouse_wheel(float x, float y, std::int32_t clicks)
{
    return m_provider ? m_provider->mouse_wheel(x, y, clicks) : GUI_DECLINED;
}

gui_mouse_result gui_mouse_catcher::get_cursor(float, float, std::int32_t& cursor)
{
    // The provider is not consulted for the cursor; the catcher answers for itself, and only while
    // hovered.
    if (!is_hovered()) return GUI_DECLINED;
    cursor = 0;
    return GUI_TAKEN;
}

void gui_mouse_catcher::layout_children()
{
    if (!children().empty()) children().front()->set_bounds(get_bounds());
}

void gui_mouse_catcher::measure_width(std::int32_t& out) { out = widest_child(*this); }
void gui_mouse_catcher::measure_height(std::int32_t width, std::int32_t& out) { out = tallest_child(*this, width); }

bool gui_barrier_widget::drawing_popped_out_window() const
{
    // The cast yields null for a null pointer or another widget type; the answer is then false and
    // draw dims as usual.
    const auto* desktop = dynamic_cast<const gui_desktop_widget*>(m_desktop);
    const void* drawing = GUI_env().drawing_window();
    if (!desktop || !drawing) return false;
    for (const gui_floating_window_controller* w : desktop->windows()) {
        // Modes up to and including GUI_MODE_FILL are passed over; the remaining windows are
        // matched by the handle that belongs to their mode.
        if (w->mode() <= GUI_MODE_FILL) continue;
        // The window host's handles are the windows the environment names while drawing them.
        const void* own = w->mode() == GUI_MODE_OFFSCREEN ? static_cast<const void*>(w->offscreen_window())
                                                          : static_cast<const void*>(w->popout_window());
        if (own && own == drawing) return true;
    }
    return false;
}

// A popped-out window has its own OS window with nothing below the modal window to dim there.
void gui_barrier_widget::draw(OGL_draw_batcher* b, const gui_rect&, const gui_rect& v)
{
    if (drawing_popped_out_window()) return;
    b->set_texture(TEX_manager().white());
    // The desktop sets our opacity to the modal windows' level, so the dimming fades with them.
    b->set_color(0, 0, 0, m_dim_alpha * get_effective_alpha());
    // Fills only the visible part. A dim alpha of 0.5 at an effective opacity of 0.4 gives black
    // at 0.2.
    GUI_queue_rect(b, v);
}
