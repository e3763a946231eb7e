#pragma once
// What one widget id answers, attached when the widget is added (gui_layout_builder::on_click,
// bind, bind_text) and kept by its controller: a press of a button, the value of a box, the text
// of a field. The controller's provider questions answer from them, so a screen needs no
// override that would answer every id alike.
//
// An id that nothing answers is a fault of the screen: it is reported through a hook, whose
// default logs an error; tests install one that fails the test.
#include <cstdint>
#include <functional>
#include <string>

struct gui_widget_answers {
    std::function<void()> click{};
    std::function<float()> value{};
    std::function<void(float)> set_value{};
    std::function<std::string()> text{};
    // False refuses the text.
    std::function<bool(const std::string&)> set_text{};
};

// controller: the controller's debug name; question: the provider question ("execute",
// "set_value", "set_text", "select", ...).
using gui_unknown_id_hook = std::function<void(const std::string& controller, const char* question, std::int32_t id)>;
// Installs a hook (empty: the default) and returns the one before.
gui_unknown_id_hook GUI_set_unknown_id_hook(gui_unknown_id_hook hook);
void GUI_report_unknown_id(const std::string& controller, const char* question, std::int32_t id);
