#pragma once
// Scroll areas: the view that moves one content tree under a fixed rectangle (gui_scroller), and
// the container that pairs it with a horizontal and a vertical bar (gui_scroll_controller). The
// bars themselves are in GUI_scrollbar.h.
//
// Two y conventions meet here. The scroller's own offset y counts from the top of the content and
// grows downwards (0 shows the top). A bar's position on axis 1 counts upwards from the bottom
// (max - y), like every other y in the toolkit. The provider interface is the only place the two
// are converted.
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>

class gui_scroll_controller;
class gui_scrollbar;
struct gui_scrollbar_sizes;
struct gui_style_table;

// A container whose layout asks child_rect for every child in turn.
class gui_container : public gui_widget {
public:
    using gui_widget::gui_widget;
    // The rectangle child `index` gets inside the container rectangle.
    virtual void child_rect(const gui_rect& container, int index, gui_rect& out) = 0;
    void layout_children() override;
};

// What a scroll bar reads and sets. Axis 0 is x, 1 is y. Positions grow to the right and upwards:
// on axis 1, 0 is the bottom of the content and max its top.
class gui_scrollbar_provider {
public:
    virtual float get_view_extent(int axis) = 0;
    virtual float get_scroll_position(int axis) = 0;
    virtual void set_scroll_position(int axis, float position) = 0;
    virtual float get_max_scroll(int axis) = 0;

protected:
    ~gui_scrollbar_provider() = default;
};

// Points per wheel click.
constexpr float GUI_wheel_step = 50.0f;

// The view. Holds one child, shifted by the offsets: x is how far the content's left edge lies left
// of the view, y how far its top lies above the view's top.
class gui_scroller : public gui_container, public gui_scrollbar_provider {
public:
    // Becomes child 0 of owner when there is one.
    gui_scroller(const std::string& background, std::int32_t fit, bool horizontal, bool vertical,
                 gui_scroll_controller* owner);

    // gui_scrollbar_provider
    float get_view_extent(int axis) override;
    float get_scroll_position(int axis) override;
    void set_scroll_position(int axis, float position) override;
    float get_max_scroll(int axis) override;

    // gui_widget
    std::string describe() const override { return "scroller"; }
    // An id names the whole area.
    void set_id(std::int32_t id) override;
    // dy counts upwards: a positive dy moves the view towards the top of the content.
    void scroll_by(float dx, float dy) override;
    void set_scroll_offset(float x, float y) override;
    bool scroll_rect_into_view(const gui_rect& r, float margin_fraction) override;
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    // A positive click count scrolls towards the top; declined when the view did not move, so an
    // enclosing scroller gets the wheel.
    gui_mouse_result mouse_wheel(float x, float y, std::int32_t clicks) override;
    void measure_width(std::int32_t& out) override;
    // The content's height, or the view height when one is set.
    void measure_height(std::int32_t width, std::int32_t& out) override;
    // A view this tall whatever the content holds (0: as tall as the content), so a list that
    // changes does not change the size of what holds it.
    void set_view_height(std::int32_t height);

    // gui_container
    void child_rect(const gui_rect& container, int index, gui_rect& out) override;

    // The content's extent along each axis for a view of the given size (never below the view's).
    std::int32_t content_width(std::int32_t view_width);
    std::int32_t content_height(std::int32_t content_width, std::int32_t view_height);

    float offset_x() const { return m_x; }
    float offset_y() const { return m_y; }
    bool scrolls_horizontally() const { return m_horizontal; }
    bool scrolls_vertically() const { return m_vertical; }
    gui_scroll_controller* owner() const { return m_owner; }

private:
    std::int32_t m_view_height = 0;
    gui_widget* content() const { return children().empty() ? nullptr : children().front(); }
    // Brings both offsets into 0..max; true when one changed.
    bool clamp_offsets();
    void mark_for_layout() { invalidate(GUI_DIRTY_LAYOUT); }
    // Scrolls a newly focused widget inside the area into view, once per widget.
    void follow_focus();

    float m_x = 0.0f;
    float m_y = 0.0f;
    bool m_horizontal;
    bool m_vertical;
    std::string m_background;
    std::int32_t m_fit;
    gui_scroll_controller* m_owner;
    const gui_widget* m_followed = nullptr;  // compared only, never dereferenced
};

// The scroller (child 0), the horizontal bar (child 1) and the vertical bar (child 2). A bar shows
// only when its flag is set and the content does not fit; with both flags 0 the content scrolls
// both ways without bars.
class gui_scroll_controller : public gui_container {
public:
    // sizes: the bars' sizes when given, else read from the style table's images.
    gui_scroll_controller(bool horizontal, bool vertical, const std::string& background, gui_widget* parent,
                          const gui_style_table* style, const gui_scrollbar_sizes* sizes = nullptr);

    std::string describe() const override { return "scroll area"; }
    // The corner image where the bars meet, when both may show.
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    void child_rect(const gui_rect& container, int index, gui_rect& out) override;

    bool needs_vertical_bar(const gui_rect& r);
    // With a focus image (the builder's set_scroll_area_keys) the area is a Tab stop while its
    // content does not fit, and its ring shows it: Up and Down scroll a line, Page Up and Page
    // Down a view, Home and End to the top and the end.
    bool accepts_focus() const override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    gui_scroller* scroller() const { return m_scroller; }
    gui_scrollbar* horizontal_bar() const { return m_horizontal_bar; }
    gui_scrollbar* vertical_bar() const { return m_vertical_bar; }
    bool horizontal_flag() const { return m_horizontal; }
    bool vertical_flag() const { return m_vertical; }

private:
    gui_scroller* m_scroller;
    gui_scrollbar* m_horizontal_bar;
    gui_scrollbar* m_vertical_bar;
    const gui_style_table* m_style;
    bool m_horizontal;
    bool m_vertical;
};
