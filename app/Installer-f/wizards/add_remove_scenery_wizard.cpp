// The add-or-remove-scenery wizard and its own four steps.
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/steps/INS_wizard_run_folder.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/any_scenery_map.h"
#include "app/Installer-f/steps/result_step.h"
#include "app/Installer-f/wizard/declared_step.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_tiles.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <algorithm>

namespace {

// Declares the welcome page of a run whose folder came from the command line. The callbacks hold
// references to the wizard and the engine, not copies, so both must outlive the step; the folder
// is read when a callback runs.
void declare_start(add_remove_scenery_wizard& w)
{
    INS_engine_state& engine = w.state().engine;
    INS_declare_step(w, {.name = "Main Menu - Add or Remove Scenery",
                         .title = "Welcome",
                         .page_title = TRN_translate("Talvor 11 Installer"),
                         .subtitle =
                             [] {
                                 return TRN_translate("Welcome to the Talvor 11 Installer/Updater.") + " " +
                                        TRN_translate(
                                            "This installer will guide you through the process of adding "
                                            "and removing scenery.");
                             },
                         // Back at the start, the run holds no folder; its scan takes it again.
                         .on_enter = [&w] { INS_release_run_folder(w.state()); },
                         .before_page =
                             [&w, &engine] {
                                 // The engine's folder is shared with other wizards and may have
                                 // changed since the last visit, so it is set back here. When it
                                 // already matches, nothing is written and the log gets no second
                                 // line.
                                 if (engine.m_install_folder != w.folder()) {
                                     engine.m_install_folder = w.folder();
                                     UTL_log(UTL_LOG_INFO, "DST", "Adding/removing scenery for %s",
                                             engine.m_install_folder.c_str());
                                 }
                                 // Outside the test above, so the folder is noted on each visit,
                                 // also when the engine held it already.
                                 INS_note_chosen_folder(w.state().installer, engine.m_install_folder);
                             },
                         .show_settings = true});
}

// Declares the page on which the user picks the copy to change. The engine's m_install_folder
// carries the choice: on_enter drops one that is not allowed, before_page fills it in when there
// is just one candidate, and can_go_next keeps the user here while it is empty.
void declare_pick_install(add_remove_scenery_wizard& w)
{
    INS_engine_state& engine = w.state().engine;
    INS_declare_step(
        w, {.name = "Select an Installation to Add or Remove Scenery",
            .title = "Select a Talvor Installation",
            .page_title = TRN_translate("Select a Talvor Installation to Add or Remove Scenery"),
            .can_go_next = [&engine] { return !engine.m_install_folder.empty(); },
            .screen =
                [&engine] {
                    return std::make_unique<ins_ui_pick_dest>(
                        engine, TRN_translate("The installer found the following copy of Talvor 11 to add scenery to."),
                        TRN_translate("Please select the copy of Talvor you would like to add scenery to."));
                },
            // A folder left over from an abandoned step of another wizard is not a choice: only a
            // known installation may take scenery.
            .on_enter =
                [&w, &engine] {
                    // The run holds no folder while its user chooses; its scan takes the one chosen.
                    INS_release_run_folder(w.state());
                    const auto& known = engine.m_known_installs;
                    // The comparison is by exact text: "/opt/talvor" does not match a known
                    // "/opt/talvor/" and would be cleared. Folders must therefore be spelled the
                    // same way wherever they are stored.
                    if (std::find(known.begin(), known.end(), engine.m_install_folder) == known.end())
                        engine.m_install_folder.clear();
                },
            .before_page =
                [&w, &engine] {
                    const auto& known = engine.m_known_installs;
                    // A single known copy is taken without asking. With two or more, the folder is
                    // left as it is, so an empty one keeps Next disabled until a copy is picked.
                    if (known.size() == 1 && engine.m_install_folder != known.front()) {
                        engine.m_install_folder = known.front();
                        UTL_log(UTL_LOG_INFO, "DST", "Defaulting to adding/removing scenery for %s",
                                engine.m_install_folder.c_str());
                    }
                    // The folder can still be empty here, when several copies are known and none
                    // has been picked.
                    INS_note_chosen_folder(w.state().installer, engine.m_install_folder);
                }});
}

}  // namespace

// Reduces the two counts to whether there was anything to add or to remove and picks one of four
// sentences, for success or for failure. With failed false, 12 transfers and 0 deletions give "New
// scenery has been installed to match your choices on the map."
std::string INS_scenery_result_sentence(bool failed, int transfer_count, int delete_count)
{
    const bool added = transfer_count > 0, removed = delete_count > 0;
    // Each combination has a complete sentence, since a sentence joined from translated fragments
    // would not fit the word order of other languages. When both counts are zero, the last return
    // of either group speaks of updating in general.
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

wizard_target add_remove_scenery_wizard::folder_choice_step() const
{
    // m_pick is null when the folder was given at construction; the base class then supplies the
    // target.
    return m_pick ? m_pick : wizard_collection::folder_choice_step();
}

// Adds the steps in the order the user meets them: the welcome or the pick page, the server check,
// the scan, the map, the install and the result, with the pick page standing after the server
// check. Whichever of the two pages is present puts the folder into the engine, and the later
// steps work from there, so it has to come ahead of the scan.
add_remove_scenery_wizard::add_remove_scenery_wizard(INS_state& state, std::string folder, wizard_func* owner)
    : wizard_collection(state, owner), m_folder(std::move(folder))
{
    INS_engine_state& engine = state.engine;
    // Tests the member and not the parameter, which the initialiser list has moved from.
    if (!m_folder.empty()) declare_start(*this);
    add_step(std::make_unique<any_get_install_info_net>(
        this, any_get_install_info_net::options{
                  .skip_for_disc = true,
                  .title = TRN_translate("Check Servers"),
                  .fetching_directory = TRN_translate("Downloading patch info from %1:server name%."),
                  .progress = TRN_translate("Downloading product information... %1:progress%% done checking.")}));
    // The opposite of the test above the server check, so a wizard has either the welcome or the
    // pick page and not both.
    if (m_folder.empty()) {
        declare_pick_install(*this);
        // Takes the step just declared, so this has to stay ahead of the next add_step. The
        // pointer does not own the step; the wizard's list does.
        m_pick = steps().back().get();
    }
    // The pointer is kept because the map step below needs this scan. lock_first is the
    // counterpart of the INS_release_run_folder calls on the earlier pages: they give the folder
    // up, and this step takes hold of it before it reads.
    any_checksum* scan = add_step(std::make_unique<any_checksum>(
        this,
        any_checksum::options{
            .scenery_files = true,
            .optional_components = true,
            .existence_only = true,
            .lock_first = true,
            .title = TRN_translate("Scanning Talvor for Installed Scenery"),
            .subtitle = TRN_translate("Scanning %1:install folder% to see what scenery you already have installed.") +
                        "\n\n" +
                        TRN_translate("Note: The installer will only check for the scenery that comes with Talvor.") +
                        " " +
                        TRN_translate("This scan will not show any custom scenery add-ons that you have installed.")}));
    // Receives the scan step by plain pointer, which stays good because both steps belong to this
    // wizard. Removing or reordering the scan means changing this option too.
    add_step(std::make_unique<any_scenery_map>(
        this, any_scenery_map::options{
                  .title = "Select New Scenery",
                  .name = "Select Scenery to Add or Remove",
                  .texts = {TRN_translate("Select Scenery"),
                            TRN_translate("Click on the world map to select the scenery you would like to install. "
                                          "Scenery that you deselect will be removed; scenery that you select will be "
                                          "installed. If you fly into an area with no scenery installed, you will see "
                                          "only ocean."),
                            TRN_translate("You have enough free disk space to install this scenery."),
                            TRN_translate("You do not have enough free disk space to install this scenery.")},
                  .on_enter =
                      [&engine](std::string& error_text) {
                          // The installed scenery has to be read before the totals are computed,
                          // since they are the difference between what is there and what is
                          // wanted. On a failure the totals are left alone, and the code goes back
                          // to the step together with the error text.
                          const UTL_err_code code = INS_scan_installed_scenery(engine, 0, &error_text);
                          if (!code) INS_compute_update_totals(engine);
                          return code;
                      },
                  .scan = scan}));
    // The made_ texts are the new installation's own stop question and answers, so a change to
    // those shows up here as well. The halted texts cover two separate cases, an error and a full
    // disk, each with its own set of answers.
    add_step(std::make_unique<any_run_install>(
        this, any_run_install::options{
                  .install_type = any_run_install::k_scenery,
                  .texts = {.title = TRN_translate("Installing New Scenery"),
                            .disc_title = TRN_translate("Installing Scenery: Please Change DVDs"),
                            .cancel_question = TRN_translate("Are you sure you want to stop scenery installation? You "
                                                             "can add or remove more scenery later."),
                            .cancel = INS_question_answers(INS_question::scenery_stop),
                            .made_cancel_question = INS_new_install_stop_question(),
                            .made_cancel = INS_question_answers(INS_question::new_install_stop),
                            .halted = {.error_line = TRN_translate("An error occurred during scenery installation:"),
                                       .error_options = TRN_translate(
                                           "You can continue with the installation and attempt to reinstall the "
                                           "damaged files later, or you can stop the installation."),
                                       .error = INS_question_answers(INS_question::scenery_error),
                                       .disk_full_options = TRN_translate(
                                           "Make room on this disk, then choose %1:continue% to go on with the "
                                           "scenery installation, or choose %2:stop% to stop it."),
                                       .disk_full = INS_question_answers(INS_question::scenery_disk_full)}}}));
    add_step(std::make_unique<result_step>(
        this,
        result_declaration{
            .name = "Scenery Installation Complete",
            .page_title = TRN_translate("Finished Adding/Removing Scenery"),
            .subtitle =
                [&engine](const wizard_collection& w) {
                    // Evaluated when the text is asked for, not at construction: the error code
                    // and the totals get their final values only once the earlier steps have run.
                    const bool failed = w.error_code != 0;
                    // Built before the test for failure because it serves both results: alone on
                    // success, and as the opening of the failure text.
                    const std::string sentence = INS_scenery_result_sentence(failed, engine.m_totals.m_transfer_count,
                                                                             engine.m_totals.m_delete_count);
                    if (!failed) return sentence;
                    // Two pieces of advice go along with the code, one that tells the user to
                    // check the internet connection and one that does not, for errors where that
                    // would be no help.
                    return INS_failure_text(
                        sentence, w.error_code,
                        TRN_translate("Some of your scenery may not be usable. Please check your internet connection "
                                      "and try again, or contact Brindel tech support for help."),
                        TRN_translate("Some of your scenery may not be usable. Please try the installer again later or "
                                      "contact Brindel tech support for help."),
                        w.error_message, w.error_url);
                },
            .follow_up = [this, &engine]() -> std::unique_ptr<wizard_collection> {
                // Uses the engine's folder, because m_folder is empty when the user picked the
                // copy from the list. The update gets this wizard's owner as its own owner, where
                // the full install hands over its first step.
                return std::make_unique<net_update_wizard>(this->state(), engine.m_install_folder, owner_step());
            },
            .choices =
                [](wizard_page& page, wizard_target update) {
                    // choice_texts and choice_steps are matched by position, so every text needs
                    // its step pushed in the same order. The update is offered here without a
                    // condition, unlike in the full install.
                    page.choice_texts.push_back(TRN_translate("Check for Updates"));
                    page.choice_steps.push_back(update);
                    page.choice_texts.push_back(TRN_translate("Run Talvor Now"));
                    page.choice_steps.push_back(wizard_step_launch);
                }}));
}
