// The full install wizard and its own three steps: the welcome, the scenery and the result.
#include "app/Installer-f/wizards/full_install_wizard.h"

#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/steps/INS_checksum_to_end.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/any_scenery_map.h"
#include "app/Installer-f/steps/see_eula.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "app/Installer-f/wizard/INS_installer_state.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

#include <memory>

namespace {

class dvd_start : public wizard_func {
public:
    explicit dvd_start(full_install_wizard* w) : wizard_func(w, "Welcome", "Main Menu - DVD") {}

    wizard_target enter() override
    {
        INS_read_known_installs_again(g_engine_state);
        // A new installation always gets a new folder.
        g_engine_state.m_install_folder.clear();
        return this;
    }

    wizard_target go(wizard_page& page) override
    {
        if (wmgr_disc_inserted) {
            wmgr_disc_inserted = 0;
            g_engine_state.m_directory.clear();
        }
        if (g_engine_state.m_directory.m_mode == INS_MODE_NONE) INS_discover_disc();
        page.title = TRN_translate("Talvor 11 Installer/Updater");
        page.show_settings = 1;
        page.back_step = previous();
        page.next_step = next();
        const bool disc_read = !g_engine_state.m_directory.m_disc_root.empty() && g_engine_state.m_directory.m_status != 0;
        if (!g_engine_state.m_known_installs.empty() || disc_read)
            page.subtitle = TRN_format1(TRN_translate("Welcome to the Talvor 11 Installer. This installer will guide "
                                                      "you through the process of installing %1:install name%."),
                                        g_engine_state.m_directory.m_remote_folder);
        else
            page.subtitle = TRN_translate("Welcome to the Talvor 11 Installer. This installer will guide you through "
                                          "the process of installing Talvor 11.");
        return this;
    }
};

class dvd_scenery_install : public any_scenery_map {
public:
    explicit dvd_scenery_install(full_install_wizard* w)
        : any_scenery_map(
              w, "Select Scenery", "DVD Scenery Selection",
              {TRN_translate("Select Scenery"),
               TRN_translate("Click on the world map to select the scenery you would like to install. You can use "
                             "this installer to add or remove scenery later. If you fly into an area with no scenery "
                             "installed, you will see only ocean."),
               TRN_translate("You have enough free disk space to install Talvor 11 with the selected scenery."),
               TRN_translate("You do not have enough free disk space to install Talvor 11 with the selected "
                             "scenery; change the install location to another hard drive or select less scenery.")})
    {
    }

    wizard_target enter() override
    {
        // What the new place holds (nothing, for a folder still to be made), bounded in time.
        (void)INS_run_checksum_to_end(0, 60.0);
        INS_compute_update_totals(g_engine_state);
        return this;
    }
};

class dvd_done_install : public wizard_func {
public:
    explicit dvd_done_install(full_install_wizard* w)
        : wizard_func(w, "Finish", "DVD Installation Complete"), m_wizard(w)
    {
    }

    wizard_target enter() override
    {
        if (m_wizard->on_result) m_wizard->on_result(*m_wizard);
        if (m_owner->error_code != 0) return this;
        m_update_wizard.reset();
        UTL_log(UTL_LOG_INFO, "DST", "Beginning update of %s", g_engine_state.m_install_folder.c_str());
        m_update_wizard = std::make_unique<net_update_wizard>(g_engine_state.m_install_folder, m_owner->first_step());
        return this;
    }

    gui_widget_controller* create_ui() override
    {
        return m_owner->error_code != 0 ? new ins_ui_get_support() : nullptr;
    }

    wizard_target go(wizard_page& page) override
    {
        page.back_step = m_owner->first_step();
        page.next_step = wizard_step_quit;
        page.title = TRN_translate("Finished Installing Talvor");
        if (m_owner->error_code != 0) {
            page.subtitle = INS_full_install_failure_text(m_owner->error_code, m_owner->error_message);
            return this;
        }
        page.subtitle = TRN_translate("Installation was successful.");
        if (g_engine_state.m_directory.m_mode == INS_MODE_DISC && m_update_wizard) {
            page.choice_texts.push_back(TRN_translate("Check for Updates"));
            page.choice_steps.push_back(m_update_wizard->first_step());
        }
        page.choice_texts.push_back(TRN_translate("Run Talvor Now"));
        page.choice_steps.push_back(wizard_step_launch);
        return this;
    }

    void leave() override
    {
        m_owner->error_code = 0;
        m_owner->error_message.clear();
    }

private:
    full_install_wizard* m_wizard;
    std::unique_ptr<net_update_wizard> m_update_wizard;
};

}  // namespace

std::string INS_full_install_failure_text(UTL_err_code error_code, const std::string& error_message)
{
    const std::string at = INS_support_email + TRN_translate(" for help.");
    return INS_failure_text(TRN_translate("There was a problem installing Talvor 11."), error_code,
                            TRN_translate("Please check your internet connection and try again, or contact Brindel "
                                          "tech support at ") + at,
                            TRN_translate("Please try the installer again later or contact Brindel tech support at ") + at,
                            error_message);
}

full_install_wizard::full_install_wizard(wizard_func* owner, bool started_from_menu) : wizard_collection(owner)
{
    if (!started_from_menu) add_step(std::make_unique<dvd_start>(this));
    add_step(std::make_unique<any_get_install_info_net>(
        this, true, false,
        std::array<std::string, 4>{TRN_translate("Check Servers"), std::string(),
                                   TRN_translate("Downloading patch info from %1:server name%."),
                                   TRN_translate("Downloading product information... %1:progress%% done checking.")}));
    m_pick = add_step(std::make_unique<any_pick_install>(
        this, 0, 0,
        INS_install_texts{TRN_translate("Talvor 11"), TRN_translate("Please pick a name for your Talvor 11 installation."),
                          TRN_translate("Pick a folder to install Talvor 11 into."),
                          TRN_translate("You have enough free disk space to install Talvor 11 at this location."),
                          TRN_translate("You do not have enough free disk space to install Talvor 11 at this "
                                        "location.  You can install to a different location, or save disk space by "
                                        "installing only some of the global scenery.")}));
    m_eula = add_step(std::make_unique<see_eula>(this));
    add_step(std::make_unique<dvd_scenery_install>(this));
    const std::string cancel = TRN_translate("Cancel"), go_on = TRN_translate("Continue");
    const std::string the_install = TRN_translate("the install.");
    m_run = add_step(std::make_unique<any_run_install>(
        this, true,
        any_run_install::texts{
            TRN_translate("Are you sure you want to cancel the installation?  This will delete the partially "
                          "installed copy of Talvor 11."),
            cancel, TRN_translate("the installation and delete partial installation."), go_on,
            TRN_translate("the installation process."), TRN_translate("Installing Talvor"),
            TRN_translate("Installing Scenery: Please Change DVDs"),
            TRN_translate("An error occurred during installation:"),
            TRN_translate("You can continue with the installation and attempt to repair the damaged files later, or "
                          "you can cancel the installation."),
            cancel, the_install, go_on, the_install},
        0));
    add_step(std::make_unique<dvd_done_install>(this));
}
