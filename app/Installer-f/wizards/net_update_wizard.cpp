// The network update wizard and its own four steps.
#include "app/Installer-f/wizards/net_update_wizard.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/screens/ins_ui_net_start.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/INS_tiles.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_runtime.h"
#include "translation/TRN_translate.h"

#include <memory>

namespace {

class net_start : public wizard_func {
public:
    explicit net_start(net_update_wizard* w) : wizard_func(w, "Welcome", "Main Menu - Web Update"), m_wizard(w) {}

    wizard_target enter() override
    {
        INS_read_known_installs_again(g_engine_state);
        return this;
    }

    gui_widget_controller* create_ui() override
    {
        m_betas = g_get_beta ? 1 : 0;
        return new ins_ui_net_start(&m_betas);
    }

    wizard_target go(wizard_page& page) override
    {
        // The box changes the choice at once; the fetch reads it when it starts.
        if (m_betas >= 0) g_get_beta = m_betas != 0;
        const std::string before = g_engine_state.m_install_folder;
        const auto& known = g_engine_state.m_known_installs;
        if (!m_wizard->folder().empty()) g_engine_state.m_install_folder = m_wizard->folder();
        else if (known.size() == 1) g_engine_state.m_install_folder = known.front();
        else g_engine_state.m_install_folder.clear();
        if (g_engine_state.m_install_folder != before)
            UTL_log(UTL_LOG_INFO, "DST", "Updater selected installation %s", g_engine_state.m_install_folder.c_str());
        page.title = TRN_translate("Talvor 11 Web Updater");
        page.show_settings = 1;
        page.subtitle = TRN_translate("This installer will guide you through the process of updating your copy of "
                                      "Talvor 11 to the latest version.");
        page.back_step = previous();
        page.next_step = next();
        return this;
    }

private:
    net_update_wizard* m_wizard;
    std::int32_t m_betas = -1;  // -1 until the screen binds it
};

class net_pick_dest : public wizard_func {
public:
    explicit net_pick_dest(net_update_wizard* w)
        : wizard_func(w, "Pick Destination", "Choose Copy of Talvor to Update")
    {
    }
    wizard_target go(wizard_page& page) override
    {
        page.title = TRN_translate("Pick Destination");
        page.show_settings = 1;
        // No subtitle: the screen says which copy it offers, for one copy or for several.
        page.back_step = previous();
        page.next_step = g_engine_state.m_install_folder.empty() ? wizard_step_none : next();
        return this;
    }
    gui_widget_controller* create_ui() override
    {
        return new ins_ui_pick_dest(TRN_translate("The installer found the following copy of Talvor 11 to update."),
                                    TRN_translate("Please select which copy of Talvor 11 you would like to update."),
                                    &g_engine_state.m_install_folder);
    }
};

class net_check_disk : public wizard_func {
public:
    explicit net_check_disk(net_update_wizard* w) : wizard_func(w, "Check Disk Space", "Check Disk Space for Update")
    {
    }

    wizard_target enter() override
    {
        // The update keeps the installation's scenery, whatever the user chose, none included.
        INS_select_update_scenery(g_engine_state);
        INS_compute_update_totals(g_engine_state);
        m_enough = INS_has_enough_disk_space();
        m_checked_at = 0;
        return this;
    }

    bool can_leave(wizard_move_reason reason) override
    {
        return reason != reason_forward || INS_warn_long_install();
    }

    gui_widget_controller* create_ui() override
    {
        return new ins_ui_show_disk_space(TRN_translate("You have enough free disk space to update Talvor 11."),
                                          TRN_translate("You do not have enough free disk space to update Talvor 11."));
    }

    wizard_target go(wizard_page& page) override
    {
        page.title = TRN_translate("Check Disk Space");
        page.back_step = previous();
        page.next_step = next();
        if (g_engine_state.m_totals.m_transfer_count == 0 && g_engine_state.m_totals.m_delete_count == 0) return last();
        // Freeing space elsewhere enables Next without leaving the page; measured once a second.
        if (++m_checked_at % 30 == 0) m_enough = INS_has_enough_disk_space();
        if (m_enough) {
            page.subtitle = TRN_format2(TRN_translate("You are about to download %1:download size% of compressed "
                                                      "data to update to %2:install name%."),
                                        INS_format_size(g_engine_state.m_totals.m_download_kib),
                                        g_engine_state.m_directory.m_remote_folder);
            return this;
        }
        page.next_step = wizard_step_none;
        page.subtitle = TRN_translate("There is a newer version of Talvor 11 available, but you do not have enough "
                                      "free disk space to download and install the update.") +
                        "\n\n" + TRN_translate("Please free some space on your hard drive.");
        return this;
    }

private:
    bool m_enough = true;
    int m_checked_at = 0;
};

class net_done : public wizard_func {
public:
    explicit net_done(net_update_wizard* w) : wizard_func(w, "Finish", "Update Complete"), m_wizard(w) {}

    wizard_target enter() override
    {
        if (m_wizard->on_result) m_wizard->on_result(*m_wizard);
        return this;
    }

    wizard_target go(wizard_page& page) override
    {
        page.back_step = m_owner->owner_step();
        page.next_step = wizard_step_quit;
        page.title = TRN_translate("Finished Web Update");
        std::string path = g_engine_state.m_install_folder;
        FILE_to_native_path(path);
        const bool changed = g_engine_state.m_totals.m_transfer_count > 0 || g_engine_state.m_totals.m_delete_count > 0;
        page.subtitle = INS_net_update_result_text(m_owner->error_code, m_owner->error_message, changed, path);
        if (m_owner->error_code == 0) {
            page.choice_texts.push_back(TRN_translate("Fly Talvor Now"));
            page.choice_steps.push_back(wizard_step_launch);
        }
        return this;
    }

    gui_widget_controller* create_ui() override
    {
        return m_owner->error_code != 0 ? new ins_ui_get_support() : nullptr;
    }

    void leave() override
    {
        m_owner->error_code = 0;
        m_owner->error_message.clear();
    }

private:
    net_update_wizard* m_wizard;
};

}  // namespace

std::string INS_failure_text(const std::string& problem, UTL_err_code error_code, const std::string& connection_advice,
                             const std::string& other_advice, const std::string& error_message)
{
    std::string text = problem.empty() ? std::string() : problem + " ";
    text += UTL_is_connection_error(error_code) ? connection_advice : other_advice;
    text += "\n\n";
    text += TRN_format1(TRN_translate("(The technical problem was: %1:cryptic error message%.)"), error_message);
    return text;
}

std::string INS_net_update_result_text(UTL_err_code error_code, const std::string& error_message,
                                       bool anything_changed, const std::string& install_path)
{
    if (error_code != 0) {
        const std::string at = INS_support_email + TRN_translate(" for help.");
        return INS_failure_text(TRN_translate("There was a problem updating Talvor."), error_code,
                                TRN_translate("Please check your internet connection and try again, or contact "
                                              "Brindel tech support at ") + at,
                                TRN_translate("Please try the updater again later or contact Brindel tech support at ") + at,
                                error_message);
    }
    if (anything_changed) return TRN_format1(TRN_translate("Finished updating %1:install path%."), install_path);
    return TRN_format1(TRN_translate("This copy of Talvor (%1:install path%) is already up to date."), install_path);
}

net_update_wizard::net_update_wizard(std::string folder, wizard_func* owner)
    : wizard_collection(owner), m_folder(std::move(folder))
{
    add_step(std::make_unique<net_start>(this));
    if (m_folder.empty()) add_step(std::make_unique<net_pick_dest>(this));
    m_fetch = add_step(std::make_unique<any_get_install_info_net>(
        this, false, true,
        std::array<std::string, 4>{
            TRN_translate("Search for Updates"),
            TRN_translate("Contacting ") + INS_maker_domain + TRN_translate(" to find an update server."),
            TRN_translate("Downloading patch info from %1:server name%."),
            TRN_translate("Checking the internet for the latest version of Talvor 11. %1:progress%% done checking.")}));
    m_scan = add_step(std::make_unique<any_checksum>(
        this, 1, 1, 1, 0,
        std::array<std::string, 2>{TRN_translate("Checking Installed Files"),
                                   TRN_translate("Scanning %1:folder path% to see what files need updating.")}));
    add_step(std::make_unique<net_check_disk>(this));
    m_run = add_step(std::make_unique<any_run_install>(
        this, false,
        any_run_install::texts{
            TRN_translate("Are you sure you want to stop the update? Talvor 11 will not be usable until the update "
                          "is finished. You can resume the update later."),
            TRN_translate("Stop"), TRN_translate("the update."), TRN_translate("Continue"),
            TRN_translate("the update process."), TRN_translate("Updating"), std::string(),
            TRN_translate("An error occurred during update:"),
            TRN_translate("You can continue with the update and attempt to repair the damaged files later, or you "
                          "can stop the update and try again later."),
            TRN_translate("Cancel"), TRN_translate("the update."), TRN_translate("Continue"),
            TRN_translate("the update.")},
        1));
    add_step(std::make_unique<net_done>(this));
}
