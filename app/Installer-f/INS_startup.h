#pragma once
// The installer's own start-up: the machine's discs and known installations and the download
// platform. The folder named on the command line is read once, by INS_parse_installation_argument.
#include <string>

struct INS_app;

// "ALL" 0, "APL" 1, "IBM" 2, "LIN" 3; anything else (and no value) is this machine's platform.
int INS_target_platform_from_text(const std::string& os);

// Adds the installer's frame participant: it drives the update of the folder, if any.
void INS_add_installer_frame(INS_app& app);
