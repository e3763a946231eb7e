/*
 * Answers the shell's questions about a widget (is it a button or a text box, what does it say, is
 * it on) by testing its dynamic type. The functions are reached through one constant table, and a
 * widget of another kind yields false or an empty string.
 */
#include "core/CLI/CLI_widget_kinds.h"

#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_edit_text.h"

namespace {

const gui_basic_button* as_button(const gui_widget& w) { return dynamic_cast<const gui_basic_button*>(&w); }

bool is_button(const gui_widget& w) { return as_button(w) != nullptr; }

std::string button_text(const gui_widget& w)
{
    const gui_basic_button* b = as_button(w);
    return b ? b->get_text() : std::string();
}

bool is_checkbox(const gui_widget& w) { return dynamic_cast<const gui_toggle_button*>(&w) != nullptr; }

bool is_checked(const gui_widget& w)
{
    // Both types must stay derived from gui_basic_button, because the result of as_button is used
    // without a null test.
    if (dynamic_cast<const gui_toggle_button*>(&w) || dynamic_cast<const gui_radio_button*>(&w))
        return as_button(w)->is_checked();
    return false;
}

bool is_text_box(const gui_widget& w) { return dynamic_cast<const gui_edit_text*>(&w) != nullptr; }

// A text box has no name besides its label.
std::string caption(const gui_widget& w)
{
    const auto* box = dynamic_cast<const gui_edit_text*>(&w);
    return box ? box->get_caption() : std::string();
}

// Filled by position: several entries share a signature, so swapped ones would still compile.
const CLI_widget_kinds k_kinds = {&is_button, &button_text, &is_checkbox, &is_checked, &is_text_box, &caption};

}  // namespace

void CLI_install_widget_kinds() { CLI_set_widget_kinds(&k_kinds); }
