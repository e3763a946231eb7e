#pragma once
// Rows and columns: children lined up along one axis at their preferred sizes plus a weighted
// share of the free space (or by weight only when weighted). Shares are truncated in float and
// the pixels truncation leaves over are not handed to anyone.
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>
#include <unordered_map>

enum : std::int32_t {
    GUI_AXIS_HORIZONTAL = 0,
    GUI_AXIS_VERTICAL = 1,
};
// Horizontal alignment: 0 left, 1 right, 2 center, 3 fill; vertical: 0 top, 1 bottom, 2 center, 3 fill.
enum : std::int32_t {
    GUI_ALIGN_LEFT = 0,
    GUI_ALIGN_RIGHT = 1,
    GUI_ALIGN_TOP = 0,
    GUI_ALIGN_BOTTOM = 1,
    GUI_ALIGN_CENTER = 2,
    GUI_ALIGN_FILL = 3,
};

class gui_row_col : public gui_widget {
public:
    gui_row_col(gui_widget* parent, std::int32_t axis, bool weighted, std::int32_t h_align, std::int32_t v_align,
                const std::string& debug_name);

    std::string describe() const override;
    void layout_children() override;
    void child_added(gui_widget* child) override;
    void child_removed(gui_widget* child) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    // Divides every weight by their sum (all 0 when the sum is 0); false when the sum was 0.
    static bool normalize_weights(std::unordered_map<const gui_widget*, float>& weights);

    void set_padding_and_spacing(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top,
                                 std::int32_t spacing);
    void set_next_weight(float w) { m_next_weight = w; }
    // A column that holds more than its height: its tallest child gives up the excess, so what
    // comes after it stays inside the column (a dialog's buttons below a long report).
    void set_fit_children(bool fit) { m_fit_children = fit; }
    std::int32_t axis() const { return m_axis; }
    std::int32_t spacing() const { return m_spacing; }
    float weight_of(const gui_widget* child) const;

private:
    struct inner_rect {
        std::int32_t left, bottom, right, top;
    };
    inner_rect inner() const;
    // The normalised weight of every child in child order; false when all are 0.
    bool normalized(std::vector<float>& out) const;

    std::string m_debug_name;
    std::int32_t m_axis;
    std::int32_t m_h_align;
    std::int32_t m_v_align;
    bool m_weighted;
    bool m_fit_children = false;
    std::int32_t m_left_padding = 0;
    std::int32_t m_bottom_padding = 0;
    std::int32_t m_right_padding = 0;
    std::int32_t m_top_padding = 0;
    std::int32_t m_spacing = 0;
    std::unordered_map<const gui_widget*, float> m_weights;
    float m_next_weight = 0.0f;
};
