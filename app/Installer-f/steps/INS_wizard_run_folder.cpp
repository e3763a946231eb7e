#include "app/Installer-f/steps/INS_wizard_run_folder.h"

#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_folder_lock.h"
#include "core/installer/INS_installation_folder.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_translate.h"

#include <cerrno>

// A run that nobody watches (it has a limit for giving up) or that an automation drives: no one
// answers a question, and the standard error is where its user reads.
bool INS_run_unanswered() { return INS_run_give_up_seconds() > 0 || g_command_line.should_skip_dialog(10); }

std::string INS_chosen_folder_refusal(const INS_installer_state& run, const std::string& folder)
{
    switch (run.folder.looked()) {
    case INS_folder_content::unreadable: return INS_folder_refusal(folder, INS_folder_content::unreadable);
    case INS_folder_content::foreign:
        // Its files were there when the user chose it. A folder chosen elsewhere (a change of
        // scenery's) is refused only when nobody could have been asked about it.
        if (run.chosen_folder == folder ? run.chosen_look == INS_folder_content::foreign : !INS_run_unanswered())
            return {};
        return TRN_format1(TRN_translate("The folder %1:folder% changed after it was chosen: it holds files but no "
                                         "installation of Talvor 11 now. Nothing was installed into it."),
                           folder);
    default: return {};
    }
}

wizard_target INS_refuse_run_folder(wizard_collection& wizard, const std::string& refusal)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s", refusal.c_str());
    INS_release_run_folder(wizard.state());
    if (!INS_run_unanswered()) MACIBM_alert(refusal, "", "", "", 2, __FILE__, __LINE__);
    wizard.error_code = UTL_err_from_errno_system(EEXIST);
    wizard.error_message = refusal;
    return wizard.folder_choice_step();
}

void INS_listing_failed(wizard_collection& wizard, const std::string& reason)
{
    UTL_log(UTL_LOG_WARNING, "DST", "%s is not registered: the updater may not find it.",
            wizard.state().engine.m_install_folder.c_str());
    // A folder the list never holds is no failure; a list that could not be written is. The files
    // still install, but the run ends non-zero; the standard error has the reason already.
    if (reason.empty()) return;
    wizard.registration_failed = true;
    if (!INS_run_unanswered())
        MACIBM_alert(TRN_translate("This copy of Talvor could not be added to the list of installations, so the "
                                   "Talvor updater may not find it."),
                     reason, "", "", 2, __FILE__, __LINE__);
}

wizard_target INS_refused_run_folder(wizard_collection& wizard, FILE_lock_result result, UTL_err_code code)
{
    const std::string& folder = wizard.state().engine.m_install_folder;
    if (result == FILE_lock_result::taken) return wizard_step_none;
    // Nothing is marked, registered, deleted or taken off the list: the folder is the other's, or
    // one that no other installer could be kept out of.
    const bool busy = result == FILE_lock_result::busy;
    INS_installer_state& run = wizard.state().installer;
    const std::string text = busy ? INS_folder_busy_text(folder)
                                  : INS_folder_lock_failed_text(folder, run.folder.failed_file(), code);
    INS_release_run_folder(wizard.state());
    UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
    wizard.error_code = busy ? INS_folder_busy_code() : code ? code : UTL_err_from_errno_readable(EIO);
    wizard.error_message = text;
    if (!INS_run_unanswered()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
    return wizard.folder_choice_step();
}

wizard_target INS_lock_run_folder(wizard_collection& wizard)
{
    INS_installer_state& run = wizard.state().installer;
    const std::string& folder = wizard.state().engine.m_install_folder;
    if (!folder.empty() && run.folder.locks(folder)) return wizard_step_none;
    INS_release_run_folder(wizard.state());
    UTL_err_code code = 0;
    const FILE_lock_result result = run.folder.lock(folder, &code);
    // The scan reads the folder the run looked at, whatever its path leads to later.
    wizard.state().engine.m_held_folder = run.folder.root();
    return INS_refused_run_folder(wizard, result, code);
}

void INS_release_run_folder(INS_state& state)
{
    state.installer.folder.release();
    state.installer.scanned_under_lock = false;
    // Nothing more is read or written in the folder the run held.
    state.engine.m_held_folder = FILE_root();
}
