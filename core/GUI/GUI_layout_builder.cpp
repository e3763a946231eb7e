// Sections: style table and scaled names; the stack and containers; container settings; leaves
// (spacers, labels, images, buttons, sliders); settings of the last widget; decorators; text boxes.
#include "core/GUI/GUI_layout_builder.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_dropdown.h"
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scroller.h"
#include "core/GUI/GUI_slider.h"
#include "core/OGL/OGL_font.h"

#include <cmath>
#include <stdexcept>

// Builds a widget tree from a sequence of calls, guided by a stack of open containers and a
// pointer to the widget added last. Calls that open a container push it, and leaf calls hang a
// widget under the container on top. Settings go to that container or to the last widget, and a
// wrong type throws in the checked casts. end_container pops the stack and forgets the last
// widget, so a container's own settings must come before it. The first container opened becomes
// the root that install_root hands to the controller.
const gui_style_table& GUI_installer_style_table()
{
    static const gui_style_table table{
        {"scroll_btn_v.png", "scroll_btn_h.png", "scrollbar_v.png", "scrollbar_h.png", "scrollbar_thumb_v.png",
         "scrollbar_thumb_h.png", "scrollbar_corner.png", "disclose.png", "splitter_v.png", "splitter_h.png",
         "focus_res_major.png", "inval", "blur_a", "blur_b", "child"},
        {4, 15, 7, 3, 3, 7, 15, 7, 3}};
    return table;
}

// Asked for at scale 1.0, so the plain name comes back whatever scale the builder works at.
std::string gui_style_table::focus_image() const { return GUI_scaled_image_name(images[10], 1.0f); }

// Only a scale close to 2 changes the name: "a.png" becomes "a2x.png". The relative test accepts
// 2.04 (0.04 / 4.04 is just under 0.01) but not 2.05, and any other scale keeps the plain name.
std::string GUI_scaled_image_name(const std::string& name, float scale)
{
    if (name.empty()) return name;
    const double s = scale;
    if (!(s == 2.0 || std::fabs(s - 2.0) / (std::fabs(s) + 2.0) < 0.01)) return name;
    const size_t dot = name.rfind('.');
    // A name with no dot still gets one at the end: "panel" becomes "panel2x.".
    if (dot == std::string::npos) return name + "2x.";
    return name.substr(0, dot) + "2x." + name.substr(dot + 1);
}

// The style may be null, in which case focus images are empty. Labels can be built without a
// controller, but dropdowns, dynamic-text buttons and install_root throw without one.
gui_layout_builder::gui_layout_builder(gui_widget_controller* controller, const gui_style_table* style, float scale)
    : m_controller(controller), m_style(style), m_scale(scale)
{
}

// The fraction is cut, not rounded: 5 at scale 1.5 gives 7, and 1 at scale 0.5 gives 0.
std::int32_t gui_layout_builder::scaled(std::int32_t size) const
{
    return static_cast<std::int32_t>(static_cast<float>(size) * m_scale);
}

// A violated precondition is a programming error: stop rather than go on with the wrong widget.
template <typename T>
T& gui_layout_builder::current_as(const char* what) const
{
    // Casting a null pointer gives null, so having no open container ends in the same exception as
    // having the wrong kind.
    T* c = dynamic_cast<T*>(current());
    if (!c) throw std::logic_error(std::string("layout builder: the open container is not a ") + what);
    return *c;
}

// Throws right after end_container too, because that call clears the last widget.
gui_widget& gui_layout_builder::last_or_fail() const
{
    if (!m_last) throw std::logic_error("layout builder: no widget was added last");
    return *m_last;
}

// The new container is also the last widget, so an id, help text or decorator can be given to it
// until its first child is added. The builder keeps plain pointers only; the parent was already
// passed to the widget's constructor.
void gui_layout_builder::push_container(gui_widget* w)
{
    m_open.push_back(w);
    ++m_depth;
    m_last = w;
    if (!m_root) m_root = w;
}

void gui_layout_builder::end_container()
{
    // Checked first because popping an empty vector is undefined behaviour.
    if (m_open.empty()) throw std::logic_error("layout builder: no container is open");
    m_open.pop_back();
    --m_depth;
    // Without this, a setting made after the end would land on a widget inside the closed
    // container.
    m_last = nullptr;
}

void gui_layout_builder::begin_column(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    push_container(new gui_row_col(open_parent(), GUI_AXIS_VERTICAL, false, h_align, v_align, name));
}

// Sets padding and spacing to zero explicitly, where begin_row_plain leaves whatever gui_row_col
// starts with.
void gui_layout_builder::begin_row(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    begin_row_with_padding(h_align, v_align, 0, 0, 0, 0, 0, name);
}

void gui_layout_builder::begin_row_with_padding(std::int32_t h_align, std::int32_t v_align, std::int32_t left,
                                                std::int32_t bottom, std::int32_t right, std::int32_t top,
                                                std::int32_t spacing, const std::string& name)
{
    auto* row = new gui_row_col(open_parent(), GUI_AXIS_HORIZONTAL, false, h_align, v_align, name);
    // Pushed before the padding is set, because set_padding_and_spacing works on the container on
    // top of the stack.
    push_container(row);
    // Along the axis a row fills only through its children's weights.
    if (h_align == GUI_ALIGN_FILL) row->set_next_weight(1.0f);
    set_padding_and_spacing(left, bottom, right, top, spacing);
}

// Sets no weight even for a filling alignment; the caller does that with set_next_weight where it
// is wanted.
void gui_layout_builder::begin_row_plain(std::int32_t h_align, std::int32_t v_align, const std::string& name)
{
    push_container(new gui_row_col(open_parent(), GUI_AXIS_HORIZONTAL, false, h_align, v_align, name));
}

// Differs from begin_row in the true flag given to gui_row_col and in filling along its axis in
// every case. The weight is set before any child exists, so it is in place for the first one.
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

// The same container as begin_packer_with_background, with no image name and mode 3.
void gui_layout_builder::begin_packer(const std::string& name)
{
    push_container(new gui_packer("", 3, open_parent(), name));
}

void gui_layout_builder::begin_packer_with_background(const std::string& image, std::int32_t mode,
                                                      const std::string& name)
{
    push_container(new gui_packer(scaled_image_name(image), mode, open_parent(), name));
}

void gui_layout_builder::begin_focus_subgroup()
{
    push_container(new gui_focus_subgroup(-1, open_parent(), m_style ? m_style->focus_image() : std::string(), false));
}

// Creates two nested widgets: the scroll controller sits under the open container, and its inner
// scroller is pushed, so that later children go into the part that scrolls. Afterwards the last
// widget is the scroller, not the controller.
void gui_layout_builder::begin_scroll_area(bool horizontal, bool vertical, const std::string& background)
{
    auto* area = new gui_scroll_controller(horizontal, vertical, scaled_image_name(background), open_parent(), m_style);
    // Must come before the push, which would otherwise make the inner scroller the root and leave
    // the controller around it out of the installed tree.
    if (!m_root) m_root = area;
    push_container(area->scroller());
}

void gui_layout_builder::begin_vertical_scroll_area() { begin_scroll_area(false, true, std::string()); }

// Call it while the scroll area itself is on top, before opening a column inside it. Unlike the
// other container settings, it does nothing when the open container is of another kind.
void gui_layout_builder::set_scroll_area_keys(const std::string& focus_image)
{
    auto* view = dynamic_cast<gui_scroller*>(current());
    if (!view || !view->owner()) return;
    gui_scroll_controller* area = view->owner();
    area->set_focus_image(scaled_image_name(focus_image));
    // The ring goes on the outer controller, which also gets the focus image, and not on the
    // scroller that is open.
    area->add_decorator(std::make_unique<gui_decorator_focus_ring>(area, scaled_image_name(focus_image), 0));
}

// Opens a container in spite of its name, as add_switcher and add_mouse_catcher do, so each needs
// a matching end_container.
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

// The spacing between children is derived from the padding along the axis: left 4 and right 6 put
// 10 between the children of a row. The scaled values are summed, so 5 and 5 at scale 1.5 give 7 +
// 7 = 14, not 15.
void gui_layout_builder::set_padding(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top)
{
    gui_row_col& rc = current_as<gui_row_col>("row or column");
    const std::int32_t l = scaled(left), b = scaled(bottom), r = scaled(right), t = scaled(top);
    rc.set_padding_and_spacing(l, b, r, t, rc.axis() == GUI_AXIS_HORIZONTAL ? l + r : t + b);
}

// Call it before adding the child it is meant for, while the row or column is on top of the stack.
void gui_layout_builder::set_next_weight(float weight)
{
    current_as<gui_row_col>("row or column").set_next_weight(weight);
}

void gui_layout_builder::set_packer_padding(std::int32_t horizontal, std::int32_t vertical)
{
    current_as<gui_packer>("packer").set_padding(scaled(horizontal), scaled(vertical));
}

// The side is given to the packer ahead of the child, so call one of these before adding the
// widget or opening the container it is for. The packer itself must be on top, or the cast throws.
void gui_layout_builder::pack_left() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_LEFT); }
void gui_layout_builder::pack_bottom() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_BOTTOM); }
void gui_layout_builder::pack_right() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_RIGHT); }
void gui_layout_builder::pack_top() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_TOP); }
void gui_layout_builder::pack_fill() { current_as<gui_packer>("packer").set_next_side(GUI_PACK_FILL); }

// Takes a widget built elsewhere and moves it under the open container. With none open it keeps
// the parent it has and does not become the root; it is still the last widget, so settings reach
// it.
void gui_layout_builder::add_widget(gui_widget* w)
{
    if (current()) w->set_parent(current());
    m_last = w;
}

namespace {

// Leaf calls run this before creating anything, so a throw leaves no half-attached widget behind.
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

void gui_layout_builder::add_dropdown(std::int32_t id)
{
    need_container(current());
    // Tested before the widget is made, since the controller is what supplies the dropdown's
    // answers.
    if (!m_controller) throw std::logic_error("layout builder: a dropdown needs a controller to answer it");
    gui_text_style field, list;
    GUI_text_style_for_id(39, field);
    GUI_text_style_for_id(41, list);
    m_last = new gui_dropdown(id, "dropdown.png", "dropdown_expanded.png", "dropdown_expanded_bottom.png", m_controller,
                              current(), field, false, "button_rad_v11_dropdown.png", list);
}

template <typename T>
T& gui_layout_builder::last_as(const char* what) const
{
    // A null last widget fails the cast as well, so calling a setter straight after end_container
    // throws rather than doing nothing.
    T* w = dynamic_cast<T*>(m_last);
    if (!w) throw std::logic_error(std::string("layout builder: the last widget is not a ") + what);
    return *w;
}

// Records the widget and returns it with its own type, so the caller can go on setting it up
// without a cast.
template <typename T>
T* gui_layout_builder::leaf(T* w)
{
    m_last = w;
    return w;
}

std::string gui_layout_builder::default_focus_image() const { return m_style ? m_style->focus_image() : std::string(); }

namespace {

gui_text_style style_for_id(std::int32_t id)
{
    gui_text_style s;
    GUI_text_style_for_id(id, s);
    return s;
}

// The check-box and radio-button look: image at the left, text 4 right of it, one row per state.
void set_box_look(gui_basic_button* b)
{
    // A box held down while on shows as on: the dimmed row is the locked box's alone, so that a
    // pressed box and a locked one are told apart.
    constexpr int k_rows_of_state[GUI_button_states] = {2, 4, 3, 5, 5, 1, 0};
    b->set_rows(6);
    b->m_image_gap = 4;
    // States 3 and 4 share row 5. States 5 and 6 take rows 1 and 0, the pair that
    // set_last_checkbox_disabled_frames swaps.
    for (int st = 0; st < GUI_button_states; ++st) b->set_frame_row(st, k_rows_of_state[st]);
    // The gap is written straight into the field, so the size has to be marked for measuring again
    // here.
    b->invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

}  // namespace

// The text provider is made for this one label, and the final true makes the label delete it.
void gui_layout_builder::add_label(const std::string& text, std::int32_t style_id)
{
    need_container(current());
    leaf(new gui_text(-1, new gui_simple_text_provider(text), style_id, current(), true));
}

// Here the widget id is the text id the controller is asked for. The final false matters: the
// controller serves many widgets and must not be deleted with a label.
void gui_layout_builder::add_bound_label(std::int32_t id, std::int32_t style_id)
{
    need_container(current());
    leaf(new gui_text(id, m_controller, style_id, current(), false));
}

// The binding stays the caller's and must live as long as the label, which asks it again at each
// measure and draw.
void gui_layout_builder::add_provider_label(abstract_2_way_binding_provider* binding, std::int32_t style_id)
{
    need_container(current());
    leaf(new gui_text(-1, binding, style_id, current(), false));
}

void gui_layout_builder::add_image(const std::string& name, std::int32_t h_mode, std::int32_t v_mode, float alpha,
                                   std::int32_t aspect, bool clip)
{
    need_container(current());
    // The image widget owns its provider by default, so the one created here is deleted with it.
    auto* img = leaf(new gui_image(current(), clip ? static_cast<std::uint32_t>(GUI_STYLE_CLIP) : 0u,
                                   new gui_simple_image_provider(scaled_image_name(name)), h_mode, v_mode, aspect));
    img->set_alpha(alpha);
}

void gui_layout_builder::add_image_placard(const std::string& name)
{
    need_container(current());
    // With a null provider there is no caption, so the text key 0 is never asked for. Fit 0 makes
    // the picture's natural size count in the layout.
    leaf(new gui_placard(0, nullptr, scaled_image_name(name), 0, current(), GUI_get_font(0)));
}

void gui_layout_builder::add_action_button(const std::string& image, std::int32_t command, const std::string& text,
                                           std::int32_t style_id, bool has_disabled_frame, bool stretch,
                                           std::int32_t aspect, bool has_hover_frame, gui_command_provider* commands)
{
    need_container(current());
    // A provider passed by the caller takes the place of the controller for this button alone.
    gui_command_provider* p = commands ? commands : m_controller;
    auto* b = leaf(new gui_action_button(current(), scaled_image_name(image), default_focus_image(), command,
                                         has_disabled_frame, stretch, p, style_for_id(style_id), aspect,
                                         has_hover_frame));
    // Gives all states the same text; set_last_button_state_text can then change a single one, and
    // must come after this.
    b->set_all_texts(text);
}

void gui_layout_builder::add_dynamic_text_button(const std::string& image, std::int32_t command, std::int32_t style_id,
                                                 bool has_disabled_frame, bool stretch, std::int32_t aspect,
                                                 bool has_hover_frame)
{
    need_container(current());
    // The controller is passed to this button twice and no fixed text is set, so there is nothing
    // to fall back on without it.
    if (!m_controller) throw std::logic_error("layout builder: a dynamic-text button needs a controller");
    leaf(new gui_action_button_dynamic_text(current(), image, default_focus_image(), command, has_disabled_frame,
                                            stretch, m_controller, style_for_id(style_id), aspect, has_hover_frame,
                                            m_controller));
}

void gui_layout_builder::add_checkbox(const std::string& text, std::int32_t control, std::int32_t style_id)
{
    need_container(current());
    auto* b = leaf(new gui_toggle_button(current(), scaled_image_name("dg_checkbox.png"), default_focus_image(),
                                         control, true, false, m_controller, style_for_id(style_id)));
    // Applied after construction so that its six rows and state table replace what the constructor
    // set up from its flags.
    set_box_look(b);
    b->set_all_texts(text);
}

// Like add_checkbox, but the binding stands in for the controller and the control id is -1. The
// caller keeps the binding and must let it outlive the button.
void gui_layout_builder::add_bound_checkbox(const std::string& text, abstract_2_way_binding_provider* binding,
                                            std::int32_t style_id)
{
    need_container(current());
    auto* b = leaf(new gui_toggle_button(current(), scaled_image_name("dg_checkbox.png"), default_focus_image(), -1,
                                         true, false, binding, style_for_id(style_id)));
    set_box_look(b);
    b->set_all_texts(text);
}

void gui_layout_builder::add_radio_button(const std::string& text, std::int32_t group, std::int32_t choice,
                                          std::int32_t style_id, const std::string& focus_image)
{
    need_container(current());
    gui_text_style style = style_for_id(style_id);
    OGL_font* font = style.font.get_font();
    // A box height of exactly 16 still takes the small picture, and so does a style without a
    // font.
    const bool large = font && font->box_height() > 16.0f;
    auto* b = leaf(new gui_radio_button(current(),
                                        scaled_image_name(large ? "dg_radiobutton_large.png" : "dg_radiobutton.png"),
                                        focus_image, group, choice, false, m_controller, style, true, false));
    set_box_look(b);
    b->set_all_texts(text);
}

void gui_layout_builder::add_slider(std::int32_t control, const std::string& handle, const std::string& track,
                                    const std::string& track_hover, const std::string& fill,
                                    const std::string& fill_hover, bool vertical, std::int32_t length)
{
    need_container(current());
    // The length is multiplied as a float, without the cut made by scaled(): 25 at scale 1.5 is
    // passed as 37.5, not 37.
    leaf(new gui_slider(control, m_controller, scaled_image_name(handle), scaled_image_name(track),
                        scaled_image_name(track_hover), scaled_image_name(fill), scaled_image_name(fill_hover),
                        default_focus_image(), vertical, static_cast<float>(length) * m_scale, 0.4f, current(), false));
}

void gui_layout_builder::add_graph_slider(gui_controls_provider* value, const std::string& background,
                                          const std::string& fill, gui_controls_provider* centre_switch)
{
    need_container(current());
    // The id is -1 because the value comes from the provider passed in, not from the controller.
    leaf(new gui_graph_slider(-1, value, scaled_image_name(background), scaled_image_name(fill), current(),
                              centre_switch));
}

void gui_layout_builder::set_label_alignment(std::int32_t alignment)
{
    last_as<gui_text>("label").set_alignment(alignment);
}

// Labels start out wrapping and then ask for only 10 plus margins; turning wrapping off makes them
// ask for the width of their text. Set it while building, before the first measure.
void gui_layout_builder::set_label_wrap(bool wrap) { last_as<gui_text>("label").set_wrap(wrap); }

void gui_layout_builder::set_last_button_state_text(std::int32_t state, const std::string& text,
                                                    std::int32_t color_index)
{
    last_as<gui_basic_button>("button").set_state_text(state, text, color_index);
}

// Shares the minimum width with set_last_button_min_size, so the later of the two calls decides
// it. The fields are written directly, hence the explicit invalidate.
void gui_layout_builder::set_last_button_width_and_margin(std::int32_t min_width, std::int32_t margin)
{
    auto& b = last_as<gui_basic_button>("button");
    b.m_min_width = scaled(min_width);
    b.m_text_margin = scaled(margin);
    b.invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

void gui_layout_builder::set_last_button_min_size(std::int32_t min_width, std::int32_t min_height)
{
    auto& b = last_as<gui_basic_button>("button");
    b.m_min_width = scaled(min_width);
    b.m_min_height = scaled(min_height);
    b.invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

void gui_layout_builder::set_last_button_wrap(bool wrap)
{
    auto& b = last_as<gui_basic_button>("button");
    b.m_wrap = wrap;
    b.invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

void gui_layout_builder::set_last_button_default() { last_as<gui_basic_button>("button").m_default = true; }

// Swaps the rows that set_box_look gave to states 5 and 6: state 5 now shows row 0 and state 6 row
// 1.
void gui_layout_builder::set_last_checkbox_disabled_frames()
{
    auto& b = last_as<gui_toggle_button>("check box");
    b.set_frame_row(5, 0);
    b.set_frame_row(6, 1);
    b.invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
}

// A text label or image widget also passes its id to its provider, so a new id changes which text
// or picture is asked for.
void gui_layout_builder::set_last_id(std::int32_t id) { last_or_fail().set_id(id); }
void gui_layout_builder::set_last_help_text(const std::string& text) { last_or_fail().set_help_text(text); }
void gui_layout_builder::set_last_focus_image(const std::string& name)
{
    last_or_fail().set_focus_image(scaled_image_name(name));
}

void gui_layout_builder::add_focus_ring(const std::string& image, std::int32_t always)
{
    gui_widget& w = last_or_fail();
    // The widget takes ownership of the decorator, which keeps a plain pointer back to it; the two
    // go away together.
    w.add_decorator(std::make_unique<gui_decorator_focus_ring>(&w, scaled_image_name(image), always));
}

void gui_layout_builder::add_rounded_background(std::int32_t radius, std::int32_t color_index, float alpha)
{
    gui_widget& w = last_or_fail();
    w.add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(&w, radius, color_index, alpha));
}

// Goes behind whatever was added last: straight after begin_column that is the column, but after
// the column's first child it is the child.
void gui_layout_builder::add_solid_background(std::int32_t color_index, float alpha)
{
    gui_widget& w = last_or_fail();
    w.add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(&w, color_index, alpha));
}

void gui_layout_builder::install_root()
{
    // The root is the first container or scroll area opened. A widget passed to add_widget with
    // nothing open does not count as one.
    if (!m_controller || !m_root) throw std::logic_error("layout builder: installing needs a controller and a root");
    m_controller->set_root_widget(m_root);
}

// ---- Text boxes --------------------------------------------------------------------------------

void gui_layout_builder::add_text_box(std::int32_t id, std::int32_t font_type, std::int32_t line_mode,
                                      std::int32_t width, bool commit_every_key, std::int32_t inset, bool spacious,
                                      const std::string& label)
{
    need_container(current());
    // The width follows the builder's scale, while the inset is passed on as given.
    auto* box = leaf(new gui_edit_text(id, m_controller, GUI_get_font(font_type), current(), commit_every_key,
                                       line_mode, scaled(width), inset,
                                       spacious ? "fill_box_text_spacious.png" : "fill_box_text.png"));
    box->set_label(label);
}

void gui_layout_builder::set_last_text_box_caret_color(std::int32_t c)
{
    // Like the other text box settings below, this throws unless the text box was the last widget
    // added.
    last_as<gui_edit_text>("text box").set_caret_color(c);
}
void gui_layout_builder::set_last_text_box_focused_color(std::int32_t c)
{
    last_as<gui_edit_text>("text box").set_focused_text_color(c);
}
void gui_layout_builder::set_last_text_box_color(std::int32_t c)
{
    last_as<gui_edit_text>("text box").set_text_color(c);
}
void gui_layout_builder::set_last_text_box_selection_color(std::int32_t c)
{
    last_as<gui_edit_text>("text box").set_selection_color(c);
}
void gui_layout_builder::set_last_text_box_keys(std::int32_t mode)
{
    // Only mode 1 restricts the keys; any other value gives the full editing set.
    last_as<gui_edit_text>("text box").set_key_mask(mode == 1 ? GUI_KEYS_EDIT_RESTRICTED : GUI_KEYS_EDIT);
}

// Needs a builder with a controller. Neither this nor the two bind calls touch the stack or the
// last widget, so they can stand between a widget and its settings.
void gui_layout_builder::on_click(std::int32_t id, std::function<void()> click)
{
    m_controller->on_click(id, std::move(click));
}

void gui_layout_builder::bind(std::int32_t id, std::function<float()> value, std::function<void(float)> set_value)
{
    // The callables are kept beyond this call, so what they capture by reference must outlive the
    // controller's use of them.
    m_controller->bind(id, std::move(value), std::move(set_value));
}

void gui_layout_builder::bind_text(std::int32_t id, std::function<std::string()> text,
                                   std::function<bool(const std::string&)> set_text)
{
    m_controller->bind_text(id, std::move(text), std::move(set_text));
}
