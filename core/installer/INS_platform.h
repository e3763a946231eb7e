#pragma once
// The platforms whose files a release holds, the one this program runs on, and the simulator's
// executable of each: the directory marks every file with one of these numbers (0 for files
// every platform gets).
#include <string>

enum : int {
    INS_platform_all = 0,  // "ALL"
    INS_platform_apl = 1,  // "APL"
    INS_platform_ibm = 2,  // "IBM"
    INS_platform_lin = 3,  // "LIN"
};

// The platform of the machine the installer runs on: its files are downloaded and its simulator
// started unless the user picks another platform.
constexpr int INS_own_platform = INS_platform_lin;

// The code of a platform ("ALL", "APL", "IBM", "LIN"); "" for any other number.
const char* INS_platform_code(int platform);
// The number of a code, compared exactly; -1 for anything else ("lin" included).
int INS_platform_from_code(const std::string& code);

// The simulator's executable in an installation of the platform's files, relative to its folder:
// "Talvor.exe" for "IBM", the application bundle's program for "APL", and for "LIN" "Talvor-"
// with the machine's architecture (machine: uname's, e.g. "x86_64"). "ALL" installs every
// platform's files and runs this machine's simulator.
std::string INS_sim_exe_name(int platform, const std::string& machine);
// The same with this machine's architecture.
std::string INS_sim_exe_name(int platform);
