#pragma once
// The installer's look in one place: ready-made buttons, check boxes, headers, text fields, bars,
// the centred dialog frame and the popup window, each added through a layout builder. The kit
// keeps no state; sizes are pixels before the builder's scale.
//
// Buttons take (text, command id, minimum width, margin): the margin is kept on each side of the
// text. The text style is the kit's unless a caller asks for another one.
//
// The installer's screens size their buttons by a minimum width and height instead: they pass a
// STYLE_min_size, which keeps the kit's margin (10 for the minor look, 12 for the tertiary one).
// A distinct type rather than a second pair of ints, so that no caller's margin is ever read as a
// height. STYLE_add_text_button is the image-only button (the settings gear): the icon button
// with a hover frame.
#include "core/GUI/GUI_layout_builder.h"

#include <cstdint>
#include <string>

class abstract_2_way_binding_provider;
class gui_controls_provider;
class gui_widget_controller;

// Text styles and colours the kit fixes.
enum : std::int32_t {
    STYLE_MINOR_TEXT = 32,
    STYLE_TERTIARY_TEXT = 35,
    STYLE_DISABLED_TEXT_COLOR = 36,
    STYLE_HEADER_TEXT = 29,
};

// A button's minimum size, pixels before the builder's scale.
struct STYLE_min_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A builder for the controller with the installer's style table at scale 1.0.
gui_layout_builder STYLE_init_builder(gui_widget_controller* controller);

// ---- Buttons ----
void STYLE_add_minor_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                            std::int32_t minimum_width, std::int32_t margin, std::int32_t style_id = STYLE_MINOR_TEXT);
void STYLE_add_tertiary_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                               std::int32_t minimum_width, std::int32_t margin,
                               std::int32_t style_id = STYLE_TERTIARY_TEXT);
void STYLE_add_minor_button(gui_layout_builder& b, const std::string& text, std::int32_t command, STYLE_min_size size,
                            std::int32_t style_id = STYLE_MINOR_TEXT);
void STYLE_add_tertiary_button(gui_layout_builder& b, const std::string& text, std::int32_t command,
                               STYLE_min_size size, std::int32_t style_id = STYLE_TERTIARY_TEXT);
// Its text is the controller's text for the command id, asked again before every drawing.
void STYLE_add_dynamic_text_button(gui_layout_builder& b, const std::string& image, std::int32_t command,
                                   std::int32_t minimum_width, std::int32_t margin, bool has_disabled_frame,
                                   std::int32_t style_id, const std::string& focus_image);
void STYLE_add_minor_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable,
                                        std::int32_t minimum_width, std::int32_t margin);
void STYLE_add_minor_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable,
                                        STYLE_min_size size);
void STYLE_add_tertiary_button_disableable(gui_layout_builder& b, std::int32_t command, bool disableable);
void STYLE_add_icon_button(gui_layout_builder& b, const std::string& image, std::int32_t command, bool has_hover_frame,
                           bool has_disabled_frame);
// An image-only action button with a hover frame and no disabled frame.
void STYLE_add_text_button(gui_layout_builder& b, const std::string& image, std::int32_t command);

// ---- Check boxes ----
void STYLE_add_bound_checkbox(gui_layout_builder& b, const std::string& text, abstract_2_way_binding_provider* binding,
                              const std::string& help_text, bool wrap);
// A row "Checkbox frame" holding one check box; fill stretches the row and wraps the text.
void STYLE_add_checkbox_row(gui_layout_builder& b, const std::string& text, std::int32_t control_id,
                            const std::string& help_text, bool fill);
// A row id of 0 or more becomes the row's widget id.
void STYLE_add_bound_checkbox_row(gui_layout_builder& b, const std::string& text,
                                  abstract_2_way_binding_provider* binding, const std::string& help_text, bool fill,
                                  std::int32_t row_id);

// ---- Headers and bars ----
// The title, a separator 8 below it and, unless no_gap, 16 between the separator and what follows.
void STYLE_add_block_header(gui_layout_builder& b, const std::string& title, bool no_gap);
void STYLE_add_bound_block_header(gui_layout_builder& b, std::int32_t widget_id, bool no_gap);
// A dropdown answered by the controller for the widget id.
void STYLE_add_dropdown_button(gui_layout_builder& b, std::int32_t widget_id);
// A weighted row "Dropdown container": the label takes label_percentage of the width, the
// dropdown the rest.
void STYLE_add_dropdown(gui_layout_builder& b, const std::string& label, std::int32_t widget_id,
                        std::int32_t label_percentage);

// ---- Text fields ----
// A packer "Heading and text label": the heading (unless empty) at the left; at the right a
// single-line text box for the widget id, 4 + 8.5 pixels per character wide, then the note
// (unless empty). alternative_styles picks the second pair of text styles (44/46 for 43/45).
void STYLE_add_editable_text(gui_layout_builder& b, const std::string& heading, const std::string& note,
                             std::int32_t widget_id, std::int32_t width_in_characters, bool alternative_styles,
                             bool commit_every_key);
// A weighted row "File name container": the label on a third of the width; on the rest the
// name's text box (key mode as set_last_text_box_keys takes it), the path label and a button.
void STYLE_add_file_name_field(gui_layout_builder& b, const std::string& label, std::int32_t text_box_id,
                               std::int32_t path_label_id, const std::string& button_text, std::int32_t button_command,
                               std::int32_t key_mode);
// The installer's look for the last text box: its focus image and colours.
void STYLE_style_last_text_box(gui_layout_builder& b);

void STYLE_add_graph_slider(gui_layout_builder& b, gui_controls_provider* value, gui_controls_provider* centre_switch);
// A label id below 0 shows no label under the bar.
void STYLE_add_progress_bar(gui_layout_builder& b, gui_controls_provider* value, std::int32_t label_id);

// ---- Frames ----
// A box width_percentage of its parent wide and as high as its content, centred over a backdrop, with
// a header and a button row: left id >= 0 gives a button at the left; at the right the second
// button (shown while the controller's control value for its id is not 0) and the main button.
// The row is built only when some id is above 0. The caller's content fills the rest, then
// STYLE_end_centered_window closes the frame.
void STYLE_begin_centered_window(gui_layout_builder& b, const std::string& title, const std::string& main_text,
                                 std::int32_t main_id, const std::string& second_text, std::int32_t second_id,
                                 const std::string& left_text, std::int32_t left_id, std::int32_t width_percentage);
void STYLE_end_centered_window(gui_layout_builder& b);

// Shows the controller as a floating window of width x height on a layer, centred on the main
// window and fading in over 0.25 s. It opens on the root controller when that is a floating
// window manager, else on the process-wide one.
void STYLE_begin_popup_window(gui_widget_controller* controller, std::int32_t width, std::int32_t height,
                              std::int32_t layer);
