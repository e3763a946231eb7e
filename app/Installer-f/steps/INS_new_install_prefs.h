#pragma once
// The first preference files of a new installation, written when its install run completes: the
// usage-data choice (and the proxy) for the simulator's analytics, and the language.
#include "core/types/UTL_err.h"

#include <string>

// folder: the installation, ending with "/". Writes "<folder>Output/preferences/Talvor
// Analytics.prf" ("_send_analytics" 2 when the user sends usage data, else 1; "_proxy_host" when
// a proxy is set) and "<folder>Output/preferences/Talvor.prf" ("_lang" and the run's language),
// each whole through a file of its own that is renamed into place, and puts them on disk: a
// failure never leaves either empty or cut short under its name. 0, or the code of the first
// failure with the file (or folder) it concerns in out_failed_path.
[[nodiscard]] UTL_err_code INS_write_new_install_prefs(const std::string& folder,
                                                       std::string* out_failed_path = nullptr);
// What becomes of a preference file that is there already.
enum class INS_prefs_present {
    replace,  // written again
    keep,     // left as it is: an earlier run wrote it, and the simulator may have changed it since
    // Left as it is but for the usage-data choice, which is set to the one given: it is the
    // user's latest answer. The other lines (the language among them) stay.
    keep_but_usage,
};
// "<folder>Output/preferences/Talvor Analytics.prf", which holds the usage-data choice.
std::string INS_usage_prefs_path(const std::string& folder);
// The same with the usage-data choice given (that of the run that began the installation).
[[nodiscard]] UTL_err_code INS_write_new_install_prefs(const std::string& folder, bool send_usage_data,
                                                       std::string* out_failed_path = nullptr,
                                                       INS_prefs_present present = INS_prefs_present::replace);

// Whether a run wrote the folder's mark of an unfinished installation after its usage-data
// preference file (or there is no such file): the mark then holds the user's latest answer.
bool INS_mark_is_later_than_usage_prefs(const std::string& folder);
// The preference files of an installation that a run finishes, with the usage-data choice its
// mark keeps (none: nothing is written, 0). A run that finishes what an earlier one began
// (resumed) leaves the files that one wrote as they are, but for the usage-data choice when the
// mark's is the user's latest answer (usage_from_mark: INS_mark_is_later_than_usage_prefs, asked
// before the run marked the folder again).
[[nodiscard]] UTL_err_code INS_write_marked_install_prefs(const std::string& folder, bool resumed, bool usage_from_mark,
                                                          std::string* out_failed_path = nullptr);
