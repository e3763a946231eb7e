#pragma once
// The wizard a run starts with, chosen from the command line, the disc in the drive and the
// known installations; and the disc discovery that the choice and the menus use.
#include "app/Installer-f/wizard/wizard_func.h"

#include <memory>
#include <string>

enum class INS_first_wizard_kind {
    scenery,         // add or remove scenery of the folder named on the command line
    network_update,  // update the folder named on the command line
    full_install,    // a product disc and no installation yet: install from it
    menu_existing,   // the menu for an existing installation (also with a disc)
    menu_brand_new,  // the menu for a machine without an installation
};

// The choice, in the order the rules are tested.
INS_first_wizard_kind INS_choose_first_wizard(const std::string& cmdline_folder, bool scenery_mode,
                                              bool disc_with_directory, bool any_known_install);

struct INS_engine_state;
struct INS_state;

// Reads the disc in the drive into the engine and logs only what changed since the last call.
void INS_discover_disc(INS_engine_state& engine);

// Builds the first wizard of the run on the run's state (discovering the disc when the command
// line names no folder). The state outlives the wizard.
std::unique_ptr<wizard_collection> INS_make_first_wizard(INS_state& state);
