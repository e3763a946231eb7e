#pragma once
// The layout builder: screens build their widget trees through it. Open containers, add leaves
// to the innermost open container, adjust the widget added last, close the containers, install
// the root. The builder owns nothing it creates. Pixel sizes pass through the scale as
// trunc(size x scale); weights, alphas, colours and ids are never scaled.
//
// Leaf operations for labels, images, buttons, check boxes, edit fields, dropdowns, sliders and
// scroll areas are added as those widgets land.
#include <cstdint>
#include <string>
#include <vector>

class gui_widget;
class gui_widget_controller;
class gui_mouse_catcher_provider;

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

    // Settings of the last widget.
    void set_last_id(std::int32_t id);
    void set_last_help_text(const std::string& text);
    void set_last_focus_image(const std::string& name);

    // Decorators of the last widget.
    void add_focus_ring(const std::string& image, std::int32_t always);
    void add_rounded_background(std::int32_t radius, std::int32_t color_index, float alpha);
    void add_solid_background(std::int32_t color_index, float alpha);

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
    template <typename T> T& current_as(const char* what) const;
    gui_widget& last_or_fail() const;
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
