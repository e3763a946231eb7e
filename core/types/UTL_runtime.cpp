/*
 * Builds the platform text from the kernel's release and keeps it, with the other process-wide
 * facts, in globals. The string has no lock, so it must be built before other threads read it.
 */
#include "core/types/UTL_runtime.h"

#include "core/types/UTL_string.h"

#include <cstdlib>
#include <sys/utsname.h>

UTL_runtime_info g_runtime_info;
std::atomic<bool> g_get_beta{false};

std::string UTL_runtime_platform_text(const char* release)
{
    int major = 0, minor = 0;
    if (release) {
        char* end = nullptr;
        major = static_cast<int>(std::strtol(release, &end, 10));
        if (end && *end == '.') minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    // Servers and usage data tell the clients' systems apart by the first three letters.
    return UTL_string_printf("LIN%d.%d_%d_%dbit", major, minor, 64, static_cast<int>(sizeof(void*) * 8));
}

void UTL_runtime_build_platform_text()
{
    // When uname fails, the null release gives version 0.0.
    struct utsname u {};
    g_runtime_info.m_platform = UTL_runtime_platform_text(uname(&u) == 0 ? u.release : nullptr);
}
