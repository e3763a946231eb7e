#pragma once
// Calls from the install engine up into the installer application: its dialogs and notices.
// The engine owns each one with a default that needs no window, so it builds and is tested
// alone; the installer application installs its own at start-up and tests install fakes.
// Every setter returns the previous hook; null restores the default. Main thread only.
#include "core/types/UTL_err.h"

#include <functional>
#include <string>

// ---- Folder creation failed ------------------------------------------------------------------
// Shows the folder error (an alert of kind 1 naming the code's text, the installation folder and
// the folder) and returns when the user has closed it.
void INS_show_folder_error(const std::string& install_folder, const std::string& folder, UTL_err_code code);
using INS_folder_error_fn = void (*)(const std::string& install_folder, const std::string& folder, UTL_err_code code);
INS_folder_error_fn INS_set_folder_error_hook(INS_folder_error_fn hook);

// ---- A locally modified file is about to be overwritten or deleted -----------------------------
// Runs the modal "FILE CHANGES DETECTED" question for the file (deleting: 1 delete, 0 overwrite)
// and returns its answer: 0 delete or overwrite, 1 keep, 2 delete or overwrite every further
// changed file of its folder, 3 keep them all, 4 cancel the installation.
// The default, without a window, keeps the file (1): a user's change is never lost unasked.
int INS_run_file_modified_dialog(const std::string& full_path, int deleting);
// A function rather than a pointer: the application's question works on the box of its own state.
using INS_file_modified_fn = std::function<int(const std::string& full_path, int deleting)>;
INS_file_modified_fn INS_set_file_modified_hook(INS_file_modified_fn hook);

// ---- The server speaks a newer format than this installer -------------------------------------
// Offers the new installer and ends the installer. The default only logs.
void INS_show_installer_too_old();
using INS_installer_too_old_fn = void (*)();
INS_installer_too_old_fn INS_set_installer_too_old_hook(INS_installer_too_old_fn hook);
