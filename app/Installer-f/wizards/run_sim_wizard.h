#pragma once
// Starting the simulator of a known installation: one step that picks the installation (only
// shown when there are several, or after a start that failed) and hands the start to the step
// driver, which runs the installation's executable and ends the installer.
#include "app/Installer-f/wizard/wizard_func.h"

struct INS_engine_state;

class pick_run_sim : public wizard_func {
public:
    explicit pick_run_sim(wizard_collection* w);

    // A folder left behind by another wizard is no choice: only a known installation is run.
    wizard_target enter() override;
    // One known installation starts at once; otherwise Next starts the chosen one.
    wizard_target go(wizard_page& page) override;
    // The picker of known installations, bound to the engine's installation folder.
    std::unique_ptr<gui_widget_controller> create_ui() override;
};

class run_sim_wizard : public wizard_collection {
public:
    run_sim_wizard(INS_state& state, wizard_func* owner);
};

// Whether the folder is one of the known installations (the list the picker shows).
bool INS_is_known_install(const INS_engine_state& engine, const std::string& folder);
