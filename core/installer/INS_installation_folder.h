#pragma once
// What makes a folder an installation of the simulator, and which folders a list of known
// installations may offer. "Find It" and the known-installations list ask the same question, so a
// folder the one accepts the other offers.
#include <string>

// Whether the folder holds an installation: among its sub-folders one whose name contains
// "Airfoils", one "Instructions", one "Output" and one "Resources" (case counts; one folder may
// answer several).
bool INS_folder_holds_installation(const std::string& folder);

// The folder a line of the known-installations file names, ending with "/", or "" when the line
// must not be offered: it is not an absolute path, holds a NUL or a control character, resolves
// to "/" or to the home folder, or does not hold an installation. An update writes into what the
// list offers, so a damaged or hostile line must never reach it.
std::string INS_known_install_from_line(const std::string& line);
