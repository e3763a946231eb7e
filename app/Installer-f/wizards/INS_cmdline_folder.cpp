/*
 * Decides whether a run may work on the folder given on the command line. The check sorts the
 * folder into use, refuse or ask without any output of its own; the accept function acts on that
 * verdict by logging, calling the caller's sink or showing the question. Nothing here writes to
 * the folder.
 */
#include "app/Installer-f/wizards/INS_cmdline_folder.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "core/installer/INS_installation_folder.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

INS_cmdline_folder_check INS_check_cmdline_folder(const std::string& folder, bool unattended)
{
    using v = INS_cmdline_folder_verdict;
    // Tested before the content, because an empty home folder would otherwise count as usable.
    if (INS_is_root_or_home(folder))
        return {v::refuse, TRN_format1(TRN_translate("Talvor cannot be installed into %1:folder%: it is the root "
                                                     "folder or your home folder. Name a folder inside it."),
                                       folder)};
    switch (INS_classify_folder(folder)) {
    case INS_folder_content::absent:
    case INS_folder_content::empty:
    case INS_folder_content::installation:
    case INS_folder_content::interrupted: return {v::use, {}};
    case INS_folder_content::unreadable: return {v::refuse, INS_folder_refusal(folder, INS_folder_content::unreadable)};
    // Only a folder with someone's own files gets past the switch; what happens to it depends on
    // whether somebody can answer.
    case INS_folder_content::foreign: break;
    }
    if (unattended)
        return {v::refuse, TRN_format1(TRN_translate("The folder %1:folder% holds files but no installation of Talvor "
                                                     "11: nothing was installed into it. Name an installation, an "
                                                     "empty folder or a new one."),
                                       folder)};
    // Two lines of the question box for a folder name of common length.
    return {v::ask, TRN_format1(TRN_translate("The folder %1:folder% holds files but no installation of Talvor 11. "
                                              "Files of the same names will be replaced."),
                                folder)};
}

// Returns true at once for use. A refusal goes to both the log and the sink, and context is handed
// to the sink untouched.
bool INS_accept_cmdline_folder(const std::string& folder, bool unattended, INS_refusal_sink refuse, void* context)
{
    const INS_cmdline_folder_check check = INS_check_cmdline_folder(folder, unattended);
    switch (check.verdict) {
    case INS_cmdline_folder_verdict::use: return true;
    case INS_cmdline_folder_verdict::refuse:
        UTL_log(UTL_LOG_ERROR, "INS", "%s", check.message.c_str());
        refuse(check.message, context);
        return false;
    // Reached only in an attended run, since the check never answers ask when unattended.
    case INS_cmdline_folder_verdict::ask: break;
    }
    const INS_stop_answers a = INS_question_answers(INS_question::users_folder);
    const bool stop = INS_show_abort_alert(TRN_translate("INSTALL INTO THIS FOLDER?"), check.message, a.stop_label,
                                           a.stop_text, a.go_on_label, a.go_on_text,
                                           // Closing it, or Escape, writes nothing: it quits.
                                           INS_abort_close{.stops = true});
    if (stop) UTL_log(UTL_LOG_INFO, "INS", "Nothing was installed into %s.", folder.c_str());
    // The alert answers true for stop, so the result is inverted: going on accepts the folder.
    return !stop;
}
