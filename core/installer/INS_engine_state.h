#pragma once
// Everything the install engine keeps between its steps, in one object. Each flow (an install, an
// update, a scenery change) starts from reset(), so two flows in one process share nothing but
// the process-wide settings. The program's one instance belongs to the installer's state
// (INS_state), which the program owns and hands to whoever works on it; the engine's functions
// and the transfer take it as an argument, and a test builds its own. Main thread, except where a
// field says otherwise.

#include "core/files/FILE_root.h"
#include "core/installer/INS_platform.h"
#include "core/installer/INS_tiles_grid.h"
#include "core/installer/UTL_installer.h"
#include "core/installer/UTL_installer_directory.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

struct INS_engine_state {
    // ---- Process-wide settings: set once at start-up, kept by reset() ----
    std::string m_temp_folder;                 // ends with '/'; holds the server list and directory files
    int m_target_platform = INS_own_platform;  // whose files are downloaded (INS_platform_...)

    // ---- One flow's state ----
    UTL_server_list m_server_list;
    UTL_installer_directory m_directory;
    std::string m_install_folder;  // UTF-8, ends with '/'
    int m_current_server = 0;      // the server that serves the directory
    int m_current_disc = -2;       // the disc read from; -1 network, -2 not yet known
    // The installation folder as the run holds it, from the moment it holds it: the transfer writes
    // into this folder whatever its path leads to by then. None (or one held for another path):
    // the transfer holds the folder that its path leads to as it starts.
    FILE_root m_held_folder;
    INS_totals m_totals;
    INS_filter m_file_filter;
    int m_selected_tiles[INS_TILE_LON_COUNT][INS_TILE_LAT_COUNT] = {};
    int m_available_tiles[INS_TILE_LON_COUNT][INS_TILE_LAT_COUNT] = {};
    float m_directory_fetch_rate = 0;  // bytes per second of the last directory download
    // The hosts ("name:port" as a URL writes them, in lower case) that answered the server list or
    // the directory in this flow: what they refuse later is for our pace, not their failure.
    std::set<std::string> m_answered_hosts;
    std::vector<std::string> m_known_installs;  // the registered installations that still exist
    int m_disc_request_entry = 0;               // the entry whose disc the install waits for
    // The installation folder changed since the checksum pass last read it (a run was stopped
    // part-way, and a folder it made is gone): what the directory says is present holds no longer,
    // so the folder is scanned again before anything acts on it. The next pass clears it.
    bool m_scan_outdated = false;

    // Empties the flow's state; the settings stay.
    void reset();
    // Where the installation folder's files are looked at, read, made and deleted by the file
    // layer's functions that take a path: the folder held when the run holds the one it shows
    // (names below it are then looked up from the folder held, whatever its path leads to now),
    // else the installation folder's path. Paths shown to the user stay m_install_folder's.
    std::string look_folder() const;
};
