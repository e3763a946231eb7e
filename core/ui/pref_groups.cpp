#include "core/ui/pref_groups.h"

#include "core/files/FILE_paths.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"
#include "core/ui/pref_file.h"
#include "translation/TRN_languages.h"

#include <mutex>
#include <optional>

namespace {

// What the installer's file held when it was last read; read by any thread through the source.
std::mutex s_lock;
std::map<std::string, std::string> s_file_values;

bool is_language_index(int index) { return index >= 0 && index < TRN_language_count; }

void exchange_installer(pref_file& file)
{
    // A language the translations do not know would index past their table: keep the current one.
    int lang = TRN_shell_language();
    const int before = lang;
    if (file.exchange_int(lang, "_lang") && lang != before) {
        if (is_language_index(lang)) {
            TRN_set_shell_language(lang);
            TRN_reload();
        }
    }

    int beta = g_get_beta.load() ? 1 : 0;
    if (file.exchange_int(beta, "_get_beta")) g_get_beta.store(beta != 0);

    std::string proxy;
    UTL_http_get_proxy(proxy);
    if (!file.is_write() || !proxy.empty()) file.exchange_string(proxy, "_proxy_host");
    UTL_http_set_proxy(proxy);
}

std::optional<std::string> installer_source(const std::string& key)
{
    if (key == "_proxy_host") {
        std::string proxy;
        UTL_http_get_proxy(proxy);
        if (proxy.empty()) return std::nullopt;
        return proxy;
    }
    if (key == "_get_beta") return g_get_beta.load() ? "1" : "0";
    std::lock_guard lock(s_lock);
    const auto it = s_file_values.find(key);
    if (it == s_file_values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::string pref_installer_prefs_path()
{
    return FILE_get_special_folder(FILE_FOLDER_CONFIG) + "talvor/Talvor Installer.prf";
}

std::string pref_sim_prefs_path() { return sim_product_info::get().m_preferences_folder + "Talvor.prf"; }

bool pref_exchange_group(int group, int direction)
{
    if (group != pref_group_installer) return false;
    pref_file file(pref_installer_prefs_path(), direction);
    // A proxy may carry a user name and password.
    file.make_private();
    if (!file.is_write()) {
        std::lock_guard lock(s_lock);
        s_file_values = file.values();
    }
    exchange_installer(file);
    return file.close();
}

void pref_install_installer_source()
{
    UTL_set_pref_source(&installer_source);
}

void pref_reset_installer_source()
{
    UTL_set_pref_source(nullptr);
    std::lock_guard lock(s_lock);
    s_file_values.clear();
}
