#pragma once
// The step that shows the world map for choosing scenery regions, with the disk-space report
// below it. Next waits while the volume lacks the space for the selection, and a download too
// long to wait for keeps the user on the page (to pick less). The wizards derive their scenery
// steps from it and say on entry what the folder already holds.
#include "app/Installer-f/wizard/wizard_func.h"

#include <string>

class any_scenery_map : public wizard_func {
public:
    // Already translated: the page's title and subtitle, the report's enough and not-enough texts.
    struct texts {
        std::string title, subtitle, enough, not_enough;
    };
    any_scenery_map(wizard_collection* owner, const std::string& title, std::string name, texts t);

    wizard_target go(wizard_page& page) override;
    gui_widget_controller* create_ui() override;
    bool can_leave(wizard_move_reason reason) override;

private:
    texts m_texts;
};
