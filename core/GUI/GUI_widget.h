#pragma once
// The widget base: a rectangle, an opacity and owned children, laid out incrementally.
//
// Child order: index 0 is the topmost child (hit and searched first, drawn last); set_parent
// appends, so a later child lies lower in the stacking order.
// Dirty flags: 1 place the children again, 2 a descendant needs layout, 4 width stale, 8 height
// stale; invalidate passes new bits up only as far as they are new.
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class gui_decorator;
class gui_widget_controller;
class OGL_draw_batcher;
class OGL_fbo;

enum : std::uint32_t {
    GUI_STYLE_TAKES_OVER_DRAG = 0x4,
    GUI_STYLE_BARRIER = 0x8,
    GUI_STYLE_CLIP = 0x10,
    GUI_STYLE_FLUSH_CHILDREN = 0x20,
    GUI_STYLE_NO_TAB = 0x80,
    GUI_STYLE_CHILD_DRAW_MODE = 0x100,
};

enum : std::uint32_t {
    GUI_DIRTY_LAYOUT = 1,
    GUI_DIRTY_DESCENDANT = 2,
    GUI_DIRTY_WIDTH = 4,
    GUI_DIRTY_HEIGHT = 8,
    GUI_DIRTY_ALL = 0xF,
};

class gui_widget : public gui_commander {
public:
    gui_widget(std::int32_t id, gui_widget* parent, std::uint32_t style);
    gui_widget(gui_widget* parent, std::uint32_t style);
    // Leaves the pointer state, its parent and the focus chain, then deletes decorators and children.
    ~gui_widget() override;

    // gui_commander
    std::string get_debug_name() const override { return describe(); }
    void collect_commanders(std::vector<gui_commander*>& out) const override;

    virtual gui_rect get_bounds() const { return m_rect; }
    virtual void set_focus_image(const std::string& name) { m_focus_image = name; }
    virtual void set_id(std::int32_t id) { m_id = id; }
    virtual gui_widget* find_by_id(std::int32_t id);
    virtual gui_mouse_result get_help_text(float x, float y, std::string& out);
    // Scroll requests climb to the nearest scroller.
    virtual void scroll_by(float dx, float dy);
    virtual void set_scroll_offset(float x, float y);
    virtual bool scroll_rect_into_view(const gui_rect& r, float margin_fraction);
    virtual std::string get_text() const { return {}; }
    virtual std::string describe() const;
    // Widgets under a point, deepest first; -1 when a barrier cut the walk short.
    virtual int hit_test(float x, float y, std::int32_t button, std::int32_t click_count,
                         std::vector<gui_widget*>& out);
    virtual gui_widget* find_cursor(float x, float y, std::int32_t& cursor);
    // Drawing belongs to the drawing traversal; the base draws nothing.
    virtual void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) {}
    // Reserved: never called.
    virtual void draw_overlay(OGL_draw_batcher* batcher) {}
    virtual int child_draw_mode(int index, gui_widget* child, gui_rect& child_rect, OGL_fbo*& target) { return 1; }
    virtual void draw_child_backdrop(OGL_draw_batcher* batcher, int index, gui_widget* child, const gui_rect& r) {}
    virtual void composite_child(int index, gui_widget* child, OGL_fbo* target, const gui_rect& texture_rect,
                                 const gui_rect& child_rect)
    {
    }
    virtual void after_child(OGL_draw_batcher* batcher, int index, gui_widget* child, const gui_rect& r) {}
    virtual gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count)
    {
        return GUI_DECLINED;
    }
    virtual gui_mouse_result mouse_drag(float x, float y, std::int32_t button) { return GUI_TAKEN; }
    virtual void mouse_up(float x, float y, std::int32_t button) {}
    virtual void mouse_cancel(std::int32_t button) {}
    virtual void mouse_move(float x, float y) {}
    virtual bool is_hovered() const;
    virtual gui_mouse_result mouse_wheel(float x, float y, std::int32_t clicks) { return GUI_DECLINED; }
    virtual gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) { return GUI_DECLINED; }
    virtual void layout_children() {}
    // Reserved: never called.
    virtual bool allows_gesture(std::int32_t gesture) { return true; }
    virtual void child_added(gui_widget* child) {}
    virtual void child_removed(gui_widget* child) {}
    // The children in the order a reader meets them on screen: the Tab order walks them so.
    virtual std::vector<gui_widget*> children_in_reading_order() const { return m_children; }
    // Widgets that name the same group (a non-null owner and a number) share one Tab stop, as a
    // radio group does: the member that holds the focus, else the chosen one, else the first.
    struct tab_group {
        const void* owner = nullptr;
        std::int32_t number = 0;
        bool operator==(const tab_group&) const = default;
    };
    virtual tab_group get_tab_group() const { return {}; }
    virtual bool is_tab_group_choice() const { return false; }
    virtual void measure_width(std::int32_t& out) { out = 0; }
    virtual void measure_height(std::int32_t width, std::int32_t& out) { out = 0; }

    // Tree.
    void set_parent(gui_widget* parent);
    void set_parent_first(gui_widget* parent);
    bool is_descendant_of(const gui_widget* ancestor) const;
    gui_widget* parent() const { return m_parent; }
    const std::vector<gui_widget*>& children() const { return m_children; }
    // Takes ownership; drawn in list order.
    void add_decorator(std::unique_ptr<gui_decorator> d);
    const std::vector<std::unique_ptr<gui_decorator>>& decorators() const { return m_decorators; }

    // Geometry and layout.
    void set_bounds(const gui_rect& r);
    void invalidate(std::uint32_t bits);
    void layout();
    void layout(const gui_rect& r);
    std::int32_t get_measured_width();
    std::int32_t get_measured_height(std::int32_t width);
    bool get_visible_rect(gui_rect& out) const;
    float get_effective_alpha() const;

    std::int32_t id() const { return m_id; }
    // Unique over the process's life: tells a live widget from one made later at the address of
    // a deleted one.
    std::uint64_t serial() const { return m_serial; }
    std::uint32_t style() const { return m_style; }
    float alpha() const { return m_alpha; }
    void set_alpha(float a) { m_alpha = a; }
    std::uint32_t dirty() const { return m_dirty; }
    const std::string& help_text() const { return m_help_text; }
    void set_help_text(const std::string& text) { m_help_text = text; }
    const std::string& focus_image() const { return m_focus_image; }
    gui_widget_controller* attached_controller() const { return m_attached; }
    void set_attached_controller(gui_widget_controller* c) { m_attached = c; }

private:
    void attach(gui_widget* parent, bool first);

    std::uint32_t m_style;
    std::int32_t m_id;
    std::uint64_t m_serial;
    gui_rect m_rect;
    float m_alpha = 1.0f;
    gui_widget* m_parent = nullptr;
    gui_widget_controller* m_attached = nullptr;
    std::vector<gui_widget*> m_children;  // owned; deleted by the destructor
    std::vector<std::unique_ptr<gui_decorator>> m_decorators;
    std::string m_help_text;
    std::string m_focus_image;
    std::uint32_t m_dirty = GUI_DIRTY_ALL;
    std::int32_t m_measured_width = 0;
    std::int32_t m_height_measure_width = 0;
    std::int32_t m_measured_height = 0;
};

// A readable class name of a widget for debug texts.
std::string GUI_class_name(const gui_widget& w);
