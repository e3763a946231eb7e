#pragma once
// The comparison of the installed files with the directory, and the preparation of the
// installation folder: making the folders that files to transfer need and deleting obsolete
// files. Main thread only; reads and marks the current records of the state's directory.
#include "core/types/UTL_err.h"

#include <string>
#include <vector>

struct INS_engine_state;
struct UTL_installer_file;

// Marks every filtered current record for transfer or deletion and sets the progress positions.
// ask 1: locally changed files are asked about (INS_ask_file_modified). Returns 1 when every
// entry was decided, 0 when the user chose to cancel the installation.
int INS_diff_file_lists(INS_engine_state& state, int ask);

// The file is one the chosen installation holds: it passes the file filter, the release has not
// dropped it, and it is no scenery of a tile that the user did not choose.
bool INS_belongs_to_installation(const INS_engine_state& state, const UTL_installer_file& file);
// The same whatever kinds of file the task handles: whether an installation for this platform
// that held every kind would hold the file.
bool INS_installation_keeps(const INS_engine_state& state, const UTL_installer_file& file);

// The comparison without questions; fills the state's totals.
void INS_compute_update_totals(INS_engine_state& state);

// The question about a locally changed file (deleting 1: about to be deleted, 0: overwritten):
// 0 delete or overwrite it, 1 keep it, 2 and 3 the same for every further changed file of its
// folder, 4 cancel the installation.
int INS_ask_file_modified(const std::string& full_path, int deleting);

// The answer of the changed-file question from its button (0 delete or overwrite, 1 keep,
// 4 cancel) and its "Do this for all files in this directory" box.
int INS_file_modified_answer(int command, bool all_files_in_folder);

// The folders a run makes for its files, outermost first: the installation folder and every folder
// above it, then each folder that holds a file to transfer.
std::vector<std::string> INS_install_folder_list(const INS_engine_state& state);
// The standard output folders of the installation.
std::vector<std::string> INS_output_folder_list(const INS_engine_state& state);

// Makes the installation folder, every folder that a file to transfer needs and the standard
// output folders. 0, or the code of the first folder that could not be made (after showing
// INS_show_folder_error); failures among the output folders are shown but do not fail.
[[nodiscard]] UTL_err_code INS_create_install_folders(const INS_engine_state& state);

// Deletes the installed files marked for deletion, then the folders this left empty (innermost
// first; never the installation folder). Each failure is logged and the deletion goes on; the
// first file that could not be deleted gives the result and its path, so that a run that leaves
// it never reports success (a folder that stays is no failure). Paths that would lead outside the
// installation folder are never deleted: out_left gets them (as shown), a file behind a link the
// user made to a folder elsewhere among them.
[[nodiscard]] UTL_err_code INS_delete_obsolete_files(INS_engine_state& state, std::string* out_failed_path = nullptr,
                                                     std::vector<std::string>* out_left = nullptr);

// Removes the temporary files that an earlier run left behind when it was stopped while writing:
// only names of the writer's own form whose process is gone, directly inside the installation
// folder and the folders of the directory's paths. The count removed.
int INS_remove_leftover_temp_files(const INS_engine_state& state);
