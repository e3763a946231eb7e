/*
 * Builds the installer's standard widgets by driving a layout builder. Most helpers add one
 * widget, then adjust it through the builder's set_last calls, so each adjustment has to come
 * before the next widget is added. Helpers that open a row, column or packer close it before they
 * return, with the centred window as the exception: its begin function leaves four containers open
 * for the caller's content, and its end function closes them. The popup function works on window
 * managers instead of a builder, and puts the focus on the default button that the centred window
 * marks.
 */
#include "core/GUI/GUI_style_kit.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"
#include "messaging/UTL_notifiable.h"

#include <cstdint>

// The style and colour ids used by the kit are meant for this table, so its helpers belong on a
// builder made here or on one given the same table.
gui_layout_builder STYLE_init_builder(gui_widget_controller* controller)
{
    return gui_layout_builder(controller, &GUI_installer_style_table(), 1.0f);
}

// ---- Buttons ----

namespace {

// Common path of the minor and tertiary buttons, which differ in their images, their default text
// style and, for the size overloads, their margin.
void add_text_button(gui_layout_builder& b, const char* image, const char* focus_image, const std::string& text,
                     std::int32_t command, std::int32_t minimum_width, std::int32_t margin, std::int32_t style_id)
{
    // The fifth argument says that the image has no disabled frame, so a disabled button differs
    // only by the grey text set below.
    b.add_action_button(image, command, text, style_id, false, true, 0, true, nullptr);
    // Disabled and disabled-and-on keep the text in grey.
    b.set_last_button_state_text(5, text, STYLE_DISABLED_TEXT_COLOR);
    b.set_last_button_state_text(6, text, STYLE_DISABLED_TEXT_COLOR);
    b.set_last_button_width_and_margin(minimum_width, margin);
    // The focus ring is a separate image, chosen by the caller to go with the button's look.
    b.set_last_focus_image(focus_image);
}

}  // namespace

void STYLE_add_minor_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                            std::int32_t minimum_width, std::int32_t margin, std::int32_t style_id)
{
    add_text_button(b, "button_minor.png", "focus_res_minor.png", text, command, minimum_width, margin, style_id);
}

void STYLE_add_tertiary_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                               std::int32_t minimum_width, std::int32_t margin, std::int32_t style_id)
{
    add_text_button(b, "button_tertiary.png", "focus_res_tertiary.png", text, command, minimum_width, margin, style_id);
}

// The width goes in through the shared helper together with the margin; the second call repeats it
// because the minimum size takes width and height as a pair.
void STYLE_add_minor_button(gui_layout_builder& b, const std::string& text, std::int32_t command, STYLE_min_size size,
                            std::int32_t style_id)
{
    add_text_button(b, "button_minor.png", "focus_res_minor.png", text, command, size.width, 10, style_id);
    b.set_last_button_min_size(size.width, size.height);
}

void STYLE_add_tertiary_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                               STYLE_min_size size, std::int32_t style_id)
{
    add_text_button(b, "button_tertiary.png", "focus_res_tertiary.png", text, command, size.width, 12, style_id);
    b.set_last_button_min_size(size.width, size.height);
}

// Unlike the fixed-text buttons, the image name comes from the caller, so has_disabled_frame has
// to agree with the frames that image really holds.
void STYLE_add_dynamic_text_button(gui_layout_builder& b, const std::string& image, std::int32_t command,
                                   std::int32_t minimum_width, std::int32_t margin, bool has_disabled_frame,
                                   std::int32_t style_id, const std::string& focus_image)
{
    b.add_dynamic_text_button(image, command, style_id, has_disabled_frame, true, 0, true);
    b.set_last_button_width_and_margin(minimum_width, margin);
    // The provider's text replaces every state's text before drawing; only the grey remains.
    b.set_last_button_state_text(5, "", STYLE_DISABLED_TEXT_COLOR);
    b.set_last_button_state_text(6, "", STYLE_DISABLED_TEXT_COLOR);
    b.set_last_focus_image(focus_image);
}

// One flag picks both the image and the disabled-frame setting, so the two cannot disagree: true
// gives the disableable image with its frame, false the plain image without one.
void STYLE_add_minor_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable,
                                        std::int32_t minimum_width, std::int32_t margin)
{
    STYLE_add_dynamic_text_button(b, disableable ? "button_minor_disableable.png" : "button_minor.png", command,
                                  minimum_width, margin, disableable, STYLE_MINOR_TEXT, "focus_res_minor.png");
}

void STYLE_add_minor_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable,
                                        STYLE_min_size size)
{
    // The two ints select the overload with a width and a margin; the height has no place there
    // and follows in the next call.
    STYLE_add_minor_button_disableable(b, command, disableable, size.width, 10);
    b.set_last_button_min_size(size.width, size.height);
}

void STYLE_add_tertiary_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable)
{
    STYLE_add_dynamic_text_button(b, disableable ? "button_tertiary_disableable.png" : "button_tertiary.png", command,
                                  15, 10, disableable, STYLE_TERTIARY_TEXT, "focus_res_tertiary.png");
}

void STYLE_add_icon_button(gui_layout_builder& b, const std::string& image, std::int32_t command, bool has_hover_frame,
                           bool has_disabled_frame)
{
    // The flags change places on the way in: the disabled frame goes fifth and the hover frame
    // eighth, although this function takes hover first. Both are bools, so a swap would compile
    // unnoticed.
    b.add_action_button(image, command, "", 2, has_disabled_frame, false, 1, has_hover_frame, nullptr);
    b.set_last_focus_image("focus_res_tertiary.png");
}

void STYLE_add_text_button(gui_layout_builder& b, const std::string& image, std::int32_t command)
{
    STYLE_add_icon_button(b, image, command, true, false);
}

// ---- Check boxes ----

namespace {

// Finishing shared by all check boxes of the kit. It acts on the builder's last widget, so it must
// run straight after the check box is added and before its row is closed.
void finish_checkbox(gui_layout_builder& b, const std::string& help_text, bool wrap)
{
    b.set_last_checkbox_disabled_frames();
    b.set_last_focus_image("focus_res_checkbox.png");
    // An empty help text leaves the check box without this setting altogether.
    if (!help_text.empty()) b.set_last_help_text(help_text);
    b.set_last_button_wrap(wrap);
}

}  // namespace

void STYLE_add_bound_checkbox(gui_layout_builder& b, const std::string& text, abstract_2_way_binding_provider* binding,
                              const std::string& help_text, bool wrap)
{
    // The free-standing check box uses text style 43, while those in the row helpers use 42.
    b.add_bound_checkbox(text, binding, 43);
    finish_checkbox(b, help_text, wrap);
}

void STYLE_add_checkbox_row(gui_layout_builder& b, const std::string& text, std::int32_t control_id,
                            const std::string& help_text, bool fill)
{
    b.begin_row(fill ? GUI_ALIGN_FILL : GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "Checkbox frame");
    b.add_checkbox(text, control_id, 42);
    // The fill flag is passed on as wrap: a filled row gives the text a width to break at, while a
    // left-aligned row keeps it on one line.
    finish_checkbox(b, help_text, fill);
    b.end_container();
}

void STYLE_add_bound_checkbox_row(gui_layout_builder& b, const std::string& text,
                                  abstract_2_way_binding_provider* binding, const std::string& help_text, bool fill,
                                  std::int32_t row_id)
{
    b.begin_row(fill ? GUI_ALIGN_FILL : GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "Checkbox frame");
    // This has to come before the check box is added, or the id would land on the check box
    // instead of the row. 0 is a valid id; a negative one leaves the row as it is.
    if (row_id >= 0) b.set_last_id(row_id);
    b.add_bound_checkbox(text, binding, 42);
    finish_checkbox(b, help_text, fill);
    b.end_container();
}

// ---- Headers and bars ----

namespace {

// Opens the header column that end_block_header closes. Exactly one label belongs between the two
// calls, because the closing half first sets the alignment and wrapping of the last label.
void begin_block_header(gui_layout_builder& b)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Block header");
    b.set_padding(0, 0, 0, 8);
}

// After the title label.
void end_block_header(gui_layout_builder& b, bool no_gap)
{
    b.set_label_alignment(0);
    b.set_label_wrap(false);
    b.add_image_placard("separator_hor_tight.png");
    // no_gap drops only this extra 8; the padding of 8 set when the column was opened stays.
    if (!no_gap) b.add_vertical_gap(8);
    b.end_container();
}

}  // namespace

void STYLE_add_block_header(gui_layout_builder& b, const std::string& title, bool no_gap)
{
    begin_block_header(b);
    b.add_label(title, STYLE_HEADER_TEXT);
    end_block_header(b, no_gap);
}

void STYLE_add_bound_block_header(gui_layout_builder& b, std::int32_t widget_id, bool no_gap)
{
    begin_block_header(b);
    b.add_bound_label(widget_id, STYLE_HEADER_TEXT);
    end_block_header(b, no_gap);
}

void STYLE_add_dropdown_button(gui_layout_builder& b, std::int32_t widget_id)
{
    b.add_dropdown(widget_id);
    b.set_last_focus_image("focus_res_tertiary.png");
}

void STYLE_add_dropdown(gui_layout_builder& b, const std::string& label, std::int32_t widget_id,
                        std::int32_t label_percentage)
{
    b.begin_weighted_row(GUI_ALIGN_FILL, "Dropdown container");
    // A weight applies to the next child only, so it is set again before the dropdown. A
    // label_percentage of 40 gives weights 40 and 60; the value should stay within 0 to 100, since
    // the second weight is what remains of 100.
    b.set_next_weight(static_cast<float>(label_percentage));
    // The label sits in a row of its own, which takes the weight and keeps the text centred in
    // height beside the dropdown.
    b.begin_row(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "Usage label");
    b.add_label(label, 43);
    b.set_label_wrap(false);
    b.end_container();
    b.set_next_weight(static_cast<float>(100 - label_percentage));
    STYLE_add_dropdown_button(b, widget_id);
    b.end_container();
}

// ---- Text fields ----

namespace {

// Shared by the editable text and the file name field, so that their boxes look alike.
constexpr std::int32_t k_text_box_font = 9;
constexpr std::int32_t k_text_box_inset = 4;

}  // namespace

void STYLE_add_editable_text(gui_layout_builder& b, const std::string& heading, const std::string& note,
                             std::int32_t widget_id, std::int32_t width_in_characters, bool alternative_styles,
                             bool commit_every_key)
{
    b.begin_packer("Heading and text label");
    // Without a heading nothing is packed at the left, and the packer holds just the right-hand
    // row.
    if (!heading.empty()) {
        b.pack_left();
        b.begin_row(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "Editable text heading");
        b.add_label(heading, alternative_styles ? 44 : 43);
        b.set_label_wrap(false);
        b.end_container();
    }
    b.pack_right();
    b.begin_row_plain(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, "Editable text text box");
    // The product is cut to whole pixels before the 4 is added: 20 characters give 170 + 4 = 174,
    // and 5 give 42.5, cut to 42, + 4 = 46.
    const auto width = 4 + static_cast<std::int32_t>(8.5 * width_in_characters);
    b.add_text_box(widget_id, k_text_box_font, 0, width, commit_every_key, k_text_box_inset, false,
                   heading + " text_box");
    STYLE_style_last_text_box(b);
    if (!note.empty()) {
        b.add_horizontal_gap(8);
        b.add_label(note, alternative_styles ? 46 : 45);
        b.set_label_wrap(false);
        b.set_label_alignment(0);
    }
    // Closes the text box row; the next call closes the packer around it.
    b.end_container();
    b.end_container();
}

void STYLE_add_file_name_field(gui_layout_builder& b, const std::string& label, std::int32_t text_box_id,
                               std::int32_t path_label_id, const std::string& button_text, std::int32_t button_command,
                               std::int32_t key_mode)
{
    b.begin_weighted_row(GUI_ALIGN_FILL, "File name container");
    // A long caption (German, French) breaks in its column rather than running into the box.
    b.set_padding_and_spacing(0, 0, 0, 0, 12);
    // The weights 34 and 66 add up to 100 and split the row between the caption and the column
    // with the box, the path and the button.
    b.set_next_weight(34);
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Label frame");
    b.add_label(label, 43);
    b.set_label_wrap(true);
    b.end_container();
    b.set_next_weight(66);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Filename and path");
    b.set_padding_and_spacing(0, 0, 0, 0, 8);
    // Width 4: the column stretches the box to its own width.
    b.add_text_box(text_box_id, k_text_box_font, 0, 4, true, k_text_box_inset, false, label + " text_box");
    STYLE_style_last_text_box(b);
    b.set_last_text_box_keys(key_mode);
    // The path label must stay the last widget until the next statement, which casts it to
    // gui_text without a check; a widget added in between would be cast to the wrong type.
    b.add_bound_label(path_label_id, 7);
    // A long path is shortened in its middle, never cut inside a folder's name; the tip shows it whole.
    static_cast<gui_text*>(b.last_widget())->set_elide_middle(true);
    b.begin_row(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, "Change destination button frame");
    STYLE_add_tertiary_button(b, button_text, button_command, 15, 12);
    // Closes the button's row, then the column, then the weighted row.
    b.end_container();
    b.end_container();
    b.end_container();
}

// Acts on the text box added last, so callers run it right after add_text_box. The ordinary and
// the focused colour are the same id, so taking the focus changes the ring and not the text.
void STYLE_style_last_text_box(gui_layout_builder& b)
{
    b.set_last_focus_image("focus_res_tertiary.png");
    b.set_last_text_box_focused_color(33);
    b.set_last_text_box_color(33);
    b.set_last_text_box_caret_color(33);
    b.set_last_text_box_selection_color(34);
}

void STYLE_add_graph_slider(gui_layout_builder& b, gui_controls_provider* value, gui_controls_provider* centre_switch)
{
    b.add_graph_slider(value, "slider_bg_graph.png", "slider_fg_h_hover.png", centre_switch);
}

void STYLE_add_progress_bar(gui_layout_builder& b, gui_controls_provider* value, std::int32_t label_id)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Progress bar container");
    // A null centre switch means that the bar never fills from the middle.
    STYLE_add_graph_slider(b, value, nullptr);
    b.set_last_focus_image("");
    // 0 counts as a real label id, so a caller that wants no label has to pass a negative one.
    if (label_id >= 0) {
        b.add_bound_label(label_id, 8);
        b.set_label_wrap(false);
        b.set_label_alignment(1);
    }
    b.end_container();
}

// ---- Frames ----

void STYLE_begin_centered_window(gui_layout_builder& b, const std::string& title, const std::string& main_text,
                                 std::int32_t main_id, const std::string& second_text, std::int32_t second_id,
                                 const std::string& left_text, std::int32_t left_id, std::int32_t width_percentage)
{
    // The percentage is kept in the builder because STYLE_end_centered_window reads it back to
    // size the right-hand spacer. Content built between the two calls must not change it.
    b.set_window_width_percentage(width_percentage);
    // Integer division, done the same way in the end function, so both sides match: 50 gives 25
    // and 25, and 55 gives 22 and 22.
    const float side = static_cast<float>((100 - width_percentage) / 2);

    b.begin_weighted_row(GUI_ALIGN_FILL, "Outer hdiv");
    b.add_solid_background(41, 1.0f);
    b.set_next_weight(side);
    b.add_flexible_spacer();
    b.set_next_weight(static_cast<float>(width_percentage));

    // Down, the box is as tall as what it holds and the margins above and below share the rest:
    // in a large window a short question is no tall, mostly empty panel.
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Outer vdiv");
    // A box taller than the window shrinks to it; its content scrolls or clips inside.
    static_cast<gui_row_col*>(b.current())->set_fit_children(true);
    b.set_next_weight(1);
    b.add_flexible_spacer();
    // Weight 0 leaves the box at its own height, while the spacers of weight 1 above and below
    // share the rest: a box of 200 in a height of 600 gets 200 on either side.
    b.set_next_weight(0);

    // The box row must fill along its axis, so it is opened with a fill alignment.
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "");
    b.set_padding(16, 16, 16, 8);
    b.add_rounded_background(8, 43, 1.0f);

    b.begin_packer("Centered window inner packer");
    b.pack_top();
    STYLE_add_block_header(b, title, false);

    if (main_id > 0 || second_id > 0 || left_id > 0) {
        b.pack_bottom();
        b.begin_packer("Bottom packer");
        // A translation too long for one line puts the buttons on two, never one over another.
        static_cast<gui_packer*>(b.current())->set_stack_when_narrow(16);
        b.pack_left();
        // A left id of 0 still gives a button here, although it does not open the button row by
        // itself; pass a negative id for no left button.
        if (left_id >= 0) {
            STYLE_add_tertiary_button(b, left_text, left_id, 15, 12);
            // Replaces the minimum width 15 and margin 12 just passed, as is done for the other
            // buttons of this row, so they share one minimum width.
            b.set_last_button_width_and_margin(60, 16);
        }
        b.pack_right();
        b.begin_row_plain(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, "");
        b.set_padding_and_spacing(0, 0, 0, 0, 16);
        if (!second_text.empty()) {
            // The squisher is a container that shows or hides the second button, so it needs its
            // own end_container below.
            b.add_squisher(second_id);
            STYLE_add_tertiary_button(b, second_text, second_id, 15, 12);
            b.set_last_button_width_and_margin(60, 16);
            b.end_container();
        }
        // With an empty main text the button takes its text from the controller through main_id,
        // so the caption can change while the window is open.
        if (!main_text.empty()) STYLE_add_minor_button(b, main_text, main_id, 15, 10);
        else STYLE_add_minor_button_disableable(b, main_id, false, 15, 10);
        b.set_last_button_width_and_margin(60, 16);
        // One ring, on the button that holds the focus: the main button when the window opens.
        b.set_last_button_default();
        b.end_container();
        b.end_container();
        // Still packed from the bottom of the inner packer, so the gap, the separator and the
        // second gap stack upwards above the buttons.
        b.add_vertical_gap(8);
        b.add_image_placard("separator_hor_tight.png");
        b.add_vertical_gap(8);
    }
    // Sets the packing for what the caller adds next: its content takes the space left between the
    // header and the button row.
    b.pack_fill();
}

// Closes the four containers in the reverse order of their opening, so the caller must have closed
// all its own first. The spacers added on the way balance those placed above and to the left of
// the box.
void STYLE_end_centered_window(gui_layout_builder& b)
{
    b.end_container();  // inner packer
    b.end_container();  // box row
    b.set_next_weight(1);
    b.add_flexible_spacer();
    b.end_container();  // outer column
    b.set_next_weight(static_cast<float>((100 - b.window_width_percentage()) / 2));
    b.add_flexible_spacer();
    b.end_container();  // outer row
}

void STYLE_begin_popup_window(gui_widget_controller* controller, std::int32_t width, std::int32_t height,
                              std::int32_t layer)
{
    // The cast gives null when the root controller is absent or of another type, and the
    // process-wide manager then takes over. root_mgr is kept apart because the focus step below
    // depends on which case it was.
    auto* root_mgr = dynamic_cast<gui_floating_window_mgr*>(GUI_get_root_controller());
    gui_floating_window_mgr* mgr = root_mgr ? root_mgr : GUI_window_mgr();
    // The window has to be opened first, since the calls after it find it by its controller.
    mgr->open_window(controller, layer, 1, false);
    // Only the size matters here; the centred mode set next decides the position.
    mgr->set_window_rect(controller, {0, 0, width, height});
    mgr->set_window_mode_of(controller, GUI_MODE_CENTERED, -1);
    mgr->set_window_visible(controller, true, GUI_TRANSITION_FADE, 0.25f);
    mgr->fit_window_to_monitor(controller);
    // The focus moves only when the root controller is itself the manager. The default button is
    // tried after the top controller has accepted the focus; if there is none, the focus stays
    // where it is.
    if (root_mgr && GUI_take_focus(controller->top_controller()))
        // The ring opens on its default button (the confirm), as a dialog's does.
        if (gui_basic_button* button = GUI_find_default_button(controller->root_widget())) GUI_take_focus(button);
    // Sent in both manager cases, once the window is set up. The controller travels as an integer,
    // so a receiver has to cast it back to the same pointer type.
    UTL_notify_all(3, 0, reinterpret_cast<std::intptr_t>(controller));
}
