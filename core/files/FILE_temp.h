#pragma once
// Temporary files and folders of this program: the short names under which files are written
// before they are renamed into place, the private folder of each run, and the removal of what a
// run that was killed left behind. Only names of our own form are ever removed, and never one
// whose process still runs.
#include <string>

// ---- Temporary names beside a target ------------------------------------------------------------
// A fresh temporary path in the folder of `path`: ".talvor-<pid>-<16 hex digits>.tmp" (at most 40
// bytes), so it fits beside a file whose own name has the longest legal length.
std::string FILE_temp_path_for(const std::string& path);
// True for a file name (no folder) of that form; gives the process id it names.
bool FILE_is_temp_file_name(const std::string& name, long* out_pid = nullptr);
// Removes the temporary files of that form directly inside the folder (not in sub-folders)
// whose process is gone; symbolic links and other kinds of entry are left alone. The count removed.
int FILE_remove_leftover_temp_files(const std::string& folder);

// ---- The private folder of each run -------------------------------------------------------------
// The file in a run's folder that names its process: "<pid> <start time in clock ticks>\n". Each run
// writes it when it makes the folder: it is the mark that tells a folder of ours from the user's.
inline constexpr const char* FILE_run_owner_file_name = "owner.pid";

// Records this process as the owner of a run folder (ending in '/'). False when it cannot.
[[nodiscard]] bool FILE_claim_run_folder(const std::string& folder);
// Removes this run's private temporary folder with everything in it, when this run made one.
void FILE_remove_run_temp_folder();
// Removes the private folders ("talvor-XXXXXX") of earlier runs of this user whose process is
// gone, under $TMPDIR and /tmp: only a folder whose owner file (a regular file, of exactly the form
// our runs write) names a process that no longer runs. A folder without it, or with one of any
// other form, is left alone, however old: its name alone does not make it ours. This run's own
// folder and folders of live runs stay; a folder on another file system inside one stays too. The
// count of folders removed whole.
int FILE_remove_stale_run_folders();
// The same under one base folder (ending in '/').
int FILE_remove_stale_run_folders(const std::string& base);

// True while the process with this id runs; with a start time (clock ticks since boot, as
// /proc/<pid>/stat gives it; 0 for unknown) a process that took over the id does not count.
bool FILE_process_is_alive(long pid, unsigned long long start_time = 0);
// This process's start time in clock ticks since boot; 0 when unknown.
unsigned long long FILE_process_start_time(long pid);
