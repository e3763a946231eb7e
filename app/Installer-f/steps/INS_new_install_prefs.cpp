#include "app/Installer-f/steps/INS_new_install_prefs.h"

#include "analytics/INS_analytics.h"
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "core/files/FILE_ops.h"
#include "core/files/xmap.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/ui/pref_groups.h"
#include "translation/TRN_languages.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr int k_prefs_version = 10;

}  // namespace

UTL_err_code INS_write_new_install_prefs(const std::string& folder, std::string* out_failed_path)
{
    return INS_write_new_install_prefs(folder, g_send_analytics != 0, out_failed_path);
}

UTL_err_code INS_write_new_install_prefs(const std::string& folder, bool send_usage_data, std::string* out_failed_path,
                                         INS_prefs_present present)
{
    const std::string prefs_folder = folder + sim_product_info::get().m_preferences_folder;
    const auto failed = [out_failed_path](UTL_err_code code, const std::string& path) {
        if (out_failed_path) *out_failed_path = path;
        return code;
    };
    // A release without "Output/" lacks two folders.
    std::error_code ec;
    std::filesystem::create_directories(prefs_folder, ec);
    if (ec) return failed(UTL_err_from_errno_readable(ec.value()), prefs_folder);

    std::string analytics = ouf_text_header(k_prefs_version);
    analytics += "_send_analytics " + std::string(send_usage_data ? "2" : "1") + "\n";
    std::string proxy;
    UTL_http_get_proxy(proxy);
    // The simulator's preferences are a plain text file others may read: a proxy that carries a
    // password stays with the installer and the user enters it again there.
    if (INS_proxy_has_credentials(proxy))
        UTL_log(UTL_LOG_WARNING, "INS", "The proxy was not written to the new preferences: it holds a password");
    else if (!proxy.empty()) analytics += "_proxy_host " + proxy + "\n";
    // A run whose language was never chosen speaks English, index 0.
    const int language = TRN_shell_language();
    const std::string sim = ouf_text_header(k_prefs_version) + "_lang " + std::to_string(language < 0 ? 0 : language) +
                            "\n";

    const std::pair<std::string, const std::string*> files[] = {
        {prefs_folder + "Talvor Analytics.prf", &analytics},
        {folder + pref_sim_prefs_path(), &sim},
    };
    for (const auto& [path, text] : files) {
        struct stat st {};
        if (present == INS_prefs_present::keep && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) continue;
        if (const UTL_err_code code = FILE_write_file(path, std::string_view(*text))) return failed(code, path);
    }
    // The installation counts as complete only once they are on disk.
    if (const UTL_err_code code = FILE_sync_file_system(prefs_folder)) return failed(code, prefs_folder);
    return 0;
}
