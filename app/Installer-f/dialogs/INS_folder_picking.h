#pragma once
// Asking the user for a folder: the desktop's own picker when one can be started, drawn over by a
// dialog that says a picker is open (the window keeps drawing and the test shell answers while
// the user chooses); the installer's own folder dialog when none can.
#include "app/Installer-f/dialogs/INS_folder_dialog.h"

#include <optional>
#include <string>

// The chosen folder ending in "/", or nothing when the user cancelled. check is asked only in the
// installer's own dialog, before it closes; the callers check a system picker's answer themselves.
std::optional<std::string> INS_pick_folder(const std::string& title, const std::string& message,
                                           const std::string& button, const std::string& start,
                                           const INS_folder_check& check);
