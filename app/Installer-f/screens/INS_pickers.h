#pragma once
// The checks that guard the folder the installer works on: whether a new installation folder may
// be made, whether the installation folder holds an installation, whether a place may be used at
// all (a copy another updater manages is refused, a protected folder only warned about), and
// where a folder stands in the list of known installations.
#include "core/types/UTL_err.h"

#include <cstddef>
#include <functional>
#include <string>

struct INS_engine_state;

// Results of INS_validate_install_path.
enum INS_install_path_check : int {
    INS_PATH_VALID = 0,          // the folder could be made and removed again
    INS_PATH_BAD_NAME = 1,       // the name holds "/", "\" or ":"
    INS_PATH_FORBIDDEN = 2,      // a place no installation may go
    INS_PATH_REFUSED = 3,        // making the folder was refused (permissions)
    INS_PATH_READ_ONLY = 4,      // the file system is read-only
    INS_PATH_EXISTS = 5,         // the folder is there already
    INS_PATH_OTHER_FAILURE = 6,  // anything else (logged)
    INS_PATH_UNFINISHED = 7,     // an installation an earlier run of ours began and did not complete
};

// Whether a new installation folder called name may be made at path (the full folder, ending with
// "/"). Makes the folder and removes it again; shows nothing, logs only the unexpected failures.
// A folder that is there already is refused, unless it is an interrupted installation of ours,
// which the new installation continues. reason, when given, receives the system's words for a
// folder that could not be made or removed again (INS_PATH_OTHER_FAILURE), else "".
[[nodiscard]] int INS_validate_install_path(const std::string& name, const std::string& path,
                                            std::string* reason = nullptr);
// The same with the folder operations given: tests put in the failures a privileged user never
// meets (a refusal, a read-only file system).
using INS_folder_op = std::function<UTL_err_code(const std::string& folder)>;
[[nodiscard]] int INS_validate_install_path(const std::string& name, const std::string& path,
                                            const INS_folder_op& make_dir, const INS_folder_op& remove_dir,
                                            std::string* reason = nullptr);

// Whether the installation folder holds an installation: among its sub-folders one whose name
// contains "Airfoils", one "Instructions", one "Output" and one "Resources" (one folder may
// answer several).
bool INS_is_installation_folder(const INS_engine_state& engine);
// The same test for any folder.
bool INS_is_installation_folder(const std::string& folder);

// Whether a folder may be used: false (with an alert) for a copy managed by Steam; true with a
// warning alert for a folder under "Program Files"; true otherwise.
bool INS_check_install_location(const std::string& folder);
bool INS_path_has_steam(const std::string& path);
bool INS_path_has_program_files(const std::string& path);

// The position of the folder among the known installations (same bytes), or their count when it
// is not among them.
std::size_t INS_index_of_install(const INS_engine_state& engine, const std::string& folder);

// Where the folder pickers open. The nearest existing folder: the folder itself when it is there,
// else the closest folder above it that is; home when the folder is empty or nothing above it is
// there (a relative path).
std::string INS_nearest_existing_folder(const std::string& folder, const std::string& home);
// For an installation folder: the folder that holds it, or the nearest existing one above that, so
// the picker shows the installation among its neighbours. "/" opens at "/"; no folder yet, at home.
std::string INS_picker_start_folder(const std::string& installation_folder, const std::string& home);
