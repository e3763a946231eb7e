#pragma once
// The desktop: the one widget that spans the whole layout space and holds every floating window
// (screens, dialogs, popups, help tips, dropdown lists), ordered by layer, with show and hide
// transitions driven by the toolkit clock, the barrier below the topmost modal window, and the
// keyboard focus on the topmost window that takes it. The manager is the root controller whose
// root widget is the desktop; every operation names a window by its content controller.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_widget.h"
#include "core/GUI/GUI_window_host.h"
#include "messaging/UTL_notifiable.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

class gui_barrier_widget;

// Transition kinds.
enum : std::int32_t {
    GUI_TRANSITION_NONE = 0,
    GUI_TRANSITION_BLUR = 1,
    GUI_TRANSITION_FADE = 2,
    GUI_TRANSITION_ZOOM = 3,
};

struct gui_transition {
    float start_time = 0;
    float start_level = 0;
    float end_time = 0;
    float end_level = 0;
    std::int32_t kind = 0;
};

// The level at the toolkit clock's current time, kept between the two levels.
float GUI_transition_level(const gui_transition& t);
// Where a zooming window is drawn at a level: from (10, 10, 40, 40) to its rectangle.
gui_rect GUI_zoom_rect(const gui_rect& r, float level);

class gui_desktop_widget : public gui_widget, public UTL_notifiable {
public:
    explicit gui_desktop_widget(gui_floating_window_mgr* manager);
    ~gui_desktop_widget() override;

    bool accepts_focus() const override { return true; }
    std::string describe() const override { return "desktop widget"; }
    void notify(std::uint32_t, std::uint32_t, std::int64_t) override {}
    int child_draw_mode(int index, gui_widget* child, gui_rect& child_rect, OGL_fbo*& target) override;
    // A shown style-3 window over a blurred copy of what lies below it (GUI_window_draw.cpp).
    void draw_child_backdrop(OGL_draw_batcher* batcher, int index, gui_widget* child, const gui_rect& r) override;
    // A window in transition from its off-screen picture: faded, zoomed or blurred by its level.
    void composite_child(int index, gui_widget* child, OGL_fbo* target, const gui_rect& texture_rect,
                         const gui_rect& child_rect) override;
    void layout_children() override;

    void open_window(gui_widget_controller* content, std::int32_t layer, std::int32_t frame_style, bool show_now);
    void show_window(gui_widget_controller* content, std::int32_t kind, float duration);
    void hide_window(gui_widget_controller* content, std::int32_t kind, float duration);
    void finish_hide(gui_widget_controller* content);
    void raise_window(gui_widget_controller* content);
    void remove_window(gui_widget_controller* content);
    void update_stack();
    // Forgets a window controller that is being deleted: list, transition, stack.
    void drop_window(gui_floating_window_controller* w);

    gui_floating_window_controller* find_window(const gui_widget_controller* content) const;
    gui_floating_window_controller* find_top_modal_window() const;
    float get_window_level(gui_floating_window_frame* frame, std::int32_t& kind);
    float get_target_level(gui_floating_window_frame* frame) const;
    float modal_level();
    std::vector<gui_floating_window_controller*> list_windows_of_layer(std::int32_t layer) const;
    bool is_front_of_layer(const gui_widget_controller* content) const;
    // Index of the previous window bounds that overlaps the rectangle most; -1 for none.
    std::int32_t find_previous_window_for_rect(const gui_rect& r) const;

    const std::list<gui_floating_window_controller*>& windows() const { return m_windows; }
    const std::map<gui_floating_window_frame*, gui_transition>& transitions() const { return m_transitions; }
    gui_barrier_widget* barrier() const { return m_barrier; }
    gui_floating_window_mgr* manager() const { return m_manager; }

private:
    void insert_bottom_of_layer(gui_floating_window_controller* w);
    void insert_top_of_layer(gui_floating_window_controller* w);
    void unlink(gui_floating_window_controller* w);
    void follow_host_windows();
    void place_by_mode(gui_floating_window_controller* w);
    void remember_host_windows();

    std::map<gui_floating_window_frame*, gui_transition> m_transitions;
    gui_floating_window_mgr* m_manager;
    gui_rect m_previous_rect{0, 0, -1, -1};
    std::vector<gui_rect> m_previous_bounds;
    std::list<gui_floating_window_controller*> m_windows;  // owned, high layer first, top first
    gui_barrier_widget* m_barrier = nullptr;               // a child while a modal window shows
};

class gui_floating_window_mgr : public gui_widget_controller {
public:
    gui_floating_window_mgr();
    // Closes every window (contents survive unless queued) and deletes the window controllers.
    ~gui_floating_window_mgr() override;

    void open_window(gui_widget_controller* content, std::int32_t layer, std::int32_t frame_style, bool show_now);
    void set_window_visible(gui_widget_controller* content, bool visible, std::int32_t kind, float duration);
    void close_window(gui_widget_controller* content, bool delete_content);
    void set_window_flags(gui_widget_controller* content, std::int32_t flags);
    void set_window_rect(gui_widget_controller* content, const gui_rect& r);
    void set_window_mode_of(gui_widget_controller* content, std::int32_t mode, std::int32_t monitor);
    void fit_window_to_monitor(gui_widget_controller* content);
    bool has_window(const gui_widget_controller* content) const;
    bool is_window_visible(const gui_widget_controller* content) const;
    bool is_window_popped_out(const gui_widget_controller* content) const;
    bool any_modal_window_visible() const;

    void remove_child(gui_widget_controller* child) override;
    // The clearing before the window whose layout area is r is drawn.
    gui_clear_kind clear_kind(const gui_rect& r) const;
    void clear_background(const gui_rect& r);
    // The frame cycle's clearing: for the area of the window the host is drawing.
    void clear_background() override;

    gui_desktop_widget* desktop() const { return m_desktop; }

private:
    gui_desktop_widget* m_desktop;
};

void GUI_raise_window(gui_widget_controller* content);

// The process-wide manager, made on first use; the shell makes it the root controller at start-up.
gui_floating_window_mgr* GUI_window_mgr();
