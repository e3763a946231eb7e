#pragma once
// A step's body of check boxes, one under the other, each answering by its own id with the value
// it was given: a page whose only controls are choices (a stored preference, a flag of its step)
// is declared with this screen and needs no screen of its own.
#include "core/GUI/GUI_controller.h"

#include <functional>
#include <string>
#include <vector>

struct INS_check_box {
    std::string text;       // already translated
    std::string help_text;  // already translated; empty for none
    std::function<bool()> get;
    std::function<void(bool)> set;
};

class ins_ui_check_boxes : public gui_layout_widget_controller {
public:
    // Box i has the widget id i.
    explicit ins_ui_check_boxes(std::vector<INS_check_box> boxes);

private:
    std::vector<INS_check_box> m_boxes;
};
