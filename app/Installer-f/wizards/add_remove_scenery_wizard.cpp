// The add-or-remove-scenery wizard and its own four steps.
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/any_scenery_map.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_tiles.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <algorithm>

namespace {

class add_remove_scenery_standalone_start : public wizard_func {
public:
    explicit add_remove_scenery_standalone_start(add_remove_scenery_wizard* w)
        : wizard_func(w, "Welcome", "Main Menu - Add or Remove Scenery"), m_wizard(w)
    {
    }
    wizard_target go(wizard_page& page) override
    {
        if (g_engine_state.m_install_folder != m_wizard->folder()) {
            g_engine_state.m_install_folder = m_wizard->folder();
            UTL_log(UTL_LOG_INFO, "DST", "Adding/removing scenery for %s", g_engine_state.m_install_folder.c_str());
        }
        page.title = TRN_translate("Talvor 11 Installer");
        page.show_settings = 1;
        page.subtitle = TRN_translate("Welcome to the Talvor 11 Installer/Updater.") + " " +
                        TRN_translate("This installer will guide you through the process of adding and removing "
                                      "scenery.");
        page.back_step = previous();
        page.next_step = next();
        return this;
    }

private:
    add_remove_scenery_wizard* m_wizard;
};

class dvd_pick_scenery : public wizard_func {
public:
    explicit dvd_pick_scenery(add_remove_scenery_wizard* w)
        : wizard_func(w, "Select an Talvor Installation", "Select an Installation to Add or Remove Scenery")
    {
    }
    // A folder left over from an abandoned step of another wizard is not a choice: only a known
    // installation may take scenery.
    wizard_target enter() override
    {
        const auto& known = g_engine_state.m_known_installs;
        if (std::find(known.begin(), known.end(), g_engine_state.m_install_folder) == known.end()) g_engine_state.m_install_folder.clear();
        return this;
    }
    gui_widget_controller* create_ui() override
    {
        return new ins_ui_pick_dest(TRN_translate("The installer found the following copy of Talvor 11 to add "
                                                  "scenery to."),
                                    TRN_translate("Please select the copy of Talvor you would like to add scenery "
                                                  "to."),
                                    &g_engine_state.m_install_folder);
    }
    wizard_target go(wizard_page& page) override
    {
        page.title = TRN_translate("Select an Talvor Installation to Add or Remove Scenery");
        page.back_step = previous();
        page.next_step = next();
        const auto& known = g_engine_state.m_known_installs;
        if (known.size() == 1 && g_engine_state.m_install_folder != known.front()) {
            g_engine_state.m_install_folder = known.front();
            UTL_log(UTL_LOG_INFO, "DST", "Defaulting to adding/removing scenery for %s", g_engine_state.m_install_folder.c_str());
        }
        if (g_engine_state.m_install_folder.empty()) page.next_step = wizard_step_none;
        return this;
    }
};

class dvd_edit_scenery : public any_scenery_map {
public:
    explicit dvd_edit_scenery(add_remove_scenery_wizard* w)
        : any_scenery_map(
              w, "Select New Scenery", "Select Scenery to Add or Remove",
              {TRN_translate("Select Scenery"),
               TRN_translate("Click on the world map to select the scenery you would like to install. Scenery that "
                             "you deselect will be removed; scenery that you select will be installed. If you fly "
                             "into an area with no scenery installed, you will see only ocean."),
               TRN_translate("You have enough free disk space to install this scenery."),
               TRN_translate("You do not have enough free disk space to install this scenery.")})
    {
    }
    wizard_target enter() override
    {
        INS_scan_installed_scenery(g_engine_state, 0);
        INS_compute_update_totals(g_engine_state);
        return this;
    }
};

class dvd_done_scenery : public wizard_func {
public:
    explicit dvd_done_scenery(add_remove_scenery_wizard* w)
        : wizard_func(w, "Finish", "Scenery Installation Complete")
    {
    }
    wizard_target enter() override
    {
        if (m_owner->error_code == 0)
            m_update_wizard = std::make_unique<net_update_wizard>(g_engine_state.m_install_folder, m_owner->owner_step());
        return this;
    }
    gui_widget_controller* create_ui() override
    {
        return m_owner->error_code != 0 ? new ins_ui_get_support() : nullptr;
    }
    wizard_target go(wizard_page& page) override
    {
        page.title = TRN_translate("Finished Adding/Removing Scenery");
        page.back_step = m_owner->owner_step();
        page.next_step = wizard_step_quit;
        const bool failed = m_owner->error_code != 0;
        page.subtitle = INS_scenery_result_sentence(failed, g_engine_state.m_totals.m_transfer_count,
                                                    g_engine_state.m_totals.m_delete_count);
        if (failed) {
            page.subtitle = INS_failure_text(
                page.subtitle, m_owner->error_code,
                TRN_translate("Some of your scenery may not be usable. Please check your internet connection and try "
                              "again, or contact Brindel tech support for help."),
                TRN_translate("Some of your scenery may not be usable. Please try the installer again later or "
                              "contact Brindel tech support for help."),
                m_owner->error_message);
            return this;
        }
        page.choice_texts.push_back(TRN_translate("Check for Updates"));
        page.choice_steps.push_back(m_update_wizard ? wizard_target(m_update_wizard->first_step()) : wizard_step_none);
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
    std::unique_ptr<net_update_wizard> m_update_wizard;
};

}  // namespace

std::string INS_scenery_result_sentence(bool failed, int transfer_count, int delete_count)
{
    const bool added = transfer_count > 0, removed = delete_count > 0;
    if (failed) {
        if (added && removed) return TRN_translate("There were errors while adding and removing your scenery.");
        if (added) return TRN_translate("There were errors while installing your scenery.");
        if (removed) return TRN_translate("There were errors while removing your scenery.");
        return TRN_translate("There were errors while updating your scenery.");
    }
    if (added && removed) return TRN_translate("Scenery has been added/removed to match your choices on the map.");
    if (added) return TRN_translate("New scenery has been installed to match your choices on the map.");
    if (removed) return TRN_translate("Scenery has been removed to match your choices on the map.");
    return TRN_translate("Your scenery has been updated to match your choices on the map.");
}

add_remove_scenery_wizard::add_remove_scenery_wizard(std::string folder, wizard_func* owner)
    : wizard_collection(owner), m_folder(std::move(folder))
{
    if (!m_folder.empty()) add_step(std::make_unique<add_remove_scenery_standalone_start>(this));
    add_step(std::make_unique<any_get_install_info_net>(
        this, true, false,
        std::array<std::string, 4>{TRN_translate("Check Servers"), std::string(),
                                   TRN_translate("Downloading patch info from %1:server name%."),
                                   TRN_translate("Downloading product information... %1:progress%% done checking.")}));
    if (m_folder.empty()) add_step(std::make_unique<dvd_pick_scenery>(this));
    add_step(std::make_unique<any_checksum>(
        this, 0, 1, 1, 1,
        std::array<std::string, 2>{
            TRN_translate("Scanning Talvor for Installed Scenery"),
            TRN_translate("Scanning %1:install folder% to see what scenery you already have installed.") + "\n\n" +
                TRN_translate("Note: The installer will only check for the scenery that comes with Talvor.") + " " +
                TRN_translate("This scan will not show any custom scenery add-ons that you have installed.")}));
    add_step(std::make_unique<dvd_edit_scenery>(this));
    const std::string stop = TRN_translate("Stop"), go_on = TRN_translate("Continue");
    const std::string what = TRN_translate("the scenery install.");
    add_step(std::make_unique<any_run_install>(
        this, false,
        any_run_install::texts{
            TRN_translate("Are you sure you want to stop scenery installation? You can add or remove more scenery "
                          "later."),
            stop, what, go_on, what, TRN_translate("Installing New Scenery"),
            TRN_translate("Installing Scenery: Please Change DVDs"),
            TRN_translate("An error occurred during scenery installation:"),
            TRN_translate("You can continue with the installation and attempt to reinstall the damaged files later, "
                          "or you can stop the installation."),
            stop, what, go_on, what},
        2));
    add_step(std::make_unique<dvd_done_scenery>(this));
}
