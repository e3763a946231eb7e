#pragma once
// A floating window: the controller that holds a content controller on the desktop, and the
// frame widget around the content. The desktop and its manager (GUI_desktop.h) drive showing,
// hiding and stacking; the window keeps its own parameters, its mode and its placement.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>

class gui_desktop_widget;
class gui_floating_window_mgr;
class gui_floating_window_frame;
struct gui_popout_window;
struct gui_offscreen_window;

// Window flags.
enum : std::int32_t {
    GUI_WINDOW_CLOSE_BUTTON = 0x1,
    GUI_WINDOW_DELETE_ON_CLOSE = 0x2,
    GUI_WINDOW_MOVABLE = 0x4,
    GUI_WINDOW_POPOUT_RESIZABLE = 0x8,
    GUI_WINDOW_RESIZABLE = 0x10,
    GUI_WINDOW_PREFERRED_SIZE = 0x20,
    GUI_WINDOW_POPOUT_BUTTON = 0x40,
    GUI_WINDOW_OFF_SCREEN_OK = 0x80,
};

// Window modes.
enum : std::int32_t {
    GUI_MODE_FREE = 0,
    GUI_MODE_CENTERED = 1,
    GUI_MODE_FILL = 2,
    GUI_MODE_ALL_WINDOWS = 3,
    GUI_MODE_POPPED_OUT = 4,
    GUI_MODE_OFFSCREEN = 5,
};

constexpr std::int32_t GUI_LAYER_MODAL = 2;
constexpr std::int32_t GUI_LAYER_NO_FOCUS = 4;

class gui_floating_window_controller : public gui_widget_controller {
public:
    gui_floating_window_controller(gui_floating_window_mgr* manager, gui_desktop_widget* desktop,
                                   gui_widget_controller* content, std::int32_t layer, std::int32_t frame_style);
    // Leaves the desktop (list, transitions, stack) when deleted while still on it, and destroys
    // the pop-out and off-screen windows it still has.
    ~gui_floating_window_controller() override;

    std::string get_debug_name() const override { return "Floating window controller (" + m_title + ")"; }
    // A content that goes away takes its window with it.
    void remove_child(gui_widget_controller* child) override;

    // Queues the content for deletion with flag 0x2, then hides the window at once.
    void close_by_user();
    void set_mode(std::int32_t mode, std::int32_t monitor);
    void keep_on_screen(bool force);
    // The user closed the pop-out window: back to mode 0, then closed by the user.
    void popout_closed();

    gui_floating_window_mgr* manager() const { return m_manager; }
    gui_desktop_widget* desktop() const { return m_desktop; }
    void clear_desktop() { m_desktop = nullptr; }
    gui_widget_controller* content() const { return m_content; }
    void clear_content() { m_content = nullptr; }
    gui_floating_window_frame* frame() const { return m_frame; }
    const std::string& title() const { return m_title; }
    void set_title(const std::string& t) { m_title = t; }
    std::int32_t flags() const { return m_flags; }
    void set_flags(std::int32_t f) { m_flags = f; }
    std::int32_t frame_style() const { return m_frame_style; }
    std::int32_t layer() const { return m_layer; }
    const gui_rect& rect() const { return m_rect; }
    void set_rect_raw(const gui_rect& r) { m_rect = r; }
    // Left and bottom as given; width and height clamped to the limits.
    void set_rect_clamped(const gui_rect& r);
    void set_limits(std::int32_t min_w, std::int32_t min_h, std::int32_t max_w, std::int32_t max_h);
    std::int32_t min_width() const { return m_min_w; }
    std::int32_t min_height() const { return m_min_h; }
    std::int32_t max_width() const { return m_max_w; }
    std::int32_t max_height() const { return m_max_h; }
    const float* anchors() const { return m_anchors; }
    std::int32_t mode() const { return m_mode; }
    std::int32_t monitor() const { return m_monitor; }
    gui_popout_window* popout_window() const { return m_popout; }
    gui_offscreen_window* offscreen_window() const { return m_offscreen; }
    // Decoration added around the content for this style: left, bottom, right, top.
    void decoration(std::int32_t out[4]) const;

private:
    gui_floating_window_mgr* m_manager;
    gui_desktop_widget* m_desktop;
    gui_widget_controller* m_content;
    gui_floating_window_frame* m_frame;
    std::string m_title;
    std::int32_t m_flags = 0;
    std::int32_t m_frame_style;
    std::int32_t m_layer;
    gui_rect m_rect;
    float m_anchors[4] = {0, 1, 0, 1};
    std::int32_t m_min_w = -1, m_min_h = -1;
    std::int32_t m_max_w = 32767, m_max_h = 32767;
    std::int32_t m_mode = GUI_MODE_FREE;
    std::int32_t m_monitor = 0;
    gui_popout_window* m_popout = nullptr;
    gui_offscreen_window* m_offscreen = nullptr;
};

// Hit zones of a frame.
enum : std::int32_t {
    GUI_ZONE_OUTSIDE = -3,
    GUI_ZONE_INSIDE = -1,
    GUI_ZONE_CLOSE = 0,
    GUI_ZONE_POPOUT = 1,
    GUI_ZONE_MOVE = 10,
};

class gui_floating_window_frame : public gui_widget, public gui_timer {
public:
    explicit gui_floating_window_frame(gui_floating_window_controller* window);

    std::string get_text() const override { return m_window->title(); }
    std::string describe() const override { return "floating window frame"; }
    gui_mouse_result get_help_text(float x, float y, std::string& out) override;
    // A window that is not in front within its layer shields its contents: the press goes to
    // the frame, which raises the window.
    int hit_test(float x, float y, std::int32_t button, std::int32_t click_count,
                 std::vector<gui_widget*>& out) override;
    gui_widget* find_cursor(float x, float y, std::int32_t& cursor) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override;
    void mouse_cancel(std::int32_t) override { m_pressed_zone = GUI_ZONE_OUTSIDE; }
    gui_mouse_result mouse_wheel(float, float, std::int32_t) override;
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    // Style 4: title bar, border, close and pop-out buttons, title (GUI_window_draw.cpp).
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void layout_children() override;
    // The timer fires once at the end of a hide.
    void tick() override;
    // Marks the frame and the window's desktop for layout.
    void mark_for_layout();

    // The zone table applied to a window rectangle.
    std::int32_t hit_zone(float x, float y, const gui_rect& r) const;
    bool zone_enabled(std::int32_t zone) const;
    bool get_zone_rect(std::int32_t zone, const gui_rect& r, gui_rect& out) const;

    gui_floating_window_controller* window() const { return m_window; }
    std::int32_t pressed_zone() const { return m_pressed_zone; }
    bool over_pressed_zone() const { return m_over_pressed_zone != 0; }

private:
    bool shields_contents() const;
    gui_floating_window_controller* m_window;
    std::int32_t m_pressed_zone = GUI_ZONE_OUTSIDE;
    std::int32_t m_over_pressed_zone = 0;
    float m_last_x = 0, m_last_y = 0;
};
