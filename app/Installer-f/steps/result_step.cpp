/*
 * Turns the outcome that a run left in the owning wizard collection (error, user's stop, kept
 * note, failed registration) into the wizard's last page. enter adds whether the folder is still
 * marked unfinished, then calls on_result and prepares the follow-up; go and create_ui only read
 * that state, and leave clears it for the next run. The functions at the end word the sentences
 * from the arguments they get, so they also work without this step.
 */
#include "app/Installer-f/steps/result_step.h"

#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_installation_folder.h"
#include "translation/TRN_translate.h"

result_step::result_step(wizard_collection* owner, result_declaration d)
    : wizard_func(owner, "Finish", d.name), m_d(std::move(d))
{
}

wizard_target result_step::enter()
{
    // Needs an error as well as the folder's mark, and is set before on_result so that the
    // callback can read it.
    m_owner->left_unfinished = m_owner->error_code != 0 &&
                               INS_folder_is_interrupted_install(state().engine.m_install_folder);
    if (m_owner->on_result) m_owner->on_result(*m_owner);
    // The member owns the offered wizard, since go hands its first step to the page. An offer from
    // an earlier success can outlast a failed run, but go reads it only when the code is 0, and
    // then enter has just replaced it.
    if (m_owner->error_code == 0 && m_d.follow_up) m_follow_up = m_d.follow_up();
    return this;
}

wizard_target result_step::go(wizard_page& page)
{
    page.back_step = m_d.back_to_first_step ? wizard_target(m_owner->first_step()) : m_owner->owner_step();
    page.next_step = wizard_step_quit;
    page.title = m_d.page_title;
    // Files all in place, but not on the list: the run failed, and its page says so, not that it
    // succeeded.
    const bool unlisted = m_owner->error_code == 0 && m_owner->registration_failed;
    const std::string& folder = state().engine.m_install_folder;
    const wizard_collection::user_stop stop = m_owner->stopped_by_user;
    // A user's stop outranks both other texts: with a stop and an error, the page opens with what
    // was stopped and puts the error below in brackets, and the declared subtitle is not asked
    // for.
    if (stop != wizard_collection::user_stop::none) {
        page.subtitle = INS_stopped_run_text(stopped_left(), folder);
        // What failed stays below what the user did: the full disk, the error asked about.
        if (!m_owner->error_message.empty())
            page.subtitle += "\n\n" + TRN_format1(TRN_translate("(The technical problem was: %1:cryptic error "
                                                                "message%.)"),
                                                  INS_as_clause(m_owner->error_message));
    } else page.subtitle = unlisted ? INS_unlisted_install_text(folder) : m_d.subtitle(*m_owner);
    // A stopped update says already how it goes on.
    if (m_owner->left_unfinished && stop != wizard_collection::user_stop::update)
        page.subtitle += "\n\n" + INS_unfinished_install_text(state().engine.m_install_folder, true,
                                                              INS_server_files_damaged(*m_owner));
    if (!m_owner->kept_note.empty()) page.subtitle += "\n\n" + m_owner->kept_note;
    // Tests the code alone, so an installation that is complete but not listed still gets its
    // choices.
    if (m_owner->error_code == 0 && m_d.choices)
        m_d.choices(page, m_follow_up ? wizard_target(m_follow_up->first_step()) : wizard_step_none);
    return this;
}

// An update is judged by the mark that enter found: with left_unfinished set it is to be resumed,
// otherwise it counts as unchanged. An installation is judged by the kept note and then by the
// disk.
INS_stop_left result_step::stopped_left() const
{
    if (m_owner->stopped_by_user == wizard_collection::user_stop::update)
        return m_owner->left_unfinished ? INS_stop_left::update_to_resume : INS_stop_left::update_unchanged;
    // Only a folder that is gone was removed: one whose deletion was refused or cut short stays.
    // One kept for what another process put into it lost every file the run installed.
    if (!m_owner->kept_note.empty()) return INS_stop_left::installation_removed;
    return FILE_is_directory(state().engine.m_install_folder) ? INS_stop_left::installation_kept
                                                              : INS_stop_left::installation_removed;
}

// A stop can carry a code with no message: code set and message empty gives no button, while the
// same stop with a message gives one.
std::unique_ptr<gui_widget_controller> result_step::create_ui()
{
    // A stop with no error behind it is nothing for the support.
    if (m_owner->error_code == 0 ||
        (m_owner->stopped_by_user != wizard_collection::user_stop::none && m_owner->error_message.empty()))
        return nullptr;
    return std::make_unique<ins_ui_get_support>();
}

void result_step::leave()
{
    // Runs after the page has used these values; one left set would show up in the next run's
    // result, for example as a stop that did not happen. m_follow_up stays, because the user may
    // be moving on into that wizard.
    m_owner->error_code = 0;
    m_owner->error_message.clear();
    m_owner->left_unfinished = false;
    m_owner->kept_note.clear();
    m_owner->registration_failed = false;
    m_owner->stopped_by_user = wizard_collection::user_stop::none;
}

std::string INS_update_outcome(const wizard_collection& w)
{
    // The stop is the user's, whatever failed before it: the page tells that below the stop.
    if (w.stopped_by_user != wizard_collection::user_stop::none) return TRN_translate("Update stopped");
    // A code of 0 is not enough: with registration_failed set the title says failed, in line with
    // the unlisted text on the page.
    return TRN_translate(w.error_code == 0 && !w.registration_failed ? "Update complete" : "Update failed");
}

// Damaged server files take precedence over in_window, which only chooses between the two ways of
// starting again.
std::string INS_unfinished_install_text(const std::string& folder, bool in_window, bool server_damaged)
{
    // FILE_to_native_path changes its argument in place, so it works on a copy of the caller's
    // folder.
    std::string shown = folder;
    FILE_to_native_path(shown);
    if (server_damaged)
        return TRN_format1(TRN_translate("Talvor 11 is not completely installed in %1:folder%. The files on the "
                                         "download server are damaged: try again later, or with another server."),
                           shown);
    return TRN_format1(in_window ? TRN_translate("Talvor 11 is not completely installed in %1:folder%. To finish the "
                                                 "installation, start the installer again and choose “Update Talvor”.")
                                 : TRN_translate("Talvor 11 is not completely installed in %1:folder%. To finish the "
                                                 "installation, run the installer again with this folder."),
                       shown);
}

std::string INS_unlisted_install_text(const std::string& folder)
{
    std::string shown = folder;
    FILE_to_native_path(shown);
    return TRN_format1(TRN_translate("Talvor 11 is installed in %1:folder%, but it is not on the list of "
                                     "installations, so the updater may not find it. Running the installer again "
                                     "with this folder adds it to the list."),
                       shown);
}

std::string INS_stopped_run_text(INS_stop_left left, const std::string& folder)
{
    std::string shown = folder;
    FILE_to_native_path(shown);
    switch (left) {
    case INS_stop_left::update_to_resume:
        return TRN_format1(TRN_translate("You stopped the update of %1:folder% before it was finished. Talvor 11 is "
                                         "not usable until the update is finished: start the installer again and "
                                         "choose “Update Talvor”, and the update continues where it stopped."),
                           shown);
    case INS_stop_left::update_unchanged:
        return TRN_format1(TRN_translate("You stopped the update of %1:folder% before it changed anything. The "
                                         "installation is as it was before."),
                           shown);
    case INS_stop_left::installation_kept:
        return TRN_format1(TRN_translate("You stopped the installation before it was finished. The files it "
                                         "installed so far are kept in %1:folder%."),
                           shown);
    // Leaves the switch for the return below it, so that the function returns a text on every
    // path.
    case INS_stop_left::installation_removed: break;
    }
    return TRN_format1(TRN_translate("You stopped the installation before it was finished. The new installation in "
                                     "%1:folder% was removed, with every file it had installed."),
                       shown);
}

bool INS_server_files_damaged(const wizard_collection& w)
{
    // A directory refused in disc mode gives false: no download server is involved, so advice to
    // try another one would not help.
    return w.error_code == INS_ERR_TAMPERED_DIRECTORY && w.state().engine.m_directory.m_mode != INS_MODE_DISC;
}
