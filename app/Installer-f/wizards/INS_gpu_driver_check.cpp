/*
 * Decides from three OpenGL strings whether the graphics driver is one known to fail, and warns
 * the user if so. The facts are gathered first, from the command line or the context, and then
 * handed to the check, which stays silent for a driver it does not recognise.
 */
#include "app/Installer-f/wizards/INS_gpu_driver_check.h"

#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "core/OGL/OGL_caps.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_translate.h"

#include <cstdio>

namespace {
// The last driver build that is known to fail.
constexpr int k_last_bad_build = 4541;
}  // namespace

bool INS_gpu_driver_is_known_bad(const INS_gpu_facts& facts)
{
    if (facts.vendor != "Intel") return false;
    if (facts.renderer != "Intel(R) HD Graphics 520" && facts.renderer != "Intel(R) HD Graphics 530") return false;
    int n[7] = {};
    // The word matched by %*s is not counted, so a full match returns 7: "4.4.0 - Build
    // 20.19.15.4531" leaves 4531 in n[6]. A text of another shape counts as not known bad.
    if (std::sscanf(facts.version.c_str(), "%d.%d.%d - %*s %d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5],
                    &n[6]) != 7)
        return false;
    return n[6] <= k_last_bad_build;
}

bool INS_check_intel_gpu_driver(const INS_gpu_facts& facts)
{
    if (!INS_gpu_driver_is_known_bad(facts)) return false;
    MACIBM_alert(TRN_translate("Your computer's graphics driver is known to not work with the Talvor 11 Installer."),
                 TRN_translate("You will probably not be able to complete the installation."),
                 TRN_translate("To correct this issue, install the latest version of your graphics driver, available "
                               "from either Intel or your computer's manufacturer."),
                 INS_lookup_page_url("/_lookup_11_/installer_intel_gpus.html"), 1, "app/Installer-f/utils", 1680);
    return true;
}

INS_gpu_facts INS_read_gpu_facts()
{
    INS_gpu_facts facts;
    if (g_command_line.has_option("--gl_driver")) {
        const std::string text = g_command_line.get_option("--gl_driver");
        const std::size_t a = text.find('|');
        const std::size_t b = a == std::string::npos ? a : text.find('|', a + 1);
        // With fewer than two bars the facts stay empty, so the check answers false; the context's
        // strings are not used instead.
        if (b == std::string::npos) return facts;
        facts.vendor = text.substr(0, a);
        facts.renderer = text.substr(a + 1, b - a - 1);
        facts.version = text.substr(b + 1);
        return facts;
    }
    // A std::string must not be assigned from a null pointer, so a missing string stays empty.
    if (g_ogl_caps.vendor) facts.vendor = g_ogl_caps.vendor;
    if (g_ogl_caps.renderer) facts.renderer = g_ogl_caps.renderer;
    if (g_ogl_caps.version) facts.version = g_ogl_caps.version;
    return facts;
}
