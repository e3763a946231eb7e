// Defaults of the installer application's hooks: no window, so alerts and logs.
#include "core/installer/INS_hooks.h"

#include "translation/TRN_translate.h"
#include "core/types/UTL_hooks.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"

#include <utility>

namespace {

void default_folder_error(const std::string& install_folder, const std::string& folder, UTL_err_code code)
{
    MACIBM_alert(TRN_translate("The installer is unable to install or update Talvor. An error occurred while creating "
                               "new folders. Make sure the directory you are trying to install to is not set as "
                               "read-only in your operating system."),
                 TRN_translate("Error: ") + FILE_get_error_text(code),
                 TRN_translate("Install Location: ") + install_folder, TRN_translate("Install Path:") + folder, 1,
                 __FILE__, __LINE__);
}

// The deleting flag does not alter the answer: without a window a changed file is kept from
// deletion as well as from overwriting.
int default_file_modified(const std::string& full_path, int deleting)
{
    UTL_log(UTL_LOG_WARNING, "INS", "Keeping locally modified file %s (no dialog to ask)", full_path.c_str());
    // 1 keeps this file only; 3 would keep all further changed files of its folder without asking,
    // and they would go unlogged here.
    return 1;
}

// Returns to its caller, so code after INS_show_installer_too_old() does run while this default is
// in force.
void default_installer_too_old() { UTL_log(UTL_LOG_WARNING, "INS", "A newer installer is needed for this release."); }

// The hooks in force, each the default until the application installs its own.
struct engine_hooks {
    INS_folder_error_fn folder_error = default_folder_error;
    INS_file_modified_fn file_modified = default_file_modified;
    INS_installer_too_old_fn installer_too_old = default_installer_too_old;
};
// The std::function member is set up at run time, so constructors of static objects in other
// source files must not set or call hooks: the order between source files is not defined.
engine_hooks s_hooks;

// F is deduced from all three arguments, which must therefore agree on one type. It must also test
// as false when empty, as function pointers and std::function do.
template <typename F>
F swap_hook(F& slot, F hook, F fallback)
{
    // Read before the slot is overwritten. The first call for a slot hands back the default, not
    // null, so a test can pass the result back in to undo its change.
    F previous = slot;
    slot = hook ? std::move(hook) : std::move(fallback);
    return previous;
}

}  // namespace

void INS_show_folder_error(const std::string& install_folder, const std::string& folder, UTL_err_code code)
{
    // Needs no null check: swap_hook puts the default in the slot when it is given null.
    s_hooks.folder_error(install_folder, folder, code);
}
INS_folder_error_fn INS_set_folder_error_hook(INS_folder_error_fn hook)
{
    return swap_hook(s_hooks.folder_error, hook, &default_folder_error);
}

int INS_run_file_modified_dialog(const std::string& full_path, int deleting)
{
    // Runs the function object inside the slot itself, so a hook must not replace this hook during
    // its own call: that would destroy the object while it runs.
    return s_hooks.file_modified(full_path, deleting);
}
INS_file_modified_fn INS_set_file_modified_hook(INS_file_modified_fn hook)
{
    // The default is wrapped explicitly because a bare function pointer would make F ambiguous
    // beside the std::function slot.
    return swap_hook(s_hooks.file_modified, std::move(hook), INS_file_modified_fn(&default_file_modified));
}

void INS_show_installer_too_old() { s_hooks.installer_too_old(); }
INS_installer_too_old_fn INS_set_installer_too_old_hook(INS_installer_too_old_fn hook)
{
    return swap_hook(s_hooks.installer_too_old, hook, &default_installer_too_old);
}
