#pragma once
// Read-only searches of the live interface for the UI test commands: widgets by the text they
// show, buttons, checkboxes and text boxes, controllers by name, a controller's window, the point
// a widget is clicked at. Every search starts at the active root controller and its root widget.
// The results are borrowed: valid only while the trees stay as they are (within the frame); a
// command that keeps one across frames holds it as a CLI_widget_ref and asks live() before each use.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class gui_widget;
class gui_widget_controller;

using CLI_widget_list = std::vector<gui_widget*>;
using CLI_controller_list = std::vector<gui_widget_controller*>;

// Pre-order walks of the subtree: a widget is listed only when visible, but the walk passes on
// through invisible ones to their children. Texts match by containment, ASCII letters without case.
void CLI_collect_widgets_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out);
void CLI_collect_widgets_by_help_text(gui_widget* w, const std::string& text, CLI_widget_list& out);
void CLI_collect_buttons_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out);
void CLI_collect_checkboxes_by_text(gui_widget* w, const std::string& text, CLI_widget_list& out);
void CLI_collect_buttons(gui_widget* w, CLI_widget_list& out);
void CLI_collect_text_boxes(gui_widget* w, CLI_widget_list& out);

// The texts that visible widgets show (a button's own text where it shows no other), in
// pre-order, each once: what a failed expectation lists beside what it looked for.
std::vector<std::string> CLI_visible_texts();

// The active root widget, or null.
gui_widget* CLI_root_widget();
// Shown text, else help text, else button text: the first of these that finds anything.
void CLI_find_widgets_by_text(const std::string& text, CLI_widget_list& out);
// The visible widget whose whole text (shown text, or a button's own) is the text, ASCII letters
// without case: the last such button, else the last such widget, else null. What a pointer aims
// at: "Stop" is the button, not a message line that says "stop".
gui_widget* CLI_find_widget_to_point_at(const std::string& text);
// Visible text boxes whose caption is exactly the text.
CLI_widget_list CLI_find_text_boxes_by_caption(const std::string& text);
// Controllers of the active tree whose debug name equals the text, letters without case.
CLI_controller_list CLI_find_controllers_by_name(const std::string& name);
// The controller itself or its nearest ancestor that has a floating window, or null.
gui_widget_controller* CLI_window_controller_of(gui_widget_controller* c);
// The middle of the widget's rectangle, on ints truncated toward zero.
std::pair<double, double> CLI_widget_center(const gui_widget& w);
// Whether the widget is still in the active tree. Compares addresses only, so a widget that was
// deleted is never touched.
bool CLI_widget_alive(const gui_widget* w);
// A widget held across frames: its address and serial number. live() gives the widget only while
// that very widget is in the active tree, not one made later at the same address.
struct CLI_widget_ref {
    gui_widget* widget = nullptr;
    std::uint64_t serial = 0;
    CLI_widget_ref() = default;
    explicit CLI_widget_ref(gui_widget* w);
    gui_widget* live() const;
    explicit operator bool() const { return widget != nullptr; }
};
// The controller's stored debug name (without the "WC:" of its commander name).
std::string CLI_controller_name(const gui_widget_controller& c);
