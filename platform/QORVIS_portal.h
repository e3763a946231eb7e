// The desktop portal's file chooser over the session bus: the folder picker of current desktops,
// sandboxes and Wayland sessions, asked before the picker programs.
#pragma once

#include <string>

enum class QORVIS_portal_outcome {
    picked,       // the user chose a folder
    cancelled,    // the user closed the chooser: no other picker is offered
    unavailable,  // no session bus, no portal, or the portal failed: another picker may run
};

struct QORVIS_portal_answer {
    QORVIS_portal_outcome outcome = QORVIS_portal_outcome::unavailable;
    std::string folder;  // with `picked`: a local folder ending in "/"
};

// Asks the portal for one folder and waits for the user's answer, calling wait(user) between
// polls of the bus while the chooser is open (none: it sleeps in the poll); a wait that answers
// false closes the chooser and answers `cancelled`. The session bus is the one
// DBUS_SESSION_BUS_ADDRESS names, else the per-user bus under XDG_RUNTIME_DIR; no bus is ever
// started for the question.
[[nodiscard]] QORVIS_portal_answer QORVIS_portal_pick_folder(const std::string& title, const std::string& start_folder,
                                                             bool (*wait)(void* user) = nullptr, void* user = nullptr);

// "file:///tmp/a%20b" gives "/tmp/a b"; anything but a local file URI gives "".
std::string QORVIS_path_from_file_uri(const std::string& uri);
