/*
 * Decides whether a folder can take a new installation by trying it out: once the checks on the
 * name and path pass, it makes the folder, removes it again and turns the outcome into a result
 * code. The overload that takes the two folder operations does this work, and the shorter one
 * hands it the real file functions. The rest is text tests on paths, which may raise an alert, a
 * lookup among the known installations, and a climb through parent folders that finds where a
 * picker opens.
 */
#include "app/Installer-f/screens/INS_pickers.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_installation_folder.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cerrno>

namespace {

// The file layer reports folder failures in the system family; the C runtime family may come
// from elsewhere. Either spelling of a refusal or a read-only file system counts.
bool is_refusal(UTL_err_code code)
{
    return code == UTL_make_err(UTL_ERR_SYSTEM, 5) || code == UTL_make_err(UTL_ERR_ERRNO, EACCES) ||
           code == UTL_make_err(UTL_ERR_ERRNO, EPERM);
}

bool is_read_only(UTL_err_code code)
{
    return code == UTL_make_err(UTL_ERR_ERRNO, EROFS) || code == UTL_err_from_errno_system(EROFS);
}

bool is_forbidden_location(const std::string& path)
{
    // The two prefixes cover everything below them, while the two roots are refused only as the
    // whole path: "/Applications/X/" is forbidden, "/Users/x/" is not.
    return STR_begins_with(path, "/Applications") || path == "/" || STR_begins_with(path, "C:\\Program Files") ||
           path == "C:\\";
}

}  // namespace

int INS_validate_install_path(const std::string& name, const std::string& path, std::string* reason)
{
    return INS_validate_install_path(name, path, FILE_make_dir, FILE_delete, reason);
}

int INS_validate_install_path(const std::string& name, const std::string& path, const INS_folder_op& make_dir,
                              const INS_folder_op& remove_dir, std::string* reason)
{
    if (reason) reason->clear();
    // Fills reason from the error code and gives the matching result in one step. The other exits
    // leave reason as cleared above, so INS_PATH_OTHER_FAILURE can come with an empty reason, as
    // it does for a line end in the path.
    const auto failed = [&](UTL_err_code code) {
        if (reason) *reason = FILE_get_error_text(code);
        return INS_PATH_OTHER_FAILURE;
    };
    if (name.find_first_of("/\\:") != std::string::npos) return INS_PATH_BAD_NAME;
    // The known installations are a file of lines: a folder whose path holds a line end could be
    // installed but never registered, so the updater would never find it.
    if (path.find_first_of("\n\r") != std::string::npos) {
        UTL_log(UTL_LOG_INFO, "INS", "The install path holds a line end; it cannot be registered.");
        return INS_PATH_OTHER_FAILURE;
    }
    // This comes before the forbidden test, so a folder that exists under "/Applications" answers
    // INS_PATH_EXISTS or INS_PATH_UNFINISHED, not INS_PATH_FORBIDDEN. It also keeps the trial
    // below away from folders that hold something: make and remove run only on a path that was not
    // a directory.
    if (FILE_is_directory(path)) return INS_folder_is_interrupted_install(path) ? INS_PATH_UNFINISHED : INS_PATH_EXISTS;
    if (is_forbidden_location(path)) return INS_PATH_FORBIDDEN;
    const UTL_err_code made = make_dir(path);
    if (made == 0) {
        // The trial folder goes at once, so a successful check leaves nothing behind. If removal
        // fails the path is not valid, although the folder could be made.
        const UTL_err_code removed = remove_dir(path);
        if (removed == 0) return INS_PATH_VALID;
        UTL_log(UTL_LOG_ERROR, "INS", "Attempting to post-validate the install path %s returned error %s.\n",
                path.c_str(), FILE_get_error_text(removed).c_str());
        return failed(removed);
    }
    // Refusals and read-only file systems have their own results, so they return before the log
    // line and without a reason.
    if (is_refusal(made)) return INS_PATH_REFUSED;
    if (is_read_only(made)) return INS_PATH_READ_ONLY;
    UTL_log(UTL_LOG_ERROR, "INS", "Attempting to validate the install path %s returned error %s.\n", path.c_str(),
            FILE_get_error_text(made).c_str());
    return failed(made);
}

bool INS_is_installation_folder(const INS_engine_state& engine)
{
    return INS_is_installation_folder(engine.m_install_folder);
}

bool INS_is_installation_folder(const std::string& path) { return INS_folder_holds_installation(path); }

bool INS_path_has_steam(const std::string& path) { return STR_contains_no_case(path, "steam"); }

bool INS_path_has_program_files(const std::string& path) { return STR_contains_no_case(path, "Program Files"); }

bool INS_check_install_location(const std::string& folder)
{
    // Tested first because it decides the answer: a path such as "C:\Program Files (x86)\Steam\X"
    // gets this alert and false, and never reaches the milder warning below.
    if (INS_path_has_steam(folder)) {
        MACIBM_alert(TRN_translate("The copy of Talvor you selected appears to have been created by Steam."),
                     TRN_translate("Only Steam's built-in updater can be used on this copy of the simulator."), "", "",
                     1, "app/Installer-f/ins_common", 1766);
        return false;
    }
    if (INS_path_has_program_files(folder)) {
        MACIBM_alert(TRN_translate("The path you selected may be protected by the operating system against writing."),
                     TRN_translate("This may cause problems when updating."),
                     TRN_translate("We recommend installing Talvor only in locations that are user-writable (like "
                                   "your desktop or documents folder)."),
                     "", 1, "app/Installer-f/ins_common", 1773);
    }
    return true;
}

std::size_t INS_index_of_install(const INS_engine_state& engine, const std::string& folder)
{
    // An unknown folder gives end(), hence the list's size: with 3 known installations the result
    // is 3, and with none it is 0. Compare it with the size before indexing.
    const auto it = std::find(engine.m_known_installs.begin(), engine.m_known_installs.end(), folder);
    return static_cast<std::size_t>(it - engine.m_known_installs.begin());
}

std::string INS_nearest_existing_folder(const std::string& folder, const std::string& home)
{
    for (std::string at = folder; !at.empty();) {
        if (FILE_is_directory(at)) return at;
        const std::string up = FILE_get_parent_folder(at);
        // A folder that is its own parent is the top, and without this break a missing top would
        // loop forever. An empty parent ends the loop through its condition.
        if (up == at) break;
        at = up;
    }
    return home;
}

std::string INS_picker_start_folder(const std::string& installation_folder, const std::string& home)
{
    if (installation_folder.empty()) return home;
    return INS_nearest_existing_folder(FILE_get_parent_folder(installation_folder), home);
}
