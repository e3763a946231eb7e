// The network update wizard and its own four steps.
#include "app/Installer-f/wizards/net_update_wizard.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/screens/ins_ui_net_start.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_full_disk_texts.h"
#include "app/Installer-f/steps/INS_wizard_run_folder.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/result_step.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "app/Installer-f/texts/INS_failure_advice.h"
#include "app/Installer-f/wizard/declared_step.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_installation_folder.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/INS_tiles.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_runtime.h"
#include "translation/TRN_translate.h"

#include <memory>
#include <optional>

namespace {

void declare_start(net_update_wizard& w)
{
    INS_engine_state& engine = w.state().engine;
    auto betas = std::make_shared<std::int32_t>(-1);  // -1 until the screen binds it
    INS_declare_step(w, {.name = "Main Menu - Web Update",
                         .title = "Welcome",
                         .page_title = TRN_translate("Talvor 11 Web Updater"),
                         .subtitle =
                             [] {
                                 return TRN_translate(
                                     "This installer will guide you through the process of updating your copy of "
                                     "Talvor 11 to the latest version.");
                             },
                         .screen =
                             [betas] {
                                 *betas = g_get_beta ? 1 : 0;
                                 return std::make_unique<ins_ui_net_start>(betas.get());
                             },
                         .on_enter =
                             [&w, &engine] {
                                 // Back at the start, the update holds no folder while its user
                                 // chooses again; the scan takes it again.
                                 INS_release_run_folder(w.state());
                                 INS_read_known_installs_again(engine);
                             },
                         .before_page =
                             [betas, &w, &engine] {
                                 // The box changes the choice at once; the fetch reads it when it starts.
                                 if (*betas >= 0) g_get_beta = *betas != 0;
                                 const std::string before = engine.m_install_folder;
                                 const auto& known = engine.m_known_installs;
                                 if (!w.folder().empty()) engine.m_install_folder = w.folder();
                                 else if (known.size() == 1) engine.m_install_folder = known.front();
                                 else engine.m_install_folder.clear();
                                 if (engine.m_install_folder != before)
                                     UTL_log(UTL_LOG_INFO, "DST", "Updater selected installation %s",
                                             engine.m_install_folder.c_str());
                                 INS_note_chosen_folder(w.state().installer, engine.m_install_folder);
                             },
                         .show_settings = true});
}

void declare_pick_dest(net_update_wizard& w)
{
    INS_engine_state& engine = w.state().engine;
    // No subtitle: the screen says which copy it offers, for one copy or for several.
    INS_declare_step(
        w, {.name = "Choose Copy of Talvor to Update",
            .title = "Pick Destination",
            .can_go_next = [&engine] { return !engine.m_install_folder.empty(); },
            .screen =
                [&engine] {
                    return std::make_unique<ins_ui_pick_dest>(
                        engine, TRN_translate("The installer found the following copy of Talvor 11 to update."),
                        TRN_translate("Please select which copy of Talvor 11 you would like to update."));
                },
            // The copy picked is the folder chosen, with what it holds now.
            .before_page = [&w, &engine] { INS_note_chosen_folder(w.state().installer, engine.m_install_folder); },
            .show_settings = true});
}

class net_check_disk : public wizard_func {
public:
    explicit net_check_disk(net_update_wizard* w)
        : wizard_func(w, "Check Disk Space", "Check Disk Space for Update"), m_wizard(w)
    {
    }

    wizard_target enter() override
    {
        // A run stopped since the scan changed the folder (and may have removed it): the page
        // would offer to install only what was missing before it.
        if (state().engine.m_scan_outdated && m_wizard->scan_step()) {
            UTL_log(UTL_LOG_INFO, "INS", "%s changed since it was scanned; scanning it again.",
                    state().engine.m_install_folder.c_str());
            return m_wizard->scan_step();
        }
        // The update keeps the installation's scenery, whatever the user chose, none included. Scenery
        // that cannot be read ends the update before anything is deleted.
        // A run that holds the folder since before its scan goes by its look then: a folder that was
        // new or empty gets a new installation's scenery, whatever has appeared in it since.
        const INS_installer_state& run = state().installer;
        const std::string& folder = state().engine.m_install_folder;
        const INS_folder_content content = run.folder.locks(folder) && run.scanned_under_lock
                                               ? run.folder.looked()
                                               : INS_classify_folder(folder);
        std::string text;
        UTL_err_code code = 0;
        if (content == INS_folder_content::absent || content == INS_folder_content::empty) {
            INS_clear_selected_tiles(state().engine);
            code = INS_scan_installed_scenery(state().engine, 1, &text);
        } else code = INS_select_update_scenery(state().engine, &text);
        if (code) {
            m_owner->error_code = code;
            m_owner->error_message = text;
            return last();
        }
        // What the scan found but is not installed (a link in a file's place, a file an earlier
        // run's end listed) is fetched: an update with only that to do is no update with nothing to do.
        (void)INS_forget_vanished_files(state().engine);
        INS_compute_update_totals(state().engine);
        m_checked_at = 0;
        // A folder without an installation gets a new one: there is no "newer version" to speak of.
        m_new_installation = content != INS_folder_content::installation;
        m_unfinished = content == INS_folder_content::interrupted;
        m_listing.reset();
        check_room(true);
        return this;
    }

    bool can_leave(wizard_move_reason reason) override
    {
        return reason != reason_forward || INS_warn_long_install(state().engine);
    }

    std::unique_ptr<gui_widget_controller> create_ui() override
    {
        if (m_new_installation)
            return std::make_unique<ins_ui_show_disk_space>(
                state().engine, TRN_translate("You have enough free disk space to install Talvor 11 at this location."),
                TRN_translate("You do not have enough free disk space to install Talvor 11 at this location."));
        return std::make_unique<ins_ui_show_disk_space>(
            state().engine, TRN_translate("You have enough free disk space to update Talvor 11."),
            TRN_translate("You do not have enough free disk space to update Talvor 11."));
    }

    wizard_target go(wizard_page& page) override
    {
        page.title = TRN_translate("Check Disk Space");
        page.back_step = previous();
        page.next_step = next();
        // Nothing to transfer or delete: the result at once. An installation still marked unfinished
        // (a run that could not write its last files) goes through the run, which completes it.
        if (state().engine.m_totals.m_transfer_count == 0 && state().engine.m_totals.m_delete_count == 0) {
            // The run its user stopped with Back ends as stopped, even when all it had to install
            // arrived before the stop.
            if (m_owner->stopped_by_user != wizard_collection::user_stop::none) {
                if (m_owner->error_code == 0) m_owner->error_code = INS_ERR_CANCELLED;
                return last();
            }
            if (m_unfinished) return next();
            return m_new_installation ? last() : listed_then_result(page);
        }
        // Freeing space elsewhere enables Next without leaving the page; measured once a second.
        if (++m_checked_at % 30 == 0) check_room(false);
        if (m_enough) {
            page.subtitle = TRN_format2(TRN_translate("You are about to download %1:download size% of compressed "
                                                      "data to update to %2:install name%."),
                                        INS_format_size(state().engine.m_totals.m_download_kib),
                                        state().engine.m_directory.m_remote_folder);
            return this;
        }
        page.next_step = wizard_step_none;
        page.subtitle = m_refusal;
        return this;
    }

private:
    // A whole installation that is up to date: one that a run could not put on the list of
    // installations (another installer held it too long) is put there now, as a run that
    // installed it would. While another installer changes the list, the page says so.
    wizard_target listed_then_result(wizard_page& page)
    {
        if (!m_listing) m_listing.emplace(state().engine.m_install_folder);
        switch (m_listing->poll(state().engine)) {
        case INS_listing::state::waiting:
            page.subtitle = UTL_known_installs_wait_text();
            page.next_step = wizard_step_none;
            page.working = true;
            return this;
        case INS_listing::state::unlisted: INS_listing_failed(*m_owner, m_listing->reason()); break;
        case INS_listing::state::listed: break;
        }
        m_listing.reset();
        return last();
    }

    // Whether the disk has room for the run, and else what the page says: what the run needs and
    // what is free, for a run without a window too, which shows only this text.
    void check_room(bool log)
    {
        const INS_engine_state& engine = state().engine;
        m_enough = INS_has_enough_disk_space(engine);
        m_refusal.clear();
        INS_disk_space space;
        const bool known = INS_get_disk_space(engine.m_install_folder, space);
        const double needed = known ? INS_needed_disk_kib(engine, space) : engine.m_totals.m_disk_kib;
        const double free_kib = known ? static_cast<double>(space.free_bytes / 1024) : 0;
        if (log && known && engine.m_totals.m_transfer_count > 0)
            UTL_log(UTL_LOG_INFO, "INS", "The run takes %.0f KiB of the disk that holds %s, which has %.0f KiB free.",
                    needed, engine.m_install_folder.c_str(), free_kib);
        if (!m_enough)
            m_refusal = INS_disk_check_refusal(m_new_installation, engine.m_install_folder, needed, free_kib);
    }

    net_update_wizard* m_wizard;
    bool m_enough = true;
    std::string m_refusal;  // while !m_enough
    bool m_new_installation = false;
    bool m_unfinished = false;             // the folder is marked as an unfinished installation
    std::optional<INS_listing> m_listing;  // set while an up-to-date installation is put on the list
    int m_checked_at = 0;
};

}  // namespace

std::string INS_failure_text(const std::string& problem, UTL_err_code error_code, const std::string& connection_advice,
                             const std::string& other_advice, const std::string& error_message,
                             const std::string& error_url)
{
    // A failure with an advice of its own (a proxy's, a server's file, the disk's) gets that one.
    std::string advice = INS_failure_advice(INS_advice_reader::window, error_code, error_url);
    if (advice.empty() && UTL_is_connection_error(error_code)) {
        // No connection at all may be a proxy not set: the page says where it is set, unless
        // "no_proxy" sends the server past any proxy.
        advice = connection_advice;
        if (const std::string proxy = INS_proxy_advice(INS_advice_reader::window, error_url); !proxy.empty())
            advice = INS_sentences_joined(advice, proxy);
    }
    if (advice.empty()) advice = other_advice;
    std::string text = problem.empty() ? advice : INS_sentences_joined(problem, advice);
    text += "\n\n";
    text += TRN_format1(TRN_translate("(The technical problem was: %1:cryptic error message%.)"),
                        INS_as_clause(error_message));
    return text;
}

std::string INS_net_update_result_text(UTL_err_code error_code, const std::string& error_message,
                                       const std::string& error_url, bool anything_changed,
                                       const std::string& install_path)
{
    if (error_code != 0) {
        const std::string at = INS_support_email + TRN_translate(" for help.");
        return INS_failure_text(
            TRN_translate("There was a problem updating Talvor."), error_code,
            TRN_translate("Please check your internet connection and try again, or contact "
                          "Brindel tech support at ") +
                at,
            TRN_translate("Please try the updater again later or contact Brindel tech support at ") + at, error_message,
            error_url);
    }
    if (anything_changed) return TRN_format1(TRN_translate("Finished updating %1:install path%."), install_path);
    return TRN_format1(TRN_translate("This copy of Talvor (%1:install path%) is already up to date."), install_path);
}

net_update_wizard::work_steps net_update_wizard::work() const { return {m_fetch, m_scan, m_run}; }

wizard_target net_update_wizard::folder_choice_step() const
{
    return m_pick ? m_pick : wizard_collection::folder_choice_step();
}

net_update_wizard::net_update_wizard(INS_state& state, std::string folder, wizard_func* owner)
    : wizard_collection(state, owner), m_folder(std::move(folder))
{
    declare_start(*this);
    if (m_folder.empty()) {
        declare_pick_dest(*this);
        m_pick = steps().back().get();
    }
    m_fetch = add_step(std::make_unique<any_get_install_info_net>(
        this, any_get_install_info_net::options{
                  .allow_betas = true,
                  .title = TRN_translate("Search for Updates"),
                  .asking_servers = TRN_translate("Contacting ") + INS_maker_domain +
                                    TRN_translate(" to find an update server."),
                  .fetching_directory = TRN_translate("Downloading patch info from %1:server name%."),
                  .progress = TRN_translate(
                      "Checking the internet for the latest version of Talvor 11. %1:progress%% done checking.")}));
    m_scan = add_step(std::make_unique<any_checksum>(
        this,
        any_checksum::options{.base_files = true,
                              .scenery_files = true,
                              .optional_components = true,
                              .lock_first = true,
                              .title = TRN_translate("Checking Installed Files"),
                              .subtitle = TRN_translate("Scanning %1:folder path% to see what files need updating.")}));
    add_step(std::make_unique<net_check_disk>(this));
    m_run = add_step(std::make_unique<any_run_install>(
        this, any_run_install::options{
                  .install_type = any_run_install::k_update,
                  .texts = {.title = TRN_translate("Updating"),
                            .cancel_question = TRN_translate(
                                "Are you sure you want to stop the update? Talvor 11 will not be usable until the "
                                "update is finished. You can resume the update later."),
                            .cancel = INS_question_answers(INS_question::update_stop),
                            // A folder the run made goes when it is stopped: nothing is left to resume.
                            .made_cancel_question = INS_new_install_stop_question(),
                            .made_cancel = INS_question_answers(INS_question::new_install_stop),
                            .halted = {.error_line = TRN_translate("An error occurred during update:"),
                                       .error_options = TRN_translate(
                                           "You can continue with the update and attempt to repair the damaged files "
                                           "later, or you can stop the update and try again later."),
                                       .error = INS_question_answers(INS_question::update_error),
                                       .disk_full_options = TRN_translate(
                                           "Make room on this disk, then choose %1:continue% to go on with the "
                                           "update, or choose %2:cancel% to stop it."),
                                       .disk_full = INS_question_answers(INS_question::update_disk_full)},
                            .made_halted = INS_new_install_halt_questions()}}));
    add_step(std::make_unique<result_step>(
        this, result_declaration{.name = "Update Complete",
                                 .page_title = TRN_translate("Finished Web Update"),
                                 .subtitle =
                                     [](const wizard_collection& w) {
                                         const INS_engine_state& engine = w.state().engine;
                                         std::string path = engine.m_install_folder;
                                         FILE_to_native_path(path);
                                         const bool changed = engine.m_totals.m_transfer_count > 0 ||
                                                              engine.m_totals.m_delete_count > 0;
                                         return INS_net_update_result_text(w.error_code, w.error_message, w.error_url,
                                                                           changed, path);
                                     },
                                 .choices =
                                     [](wizard_page& page, wizard_target) {
                                         page.choice_texts.push_back(TRN_translate("Fly Talvor Now"));
                                         page.choice_steps.push_back(wizard_step_launch);
                                     }}));
}
