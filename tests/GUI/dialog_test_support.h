#pragma once
// Walking built widget trees in the dialog tests: find widgets by kind and debug name.
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_widget.h"

#include <functional>
#include <string>
#include <vector>

namespace gui_test {

inline void walk(gui_widget* w, const std::function<void(gui_widget*)>& f)
{
    if (!w) return;
    f(w);
    for (gui_widget* c : w->children()) walk(c, f);
}

template <typename T>
std::vector<T*> all_of(gui_widget* root)
{
    std::vector<T*> out;
    walk(root, [&](gui_widget* w) {
        if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    });
    return out;
}

// Whether a row, column or packer carries a debug name ("packer Bottom packer",
// "vertical linear layout Block header (fill/top)").
inline bool named(gui_widget* w, const std::string& name)
{
    const std::string d = w->describe();
    if (dynamic_cast<gui_packer*>(w)) return d == "packer " + name;
    return dynamic_cast<gui_row_col*>(w) && d.find(" " + name + " (") != std::string::npos;
}

inline gui_widget* find_named(gui_widget* root, const std::string& name)
{
    gui_widget* found = nullptr;
    walk(root, [&](gui_widget* w) {
        if (!found && named(w, name)) found = w;
    });
    return found;
}

}  // namespace gui_test
