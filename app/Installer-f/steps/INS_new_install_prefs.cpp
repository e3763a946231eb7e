#include "app/Installer-f/steps/INS_new_install_prefs.h"

#include "analytics/INS_analytics.h"
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "core/files/FILE_ofstream.h"
#include "core/files/xmap.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/ui/pref_groups.h"
#include "translation/TRN_languages.h"

#include <filesystem>

namespace {

constexpr int k_prefs_file_type = 10001;
constexpr int k_prefs_version = 10;

}  // namespace

bool INS_write_new_install_prefs(const std::string& folder)
{
    return INS_write_new_install_prefs(folder, g_send_analytics != 0);
}

bool INS_write_new_install_prefs(const std::string& folder, bool send_usage_data)
{
    // The writer makes one missing folder; a release without "Output/" lacks two.
    std::error_code ec;
    std::filesystem::create_directories(folder + sim_product_info::get().m_preferences_folder, ec);
    bool ok = true;
    {
        windows_ofstream out;
        if (ouf_open(out, folder + sim_product_info::get().m_preferences_folder + "Talvor Analytics.prf",
                     k_prefs_file_type, k_prefs_version)) {
            out << "_send_analytics " << (send_usage_data ? 2 : 1) << "\n";
            std::string proxy;
            UTL_http_get_proxy(proxy);
            // The simulator's preferences are a plain text file others may read: a proxy that
            // carries a password stays with the installer and the user enters it again there.
            if (INS_proxy_has_credentials(proxy))
                UTL_log(UTL_LOG_WARNING, "INS",
                        "The proxy was not written to the new preferences: it holds a password");
            else if (!proxy.empty()) out << "_proxy_host " << proxy << "\n";
            out.close();
            ok = ok && !out.fail();
        } else {
            ok = false;
        }
    }
    windows_ofstream out;
    if (!ouf_open(out, folder + pref_sim_prefs_path(), k_prefs_file_type, k_prefs_version)) return false;
    // A run whose language was never chosen speaks English, index 0.
    const int language = TRN_shell_language();
    out << "_lang " << (language < 0 ? 0 : language) << "\n";
    out.close();
    return ok && !out.fail();
}
