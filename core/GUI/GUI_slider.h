#pragma once
// Bars that show a control value within its range: the interactive slider (track, fill, handle
// and tick marks, dragged or clicked) and the display-only graph slider of progress bars.
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>

class gui_controls_provider;

// Maps e from a .. c onto b .. d, clamped between b and d; the middle of b .. d when a equals c.
float GUI_map_range_clamped(float a, float b, float c, float d, float e);

class gui_slider : public gui_widget {
public:
    gui_slider(std::int32_t id, gui_controls_provider* provider, const std::string& handle_image,
               const std::string& track_image, const std::string& track_image_hover, const std::string& fill_image,
               const std::string& fill_image_hover, const std::string& focus_image, bool vertical, float length,
               float overhang, gui_widget* parent, bool owns_provider);
    ~gui_slider() override;

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override;
    void mouse_cancel(std::int32_t button) override;
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    // Geometry in the current rectangle and value.
    gui_rect track_rect() const;
    gui_rect handle_rect() const;
    // Tick positions along the axis; empty when the steps are too many, too few or 0.
    std::vector<int> tick_positions() const;
    // Whether the fill shows for the current value.
    bool shows_fill() const;
    bool dragging() const { return m_dragging; }
    float grab_offset() const { return m_grab_offset; }

private:
    struct natural {
        int hw, hh, tw, th;
    };
    natural sizes() const;
    float extent(const natural& n) const { return m_vertical ? n.hh * 0.5f : static_cast<float>(n.hw); }
    void ends(float& lo, float& hi) const;
    void set_from_position(float pos);
    void finish_gesture();

    std::string m_handle_image, m_track_image, m_fill_image_hover, m_track_image_hover, m_fill_image;
    bool m_vertical;
    bool m_dragging = false;
    gui_controls_provider* m_provider;
    float m_length;
    bool m_owns_provider;
    float m_grab_offset = 0;
    float m_overhang;
};

class gui_graph_slider : public gui_widget {
public:
    // centre_switch may be null; a non-zero value of it fills from the middle.
    gui_graph_slider(std::int32_t id, gui_controls_provider* provider, const std::string& background_image,
                     const std::string& fill_image, gui_widget* parent, gui_controls_provider* centre_switch);

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    // Start and end of the fill along x for the current value.
    void fill_span(float& start, float& end) const;

private:
    gui_controls_provider* m_provider;
    gui_controls_provider* m_centre_switch;
    std::string m_background_image;
    std::string m_fill_image;
};
