#pragma once
// Named demo trees built with the layout builder, and a printer for built trees.
#include "core/GUI/GUI_types.h"

#include <memory>
#include <string>
#include <vector>

class gui_widget;
class gui_widget_controller;

struct gui_demo {
    std::string name;
    std::string about;
};

const std::vector<gui_demo>& GUI_demo_list();

// Builds the named demo (null for an unknown name), makes it the root controller and runs frames
// until its layout has settled. value is the demo's control value (the switcher's page).
std::unique_ptr<gui_widget_controller> GUI_build_demo(const std::string& name, float value, int* frames_used);

// One line a widget, indented by depth: its describe text and its rectangle.
std::string GUI_dump_tree(const gui_widget* root);
