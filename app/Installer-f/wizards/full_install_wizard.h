#pragma once
// A new installation into a new folder, from discs or over the network: a welcome page (only
// when the run starts with it), the fetch of the directory (passed over for a disc), the
// destination, the licence agreement, the scenery on the world map, the install and the result,
// which offers to run the simulator.
#include "app/Installer-f/wizard/wizard_func.h"

#include <string>

class any_pick_install;
class see_eula;
class any_run_install;

class full_install_wizard : public wizard_collection {
public:
    // owner: the menu step that offers it, or null at program start. started_from_menu: the
    // menu is the welcome, so the wizard has no welcome page of its own.
    full_install_wizard(INS_state& state, wizard_func* owner, bool started_from_menu);

    any_pick_install* pick_step() const { return m_pick; }
    see_eula* eula_step() const { return m_eula; }
    any_run_install* run_step() const { return m_run; }

    outcome reports() const override { return outcome::install; }
    // The destination.
    wizard_target folder_choice_step() const override;

private:
    any_pick_install* m_pick = nullptr;
    see_eula* m_eula = nullptr;
    any_run_install* m_run = nullptr;
};

// The result page's subtitle after a failed installation (error_url: the address whose request
// failed, "" when none did).
std::string INS_full_install_failure_text(UTL_err_code error_code, const std::string& error_message,
                                          const std::string& error_url);
