#pragma once
// Finds the buttons of a screen's widget tree by their text, as a user would see them.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_widget.h"

#include <string>
#include <vector>

namespace talvor_test {

inline void collect_buttons(gui_widget* w, std::vector<gui_basic_button*>& out)
{
    if (!w) return;
    if (auto* b = dynamic_cast<gui_basic_button*>(w)) out.push_back(b);
    for (gui_widget* child : w->children()) collect_buttons(child, out);
}

inline gui_basic_button* find_button(gui_widget* root, const std::string& text)
{
    std::vector<gui_basic_button*> all;
    collect_buttons(root, all);
    for (gui_basic_button* b : all)
        if (b->get_button_text() == text) return b;
    return nullptr;
}

}  // namespace talvor_test
