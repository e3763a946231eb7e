#pragma once
// Process-wide runtime facts that the shell and the installer set and the core reads.
#include <atomic>
#include <string>

struct UTL_runtime_info {
    // The current language: 0 English, -1 until chosen.
    std::atomic<int> m_language{-1};
    // "LIN%d.%d_%d_%dbit": the kernel's major and minor version, system and program word sizes.
    // Written once during single-threaded start-up.
    std::string m_platform;
};
extern UTL_runtime_info g_runtime_info;

// Fills g_runtime_info.m_platform from the kernel's release numbers.
void UTL_runtime_build_platform_text();
// The platform text for a given release text ("6.1.0-13-amd64" gives "LIN6.1_64_64bit").
std::string UTL_runtime_platform_text(const char* release);

// Whether the installer offers beta builds (read by request threads).
extern std::atomic<bool> g_get_beta;
