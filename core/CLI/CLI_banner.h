#pragma once
// The big on-screen label of "label <string> <float>": a floating window over the whole
// 1280 by 768 layout with the text centred.
#include "core/GUI/GUI_controller.h"

#include <string>

class sim_banner_window_controller : public gui_widget_controller {
public:
    sim_banner_window_controller() : gui_widget_controller("Banner Overlay Window") {}
    void build_layout(const std::string& text);
};

// Banner hooks for cli_label that open the banner through the floating window manager
// (CLI_windows); without a manager no banner is shown.
void CLI_install_banner();
