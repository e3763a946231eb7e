#pragma once
// The program's start-up and shutdown: the core services, the thread services, the network
// services and the engine's state, in the order in which they depend on each other.
#include <string>

struct INS_startup_result {
    bool crash_report_run = false;
    bool has_window = false;  // false: headless
    bool exit_when_done = false;
    // The installation folder named by the positional argument: absolute, ending in '/'; empty
    // when none was given.
    std::string install_folder;
};

// Everything up to the main loop, the main window included. Informational options end the
// process here.
INS_startup_result INS_startup(int argc, char** argv);

// Stops the engine's transfers, destroys the window, stops the network and thread services and
// closes the log. Objects that own engine work should be deleted before.
void INS_shutdown();

// The first argument that is not an option, made absolute and ending in '/' ("" when none).
std::string INS_positional_folder(int argc, const char* const* argv);

// "ALL" 0, "APL" 1, "IBM" 2, "LIN" 3; anything else (and no value) is "IBM".
int INS_target_platform_from_text(const std::string& os);
