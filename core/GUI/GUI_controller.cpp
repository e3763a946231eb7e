/*
 * Ties each controller to its widget tree and its child controllers, and passes activation,
 * deactivation, updates and idle work down that tree, a parent before its children. An update
 * compares control values and text hashes with the last ones reported and sends postcards where
 * they differ, then polls the bindings. GUI_state() holds what the functions here share: the root
 * controller, the focus root, the pending focus handover and the deletion queue. A child added
 * under the root controller is activated at once; elsewhere it waits until the tree above it is
 * activated.
 */
#include "core/GUI/GUI_controller.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <algorithm>

std::uint64_t GUI_text_hash(const std::string& text)
{
    // The loop variable is unsigned so that bytes above 127 are not sign-extended into the high
    // bits. The product wraps modulo 2^64. For "a" the low byte 0x25 becomes 0x44 by the XOR, and
    // the multiplication then gives 0xaf63dc4c8601ec8c.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

void gui_image_provider::get_image_rect(std::int32_t, std::int32_t& column, std::int32_t& row, std::int32_t& columns,
                                        std::int32_t& rows)
{
    // By default an image is a grid of one cell, so cell (0, 0) covers all of it whatever index is
    // asked for.
    column = 0;
    row = 0;
    columns = 1;
    rows = 1;
}

gui_mouse_catcher_provider_perpetual_denier& gui_mouse_catcher_provider_perpetual_denier::instance()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static gui_mouse_catcher_provider_perpetual_denier denier;
    return denier;
}

gui_widget_controller::gui_widget_controller(const std::string& debug_name) : m_debug_name(debug_name) {}

gui_widget_controller::~gui_widget_controller()
{
    gui_state& s = GUI_state();
    // Neither the deletion queue nor the root may keep a pointer to a deleted controller.
    s.deletion_queue.erase(std::remove(s.deletion_queue.begin(), s.deletion_queue.end(), this), s.deletion_queue.end());
    if (s.root_controller == this) s.root_controller = nullptr;
    if (s.focus_handed_to == this) s.focus_handed_to = nullptr;

    if (m_parent_controller) m_parent_controller->remove_child(this);
    // The list is emptied and each child's parent link cut before the delete; otherwise the
    // child's destructor would call remove_child on the list being walked. Children go before this
    // root widget because their trees may hang inside it and would be deleted with it, leaving
    // them a dangling root.
    std::vector<gui_widget_controller*> children;
    children.swap(m_children);
    for (gui_widget_controller* child : children) {
        child->m_parent_controller = nullptr;
        delete child;
    }
    delete m_root_widget;
    m_root_widget = nullptr;
    // Bindings go after the widgets, so the raw pointers given out by the bind functions stay
    // valid while the tree is torn down.
    m_bindings.clear();
    m_control_listeners.clear();
    m_text_listeners.clear();
    leave_focus_chain();
}

void gui_widget_controller::collect_commanders(std::vector<gui_commander*>& out) const
{
    if (m_root_widget) out.push_back(m_root_widget);
}

bool gui_widget_controller::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    // A nested controller declines every key here, so only the top of the controller tree moves
    // the focus or presses the default button.
    if (!is_top_level()) return false;
    if (virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER) {
        // What the focus holder left of a Return presses the screen's default button.
        gui_basic_button* button = GUI_find_default_button(m_root_widget);
        if (!button) return false;
        // The release is consumed too but does nothing, so it neither activates the button again
        // nor reaches another handler.
        if (flags & GUI_KEY_DOWN) button->activate();
        return true;
    }
    if (virtual_key != ZORM_VK_TAB) return false;
    if ((flags & GUI_KEY_DOWN) && m_root_widget) GUI_focus_next((flags & zorm_ShiftFlag) != 0, m_root_widget);
    return true;
}

void GUI_focus_default_button(gui_widget_controller* c)
{
    if (!c || !GUI_has_focus(c)) return;
    if (gui_basic_button* button = GUI_find_default_button(c->root_widget())) GUI_take_focus(button);
}

void GUI_hand_on_refused_focus()
{
    gui_state& s = GUI_state();
    gui_commander* holder = GUI_focus_holder();
    if (holder && !holder->accepts_focus()) {
        // The nearest controller above the holder is looked up before the release. If there is
        // none, owner ends as null and no handover is pending.
        gui_commander* owner = holder->commander_parent();
        while (owner && !dynamic_cast<gui_widget_controller*>(owner)) owner = owner->commander_parent();
        GUI_release_focus(holder);
        s.focus_handed_to = static_cast<gui_widget_controller*>(owner);
    }
    // The screen may have no stop to give it yet (its page is still being changed): it tries
    // again each frame while it holds the focus itself.
    gui_widget_controller* screen = s.focus_handed_to;
    if (!screen) return;
    if (!GUI_has_focus(screen) || !screen->root_widget()) {
        // The focus has gone elsewhere, so the handover is over. If the screen is still the
        // holder, for instance without a root widget yet, it stays pending for the next call.
        if (GUI_focus_holder() != screen) s.focus_handed_to = nullptr;
        return;
    }
    GUI_focus_default_button(screen);
    // Still holding the focus here means no default button took it.
    if (GUI_has_focus(screen)) {
        std::vector<gui_widget*> stops;
        GUI_collect_tab_stops(screen->root_widget(), stops);
        if (!stops.empty()) GUI_take_focus(stops.front());
    }
    if (!GUI_has_focus(screen)) s.focus_handed_to = nullptr;
}

void gui_widget_controller::show_widget(std::int32_t id) { set_widget_alpha(id, 1.0f); }
void gui_widget_controller::hide_widget(std::int32_t id) { set_widget_alpha(id, 0.0f); }

void gui_widget_controller::set_widget_alpha(std::int32_t id, float alpha)
{
    if (gui_widget* w = find_widget(id)) w->set_alpha(alpha);
}

// Stops at a gui_wc_placeholder, so the widgets of an installed child controller are not found
// through its host.
gui_widget* gui_widget_controller::find_widget(std::int32_t id)
{
    return m_root_widget ? m_root_widget->find_by_id(id) : nullptr;
}

void gui_widget_controller::set_root_widget(gui_widget* w)
{
    if (w == m_root_widget) return;
    // The old root's parent is remembered because a child controller's root hangs in its host's
    // tree and the new root must go there. Without an old root this stays null and the new root
    // ends up with no parent.
    gui_widget* p = nullptr;
    if (gui_widget* old = m_root_widget) {
        p = old->parent();
        // A widget taken from inside the old tree must survive its deletion.
        if (w && w->is_descendant_of(old)) w->set_parent(nullptr);
        m_root_widget = nullptr;
        delete old;
    }
    m_root_widget = w;
    if (!w) return;
    if (w->attached_controller() != this) {
        w->set_attached_controller(this);
        w->set_commander_parent(this);
    }
    w->set_parent(p);
}

// Only cuts the links: nothing is deleted or deactivated, and a controller that is not listed is
// left untouched.
void gui_widget_controller::remove_child(gui_widget_controller* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    child->m_parent_controller = nullptr;
    m_children.erase(it);
}

void gui_widget_controller::add_text_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                                              std::uint64_t word2)
{
    auto it = std::find_if(m_text_listeners.begin(), m_text_listeners.end(),
                           [id](const text_entry& e) { return e.id == id; });
    if (it == m_text_listeners.end()) {
        // The starting hash is not taken from the id's current text, so the first refresh notifies
        // the listener unless that text has the same hash.
        m_text_listeners.push_back({id, GUI_text_hash(""), {}});
        it = m_text_listeners.end() - 1;
    }
    it->postcards.push_back(std::make_unique<UTL_postcard>(listener, word1, word2));
}

void gui_widget_controller::get_range(std::int32_t, float& minimum, float& maximum)
{
    minimum = 0.0f;
    maximum = 1.0f;
}

void gui_widget_controller::set_value(std::int32_t id, float value)
{
    // If 0.7 is written and get_value then answers 0.7, the next refresh sends nothing. If the
    // answer limits it to 0.5, the refresh sees 0.5 against 0.7 and tells the listeners.
    for (control_entry& e : m_control_listeners)
        if (e.id == id) e.last = value;
    const gui_widget_answers* a = answers_for(id);
    // A value answer without a writer is read-only (a switcher's).
    if (a && a->set_value) a->set_value(value);
    else if (!(a && a->value) && !m_answers.empty()) GUI_report_unknown_id(get_debug_name(), "set_value", id);
}

void gui_widget_controller::add_control_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                                                 std::uint64_t word2)
{
    auto it = std::find_if(m_control_listeners.begin(), m_control_listeners.end(),
                           [id](const control_entry& e) { return e.id == id; });
    if (it == m_control_listeners.end()) {
        // Starts at 0 without asking for the value: an id at 0.5 is reported by the first refresh,
        // one at 0 only once it changes.
        m_control_listeners.push_back({id, 0.0f, {}});
        it = m_control_listeners.end() - 1;
    }
    it->postcards.push_back(std::make_unique<UTL_postcard>(listener, word1, word2));
}

bool gui_widget_controller::is_under_root() const
{
    const gui_widget_controller* root = GUI_state().root_controller;
    for (const gui_widget_controller* c = this; c; c = c->m_parent_controller)
        if (c == root) return true;
    return false;
}

// The child now belongs to this controller, whose destructor deletes it. It must not be null or
// already listed. The links are set before the activation, so on_activate can already reach its
// parent.
void gui_widget_controller::add_child(gui_widget_controller* child, gui_widget* widget)
{
    child->m_parent_controller = this;
    m_children.push_back(child);
    child->set_commander_parent(widget);
    if (is_under_root()) child->activate_tree();
}

// Hands ownership back to the caller. Deactivation comes before the parent link is cut, so
// on_deactivate still sees the tree above it. The list is searched only afterwards, because that
// call may have changed it.
void gui_widget_controller::release_child(gui_widget_controller* child, gui_widget* widget)
{
    if (child->m_root_widget) GUI_forget_widget(child->m_root_widget, true);
    if (is_under_root()) child->deactivate_tree();
    child->m_parent_controller = nullptr;
    if (widget) child->set_commander_parent(nullptr);
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
}

void gui_widget_controller::install_child_controller(std::int32_t id, gui_widget_controller* child)
{
    gui_widget* w = find_widget(id);
    // The child may be activated before its tree is hung in place, so on_activate can still create
    // the root widget that the next line attaches. With an unknown id the child is added all the
    // same, but its tree gets no parent.
    add_child(child, w);
    if (child->m_root_widget) child->m_root_widget->set_parent_first(w);
}

void gui_widget_controller::uninstall_child_controller(std::int32_t id, gui_widget_controller* child)
{
    // Taken out of the host's tree first, so that deleting the host's widgets later does not take
    // the child's tree along.
    if (child->m_root_widget) child->m_root_widget->set_parent_first(nullptr);
    if (child->m_parent_controller) release_child(child, find_widget(id));
}

namespace {

// Walks a copy of the children, skipping those that left the list meanwhile.
template <typename Fn>
void for_each_child(const std::vector<gui_widget_controller*>& live, const Fn& fn)
{
    // A child deleted by an earlier call has left the live list through its destructor. Its stale
    // pointer in the copy is then only compared, never followed. Children added during the walk
    // are not visited.
    const std::vector<gui_widget_controller*> copy = live;
    for (gui_widget_controller* c : copy)
        if (std::find(live.begin(), live.end(), c) != live.end()) fn(c);
}

}  // namespace

void gui_widget_controller::activate_tree()
{
    // Copied before on_activate: a child that it adds under the root controller is activated by
    // add_child, and walking the new list would activate it a second time.
    const std::vector<gui_widget_controller*> copy = m_children;
    on_activate();
    for (gui_widget_controller* c : copy)
        if (std::find(m_children.begin(), m_children.end(), c) != m_children.end()) c->activate_tree();
}

void gui_widget_controller::deactivate_tree()
{
    // Here the children are listed after the call, so one that on_deactivate releases, and
    // release_child has deactivated, is not deactivated twice.
    on_deactivate();
    for_each_child(m_children, [](gui_widget_controller* c) { c->deactivate_tree(); });
}

void gui_widget_controller::update_tree()
{
    // Runs before the listeners are refreshed, so what it changes is reported in the same update.
    per_frame_update();
    refresh_listeners();
    for_each_child(m_children, [](gui_widget_controller* c) { c->update_tree(); });
}

void gui_widget_controller::idle_tree()
{
    idle_update();
    for_each_child(m_children, [](gui_widget_controller* c) { c->idle_tree(); });
}

template <typename T, typename Current>
void gui_widget_controller::refresh_entries(std::vector<listener_entry<T>>& entries, const Current& current)
{
    // Listeners run synchronously and may add entries: walk by index.
    for (size_t i = 0; i < entries.size();) {
        auto& cards = entries[i].postcards;
        cards.erase(std::remove_if(cards.begin(), cards.end(), [](const auto& p) { return p->is_empty(); }),
                    cards.end());
        if (cards.empty()) {
            // The next entry slides into this index, so i stays. A listener added later for the id
            // starts a new entry with the initial last value.
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const T now = current(entries[i].id);
        if (!(now == entries[i].last)) {  // a NaN counts as a change
            // Stored before sending, so a listener that triggers another refresh does not get the
            // same change again. A value that stays NaN never equals itself and is sent at every
            // refresh.
            entries[i].last = now;
            for (size_t k = 0; k < entries[i].postcards.size(); ++k) entries[i].postcards[k]->send();
        }
        ++i;
    }
}

void gui_widget_controller::refresh_listeners()
{
    refresh_entries(m_control_listeners, [this](std::int32_t id) { return get_value(id); });
    refresh_entries(m_text_listeners, [this](std::int32_t id) {
        // Starts empty for each id because get_text may leave it untouched. Only the hash is kept,
        // so two texts with equal hashes count as no change.
        std::string text;
        get_text(id, text);
        return GUI_text_hash(text);
    });
    // Bindings are polled only while the tree can be seen.
    if (!m_root_widget) return;
    const gui_rect r = m_root_widget->get_bounds();
    // The negated comparison also stops on a NaN alpha. The control and text listeners above have
    // been served even if the tree is hidden.
    if (r.width() < 1 || r.height() < 1 || !(m_root_widget->get_effective_alpha() > 0.001f)) return;
    for (size_t i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i]->poll_changed()) m_bindings[i]->notify_listeners();
}

void gui_widget_controller::destroy_later()
{
    // Called on every request, even when the controller is already queued; the queue itself lists
    // it once.
    will_delete();
    auto& q = GUI_state().deletion_queue;
    if (std::find(q.begin(), q.end(), this) == q.end()) q.push_back(this);
}

template <typename B>
B* gui_widget_controller::keep_binding(std::unique_ptr<B> b)
{
    // The binding stays at this address when the vector grows, and lives until the controller is
    // destroyed.
    B* raw = b.get();
    m_bindings.push_back(std::move(b));
    return raw;
}

bool_2_way_binding_provider* gui_widget_controller::bind_bool(bool* variable)
{
    return keep_binding(std::make_unique<bool_2_way_binding_provider>(this, variable));
}

int_2_way_binding_provider* gui_widget_controller::bind_int(std::int32_t* variable, std::int32_t minimum,
                                                            std::int32_t maximum)
{
    return keep_binding(std::make_unique<int_2_way_binding_provider>(this, variable, minimum, maximum));
}

ratio_2_way_binding_provider<float>* gui_widget_controller::bind_ratio(float* variable)
{
    return keep_binding(std::make_unique<ratio_2_way_binding_provider<float>>(this, variable, 0.0f, 100.0f, 1, 1.0f));
}

string_2_way_binding_provider* gui_widget_controller::bind_string(std::string* variable, bool upper_case,
                                                                  std::function<bool()> editable)
{
    return keep_binding(
        std::make_unique<string_2_way_binding_provider>(this, upper_case, variable, std::move(editable)));
}

string_2_way_binding_provider* gui_widget_controller::bind_string(std::string* variable)
{
    return bind_string(variable, false);
}

string_2_way_binding_provider* gui_widget_controller::bind_string_with_callback(
    std::string* variable, std::function<bool(const std::string&)> on_change)
{
    string_2_way_binding_provider* b = bind_string(variable, false);
    b->set_change_callback(std::move(on_change));
    return b;
}

// For a dialog D over screen A, mode 1 with D activates D and leaves A active; mode 2 with A then
// deactivates D without activating A again. Passing the present root does nothing in any mode.
void GUI_set_root_controller(gui_widget_controller* c, int mode)
{
    gui_state& s = GUI_state();
    if (c == s.root_controller) return;
    // Runs while the old controller is still the root, so is_under_root holds during its
    // on_deactivate.
    if (s.root_controller && mode != 1) s.root_controller->deactivate_tree();
    if (c != s.focus_root) {
        // The old chain keeps its links, so the old screen keeps its remembered focus.
        if (s.focus_root)
            if (gui_commander* holder = GUI_focus_holder()) holder->focus_lost();
        s.focus_root = c;
    }
    // Set before the activation, so that children added in on_activate count as under the root and
    // are activated too.
    s.root_controller = c;
    if (c && mode != 2) c->activate_tree();
    // A screen that opens with nothing focused starts on its default button, so the ring shows
    // what Return presses; a screen that comes back keeps the focus it had.
    GUI_focus_default_button(c);
}

gui_widget_controller* GUI_get_root_controller() { return GUI_state().root_controller; }

// ---- Modal dialogs over a screen ----------------------------------------------------------------

bool gui_synchronous_widget_controller::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    // answer_close acts as well as reports, so it is asked last and only for a press of Escape.
    // When it is not taken, and for the release, the key goes on to the base class.
    if (virtual_key == ZORM_VK_ESCAPE && (flags & GUI_KEY_DOWN) && answer_close() != gui_close_taken::not_taken)
        return true;
    return gui_layout_widget_controller::handle_key(character, virtual_key, flags);
}

void gui_synchronous_widget_controller::set_backdrop(gui_widget_controller* under, float veil_alpha)
{
    // Not owned: the screen under this one must outlive the link or be replaced by null first.
    // Only decorators already on the root widget itself are changed, so the root must be set
    // before this call.
    m_backdrop = under;
    if (gui_widget* root = root_widget())
        for (const auto& d : root->decorators())
            if (auto* veil = dynamic_cast<gui_decorator_solid_bkgnd*>(d.get()))
                veil->set_alpha(under ? veil_alpha : 1.0f);
}

void gui_synchronous_widget_controller::clear_background()
{
    if (!m_backdrop || m_backdrop == this) return;
    gui_widget* under = m_backdrop->root_widget();
    gui_widget* mine = root_widget();
    if (!under || !mine) return;
    // Draws from the bottom up: with C over B over A, C's call first makes B draw A, then draws B,
    // and C comes later on top. The chain must not loop, as only a controller that is its own
    // backdrop is caught.
    m_backdrop->clear_background();
    // Laid out again: the window may have changed size while the question waits.
    const gui_rect bounds = mine->get_bounds();
    under->layout(bounds);
    GUI_draw_tree(under, bounds);
}
