#pragma once
// The base of widgets and controllers: the links of the keyboard-focus chain, key dispatch and
// the focus operations. Main thread only.
//
// Each commander remembers its commander parent and which child lies on its focus path. The
// active chain runs from the focus root (the root controller) down the focused-child links; its
// last member is the focus holder. Links stay when a screen is hidden, so it keeps its focus.
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <string>
#include <vector>

class gui_widget;

class gui_commander {
public:
    gui_commander() = default;
    // Leaves the focus chain (clears the focus root when this is it).
    virtual ~gui_commander();
    gui_commander(const gui_commander&) = delete;
    gui_commander& operator=(const gui_commander&) = delete;

    virtual std::string get_debug_name() const { return {}; }
    virtual bool accepts_focus() const { return false; }
    virtual bool allows_child_focus() const { return true; }
    virtual bool is_text_entry() const { return (m_key_mask & GUI_KEYS_TEXT_ENTRY) != 0; }
    virtual void collect_commanders(std::vector<gui_commander*>& out) const {}
    // Reserved: nothing produces navigation codes.
    virtual bool handle_navigation(std::int32_t code, std::int32_t flags) { return false; }
    virtual bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) { return false; }
    // Runs before the focus links change.
    virtual void focus_lost() {}
    // The focused child first, then this commander.
    virtual bool dispatch_navigation(std::int32_t code, std::int32_t flags);
    virtual bool dispatch_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags);

    // Whether the key mask admits the key's class.
    bool accepts_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) const;

    // Moves this commander under another parent; a focus that lay at or below it moves to the
    // nearest ancestor that accepts focus.
    void set_commander_parent(gui_commander* parent);
    // Points the focus path at a child; when the focus is at or below this commander, the focus
    // moves into the child's remembered path (false when nothing there takes it).
    bool set_focused_child(gui_commander* child);

    gui_commander* commander_parent() const { return m_commander_parent; }
    gui_commander* focused_child() const { return m_focused_child; }
    std::uint32_t key_mask() const { return m_key_mask; }
    void set_key_mask(std::uint32_t mask) { m_key_mask = mask; }

    // Whether every commander above names the one below as focused child up to the focus root.
    bool on_active_chain() const;

protected:
    // Called at the end of a derived destructor, while the object is still whole.
    void leave_focus_chain();

private:
    friend bool GUI_take_focus(gui_commander*);
    friend void GUI_release_focus(gui_commander*);
    gui_commander* m_commander_parent = nullptr;
    gui_commander* m_focused_child = nullptr;
    std::uint32_t m_key_mask = GUI_KEYS_DEFAULT;
};

// The focus root (the root controller, or null) and the holder at the end of its chain.
gui_commander* GUI_focus_root();
void GUI_set_focus_root(gui_commander* root);
gui_commander* GUI_focus_holder();

// Keyboard entry point: false when no commander took the key.
bool GUI_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags);
bool GUI_take_focus(gui_commander* target);
// Gives up the focus at or under c: the nearest ancestor of c that accepts focus becomes holder.
void GUI_release_focus(gui_commander* c);
bool GUI_has_focus(const gui_commander* c);
// Whether c holds the focus, so that its ring is to be drawn now; the frame being drawn notes it.
bool GUI_shows_focus_ring(const gui_commander* c);
// The commander whose focus ring the last drawn frame showed, or null (no ring in that frame).
const gui_commander* GUI_last_focus_ring();
// A new frame of the root's tree is being drawn: no ring shows in it yet.
void GUI_begin_focus_ring_frame();
// Tab step within a widget tree; false when nothing there is focusable.
bool GUI_focus_next(bool backward, gui_widget* root);
// The Tab order of a tree: post-order, style 0x80 keeps the subtree out, opacity 0 hides it;
// only widgets with a focus image (a ring to show) are stops.
void GUI_collect_focusable(gui_widget* w, std::vector<gui_widget*>& out);
// The Tab stops of a tree: its focusable widgets, each group of them (a radio group) as one.
void GUI_collect_tab_stops(gui_widget* root, std::vector<gui_widget*>& out);
