#pragma once
// The packer: each child is placed against a side of the space still free (the cavity), in child
// order, optionally over a stretchable background image.
#include "core/GUI/GUI_widget.h"

#include <cstdint>
#include <string>
#include <unordered_map>

enum : std::int32_t {
    GUI_PACK_LEFT = 0,
    GUI_PACK_BOTTOM = 1,
    GUI_PACK_RIGHT = 2,
    GUI_PACK_TOP = 3,
    GUI_PACK_CENTER = 4,
    GUI_PACK_FILL = 5,
};

// The size of an image in points, asked for the background minimum; false when unknown. The image
// cache installs its own; without one no image has a size.
using gui_image_size_fn = bool (*)(const std::string& name, float* width, float* height);
void GUI_set_image_size_hook(gui_image_size_fn fn);

class gui_packer : public gui_widget {
public:
    gui_packer(const std::string& background, std::int32_t background_mode, gui_widget* parent,
               const std::string& debug_name);

    std::string describe() const override { return "packer " + m_debug_name; }
    // The background image in its fit, at the packer's effective alpha.
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void layout_children() override;
    void child_added(gui_widget* child) override;
    // One side per child, so removal and re-insertion keep the others' sides.
    void child_removed(gui_widget* child) override { m_sides.erase(child); }
    // Top, left, centre and fill, right, bottom: each side's children from the outside in, so
    // the right and bottom ones, packed outermost first, come last in reverse.
    std::vector<gui_widget*> children_in_reading_order() const override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    void set_next_side(std::int32_t side) { m_next_side = side; }
    void set_padding(std::int32_t horizontal, std::int32_t vertical);
    // For a packer of left and right children only (a row of buttons): where they do not fit
    // side by side, each takes a line of its own, the right ones above the left ones, gap apart,
    // so a long translation stacks its buttons instead of drawing one over another.
    void set_stack_when_narrow(std::int32_t gap);
    std::int32_t side_of(const gui_widget* child) const;
    const std::string& background() const { return m_background; }
    std::int32_t background_mode() const { return m_background_mode; }

private:
    // Whether the left and right children stand stacked at this width.
    bool stacked(std::int32_t width);
    // A stacked child and the size it takes at a width; empty children (a squisher with nothing to
    // show) take no line and are left out.
    struct stack_line {
        gui_widget* child;
        std::int32_t width, height;
    };
    // The stacked lines at this width, top first: the right children above the left ones.
    std::vector<stack_line> stack_lines(std::int32_t width);

    std::unordered_map<const gui_widget*, std::int32_t> m_sides;
    std::string m_background;
    std::int32_t m_background_mode;
    std::string m_debug_name;
    std::int32_t m_next_side = GUI_PACK_FILL;
    std::int32_t m_h_padding = 0;
    std::int32_t m_v_padding = 0;
    std::int32_t m_stack_gap = -1;  // -1: never stacks
};
