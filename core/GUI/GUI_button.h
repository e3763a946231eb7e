#pragma once
// The clickable leaf widgets. gui_basic_button holds what every button shares: a background
// image cut into a vertical strip of frames (row 0 at the bottom), a text, text look, frame row,
// icon row and icon colour for each of seven visual states, the hit rectangle, the press rules,
// drawing and measuring. The kinds differ in what a click does and where "enabled" and "on" come
// from: a command (action), a 0/1 control value (toggle, the check box), a group choice (radio).
//
// Each state's text is drawn through its own text style (the toolkit's styled-text routines).
//
// Visual states: 0 normal, 1 pressed, 2 hover, 3 on, 4 on and pressed, 5 disabled, 6 disabled
// and on.
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_widget.h"
#include "messaging/UTL_broadcaster.h"

#include <array>
#include <cstdint>
#include <string>

class gui_command_provider;
class gui_controls_provider;
class gui_radio_button_provider;
class gui_text_provider;

constexpr int GUI_button_states = 7;

// Shorthand for the common text style of a button: a font type (0..15) and a colour-table
// colour, the rest as the default style has it.
struct gui_button_text_style {
    int font_type = 0;
    int color_index = 43;
    operator gui_text_style() const;
};

// The outer corners an image would get from GUI_draw_nine_slice with these arguments, truncated.
gui_rect GUI_nine_slice_bounds(const std::string& name, const gui_rect& rect, int col, int row, int cols, int rows,
                               int h_mode, int v_mode, int aspect);

class gui_basic_button : public gui_widget {
public:
    gui_basic_button(std::int32_t id, gui_widget* parent, const std::string& image, const std::string& focus_image,
                     int rows, bool stretch, const gui_text_style& style, int aspect, bool whole_widget_hit,
                     bool has_hover_frame);

    // gui_commander / gui_widget
    // An enabled button with a focus image takes the keyboard focus, so the ring shows where it is.
    bool accepts_focus() const override;
    // Space presses the focused button (on the down key); Return presses it when it is an action.
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void focus_lost() override { m_highlighted = 0; }
    std::string get_text() const override;
    std::string describe() const override { return get_text(); }
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float, float, std::int32_t) override { return GUI_TAKEN; }
    void mouse_up(float x, float y, std::int32_t button) override;
    void mouse_cancel(std::int32_t button) override;
    bool is_hovered() const override;
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    virtual const std::string& get_image_name() const { return m_image; }
    // The text the button carries whatever its state (the normal state's), for test commands
    // that name a button whose shown text is empty, a disabled one for instance.
    virtual std::string get_button_text() const { return m_texts[0]; }
    virtual bool is_enabled() const = 0;
    virtual bool is_checked() const = 0;
    virtual void on_press() {}
    virtual void on_release() {}
    virtual void activate() = 0;
    virtual gui_rect background_rect() const;
    virtual gui_rect icon_rect() const;
    virtual gui_rect content_rect() const;
    virtual gui_rect hit_rect() const;
    virtual void draw_focus(OGL_draw_batcher* batcher);
    // Whether Return presses this button when the focus holder does not take it.
    virtual bool presses_on_return() const { return false; }

    int visual_state() const;

    void set_all_texts(const std::string& text);
    void set_all_texts_and_color(const std::string& text, int color_index);
    void set_state_text(int state, const std::string& text, int color_index);
    void set_all_frame_rows(int row);
    void set_frame_row(int state, int row) { m_frame_rows[state] = row; }
    void set_rows(int rows) { m_rows = rows; }
    void set_icon(const std::string& icon, int icon_rows, int row, int color_index);

    int frame_row(int state) const { return m_frame_rows[state]; }
    int rows() const { return m_rows; }
    bool pressed() const { return m_pressed != 0; }
    const std::string& state_text(int state) const { return m_texts[state]; }
    const gui_text_style& text_style(int state) const { return m_styles[state]; }

    // Plain settings the builder and the dropdown list set after construction.
    bool m_wrap = false;
    int m_image_gap = 0;
    int m_min_width = 0;
    int m_min_height = 0;
    int m_text_margin = 0;
    int m_text_alignment = 1;
    int m_icon_alignment = 1;
    int m_icon_aspect = 0;
    // The button that Return presses in its screen and that holds the focus when the screen opens.
    bool m_default = false;

protected:
    void set_rows_table(std::initializer_list<std::pair<int, int>> state_rows);
    void changed() { invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT); }
    void draw_focus_image_around_content();

private:
    int natural_w(const std::string& name) const;
    int natural_h(const std::string& name) const;

    int m_pressed = 0;
    int m_highlighted = 0;
    std::array<int, GUI_button_states> m_frame_rows{};
    std::array<std::string, GUI_button_states> m_texts;
    std::array<gui_text_style, GUI_button_states> m_styles;
    std::array<int, GUI_button_states> m_icon_rows{};
    std::array<int, GUI_button_states> m_icon_colors{};
    bool m_has_hover_frame;
    std::string m_image;
    std::string m_icon;
    int m_rows;
    int m_icon_row_count = 1;
    bool m_stretch;
    int m_aspect;
    bool m_whole_widget_hit;
};

class gui_action_button : public gui_basic_button {
public:
    gui_action_button(gui_widget* parent, const std::string& image, const std::string& focus_image,
                      std::int32_t command, bool has_disabled_frame, bool stretch, gui_command_provider* commands,
                      const gui_text_style& style, int aspect, bool has_hover_frame);
    bool is_enabled() const override;
    bool is_checked() const override { return false; }
    void activate() override;
    bool presses_on_return() const override { return true; }

private:
    gui_command_provider* m_commands;
};

class gui_action_button_dynamic_text : public gui_action_button, public UTL_listener {
public:
    gui_action_button_dynamic_text(gui_widget* parent, const std::string& image, const std::string& focus_image,
                                   std::int32_t command, bool has_disabled_frame, bool stretch,
                                   gui_command_provider* commands, const gui_text_style& style, int aspect,
                                   bool has_hover_frame, gui_text_provider* texts);
    std::string get_text() const override;
    std::string get_button_text() const override { return get_text(); }
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void receive(std::uint64_t message, std::uint64_t parameter) override;

private:
    void fetch_text();
    gui_text_provider* m_texts;
};

class gui_toggle_button : public gui_basic_button {
public:
    gui_toggle_button(gui_widget* parent, const std::string& image, const std::string& focus_image,
                      std::int32_t control, bool has_disabled_frame, bool stretch, gui_controls_provider* controls,
                      const gui_text_style& style);
    bool is_enabled() const override;
    bool is_checked() const override;
    void activate() override;
    void draw_focus(OGL_draw_batcher* batcher) override;

private:
    gui_controls_provider* m_controls;
};

class gui_radio_button : public gui_basic_button {
public:
    gui_radio_button(gui_widget* parent, const std::string& image, const std::string& focus_image, std::int32_t group,
                     std::int32_t choice, bool stretch, gui_radio_button_provider* radios, const gui_text_style& style,
                     bool has_disabled_frame, bool has_hover_frame);
    bool is_enabled() const override;
    bool is_checked() const override;
    void activate() override;
    void draw_focus(OGL_draw_batcher* batcher) override;
    // The arrows move the focus, and the choice with it, to the group's next or previous button.
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    // The group is one Tab stop.
    tab_group get_tab_group() const override { return {m_radios, m_group}; }
    bool is_tab_group_choice() const override { return is_checked(); }
    std::int32_t group() const { return m_group; }

private:
    std::int32_t m_group;
    gui_radio_button_provider* m_radios;
};

// The shown, enabled button of a tree that is marked as its default, or null.
gui_basic_button* GUI_find_default_button(gui_widget* root);
// Makes the action button of that command the tree's only default: the one that holds the focus
// when its screen opens and that Return presses. Every button keeps its look.
void GUI_set_default_button(gui_widget* root, std::int32_t command);
