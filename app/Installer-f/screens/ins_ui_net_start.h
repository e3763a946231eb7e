#pragma once
// The update's welcome screen: the betas checkbox and its "Learn More" page.
#include "core/GUI/GUI_controller.h"

class ins_ui_net_start : public gui_layout_widget_controller {
public:
    // flag: the betas choice, which the box changes at once.
    explicit ins_ui_net_start(std::int32_t* flag);

    enum : std::int32_t { k_learn_more = 0 };  // opens the page about betas
};
