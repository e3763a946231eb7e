/*
 * Maps platform numbers to codes and back through one table, and builds the simulator's relative
 * path from platform and architecture.
 */
#include "core/installer/INS_platform.h"

#include <sys/utsname.h>

namespace {

// Indexed by the enum's numbers, so the order must match it: 2 gives "IBM".
constexpr const char* k_codes[] = {"ALL", "APL", "IBM", "LIN"};

}  // namespace

const char* INS_platform_code(int platform) { return platform >= 0 && platform < 4 ? k_codes[platform] : ""; }

int INS_platform_from_code(const std::string& code)
{
    for (int i = 0; i < 4; ++i)
        if (code == k_codes[i]) return i;
    return -1;
}

std::string INS_sim_exe_name(int platform, const std::string& machine)
{
    // 0 becomes 3 here, so with "x86_64" the result is "Talvor-x86_64".
    if (platform == INS_platform_all) platform = INS_own_platform;
    switch (platform) {
    case INS_platform_apl: return "Talvor.app/Contents/MacOS/Talvor";
    case INS_platform_ibm: return "Talvor.exe";
    default: return "Talvor-" + machine;
    }
}

std::string INS_sim_exe_name(int platform)
{
    struct utsname u {};
    return INS_sim_exe_name(platform, uname(&u) == 0 ? std::string(u.machine) : std::string("x86_64"));
}
