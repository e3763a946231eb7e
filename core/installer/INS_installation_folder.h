#pragma once
// What makes a folder an installation of the simulator, and which folders a list of known
// installations may offer. "Find It" and the known-installations list ask the same question, so a
// folder the one accepts the other offers.
#include "core/types/UTL_err.h"

#include <string>
#include <utility>
#include <vector>

// Whether the folder holds an installation: among its sub-folders one whose name contains
// "Airfoils", one "Instructions", one "Output" and one "Resources" (case counts; one folder may
// answer several).
bool INS_folder_holds_installation(const std::string& folder);

// The folder a line of the known-installations file names, ending with "/", or "" when the line
// must not be offered: it is not an absolute path, holds a NUL or a control character, resolves
// to "/" or to the home folder, or holds neither an installation nor an interrupted one
// (INS_folder_is_interrupted_install). An update writes into what the list offers, so a damaged
// or hostile line must never reach it.
std::string INS_known_install_from_line(const std::string& line);

// ---- An installation in progress ----------------------------------------------------------------
// A run that installs into a folder without an installation (one it makes, an empty one, or one
// an earlier run left unfinished) writes this file into it before any other, and removes it when
// the run completes. A folder that holds it is an interrupted installation of ours: the known
// installations offer it, the destination page continues into it, the command line takes it.
inline constexpr const char* INS_install_marker_file = "talvor_install_in_progress.txt";

// What the marker keeps for the run that finishes the installation: a new installation's
// usage-data choice (1 send, 0 not; -1 none: a run that was no new installation), the scenery
// tiles the run installs (longitude and latitude indexes of the tile grid), and the files that a
// run's end found not as it had installed them (paths relative to the folder): something else
// changed them, so they are the release's to fetch again, never changes of the user's to keep.
struct INS_install_marker {
    int usage_choice = -1;
    bool tiles_known = false;  // the marker lists the tiles (none, when the run installs none)
    std::vector<std::pair<int, int>> tiles;
    std::vector<std::string> fetch_again;
};

// Whether the folder holds the marker (a regular file, not a link).
bool INS_folder_is_interrupted_install(const std::string& folder);
// Writes the marker into the existing folder (ending with "/") and puts it on disk; on failure
// out_code, when given, has the failing step's code.
[[nodiscard]] bool INS_mark_install_in_progress(const std::string& folder, const INS_install_marker& marker,
                                                UTL_err_code* out_code = nullptr);
// Reads the folder's marker; false when it has none or it cannot be read.
bool INS_read_install_marker(const std::string& folder, INS_install_marker& out);
// Removes the marker: 0 when none is left, else the code of the failed deletion.
[[nodiscard]] UTL_err_code INS_clear_install_in_progress(const std::string& folder);

// What a folder holds, for the command line's checks. A folder that cannot be read counts as
// unreadable, never as empty; temporary files that a killed run of ours left count as nothing.
enum class INS_folder_content { absent, empty, installation, interrupted, foreign, unreadable };
INS_folder_content INS_classify_folder(const std::string& folder);
// Whether the folder resolves to "/" or to the user's home folder, where no installation goes.
bool INS_is_root_or_home(const std::string& folder);
// A run that looked at the folder holding its lock and found it absent or empty installs there as
// a new installation (with the default scenery) only while it still is when the run makes it:
// "" then, and for any other look; else what the run says as it is refused (translated, naming the
// folder), that the folder now holds another installation or files of someone else's. look_at,
// when given, is where the folder is looked at (the folder the run holds, whatever its path leads
// to now).
std::string INS_changed_since_look(const std::string& folder, INS_folder_content looked,
                                   const std::string& look_at = {});
// What a run says (translated, naming the folder) as it is refused a folder it was to install a
// new installation into, by what the folder holds: another installation, files of someone else's,
// or nothing it can read; "" for a folder that is missing or empty.
std::string INS_folder_refusal(const std::string& folder, INS_folder_content content);
