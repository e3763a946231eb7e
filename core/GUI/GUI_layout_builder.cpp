#include "core/GUI/GUI_layout_builder.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"

#include <cmath>
#include <stdexcept>

const gui_style_table& GUI_installer_style_table()
{
    static const gui_style_table table{
        {"scroll_btn_v.png", "scroll_btn_h.png", "scrollbar_v.png", "scrollbar_h.png", "scrollbar_thumb_v.png",
         "scrollbar_thumb_h.png", "scrollbar_corner.png", "disclose.png", "splitter_v.png", "splitter_h.png",
         "focus_res_major.png", "inval", "blur_a", "blur_b", "child"},
        {4, 15, 7, 3, 3, 7, 15, 7, 3}};
    return table;
}

std::string gui_style_table::focus_image() const { return GUI_scaled_image_name(images[10], 1.0f); }

std::string GUI_scaled_image_name(const std::string& name, float scale)
{
    if (name.empty()) return name;
    const double s = scale;
    if (!(s == 2.0 || std::fabs(s - 2.0) / (std::fabs(s) + 2.0) < 0.01)) return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + "2x.";
    return name.substr(0, dot) + "2x." + name.substr(dot + 1);
}

gui_layout_builder::gui_layout_builder(gui_widget_controller* controller, const gui_style_table* style, float scale)
    : m_controller(controller), m_style(style), m_scale(scale)
{
}

std::int32_t gui_layout_builder::scaled(std::int32_t size) const
{
    return static_cast<std::int32_t>(static_cast<float>(size) * m_scale);
}

// A violated precondition is a programming error: stop rather than go on with the wrong widget.
template <typename T>
T& gui_layout_builder::current_as(const char* what) const
{
    T* c = dynamic_cast<T*>(current());
    if (!c) throw std::logic_error(std::string("layout builder: the open container is not a ") + what);
    return *c;
}

gui_widget& gui_layout_builder::last_or_fail() const
{
    if (!m_last) throw std::logic_error("layout builder: no widget was added last");
    return *m_last;
}

void gui_layout_builder::push_container(gui_widget* w)
{
    m_open.push_back(w);
    ++m_depth;
    m_last = w;
    if (!m_root) m_root = w;
}

void gui_layout_builder::end_container()
{
    if (m_open.empty()) throw std::logic_error("layout builder: no container is open");
    m_open.pop_back();
    --m_depth;
    m_last = nullptr;
}

void gui_layout_builder::begin_column(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    push_container(new gui_row_col(open_parent(), GUI_AXIS_VERTICAL, false, h_align, v_align, name));
}

void gui_layout_builder::begin_row(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    begin_row_with_padding(h_align, v_align, 0, 0, 0, 0, 0, name);
}

void gui_layout_builder::begin_row_with_padding(std::int32_t h_align, std::int32_t v_align, std::int32_t left,
                                                std::int32_t bottom, std::int32_t right, std::int32_t top,
                                                std::int32_t spacing, const std::string& name)
{
    auto* row = new gui_row_col(open_parent(), GUI_AXIS_HORIZONTAL, false, h_align, v_align, name);
    push_container(row);
    // Along the axis a row fills only through its children's weights.
    if (h_align == GUI_ALIGN_FILL) row->set_next_weight(1.0f);
    set_padding_and_spacing(left, bottom, right, top, spacing);
}

void gui_layout_builder::begin_row_plain(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    push_container(new gui_row_col(open_parent(), GUI_AXIS_HORIZONTAL, false, h_align, v_align, name));
}

void gui_layout_builder::begin_weighted_row(std::int32_t v_align, const std::string& name)
{
    auto* row = new gui_row_col(open_parent(), GUI_AXIS_HORIZONTAL, true, GUI_ALIGN_FILL, v_align, name);
    row->set_next_weight(1.0f);
    push_container(row);
}

void gui_layout_builder::begin_weighted_column(std::int32_t h_align, const std::string& name)
{
    auto* col = new gui_row_col(open_parent(), GUI_AXIS_VERTICAL, true, h_align, GUI_ALIGN_FILL, name);
    col->set_next_weight(1.0f);
    push_container(col);
}

void gui_layout_builder::begin_packer(const std::string& name)
{
    push_container(new gui_packer("", 3, open_parent(), name));
}

void gui_layout_builder::begin_packer_with_background(const std::string& image, std::int32_t mode, const std::string& name)
{
    push_container(new gui_packer(scaled_image_name(image), mode, open_parent(), name));
}

void gui_layout_builder::begin_focus_subgroup()
{
    push_container(new gui_focus_subgroup(-1, open_parent(), m_style ? m_style->focus_image() : std::string(), false));
}

void gui_layout_builder::add_squisher(std::int32_t control_id)
{
    push_container(new gui_squisher(control_id, open_parent(), m_controller));
}

void gui_layout_builder::add_switcher(std::int32_t control_id)
{
    push_container(new gui_switcher(control_id, m_controller, open_parent(), false, false));
}

void gui_layout_builder::add_mouse_catcher(gui_mouse_catcher_provider* provider)
{
    push_container(new gui_mouse_catcher(open_parent(), provider));
}

void gui_layout_builder::set_padding_and_spacing(std::int32_t left, std::int32_t bottom, std::int32_t right,
                                                 std::int32_t top, std::int32_t spacing)
{
    current_as<gui_row_col>("row or column")
        .set_padding_and_spacing(scaled(left), scaled(bottom), scaled(right), scaled(top), scaled(spacing));
}

void gui_layout_builder::set_padding(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top)
{
    gui_row_col& rc = current_as<gui_row_col>("row or column");
    const std::int32_t l = scaled(left), b = scaled(bottom), r = scaled(right), t = scaled(top);
    rc.set_padding_and_spacing(l, b, r, t, rc.axis() == GUI_AXIS_HORIZONTAL ? l + r : t + b);
}

void gui_layout_builder::set_next_weight(float weight) { current_as<gui_row_col>("row or column").set_next_weight(weight); }

void gui_layout_builder::set_packer_padding(std::int32_t horizontal, std::int32_t vertical)
{
    current_as<gui_packer>("packer").set_padding(scaled(horizontal), scaled(vertical));
}

void gui_layout_builder::pack_left() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_LEFT); }
void gui_layout_builder::pack_bottom() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_BOTTOM); }
void gui_layout_builder::pack_right() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_RIGHT); }
void gui_layout_builder::pack_top() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_TOP); }
void gui_layout_builder::pack_fill() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_FILL); }

void gui_layout_builder::add_widget(gui_widget* w)
{
    if (current()) w->set_parent(current());
    m_last = w;
}

namespace {

void need_container(const gui_widget* c)
{
    if (!c) throw std::logic_error("layout builder: a leaf needs an open container");
}

}  // namespace

void gui_layout_builder::add_flexible_spacer()
{
    need_container(current());
    m_last = new gui_spacer(current(), 0, 0);
}

void gui_layout_builder::add_horizontal_gap(std::int32_t width)
{
    need_container(current());
    m_last = new gui_spacer(current(), scaled(width), 0);
}

void gui_layout_builder::add_vertical_gap(std::int32_t height)
{
    need_container(current());
    m_last = new gui_spacer(current(), 0, scaled(height));
}

void gui_layout_builder::add_wc_placeholder(std::int32_t id)
{
    need_container(current());
    m_last = new gui_wc_placeholder(id, current());
}

void gui_layout_builder::set_last_id(std::int32_t id) { last_or_fail().set_id(id); }
void gui_layout_builder::set_last_help_text(const std::string& text) { last_or_fail().set_help_text(text); }
void gui_layout_builder::set_last_focus_image(const std::string& name) { last_or_fail().set_focus_image(scaled_image_name(name)); }

void gui_layout_builder::add_focus_ring(const std::string& image, std::int32_t always)
{
    gui_widget& w = last_or_fail();
    w.add_decorator(std::make_unique<gui_decorator_focus_ring>(&w, scaled_image_name(image), always));
}

void gui_layout_builder::add_rounded_background(std::int32_t radius, std::int32_t color_index, float alpha)
{
    gui_widget& w = last_or_fail();
    w.add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(&w, radius, color_index, alpha));
}

void gui_layout_builder::add_solid_background(std::int32_t color_index, float alpha)
{
    gui_widget& w = last_or_fail();
    w.add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(&w, color_index, alpha));
}

void gui_layout_builder::install_root()
{
    if (!m_controller || !m_root) throw std::logic_error("layout builder: installing needs a controller and a root");
    m_controller->set_root_widget(m_root);
}
