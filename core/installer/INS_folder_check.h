#pragma once
// What the installation folder holds, seen again by the run that holds its lock: once before the
// comparison, so that what the run fetches is decided from the folder as it is then and not from
// a scan made before the run held it; and once at the run's end, so that a run never says that an
// installation is complete while a file of it is not there as it should be. One stat a file: no
// file is read.
#include "core/types/UTL_err.h"

#include <string>
#include <vector>

struct INS_engine_state;

// Files the scan found that the comparison must not take as installed count as absent from now
// on, so that it fetches them again:
// - those that are no longer files in the folder (another run removed what it had begun, say);
// - a link in a file's place that leads to a copy as the release has it: the file itself takes
//   the link's place (the transfer renames it over the link; the copy the link leads to stays);
// - those that the folder's mark lists as found not as installed by an earlier run's end: what
//   they hold is no change of the user's.
// A file that came since the scan is left to the comparison as absent: the transfer writes it
// over. Returns how many it forgot.
int INS_forget_vanished_files(INS_engine_state& state);

// The files of the chosen installation that are not in the folder as the run left them: missing;
// or, for one that the transfer wrote or the scan found as the release has it, no longer a file of
// its own (a link, a folder) or of another size than written or found. A changed file that the
// user kept is the user's: only that it is there. A file that the folder's mark lists is the
// release's only once this run wrote it, whatever kinds of file the run handled. One lstat a file.
struct INS_missing_files {
    int count = 0;
    std::string first;               // the full path of the first one
    std::vector<std::string> files;  // each one, relative to the installation folder
};
INS_missing_files INS_find_missing_files(const INS_engine_state& state);

// Keeps the files that the run's end found not as installed with the folder's mark, which the run
// has written already: the mark lists these and no others, and the run that finishes the
// installation fetches them. 0, or the code of the failed read or write of the mark.
[[nodiscard]] UTL_err_code INS_mark_files_to_fetch_again(const std::string& folder, const INS_missing_files& missing);

// What the comparison marked: files to transfer or delete (any), to delete only; and whether the
// transfer has put any of them in place yet.
bool INS_run_changes_files(const INS_engine_state& state);
bool INS_run_deletes_files(const INS_engine_state& state);
bool INS_run_wrote_files(const INS_engine_state& state);

// A folder (of the user's) where the run is to write a file of the release: the full path of the
// first, "" when none is. Looked at in the folder the run holds. The run writes nothing then.
std::string INS_folder_in_file_place(const INS_engine_state& state);
// What the run says of it (translated, naming the folder): move it away, then run again.
std::string INS_folder_in_file_place_text(const std::string& path);
UTL_err_code INS_folder_in_file_place_code();

// What a run that ends with files missing says (translated; names how many and the first), and
// its code.
std::string INS_missing_files_text(const INS_missing_files& missing);
UTL_err_code INS_missing_files_code();
