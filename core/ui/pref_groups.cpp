#include "core/ui/pref_groups.h"

#include "core/files/FILE_paths.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"
#include "core/ui/pref_file.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <mutex>
#include <optional>

namespace {

// What the installer's file held when it was last read; read by any thread through the source.
std::mutex s_lock;
std::map<std::string, std::string> s_file_values;
// The lines as the file held them, for a save to put back what it does not own.
std::vector<std::pair<std::string, std::string>> s_file_lines;
// The file was read in this run (the values above are its), or refused for its size (a save
// must not replace what could not be read).
bool s_file_read = false;
bool s_file_refused = false;
// The language the file holds or the user chose (-1: none). Only this is ever saved: English taken
// because nobody answered, and a language the command line asked for, are this run's alone.
int s_stored_language = -1;

bool is_language_index(int index) { return index >= 0 && index < TRN_language_count; }

void exchange_installer(pref_file& file)
{
    // A language the translations do not know would index past their table: keep the current one.
    if (file.is_write()) {
        if (is_language_index(s_stored_language)) file.exchange_int(s_stored_language, "_lang");
    }
    int lang = TRN_shell_language();
    const int before = lang;
    // "--lang" wins over the stored language.
    if (!file.is_write() && file.exchange_int(lang, "_lang") && lang != before && TRN_forced_language() < 0) {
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

void remember(const pref_file& file)
{
    const std::map<std::string, std::string>& values = file.values();
    const auto lang = values.find("_lang");
    std::lock_guard lock(s_lock);
    s_file_values = values;
    s_file_lines = file.lines();
    s_file_read = true;
    s_file_refused = file.refused();
    s_stored_language = lang == values.end() ? -1 : pref_file::parse_int(lang->second);
    if (!is_language_index(s_stored_language)) s_stored_language = -1;
}

bool prefs_switched_off() { return g_command_line.has_option("--no_prefs"); }

// "--no_prefs": the run starts as if there were no file.
std::string path_to_read() { return prefs_switched_off() ? std::string() : pref_installer_prefs_path(); }

}  // namespace

std::string pref_installer_prefs_path()
{
    return FILE_get_special_folder(FILE_FOLDER_CONFIG) + "talvor/Talvor Installer.prf";
}

std::string pref_sim_prefs_path() { return sim_product_info::get().m_preferences_folder + "Talvor.prf"; }

bool pref_exchange_group(int group, int direction)
{
    if (group != pref_group_installer) return false;
    if (direction == pref_file::k_write) {
        if (prefs_switched_off()) return true;
        std::lock_guard lock(s_lock);
        if (s_file_refused) {
            UTL_log(UTL_LOG_WARNING, "PRF", "%s was not read; it is not saved over.", pref_installer_prefs_path().c_str());
            return true;
        }
    }
    pref_file file(direction == pref_file::k_write ? pref_installer_prefs_path() : path_to_read(), direction);
    // A proxy may carry a user name and password.
    file.make_private();
    if (!file.is_write()) {
        remember(file);
    } else {
        std::lock_guard lock(s_lock);
        file.keep_lines(s_file_lines);
    }
    exchange_installer(file);
    return file.close();
}

void pref_read_installer_values()
{
    pref_file file(path_to_read(), pref_file::k_read);
    remember(file);
    pref_install_installer_source();
}

void pref_apply_installer_values()
{
    bool read = false;
    std::vector<std::pair<std::string, std::string>> lines;
    {
        std::lock_guard lock(s_lock);
        read = s_file_read;
        lines = s_file_lines;
    }
    if (!read) {
        static_cast<void>(pref_exchange_group(pref_group_installer, pref_file::k_read));
        return;
    }
    pref_file file(lines);
    exchange_installer(file);
}

bool pref_run_saves_installer_prefs(bool unattended)
{
    if (prefs_switched_off()) return false;
    if (g_command_line.has_option("--prefs")) return true;
    return !unattended && !g_command_line.is_automated_run();
}

void pref_set_chosen_language(int language)
{
    std::lock_guard lock(s_lock);
    s_stored_language = language;
}

bool pref_save_installer_prefs(bool watched)
{
    if (pref_exchange_group(pref_group_installer, 1)) return true;
    const std::string text =
        TRN_format1(TRN_translate("The preferences could not be saved to %1:path%. The previous file is kept."),
                    pref_installer_prefs_path());
    if (watched)
        MACIBM_alert(text, "", "", "", 1, __FILE__, __LINE__);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    return false;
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
    s_file_lines.clear();
    s_file_read = false;
    s_file_refused = false;
    s_stored_language = -1;
}
