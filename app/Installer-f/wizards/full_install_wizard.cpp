// The full install wizard and its own three steps: the welcome, the scenery and the result.
#include "app/Installer-f/wizards/full_install_wizard.h"

#include "app/Installer-f/steps/INS_checksum_to_end.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/any_scenery_map.h"
#include "app/Installer-f/steps/result_step.h"
#include "app/Installer-f/steps/see_eula.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/wizard/declared_step.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

#include <memory>

namespace {

// Declares the welcome page, which also prepares the engine for a new installation: entering it
// forgets the folder chosen earlier, and showing it picks up a disc inserted in the meantime.
void declare_start(full_install_wizard& w)
{
    INS_engine_state& engine = w.state().engine;
    INS_declare_step(
        w, {.name = "Main Menu - DVD",
            .title = "Welcome",
            .page_title = TRN_translate("Talvor 11 Installer/Updater"),
            .subtitle =
                [&engine] {
                    // The same test as in INS_make_first_wizard: a root alone is not enough, the
                    // status must also be non-zero for the disc to count as read.
                    const bool disc_read = !engine.m_directory.m_disc_root.empty() && engine.m_directory.m_status != 0;
                    if (!engine.m_known_installs.empty() || disc_read)
                        return TRN_format1(TRN_translate("Welcome to the Talvor 11 Installer. This installer will "
                                                         "guide you through the process of installing %1:install "
                                                         "name%."),
                                           engine.m_directory.m_remote_folder);
                    // With neither a disc read nor an installation known, the product is named by
                    // fixed text instead of by the directory's folder name.
                    return TRN_translate(
                        "Welcome to the Talvor 11 Installer. This installer will guide you through "
                        "the process of installing Talvor 11.");
                },
            .on_enter =
                [&engine] {
                    // The list is read on each entry, not once per run, because installations may
                    // have come or gone since the page was last left; the subtitle depends on it.
                    INS_read_known_installs_again(engine);
                    // A new installation always gets a new folder.
                    engine.m_install_folder.clear();
                },
            .before_page =
                [&engine] {
                    if (wmgr_disc_inserted) {
                        // Reset before the scan below, so one insertion is handled once, and a
                        // disc that goes in while the scan runs raises the flag again for the next
                        // visit.
                        wmgr_disc_inserted = 0;
                        // The old directory has to go before the mode is tested, or the previous
                        // disc's contents would keep the new one from being read.
                        engine.m_directory.clear();
                    }
                    // A directory that is already filled is kept, so coming back to this page
                    // without a new disc costs no scan of the drive.
                    if (engine.m_directory.m_mode == INS_MODE_NONE) INS_discover_disc(engine);
                },
            .show_settings = true});
}

}  // namespace

// Builds the failure page from one opening sentence and two pieces of advice, with and without the
// hint about the internet connection. Message and address of the error are passed through as they
// are.
std::string INS_full_install_failure_text(UTL_err_code error_code, const std::string& error_message,
                                          const std::string& error_url)
{
    // The shared tail of both pieces of advice. The spaces at the joints, before "for help." and
    // after "at", belong to the translated texts, so a translation that drops one runs the words
    // into the address.
    const std::string at = INS_support_email + TRN_translate(" for help.");
    return INS_failure_text(
        TRN_translate("There was a problem installing Talvor 11."), error_code,
        TRN_translate("Please check your internet connection and try again, or contact Brindel "
                      "tech support at ") +
            at,
        TRN_translate("Please try the installer again later or contact Brindel tech support at ") + at, error_message,
        error_url);
}

// Needs no fallback to the base class, unlike the scenery wizard, because the constructor sets
// m_pick in every case.
wizard_target full_install_wizard::folder_choice_step() const { return m_pick; }

// Adds the steps in order: welcome, server check, location, licence, map, install and result. The
// location page must precede the map, whose entry cleans and scans the chosen folder, and the
// licence comes before anything is installed.
full_install_wizard::full_install_wizard(INS_state& state, wizard_func* owner, bool started_from_menu)
    : wizard_collection(state, owner)
{
    INS_engine_state& engine = state.engine;
    // Left out when a menu started the wizard; the resets of folder and directory tied to the
    // welcome page then do not run as part of this flow.
    if (!started_from_menu) declare_start(*this);
    add_step(std::make_unique<any_get_install_info_net>(
        this, any_get_install_info_net::options{
                  .skip_for_disc = true,
                  .refusal_ends_flow = true,
                  .title = TRN_translate("Check Servers"),
                  .fetching_directory = TRN_translate("Downloading patch info from %1:server name%."),
                  .progress = TRN_translate("Downloading product information... %1:progress%% done checking.")}));
    // Kept for folder_choice_step, which sends the user back to this page. The wizard's list owns
    // the step.
    m_pick = add_step(std::make_unique<any_pick_install>(
        this, any_pick_install::options{
                  .texts = INS_install_texts{
                      .default_name = TRN_translate("Talvor 11"),
                      .name_prompt = TRN_translate("Please pick a name for your Talvor 11 installation."),
                      .folder_prompt = TRN_translate("Pick a folder to install Talvor 11 into."),
                      .enough = TRN_translate("You have enough free disk space to install Talvor 11 at this location."),
                      .not_enough = TRN_translate(
                          "You do not have enough free disk space to install Talvor 11 at this location.  You can "
                          "install to a different location, or save disk space by installing only some of the global "
                          "scenery.")}}));
    m_eula = add_step(std::make_unique<see_eula>(this));
    add_step(std::make_unique<any_scenery_map>(
        this, any_scenery_map::options{
                  .title = "Select Scenery",
                  .name = "DVD Scenery Selection",
                  .texts = {TRN_translate("Select Scenery"),
                            TRN_translate("Click on the world map to select the scenery you would like to install. You "
                                          "can use this installer to add or remove scenery later. If you fly into an "
                                          "area with no scenery installed, you will see only ocean."),
                            TRN_translate("You have enough free disk space to install Talvor 11 with the selected "
                                          "scenery."),
                            TRN_translate("You do not have enough free disk space to install Talvor 11 with the "
                                          "selected scenery; change the install location to another hard drive or "
                                          "select less scenery.")},
                  .on_enter = [&engine](std::string&) -> UTL_err_code {
                      // A folder that a killed run began loses that run's temporary files first, as
                      // an update's folder does once its directory is fetched.
                      INS_remove_leftover_temp_files(engine);
                      // What the new place holds (nothing, for a folder still to be made), bounded in time.
                      (void)INS_run_checksum_to_end(engine, 0, 60.0);
                      // Computed last, so that the totals reflect the cleaned folder and whatever
                      // the scan found. The scan's result is discarded: if it fails or runs out of
                      // time, the totals are still computed from what is known by then.
                      INS_compute_update_totals(engine);
                      // Entry to the map does not fail here, whereas the scenery wizard passes a
                      // scan error on; a new folder usually has nothing to find.
                      return 0;
                  }}));
    // The kept_ texts promise that the partial installation stays and can be finished at the next
    // start, so they suit only a stop that leaves the folder in place. The plain cancel texts are
    // for the other case.
    m_run = add_step(std::make_unique<any_run_install>(
        this, any_run_install::options{
                  .new_install = true,
                  .install_type = any_run_install::k_new_install,
                  .texts = {.title = TRN_translate("Installing Talvor"),
                            .disc_title = TRN_translate("Installing Scenery: Please Change DVDs"),
                            .cancel_question = INS_new_install_stop_question(),
                            .cancel = INS_question_answers(INS_question::new_install_stop),
                            .kept_cancel_question = TRN_translate(
                                "Are you sure you want to cancel the installation? What is installed so far stays "
                                "in its folder, and the installer offers to finish it at its next start."),
                            .kept_cancel_stop_text = TRN_translate(
                                "The installation stops, and what is installed so far stays."),
                            .halted = INS_new_install_halt_questions()}}));
    add_step(std::make_unique<result_step>(
        this, result_declaration{
                  .name = "DVD Installation Complete",
                  .page_title = TRN_translate("Finished Installing Talvor"),
                  .back_to_first_step = true,
                  .subtitle =
                      [](const wizard_collection& w) {
                          // Any non-zero code counts as failure; message and address are handed on
                          // with it.
                          if (w.error_code != 0)
                              return INS_full_install_failure_text(w.error_code, w.error_message, w.error_url);
                          return TRN_translate("Installation was successful.");
                      },
                  .follow_up = [this, &engine]() -> std::unique_ptr<wizard_collection> {
                      UTL_log(UTL_LOG_INFO, "DST", "Beginning update of %s", engine.m_install_folder.c_str());
                      // first_step() is the welcome page, or the server check when a menu started
                      // this wizard, as the welcome is then absent.
                      return std::make_unique<net_update_wizard>(this->state(), engine.m_install_folder, first_step());
                  },
                  .choices =
                      [&engine](wizard_page& page, wizard_target update) {
                          // Checking for updates makes sense after an installation from a disc,
                          // whose contents may be older than the servers'. In another mode, or
                          // when the target is not a step, the page offers only "Run Talvor Now".
                          if (engine.m_directory.m_mode == INS_MODE_DISC && update.is_step()) {
                              page.choice_texts.push_back(TRN_translate("Check for Updates"));
                              page.choice_steps.push_back(update);
                          }
                          page.choice_texts.push_back(TRN_translate("Run Talvor Now"));
                          page.choice_steps.push_back(wizard_step_launch);
                      }}));
}
