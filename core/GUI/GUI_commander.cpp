/*
 * Keeps the keyboard focus as a path of focused-child links: walking them down from the focus root
 * ends at the holder. Keys run down the same path and are offered from the deepest commander back
 * up. GUI_take_focus rewrites the links between a target and the root, while GUI_release_focus and
 * set_commander_parent cut them. The Tab functions gather stops from the widget tree and pass the
 * chosen one to GUI_take_focus.
 */
#include "core/GUI/GUI_commander.h"

#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <algorithm>

gui_commander::~gui_commander() { leave_focus_chain(); }

void gui_commander::leave_focus_chain()
{
    gui_state& s = GUI_state();
    // Clearing the root keeps later walks from starting at a destroyed commander; any other
    // commander is unlinked from its parent, which also moves the focus off it.
    if (s.focus_root == this) s.focus_root = nullptr;
    else if (m_commander_parent) set_commander_parent(nullptr);
}

bool gui_commander::dispatch_navigation(std::int32_t code, std::int32_t flags)
{
    if (m_focused_child && m_focused_child->dispatch_navigation(code, flags)) return true;
    return handle_navigation(code, flags);
}

bool gui_commander::dispatch_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    if (m_focused_child && m_focused_child->dispatch_key(character, virtual_key, flags)) return true;
    // The mask is tested only after the child declined, so a key this commander does not admit can
    // still reach its descendants, and a refusal here hands it back to the parent.
    if (!accepts_key(character, virtual_key, flags)) return false;
    return handle_key(character, virtual_key, flags);
}

bool gui_commander::accepts_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) const
{
    return (m_key_mask & GUI_key_class(character, virtual_key, flags)) != 0;
}

bool gui_commander::on_active_chain() const
{
    const gui_commander* c = this;
    while (c->m_commander_parent) {
        if (c->m_commander_parent->m_focused_child != c) return false;
        c = c->m_commander_parent;
    }
    return c == GUI_state().focus_root;
}

void gui_commander::set_commander_parent(gui_commander* parent)
{
    if (parent == m_commander_parent) return;
    // The active test must come before m_commander_parent changes, since it climbs through that
    // link.
    if (m_commander_parent && on_active_chain()) {
        if (gui_commander* holder = GUI_focus_holder()) holder->focus_lost();
        // The nearest ancestor that accepts focus becomes the holder.
        for (gui_commander* p = m_commander_parent; p; p = p->m_commander_parent) {
            // Cutting the links upward makes the first accepting ancestor the end of the chain; if
            // none accepts, the root ends up as holder.
            p->m_focused_child = nullptr;
            if (p->accepts_focus()) break;
        }
        m_commander_parent = parent;
        return;
    }
    if (m_commander_parent && m_commander_parent->m_focused_child == this)
        m_commander_parent->m_focused_child = nullptr;
    m_commander_parent = parent;
}

bool gui_commander::set_focused_child(gui_commander* child)
{
    if (m_focused_child == child) return true;
    // Off the active chain the link is only remembered: no commander is asked to accept and no
    // focus_lost runs.
    if (!on_active_chain()) {
        m_focused_child = child;
        return true;
    }
    // The focus is at or below this commander: follow the child's remembered path and take the
    // focus as deep as a commander accepts it.
    std::vector<gui_commander*> path;
    for (gui_commander* d = child; d; d = d->m_focused_child) path.push_back(d);
    // Deepest first: with child A remembering B and B remembering C, the tries are C, B, A. A
    // refused try changes no links.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (GUI_take_focus(*it)) return true;
    return false;
}

gui_commander* GUI_focus_root() { return GUI_state().focus_root; }
void GUI_set_focus_root(gui_commander* root) { GUI_state().focus_root = root; }

gui_commander* GUI_focus_holder()
{
    gui_commander* c = GUI_state().focus_root;
    while (c && c->focused_child()) c = c->focused_child();
    return c;
}

bool GUI_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    gui_commander* root = GUI_state().focus_root;
    return root ? root->dispatch_key(character, virtual_key, flags) : false;
}

bool GUI_take_focus(gui_commander* target)
{
    if (!target) return false;
    if (GUI_focus_holder() == target && GUI_state().focus_root) return true;
    if (!target->accepts_focus()) return false;
    const gui_commander* top = target;
    for (gui_commander* p = target->m_commander_parent; p; p = p->m_commander_parent) {
        if (!p->allows_child_focus()) return false;
        top = p;
    }
    if (!GUI_state().focus_root || top != GUI_state().focus_root) return false;
    // The checks are over by now, so the old holder is told of the loss only when the move really
    // happens.
    if (gui_commander* holder = GUI_focus_holder()) holder->focus_lost();
    for (gui_commander* c = target; c->m_commander_parent; c = c->m_commander_parent)
        c->m_commander_parent->m_focused_child = c;
    // Drops the target's own remembered path, or the chain would run on past it and a descendant
    // would be the holder.
    target->m_focused_child = nullptr;
    return true;
}

void GUI_release_focus(gui_commander* c)
{
    if (!c || !GUI_state().focus_root) return;
    if (gui_commander* holder = GUI_focus_holder()) holder->focus_lost();
    // Starts above c, so c keeps its own focused-child link and set_focused_child can later follow
    // that path down again.
    for (gui_commander* p = c->m_commander_parent; p; p = p->m_commander_parent) {
        p->m_focused_child = nullptr;
        if (p->accepts_focus()) break;
    }
}

bool GUI_has_focus(const gui_commander* c) { return c && !c->focused_child() && c->on_active_chain(); }

bool GUI_shows_focus_ring(const gui_commander* c)
{
    if (!GUI_has_focus(c)) return false;
    gui_state& s = GUI_state();
    s.focus_ring_holder = c;
    s.focus_ring_serial = s.draw_serial;
    return true;
}

const gui_commander* GUI_last_focus_ring()
{
    const gui_state& s = GUI_state();
    // A ring noted at serial 7 stops counting once GUI_begin_focus_ring_frame makes it 8, until
    // the holder asks GUI_shows_focus_ring in the new frame.
    return s.focus_ring_serial == s.draw_serial ? s.focus_ring_holder : nullptr;
}

void GUI_begin_focus_ring_frame() { ++GUI_state().draw_serial; }

void GUI_collect_focusable(gui_widget* w, std::vector<gui_widget*>& out)
{
    if (!w || w->get_effective_alpha() == 0.0f) return;
    if (!(w->style() & GUI_STYLE_NO_TAB))
        for (gui_widget* child : w->children_in_reading_order()) GUI_collect_focusable(child, out);
    // A stop must show where the focus is: a widget without a focus image (the desktop, which
    // holds the focus only when nothing else does) takes no Tab.
    if (w->accepts_focus() && !w->focus_image().empty()) out.push_back(w);
}

void GUI_collect_tab_stops(gui_widget* root, std::vector<gui_widget*>& out)
{
    std::vector<gui_widget*> all;
    GUI_collect_focusable(root, all);
    const gui_commander* holder = GUI_focus_holder();
    // A group's stand-in: the member with the focus, else the chosen one, else the first.
    auto rank = [holder](const gui_widget* w) { return w == holder ? 2 : w->is_tab_group_choice() ? 1 : 0; };
    for (gui_widget* w : all) {
        const gui_widget::tab_group g = w->get_tab_group();
        if (!g.owner) {
            out.push_back(w);
            continue;
        }
        gui_widget* best = nullptr;
        for (gui_widget* m : all)
            if (m->get_tab_group() == g && (!best || rank(m) > rank(best))) best = m;
        if (best == w) out.push_back(w);
    }
}

bool GUI_focus_next(bool backward, gui_widget* root)
{
    std::vector<gui_widget*> list;
    GUI_collect_tab_stops(root, list);
    if (list.empty()) return false;
    const gui_commander* holder = GUI_focus_holder();
    const size_t n = list.size();
    size_t next = 0;
    auto it = std::find(list.begin(), list.end(), holder);
    if (it != list.end()) {
        const size_t i = static_cast<size_t>(it - list.begin());
        // Adding n keeps the unsigned index from wrapping below zero: i = 0 of 4 going backward
        // gives (0 + 4 - 1) % 4 = 3. A holder outside the list leaves next at 0 in either
        // direction.
        next = backward ? (i + n - 1) % n : (i + 1) % n;
    }
    GUI_take_focus(list[next]);
    return true;
}
