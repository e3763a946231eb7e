#pragma once
// Small containers: a one-child container, the slot for a child controller's tree, spacers, the
// page switcher, the collapsing squisher, the input barrier behind modal windows, the focus
// subgroup and the mouse catcher.
#include "core/GUI/GUI_widget.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <string>

class gui_controls_provider;
class gui_mouse_catcher_provider;

// Its last child fills it.
class gui_unary_container : public gui_widget {
public:
    gui_unary_container(std::int32_t id, gui_widget* parent, std::uint32_t style = 0) : gui_widget(id, parent, style) {}
    explicit gui_unary_container(gui_widget* parent, std::uint32_t style = 0) : gui_widget(parent, style) {}
    void layout_children() override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
};

// Where a controller shows a child controller's tree. Lookups by id stop here, so the ids of the
// hosted controller do not leak into its host's.
class gui_wc_placeholder : public gui_unary_container {
public:
    gui_wc_placeholder(std::int32_t id, gui_widget* parent) : gui_unary_container(id, parent) {}
    gui_widget* find_by_id(std::int32_t id) override { return this->id() == id ? this : nullptr; }
    std::string describe() const override { return "wc placeholder widget"; }
    // Points the focus path into the hosted controller.
    void child_added(gui_widget* child) override;
};

// Takes room only; 0 means no size of its own.
class gui_spacer : public gui_widget {
public:
    gui_spacer(gui_widget* parent, std::int32_t width, std::int32_t height)
        : gui_widget(parent, 0), m_width(width), m_height(height)
    {
    }
    void measure_width(std::int32_t& out) override { out = m_width; }
    void measure_height(std::int32_t, std::int32_t& out) override { out = m_height; }
    std::int32_t fixed_width() const { return m_width; }
    std::int32_t fixed_height() const { return m_height; }

private:
    std::int32_t m_width;
    std::int32_t m_height;
};

// Shows the page whose id equals the truncated control value of its own id; the other pages lie
// side by side to its left and right, out of sight.
class gui_switcher : public gui_widget, public UTL_listener {
public:
    gui_switcher(std::int32_t id, gui_controls_provider* provider, gui_widget* parent, bool flag1 = false,
                 bool flag2 = false);
    void layout_children() override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    void receive(std::uint64_t message, std::uint64_t parameter) override;
    // The first page whose id equals the value, else the number of pages.
    std::int32_t selected_index() const;
    // Only the page in sight is in the Tab order.
    std::vector<gui_widget*> children_in_reading_order() const override;

private:
    gui_controls_provider* m_provider;
};

// Collapses its child while the control value of its own id is 0. The measure tests the value
// against 0.0 while the layout truncates it, so a value strictly between -1 and 1 other than 0
// keeps the room but collapses the child.
class gui_squisher : public gui_widget, public UTL_listener {
public:
    gui_squisher(std::int32_t id, gui_widget* parent, gui_controls_provider* provider);
    std::string describe() const override { return "squishing widget"; }
    // Collapsed, its child is out of sight and out of the Tab order.
    std::vector<gui_widget*> children_in_reading_order() const override;
    void layout_children() override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    void receive(std::uint64_t message, std::uint64_t parameter) override;

private:
    gui_controls_provider* m_provider;
};

// The dimming layer behind a modal window: swallows presses, drags, the wheel and every key.
class gui_barrier_widget : public gui_widget {
public:
    explicit gui_barrier_widget(gui_widget* desktop) : gui_widget(desktop, 0), m_desktop(desktop) {}
    bool handle_key(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    gui_mouse_result get_help_text(float, float, std::string& out) override;
    // Dims its visible rectangle.
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float, float, std::int32_t, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result mouse_drag(float, float, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result mouse_wheel(float, float, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result get_cursor(float, float, std::int32_t& cursor) override;
    float dim_alpha() const { return m_dim_alpha; }
    // True while the frame being drawn is a popped-out (or off-screen) floating window's own: the
    // barrier draws nothing there.
    bool drawing_popped_out_window() const;

private:
    gui_widget* m_desktop;
    float m_dim_alpha = 0.75f;
};

// A one-child container that Tab never enters; it may take the focus itself.
class gui_focus_subgroup : public gui_unary_container {
public:
    gui_focus_subgroup(std::int32_t id, gui_widget* parent, const std::string& focus_image, bool can_hold_focus)
        : gui_unary_container(id, parent, GUI_STYLE_NO_TAB), m_image(focus_image), m_can_hold_focus(can_hold_focus)
    {
        // Its ring is what shows it holds the focus: the Tab order lists it by that image.
        set_focus_image(focus_image);
    }
    bool accepts_focus() const override { return m_can_hold_focus && !children().empty(); }
    void set_can_hold_focus(bool flag) { m_can_hold_focus = flag; }
    const std::string& ring_image() const { return m_image; }

private:
    std::string m_image;
    bool m_can_hold_focus;
};

// Hands every mouse event over its area to a provider; its first child fills it.
class gui_mouse_catcher : public gui_widget {
public:
    gui_mouse_catcher(gui_widget* parent, gui_mouse_catcher_provider* provider)
        : gui_widget(parent, 0), m_provider(provider)
    {
    }
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override;
    void mouse_cancel(std::int32_t button) override;
    gui_mouse_result mouse_wheel(float x, float y, std::int32_t clicks) override;
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void layout_children() override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

private:
    gui_mouse_catcher_provider* m_provider;
};
