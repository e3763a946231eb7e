/*
 * Keeps a tree of owned widgets and runs its layout, measuring and pointer lookup. attach links a
 * widget to its parent and tells both the old and the new parent to lay out again. invalidate
 * records what is stale and carries it towards the root; layout and the get_measured functions
 * clear those bits as they call the virtual layout_children, measure_width and measure_height.
 * Pointer lookups walk the same child lists from the topmost child down, and visibility and
 * opacity are worked out through the chain of parents.
 */
#include "core/GUI/GUI_widget.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_mouse.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace {
// Relaxed increments are enough: the counter only has to hand out distinct numbers and orders no
// other data.
std::atomic<std::uint64_t> s_next_serial{1};
}  // namespace

gui_widget::gui_widget(std::int32_t id, gui_widget* parent, std::uint32_t style)
    : m_style(style), m_id(id), m_serial(s_next_serial.fetch_add(1, std::memory_order_relaxed))
{
    // The derived constructor has not run yet, so the parent's child_added gets a widget that
    // still behaves as a plain gui_widget.
    if (parent) set_parent(parent);
}

gui_widget::gui_widget(gui_widget* parent, std::uint32_t style) : gui_widget(-1, parent, style) {}

gui_widget::~gui_widget()
{
    GUI_forget_widget(this, false);
    set_parent(nullptr);
    m_decorators.clear();
    // Each child's own detaching must leave this list alone.
    std::vector<gui_widget*> children;
    children.swap(m_children);
    for (gui_widget* child : children) {
        // With no parent set, the child's destructor skips the unlinking in attach, so this
        // half-destroyed widget gets no child_removed or invalidate call.
        child->m_parent = nullptr;
        delete child;
    }
    leave_focus_chain();
}

void gui_widget::collect_commanders(std::vector<gui_commander*>& out) const
{
    for (gui_widget* child : m_children) {
        // A controller stands in for its widget here, matching attach, which makes the controller
        // the widget's commander parent.
        if (child->m_attached) out.push_back(child->m_attached);
        else out.push_back(child);
    }
}

gui_widget* gui_widget::find_by_id(std::int32_t id)
{
    if (m_id == id) return this;
    // The search is depth first from the topmost child, so among duplicate ids the first one met
    // wins.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (gui_widget* found = m_children[i]->find_by_id(id)) return found;
    return nullptr;
}

gui_mouse_result gui_widget::get_help_text(float, float, std::string& out)
{
    if (m_help_text.empty()) return GUI_DECLINED;
    out = m_help_text;
    return GUI_TAKEN;
}

void gui_widget::scroll_by(float dx, float dy)
{
    if (m_parent) m_parent->scroll_by(dx, dy);
}

void gui_widget::set_scroll_offset(float x, float y)
{
    if (m_parent) m_parent->set_scroll_offset(x, y);
}

bool gui_widget::scroll_rect_into_view(const gui_rect& r, float margin_fraction)
{
    return m_parent ? m_parent->scroll_rect_into_view(r, margin_fraction) : false;
}

std::string GUI_class_name(const gui_widget& w)
{
    const char* mangled = typeid(w).name();
    int status = 0;
    // The demangler allocates the name with malloc, so it must go back through std::free, after
    // the copy into result; on failure the mangled name is used.
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = (status == 0 && name) ? name : mangled;
    std::free(name);
    return result;
}

std::string gui_widget::describe() const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, ":%d-%p", static_cast<int>(m_id), static_cast<const void*>(this));
    return "Widget class " + GUI_class_name(*this) + buf;
}

int gui_widget::hit_test(float x, float y, std::int32_t button, std::int32_t click_count, std::vector<gui_widget*>& out)
{
    if (m_alpha <= 0) return 0;
    const auto xi = static_cast<std::int32_t>(x);
    const auto yi = static_cast<std::int32_t>(y);
    // The fraction is cut off first and both edges count as inside: with right at 10, an x of 10.9
    // still hits.
    if (!(m_rect.left <= xi && xi <= m_rect.right && m_rect.bottom <= yi && yi <= m_rect.top)) return 0;
    int sum = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        gui_widget* child = m_children[i];
        const int n = child->hit_test(x, y, button, click_count, out);
        // A negative result passes straight up, so neither this widget nor its ancestors and lower
        // siblings are added; out keeps the widgets already found.
        if (n < 0) return -1;
        if (n > 0 && (child->m_style & GUI_STYLE_BARRIER)) return -1;
        sum += n;
    }
    out.push_back(this);
    return sum + 1;
}

gui_widget* gui_widget::find_cursor(float x, float y, std::int32_t& cursor)
{
    if (m_alpha <= 0) return nullptr;
    const auto xi = static_cast<std::int32_t>(x);
    const auto yi = static_cast<std::int32_t>(y);
    if (!(m_rect.left <= xi && xi <= m_rect.right && m_rect.bottom <= yi && yi <= m_rect.top)) return nullptr;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (gui_widget* found = m_children[i]->find_cursor(x, y, cursor)) return found;
    // Asked only after the children, so a descendant's cursor takes precedence over this widget's
    // own.
    if (get_cursor(x, y, cursor) == GUI_TAKEN) return this;
    return nullptr;
}

bool gui_widget::is_hovered() const
{
    gui_rect v;
    if (!get_visible_rect(v)) return false;
    float x = 0, y = 0;
    if (!GUI_env().pointer_position(&x, &y)) return false;
    return v.left <= x && x < v.right && v.bottom <= y && y < v.top;
}

void gui_widget::set_parent(gui_widget* parent) { attach(parent, false); }
void gui_widget::set_parent_first(gui_widget* parent) { attach(parent, true); }

// Attaching to the current parent again is a full removal and insertion: it moves the widget to
// the back or front of the list and runs both callbacks.
void gui_widget::attach(gui_widget* parent, bool first)
{
    set_commander_parent(m_attached ? static_cast<gui_commander*>(m_attached) : parent);
    if (gui_widget* old = m_parent) {
        auto it = std::find(old->m_children.begin(), old->m_children.end(), this);
        if (it != old->m_children.end()) old->m_children.erase(it);
        // Cleared before child_removed, so that callback sees the widget already out of the tree.
        m_parent = nullptr;
        old->child_removed(this);
        old->invalidate(GUI_DIRTY_LAYOUT | GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
    }
    m_parent = parent;
    if (!parent) return;
    if (first) parent->m_children.insert(parent->m_children.begin(), this);
    else parent->m_children.push_back(this);
    parent->child_added(this);
    // A widget that was marked while it had no parent could not tell anyone, and its set bits
    // would no longer count as new. Passing GUI_DIRTY_ALL includes the descendant bit, so the next
    // layout pass reaches it; a newly built widget takes this path.
    parent->invalidate((m_dirty & (GUI_DIRTY_LAYOUT | GUI_DIRTY_DESCENDANT))
                           ? GUI_DIRTY_ALL
                           : (GUI_DIRTY_LAYOUT | GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT));
}

bool gui_widget::is_descendant_of(const gui_widget* ancestor) const
{
    for (const gui_widget* w = this; w; w = w->m_parent)
        if (w == ancestor) return true;
    return false;
}

void gui_widget::add_decorator(std::unique_ptr<gui_decorator> d) { m_decorators.push_back(std::move(d)); }

void gui_widget::invalidate(std::uint32_t bits)
{
    gui_widget* w = this;
    for (;;) {
        // On a clean tree, a stale width (4) at a leaf gives the parent 5, since it must also
        // place its children again, and the grandparent 7, with the descendant bit added. A bare
        // layout request (1) reaches the ancestors only as 2. The climb ends where nothing is new,
        // which relies on set bits having been reported upwards already.
        const std::uint32_t fresh = bits & ~w->m_dirty;
        w->m_dirty |= bits;
        if (!fresh || !w->m_parent) return;
        std::uint32_t up = fresh;
        if (up & GUI_DIRTY_LAYOUT) up = (up & ~GUI_DIRTY_LAYOUT) | GUI_DIRTY_DESCENDANT;
        if (up & (GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT)) up |= GUI_DIRTY_LAYOUT;
        w = w->m_parent;
        bits = up;
    }
}

void gui_widget::set_bounds(const gui_rect& r)
{
    if (r == m_rect) return;
    if (r.width() == m_rect.width() && r.height() == m_rect.height()) {
        // A pure move translates the subtree and needs no layout.
        const std::int32_t dx = r.left - m_rect.left, dy = r.bottom - m_rect.bottom;
        m_rect = r;
        for (size_t i = 0; i < m_children.size(); ++i) {
            gui_rect c = m_children[i]->m_rect;
            // The child's size is unchanged, so the call takes this same branch and carries the
            // shift down the subtree.
            m_children[i]->set_bounds({c.left + dx, c.bottom + dy, c.right + dx, c.top + dy});
        }
        return;
    }
    if (!(m_dirty & GUI_DIRTY_LAYOUT)) {
        m_dirty |= GUI_DIRTY_LAYOUT;
        if (m_parent) m_parent->invalidate(GUI_DIRTY_DESCENDANT);
    }
    // The height depends on the width only.
    if (r.width() != m_rect.width() && !(m_dirty & GUI_DIRTY_HEIGHT) && m_height_measure_width != r.width()) {
        // A parent that calls get_measured_height with the new width before set_bounds avoids
        // this, because the cached height then already belongs to that width. Otherwise the parent
        // is marked for another layout.
        m_dirty |= GUI_DIRTY_HEIGHT;
        if (m_parent) m_parent->invalidate(GUI_DIRTY_LAYOUT | GUI_DIRTY_HEIGHT);
    }
    m_rect = r;
}

void gui_widget::layout(const gui_rect& r)
{
    set_bounds(r);
    layout();
}

void gui_widget::layout()
{
    if (m_dirty & GUI_DIRTY_LAYOUT) {
        // Cleared before the call, so a request raised while the children are being placed
        // survives for the next pass.
        m_dirty &= ~GUI_DIRTY_LAYOUT;
        layout_children();
    }
    if (m_dirty & GUI_DIRTY_DESCENDANT) {
        for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->layout();
        bool left = false;
        for (gui_widget* child : m_children)
            if (child->m_dirty & (GUI_DIRTY_LAYOUT | GUI_DIRTY_DESCENDANT)) left = true;
        // The bit stays while some child still needs layout; without it the next pass would not
        // descend to that child.
        if (!left) m_dirty &= ~GUI_DIRTY_DESCENDANT;
    }
}

std::int32_t gui_widget::get_measured_width()
{
    if (m_dirty & GUI_DIRTY_WIDTH) {
        m_dirty &= ~GUI_DIRTY_WIDTH;
        // The cached value is passed by reference, so an override that leaves it unwritten keeps
        // the previous width.
        measure_width(m_measured_width);
    }
    return m_measured_width;
}

std::int32_t gui_widget::get_measured_height(std::int32_t width)
{
    // Only one width is remembered, so asking for 100, 200 and 100 again measures three times.
    if ((m_dirty & GUI_DIRTY_HEIGHT) || width != m_height_measure_width) {
        m_dirty &= ~GUI_DIRTY_HEIGHT;
        measure_height(width, m_measured_height);
        m_height_measure_width = width;
    }
    return m_measured_height;
}

bool gui_widget::get_visible_rect(gui_rect& out) const
{
    if (m_alpha <= 0) return false;
    if (!m_parent) {
        out = m_rect;
    } else {
        gui_rect p;
        // A hidden or fully clipped ancestor hides this widget too, and otherwise the parent's
        // rectangle already carries the clipping of those above it.
        if (!m_parent->get_visible_rect(p)) return false;
        out = GUI_intersect(p, m_rect);
    }
    return !out.is_empty();
}

// Opacities multiply up to the root: 0.5 inside 0.5 gives 0.25.
float gui_widget::get_effective_alpha() const { return m_parent ? m_parent->get_effective_alpha() * m_alpha : m_alpha; }
