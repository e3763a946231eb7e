#pragma once
// The dropdown: a closed field showing the selected item, and a list of radio-button rows that
// opens below it as a floating window covering all windows; a list cut to its window scrolls. Items and the selection come from a
// gui_dropdown_provider asked with the dropdown's widget id. A choice, a press on the field while
// open, a press released outside the list, Escape and a cancelled press close the list.
// Main thread only.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_widget.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class gui_dropdown;
class gui_desktop_widget;
class gui_floating_window_controller;
class gui_row_col;

// The open list's controller: Escape closes the list, the arrows reach the rows, and no key passes
// it while it holds the focus.
class popup_outer_container_controller : public gui_widget_controller {
public:
    explicit popup_outer_container_controller(gui_dropdown* dropdown);
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;

private:
    gui_dropdown* m_dropdown;
    UTL_postcard m_postcard;
};

// Covers the whole list window: takes every press that nothing in the list took and closes the
// list on its release.
class popup_outer_container_widget : public gui_widget {
public:
    explicit popup_outer_container_widget(gui_dropdown* dropdown);
    gui_mouse_result mouse_down(float, float, std::int32_t, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result mouse_drag(float, float, std::int32_t) override { return GUI_TAKEN; }
    void mouse_up(float x, float y, std::int32_t button) override;
    void measure_width(std::int32_t& out) override { out = 999999; }
    void measure_height(std::int32_t, std::int32_t& out) override { out = 999999; }

private:
    UTL_postcard m_postcard;
};

// The vertical band of the field's image inside the widget rectangle: the image's natural
// height g, centred with integer division.
struct gui_dropdown_band {
    std::int32_t bottom = 0, top = 0;
};
gui_dropdown_band GUI_dropdown_band(const gui_rect& widget, std::int32_t image_height);

// Where the list goes: below the band (top = band bottom), left-aligned with the field and at
// least as wide, shifted into the window and kept 40 units from its top and bottom edges; a
// list taller than that is cut. Without a window the list stays where it hangs.
gui_rect GUI_place_dropdown_list(const gui_rect& field, std::int32_t band_bottom, std::int32_t list_width,
                                 std::int32_t list_height, const gui_rect* window);

class gui_dropdown : public gui_widget, public UTL_listener, public gui_radio_button_provider {
public:
    gui_dropdown(std::int32_t id, const std::string& closed_image, const std::string& open_image,
                 const std::string& bottom_cap_image, gui_dropdown_provider* provider, gui_widget* parent,
                 const gui_text_style& field_style, bool owns_provider, const std::string& row_image,
                 const gui_text_style& list_style);
    // Takes the list off the desktop, queues its controller for deletion and deletes an owned
    // provider.
    ~gui_dropdown() override;

    // gui_commander: an enabled dropdown with a focus image takes the focus; Space, Return and
    // Alt+Down open it from the keyboard.
    bool accepts_focus() const override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;

    // gui_widget
    std::string get_text() const override;
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    void mouse_cancel(std::int32_t button) override { close_list(); }
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    // UTL_listener: every postcard of the list closes it.
    void receive(std::uint64_t, std::uint64_t) override { close_list(); }

    // gui_radio_button_provider for the rows (group 0, choice = item index).
    bool is_choice_enabled(std::int32_t, std::int32_t) override { return true; }
    // The provider's selection, or -1 when it names no item or a separator.
    std::int32_t get_selection(std::int32_t) override;
    void select(std::int32_t group, std::int32_t choice) override;

    bool is_open() const;
    void open_list();
    // Opens the list with the focus on the chosen row (else the first), as the keyboard does.
    void open_list_by_keys();
    void close_list();
    // Moves the row focus by a key: Up and Down one row, Home and End to the ends, never past
    // them; without a focused row the chosen row (else the first) takes it. False for other keys.
    bool move_row_focus(std::int32_t virtual_key);
    // Whether the provider lets the dropdown open (a disabled one is drawn dimmed).
    bool is_enabled() const;
    std::int32_t chosen_index() const;

    void rebuild_rows();
    void place_list();
    gui_dropdown_band image_band() const;

    const std::vector<gui_widget*>& rows() const { return m_rows; }
    popup_outer_container_controller* popup_controller() const { return m_popup; }
    gui_widget* inner_container() const { return m_inner; }
    // The vertical scroll area the options column scrolls in.
    gui_widget* scroll_area() const { return m_scroll_area; }
    gui_dropdown_provider* provider() const { return m_provider; }

private:
    gui_floating_window_controller* list_window() const;
    gui_desktop_widget* desktop_for_list() const;
    std::int32_t natural_height(const std::string& name) const;
    std::int32_t natural_width(const std::string& name) const;

    gui_dropdown_provider* m_provider;
    gui_row_col* m_options = nullptr;
    gui_text_style m_list_style;
    std::vector<gui_widget*> m_rows;
    std::string m_row_image;
    std::string m_closed_image;
    std::string m_open_image;
    std::string m_bottom_cap_image;
    gui_text_style m_field_style;
    std::unique_ptr<gui_mouse_catcher_provider_perpetual_denier> m_denier;
    gui_widget* m_scroll_area = nullptr;
    popup_outer_container_controller* m_popup;  // deleted by the idle pass after the dropdown
    gui_widget* m_inner = nullptr;
    bool m_owns_provider;
};
