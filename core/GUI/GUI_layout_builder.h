#pragma once
// The layout builder: screens build their widget trees through it. Open containers, add leaves
// to the innermost open container, adjust the widget added last, close the containers, install
// the root. The builder owns nothing it creates. Pixel sizes pass through the scale as
// trunc(size x scale); weights, alphas, colours and ids are never scaled.
//
// Leaf operations for edit fields and dropdowns are added as those widgets land.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class gui_widget;
class gui_widget_controller;
class gui_mouse_catcher_provider;
class gui_command_provider;
class gui_controls_provider;
class abstract_2_way_binding_provider;

// Shared image names (entry 10 is the default focus image) and nine integers nobody reads.
struct gui_style_table {
    std::string images[15];
    std::int32_t values[9];

    // Entry 10 at scale 1.0.
    std::string focus_image() const;
};

// The installer's style table.
const gui_style_table& GUI_installer_style_table();

// At scale 2.0 (or within 1 % of it) "name.png" becomes "name2x.png"; other scales keep the name.
std::string GUI_scaled_image_name(const std::string& name, float scale);

class gui_layout_builder {
public:
    gui_layout_builder(gui_widget_controller* controller, const gui_style_table* style, float scale);
    // Frees the stack only; deletes no widget.
    ~gui_layout_builder() = default;
    gui_layout_builder(const gui_layout_builder&) = delete;
    gui_layout_builder& operator=(const gui_layout_builder&) = delete;

    // Containers, each closed by end_container.
    void begin_column(std::int32_t h_align, std::int32_t v_align, const std::string& name);
    void begin_row(std::int32_t h_align, std::int32_t v_align, const std::string& name);
    void begin_row_with_padding(std::int32_t h_align, std::int32_t v_align, std::int32_t left, std::int32_t bottom,
                                std::int32_t right, std::int32_t top, std::int32_t spacing, const std::string& name);
    void begin_row_plain(std::int32_t h_align, std::int32_t v_align, const std::string& name);
    void begin_weighted_row(std::int32_t v_align, const std::string& name);
    void begin_weighted_column(std::int32_t h_align, const std::string& name);
    void begin_packer(const std::string& name);
    void begin_packer_with_background(const std::string& image, std::int32_t mode, const std::string& name);
    void begin_focus_subgroup();
    // A scroll area; building continues inside its scroller (the area's one content child). With
    // both flags 0 it scrolls both ways without bars. The background image is scaled; empty for none.
    void begin_scroll_area(bool horizontal, bool vertical, const std::string& background);
    // Vertical scrolling only, no background.
    void begin_vertical_scroll_area();
    // The scroll area being built takes the keyboard focus and scrolls by the keys, with a ring.
    void set_scroll_area_keys(const std::string& focus_image);
    void add_squisher(std::int32_t control_id);
    void add_switcher(std::int32_t control_id);
    void add_mouse_catcher(gui_mouse_catcher_provider* provider);
    void push_container(gui_widget* w);
    void end_container();

    // Settings of the current container for the children that follow.
    void set_padding_and_spacing(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top,
                                 std::int32_t spacing);
    // The spacing becomes the sum of the two paddings along the container's axis.
    void set_padding(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top);
    void set_next_weight(float weight);
    void set_packer_padding(std::int32_t horizontal, std::int32_t vertical);
    void pack_left();
    void pack_bottom();
    void pack_right();
    void pack_top();
    void pack_fill();

    // Leaves.
    void add_widget(gui_widget* w);
    void add_flexible_spacer();
    void add_horizontal_gap(std::int32_t width);
    void add_vertical_gap(std::int32_t height);
    void add_wc_placeholder(std::int32_t id);
    // A dropdown answered by the controller's dropdown provider (field style 39, list style 41).
    void add_dropdown(std::int32_t id);
    // Labels: a fixed text, the controller's text for an id, or a binding's value as text.
    void add_label(const std::string& text, std::int32_t style_id);
    void add_bound_label(std::int32_t id, std::int32_t style_id);
    void add_provider_label(abstract_2_way_binding_provider* binding, std::int32_t style_id);
    // Placements and aspect as the nine-slice drawing takes them; clip sets GUI_STYLE_CLIP.
    void add_image(const std::string& name, std::int32_t h_mode, std::int32_t v_mode, float alpha, std::int32_t aspect,
                   bool clip);
    void add_image_placard(const std::string& name);
    // commands null: the controller's.
    void add_action_button(const std::string& image, std::int32_t command, const std::string& text,
                           std::int32_t style_id, bool has_disabled_frame, bool stretch, std::int32_t aspect,
                           bool has_hover_frame, gui_command_provider* commands = nullptr);
    // The text follows the controller's text for the command id; needs a controller.
    void add_dynamic_text_button(const std::string& image, std::int32_t command, std::int32_t style_id,
                                 bool has_disabled_frame, bool stretch, std::int32_t aspect, bool has_hover_frame);
    void add_checkbox(const std::string& text, std::int32_t control, std::int32_t style_id);
    void add_bound_checkbox(const std::string& text, abstract_2_way_binding_provider* binding, std::int32_t style_id);
    // The large radio image when the style's font is taller than 16.
    void add_radio_button(const std::string& text, std::int32_t group, std::int32_t choice, std::int32_t style_id,
                          const std::string& focus_image);
    // The length is scaled without truncation.
    void add_slider(std::int32_t control, const std::string& handle, const std::string& track,
                    const std::string& track_hover, const std::string& fill, const std::string& fill_hover,
                    bool vertical, std::int32_t length);
    void add_graph_slider(gui_controls_provider* value, const std::string& background, const std::string& fill,
                          gui_controls_provider* centre_switch);
    // An edit text box for the controller's text of id, in a font type; the width is scaled, the
    // inset is not. Spacious boxes draw "fill_box_text_spacious.png", the others "fill_box_text.png".
    void add_text_box(std::int32_t id, std::int32_t font_type, std::int32_t line_mode, std::int32_t width,
                      bool commit_every_key, std::int32_t inset, bool spacious, const std::string& label);

    // Settings of the last widget.
    void set_last_id(std::int32_t id);
    void set_last_help_text(const std::string& text);
    void set_last_focus_image(const std::string& name);
    // Of the last label (0 left, 1 centre, 2 right; a new label wraps).
    void set_label_alignment(std::int32_t alignment);
    void set_label_wrap(bool wrap);
    // Of the last button: one state's text and colour; a minimum width and a text margin (scaled);
    // wrapping text that no longer widens it.
    void set_last_button_state_text(std::int32_t state, const std::string& text, std::int32_t color_index);
    void set_last_button_width_and_margin(std::int32_t min_width, std::int32_t margin);
    // A minimum width and height (scaled); the text margin stays.
    void set_last_button_min_size(std::int32_t min_width, std::int32_t min_height);
    void set_last_button_wrap(bool wrap);
    // Return presses the last button, and it holds the focus when its screen opens.
    void set_last_button_default();
    // Of the last check box: rows 0 and 1 for the disabled looks.
    void set_last_checkbox_disabled_frames();
    // Of the last text box: colour-table indices of the caret, of the text with and without the
    // focus and of the selection; key mode 1 refuses printable characters other than letters,
    // digits, space, "+" and "-".
    void set_last_text_box_caret_color(std::int32_t color_index);
    void set_last_text_box_focused_color(std::int32_t color_index);
    void set_last_text_box_color(std::int32_t color_index);
    void set_last_text_box_selection_color(std::int32_t color_index);
    void set_last_text_box_keys(std::int32_t mode);

    // Decorators of the last widget.
    void add_focus_ring(const std::string& image, std::int32_t always);
    void add_rounded_background(std::int32_t radius, std::int32_t color_index, float alpha);
    void add_solid_background(std::int32_t color_index, float alpha);

    // What a widget added with this id answers, kept by the controller (GUI_answers.h): a press,
    // a value, a text (no set_text: not editable).
    void on_click(std::int32_t id, std::function<void()> click);
    void bind(std::int32_t id, std::function<float()> value, std::function<void(float)> set_value);
    void bind_text(std::int32_t id, std::function<std::string()> text,
                   std::function<bool(const std::string&)> set_text = {});

    // Hands the root to the controller.
    void install_root();

    std::string scaled_image_name(const std::string& name) const { return GUI_scaled_image_name(name, m_scale); }
    std::int32_t scaled(std::int32_t size) const;

    gui_widget* current() const { return m_open.empty() ? nullptr : m_open.back(); }
    gui_widget* last_widget() const { return m_last; }
    gui_widget* root() const { return m_root; }
    std::uint64_t depth() const { return m_depth; }
    gui_widget_controller* controller() const { return m_controller; }
    const gui_style_table* style() const { return m_style; }
    float scale() const { return m_scale; }
    std::int32_t window_width_percentage() const { return m_window_width_percentage; }
    void set_window_width_percentage(std::int32_t p) { m_window_width_percentage = p; }

private:
    template <typename T>
    T& current_as(const char* what) const;
    gui_widget& last_or_fail() const;
    template <typename T>
    T& last_as(const char* what) const;
    // A leaf made by the caller as a child of the open container becomes the last widget.
    template <typename T>
    T* leaf(T* w);
    std::string default_focus_image() const;
    gui_widget* open_parent() const { return current(); }

    std::vector<gui_widget*> m_open;
    std::uint64_t m_depth = 0;
    gui_widget* m_last = nullptr;
    gui_widget* m_root = nullptr;
    gui_widget_controller* m_controller;
    const gui_style_table* m_style;
    float m_scale;
    std::int32_t m_window_width_percentage = 0;
};
