#pragma once
// One scroll bar bound to a gui_scrollbar_provider: an arrow button at each end, a track, and a
// thumb whose length shows the visible fraction of the content. It steps, pages and drags; the
// images come from the style table (entries 0 to 5), and their sizes are read once, at
// construction.
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>

class gui_scrollbar_provider;
struct gui_style_table;

// Bar parts a press can hit, from the low end (left or bottom) to the high end.
enum : std::int32_t {
    GUI_BAR_NONE = -1,
    GUI_BAR_LOW_ARROW = 0,
    GUI_BAR_LOW_TRACK = 1,
    GUI_BAR_THUMB = 2,
    GUI_BAR_HIGH_TRACK = 3,
    GUI_BAR_HIGH_ARROW = 4,
};

constexpr std::int32_t GUI_cursor_default = 0;
constexpr std::int32_t GUI_cursor_handle = 19;

// A bar's sizes in points, taken from its images.
struct gui_scrollbar_sizes {
    float thickness = 0;          // across the axis: the track image's width (vertical) or height
    float button_length = 0;      // one arrow button along the axis (the arrow image holds two)
    std::int32_t min_thumb = 0;   // the track image's length along the axis
    std::int32_t thumb_step = 1;  // the thumb grows in steps of a third of min_thumb, at least 1
};

// The sizes the style table's images give a vertical or a horizontal bar.
gui_scrollbar_sizes GUI_scrollbar_sizes_of(const gui_style_table& style, bool vertical);

class gui_scrollbar : public gui_widget {
public:
    gui_scrollbar(bool vertical, gui_scrollbar_provider* provider, std::int32_t axis, gui_widget* parent,
                  const gui_style_table* style);
    // With given sizes instead of the images' (a bar built without a drawing context).
    gui_scrollbar(bool vertical, gui_scrollbar_provider* provider, std::int32_t axis, gui_widget* parent,
                  const gui_style_table* style, const gui_scrollbar_sizes& sizes);

    std::string describe() const override { return m_vertical ? "vertical scroll bar" : "horizontal scroll bar"; }
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    // Any button: an arrow steps by a tenth of the view, the track pages by the view, the thumb
    // starts a drag. One press scrolls once.
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override { m_pressed = GUI_BAR_NONE; }
    void mouse_cancel(std::int32_t button) override { m_pressed = GUI_BAR_NONE; }
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    // Along the axis: [0] track start, [1] thumb start, [2] thumb end, [3] track end. False when
    // there is nothing to scroll; the thumb then collapses onto the track start.
    bool get_thumb_extent(std::int32_t out[4]);
    // The part a coordinate along the axis falls on (a boundary belongs to the lower part).
    std::int32_t part_at(float along);

    std::int32_t pressed_part() const { return m_pressed; }
    bool is_vertical() const { return m_vertical; }
    const gui_scrollbar_sizes& sizes() const { return m_sizes; }

private:
    float along(float x, float y) const { return m_vertical ? y : x; }
    // Sets a position clamped into 0..max.
    void move_to(float position);

    std::int32_t m_pressed = GUI_BAR_NONE;
    float m_last = 0.0f;
    gui_scrollbar_provider* m_provider;
    const gui_style_table* m_style;
    std::int32_t m_axis;
    bool m_vertical;
    gui_scrollbar_sizes m_sizes;
};

// Drawing helpers of the bar, through the 2D batcher.

// One quad (x, y, width, height) sampling one texture pixel per point from (tx, ty) of a texture of
// tw x th pixels.
void GUI_draw_textured_quad(int x, int y, int width, int height, int tx, int ty, int tw, int th);
// An image cell in three parts along y (or x): a low cap, middle tiles a third of the image long,
// a high cap. A strip longer than the caps and whole tiles leaves the rest undrawn at the high end.
void GUI_draw_tiled_strip_v(const std::string& image, int left, int bottom, int right, int top, int col, int row,
                            int cols, int rows);
void GUI_draw_tiled_strip_h(const std::string& image, int left, int bottom, int right, int top, int col, int row,
                            int cols, int rows);
