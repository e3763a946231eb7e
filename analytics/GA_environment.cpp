/*
 * Supplies the default answers about screen, language and machine, and keeps the pointer to an
 * installed provider that may replace them. The provider is looked up on each GA_get_environment
 * call, so a newly installed one serves the next hit.
 */
#include "analytics/GA_environment.h"

#include "core/OGL/OGL_caps.h"
#include "core/types/UTL_runtime.h"
#include "core/ui/MACIBM_machine.h"
#include "platform/QORVIS_monitors.h"
#include "translation/TRN_languages.h"

#include <sys/utsname.h>

namespace {
const analytics_environment s_defaults;
const analytics_environment* s_installed = nullptr;
}  // namespace

// Before a language is chosen the texts are English.
int analytics_environment::get_language() const
{
    const int language = TRN_shell_language();
    return language < 0 ? 0 : language;
}

bool analytics_environment::get_screen_resolution(int& width, int& height) const
{
    return QORVIS_get_monitor_mode(0, nullptr, nullptr, &width, &height, nullptr, nullptr);
}

std::string analytics_environment::get_cpu_class() const { return MACIBM_machine_info().cpu_class; }

int analytics_environment::get_ram_class() const { return MACIBM_machine_info().memory_class; }

std::string analytics_environment::get_gpu_class() const
{
    // The null test is needed because a std::string must not be built from a null pointer.
    return g_ogl_caps.renderer ? g_ogl_caps.renderer : std::string();
}

std::string analytics_environment::get_platform() const
{
    // The recorded text wins; otherwise it is derived from the kernel release, or from an empty
    // text when uname fails.
    if (!g_runtime_info.m_platform.empty()) return g_runtime_info.m_platform;
    utsname name{};
    return UTL_runtime_platform_text(uname(&name) == 0 ? name.release : "");
}

void GA_set_environment(const analytics_environment* environment) { s_installed = environment; }

const analytics_environment& GA_get_environment() { return s_installed ? *s_installed : s_defaults; }
