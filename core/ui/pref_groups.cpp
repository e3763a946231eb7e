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
#include "core/types/UTL_settings.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

namespace {

// What the installer's file held when it was last read; read by any thread through the source,
// so every member is used under the lock.
struct installer_file_cache {
    std::mutex lock;
    std::map<std::string, std::string> values;
    // The lines as the file held them, for a save to put back what it does not own.
    std::vector<std::pair<std::string, std::string>> lines;
    // The file was read in this run (the values above are its), or refused (its size, a header not ours: a save
    // must not replace what could not be read).
    bool read = false;
    bool refused = false;
    // The language the file holds or the user chose (-1: none). Only this is ever saved: English
    // taken because nobody answered, and a language the command line asked for, are this run's
    // alone.
    int stored_language = -1;
    // Keys the user set in this run. A save writes them as set, an empty value as no line, even
    // where the command line overrides the key: the override held for the run only.
    std::set<std::string> chosen;

    // Back to a run that has read no file.
    void clear()
    {
        std::lock_guard guard(lock);
        values.clear();
        lines.clear();
        read = false;
        refused = false;
        stored_language = -1;
        chosen.clear();
    }
};

installer_file_cache& file_cache()
{
    static installer_file_cache s_file_cache;
    return s_file_cache;
}

bool is_language_index(int index) { return index >= 0 && index < TRN_language_count; }

// ------------------------------------------------------------------------------------------------
// Stored preferences whose value lives in another part of the program. Every other stored row of
// the settings table keeps its value with the file's (the file cache): it needs nothing here.
// ------------------------------------------------------------------------------------------------
struct live_value {
    const char* key;
    // What a save writes; empty: no line.
    std::string (*current)();
    // A value read from the file (or the command line's override of it).
    void (*apply)(const std::string& text);
    // The user chose this value; null: as applied.
    void (*choose)(const std::string& text);
    // Readers of the key see the current value; otherwise they see what the file held (the run's
    // language may be one that nobody chose, and is not the stored one).
    bool answers_readers;
};

std::string current_language()
{
    const int language = file_cache().stored_language;
    return is_language_index(language) ? pref_file::format_int(language) : std::string();
}

// "--lang" wins over the stored language; a language the translations do not know would index
// past their table, so the current one stays.
void apply_language(const std::string& text)
{
    const int lang = pref_file::parse_int(text);
    if (lang == TRN_shell_language() || TRN_forced_language() >= 0 || !is_language_index(lang)) return;
    TRN_set_shell_language(lang);
    TRN_reload();
}

void choose_language(const std::string& text)
{
    pref_set_chosen_language(pref_file::parse_int(text));
    apply_language(text);
}

std::string current_beta() { return g_get_beta.load() ? "1" : "0"; }
void apply_beta(const std::string& text) { g_get_beta.store(pref_file::parse_int(text) != 0); }

std::string current_proxy()
{
    std::string proxy;
    UTL_http_get_proxy(proxy);
    return proxy;
}
void apply_proxy(const std::string& text) { UTL_http_set_proxy(text); }

constexpr live_value k_live_values[] = {
    {"_lang", &current_language, &apply_language, &choose_language, false},
    {"_get_beta", &current_beta, &apply_beta, nullptr, true},
    // A proxy may carry a user name and password: the file is made private.
    {"_proxy_host", &current_proxy, &apply_proxy, nullptr, true},
};

const live_value* find_live(const std::string& key)
{
    for (const live_value& v : k_live_values)
        if (key == v.key) return &v;
    return nullptr;
}

bool is_installer_row(const UTL_setting_row* row)
{
    return row && row->stored && row->home == UTL_setting_home::installer_prefs;
}

std::string file_value(const std::string& key)
{
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    const auto it = c.values.find(key);
    return it == c.values.end() ? std::string() : it->second;
}

bool user_chose(const std::string& key)
{
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    return c.chosen.count(key) != 0;
}

void mark_chosen(const std::string& key)
{
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    c.chosen.insert(key);
}

void exchange_row(pref_file& file, const UTL_setting_row& row)
{
    const live_value* live = find_live(row.key);
    if (file.is_write()) {
        std::string text = live ? live->current() : file_value(row.key);
        // What the user set is stored as set (a cleared proxy as none); any other value without
        // text leaves the file's lines for the key as they were.
        if (user_chose(row.key)) file.store_choice(text, row.key);
        else if (!text.empty()) file.exchange_string(text, row.key);
        return;
    }
    std::string text;
    if (file.exchange_string(text, row.key) && live) live->apply(text);
}

void exchange_installer(pref_file& file, std::span<const UTL_setting_row> rows)
{
    for (const UTL_setting_row& row : rows)
        if (is_installer_row(&row)) exchange_row(file, row);
}

std::optional<std::string> installer_source(const std::string& key)
{
    if (const live_value* live = find_live(key); live && live->answers_readers) {
        std::string text = live->current();
        if (text.empty()) return std::nullopt;
        return text;
    }
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    const auto it = c.values.find(key);
    if (it == c.values.end()) return std::nullopt;
    return it->second;
}

void remember(const pref_file& file)
{
    const std::map<std::string, std::string>& values = file.values();
    const auto lang = values.find("_lang");
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    c.values = values;
    c.lines = file.lines();
    c.read = true;
    c.refused = file.refused();
    c.stored_language = lang == values.end() ? -1 : pref_file::parse_int(lang->second);
    if (!is_language_index(c.stored_language)) c.stored_language = -1;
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
    return pref_exchange_installer_rows(direction, UTL_setting_rows());
}

bool pref_exchange_installer_rows(int direction, std::span<const UTL_setting_row> rows)
{
    installer_file_cache& c = file_cache();
    if (direction == pref_file::k_write) {
        if (prefs_switched_off()) return true;
        std::lock_guard lock(c.lock);
        if (c.refused) {
            UTL_log(UTL_LOG_WARNING, "PRF", "%s was not read; it is not saved over.",
                    pref_installer_prefs_path().c_str());
            return true;
        }
    }
    pref_file file(direction == pref_file::k_write ? pref_installer_prefs_path() : path_to_read(), direction);
    // A proxy may carry a user name and password.
    file.make_private();
    if (!file.is_write()) {
        remember(file);
    } else {
        std::lock_guard lock(c.lock);
        file.keep_lines(c.lines);
    }
    exchange_installer(file, rows);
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
        installer_file_cache& c = file_cache();
        std::lock_guard lock(c.lock);
        read = c.read;
        lines = c.lines;
    }
    if (!read) {
        static_cast<void>(pref_exchange_group(pref_group_installer, pref_file::k_read));
        return;
    }
    pref_file file(lines);
    exchange_installer(file, UTL_setting_rows());
}

bool pref_run_saves_installer_prefs(bool unattended)
{
    if (prefs_switched_off()) return false;
    if (g_command_line.has_option("--prefs")) return true;
    return !unattended && !g_command_line.is_automated_run();
}

void pref_set_chosen_language(int language)
{
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    c.stored_language = language;
    c.chosen.insert("_lang");
}

bool pref_store_chosen_language(int language, bool unattended)
{
    pref_set_chosen_language(language);
    // An automated run leaves the file as it was, a scripted pick included.
    if (!pref_run_saves_installer_prefs(unattended)) return true;
    return pref_save_installer_prefs(!unattended);
}

bool pref_save_installer_prefs(bool watched)
{
    if (pref_exchange_group(pref_group_installer, 1)) return true;
    const std::string text = TRN_format1(
        TRN_translate("The preferences could not be saved to %1:path%. The previous file is kept."),
        pref_installer_prefs_path());
    if (watched) MACIBM_alert(text, "", "", "", 1, __FILE__, __LINE__);
    else std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

void pref_install_installer_source() { UTL_set_pref_source(&installer_source); }

void pref_reset_installer_source()
{
    UTL_set_pref_source(nullptr);
    file_cache().clear();
}

bool pref_set_installer_value(const std::string& key, const std::string& value)
{
    const UTL_setting_row* row = UTL_find_setting(key);
    if (!row) {
        UTL_log(UTL_LOG_ERROR, "PRF", "No setting has the key %s.", key.c_str());
        return false;
    }
    return pref_set_row_value(*row, value);
}

bool pref_set_row_value(const UTL_setting_row& row, const std::string& value)
{
    if (!is_installer_row(&row) || (!value.empty() && !UTL_setting_value_fits(row, value))) {
        UTL_log(UTL_LOG_ERROR, "PRF", "The preference %s is not stored, or cannot take the value \"%s\".", row.key,
                value.c_str());
        return false;
    }
    mark_chosen(row.key);
    if (const live_value* live = find_live(row.key)) {
        (live->choose ? live->choose : live->apply)(value);
        return true;
    }
    installer_file_cache& c = file_cache();
    std::lock_guard lock(c.lock);
    c.values[row.key] = value;
    return true;
}

std::string pref_installer_value(const std::string& key)
{
    const live_value* live = find_live(key);
    if (live && !g_command_line.pref_override(key)) return live->current();
    return UTL_get_setting(key);
}
