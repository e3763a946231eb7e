#pragma once
// The installer's own state beside the engine's (both held by INS_state): what the command line
// named, the simulator's executable name, the destination step the test shell acts on and the
// changed-file question's box. The known installations are the engine's one list
// (INS_engine_state::m_known_installs).
// Main thread only.
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_run_folder.h"

#include <functional>
#include <string>
#include <vector>

class any_pick_install;

struct INS_installer_state {
    std::string cmdline_install_path;  // absolute, ends with '/'; empty when none was named
    // The simulator's executable that the command line named; empty: the one of the platform
    // whose files are installed (INS_sim_exe_name).
    std::string sim_exe_name;
    int scenery_mode = 0;  // the argument began with "SCN"
    // The destination step entered last, or null; the test shell's command acts on it.
    any_pick_install* live_pick_step = nullptr;
    // Bound to every changed-file question's "Do this for all files in this directory"; it stays
    // as the user left it for the rest of the run.
    bool modified_all_in_folder = false;
    // Where a run's statistics lines go (text ending in a line break): standard output when not
    // set. The program hands them to its console, which first ends the progress line it keeps on
    // a terminal.
    std::function<void(const std::string&)> print_lines;
    // The run's way into the installation folder: its lock, the run's look at the folder taken
    // once it held it (what it held then decides whether the run is a new installation and which
    // scenery it takes), and the folder itself once made or found. An update and a change of
    // scenery take the lock before their scan, in a window as without one, and hold it while their
    // pages wait for the user (the scenery's install step scans again, in the folder held); a new
    // installation at its install step. Each holds it to the run's end.
    INS_run_folder folder;
    bool scanned_under_lock = false;  // the files were scanned while the lock was held
    // The installation folder as its user chose it (on the first page, or where the copy is picked)
    // and what it held then: the run's look under the lock goes on in a folder of the user's own
    // files only when it was one then (the user agreed to install among them, or an installation
    // lost one of its folders); one that has become one since is not the folder chosen.
    std::string chosen_folder;
    INS_folder_content chosen_look = INS_folder_content::absent;
};

// Notes the folder the user chose now and what it holds, when it is not the one noted already.
void INS_note_chosen_folder(INS_installer_state& state, const std::string& folder);

// The installation argument (the command line's words that are not options) taken apart.
struct INS_installation_argument {
    bool scenery = false;  // "SCN" prefix
    int betas = -1;        // -1 no argument (the saved choice stays), 0 cleared, 1 "BTA" prefix
    std::string folder;    // ends with '/'; empty when the argument names no folder
    std::string exe_name;  // set when the argument names the simulator's executable
};

// Prefixes count only in the order "SCN", "BTA" and only on a text longer than three
// characters. A path names the executable (in its folder) only when it names an existing file;
// any other path is the installation folder itself, existing or not ("SCN" or "BTA" alone names
// nothing). A relative path is taken from the working folder.
INS_installation_argument INS_parse_installation_argument(const std::string& text);
// Applies a parsed argument to the installer's state and the beta choice.
void INS_apply_installation_argument(INS_installer_state& state, const INS_installation_argument& argument);
