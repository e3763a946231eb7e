#pragma once
// The step that shows the world map for choosing scenery regions, with the disk-space report
// below it. Next waits while the volume lacks the space for the selection, and a download too
// long to wait for keeps the user on the page (to pick less). Each wizard declares its scenery
// step with its own words and says on entry what the folder already holds.
#include "app/Installer-f/wizard/wizard_func.h"
#include "core/types/UTL_err.h"

#include <functional>
#include <memory>
#include <string>

class any_scenery_map : public wizard_func {
public:
    // Already translated: the page's title and subtitle, the report's enough and not-enough texts.
    struct texts {
        std::string title{}, subtitle{}, enough{}, not_enough{};
    };
    struct options {
        std::string title{};  // English, for the step list
        std::string name{};   // internal
        struct texts texts {};
        // What the folder holds already, counted when the step becomes current: 0, or the code of
        // what could not be read and its text, which end the wizard at its result.
        std::function<UTL_err_code(std::string& error_text)> on_enter{};
        // The wizard's scan of the folder, entered instead when a run stopped since has changed
        // the folder; none where on_enter reads the folder itself.
        wizard_func* scan = nullptr;
    };
    any_scenery_map(wizard_collection* owner, options o);

    wizard_target enter() override;
    wizard_target go(wizard_page& page) override;
    std::unique_ptr<gui_widget_controller> create_ui() override;
    bool can_leave(wizard_move_reason reason) override;

private:
    options m_o;
};
