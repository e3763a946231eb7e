/*
 * Keeps text preferences in memory and moves them to and from a ".prf" file. The constructor turns
 * the kind into a path and normally loads at once; load fills m_values and m_sections and records
 * in m_state what it found on disk. set_value marks the store dirty, and save_forced depends on
 * both flags: it skips unchanged data and refuses a non-empty file that was not loaded. Loading
 * goes through exchange_file, whose header check leaves the cursor on the first body line, while
 * saving writes a temporary file and renames it into place.
 */
#include "core/files/UTL_prefs.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>


namespace {

// save_forced writes 1100 as a literal, so a version written there must also stand in this list,
// or the next load refuses the file.
constexpr std::int32_t k_prefs_versions[] = {1100, 0};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A non-empty file holds something a blank store would destroy.
bool has_contents(const std::string& path)
{
    std::string full = path;
    FILE_make_absolute(full);
    struct stat st {};
    return stat(full.c_str(), &st) == 0 && st.st_size > 0;
}

// Asked once, when global() first runs, so the options must be known by then. A skipped store
// starts empty, and m_state then keeps it from replacing a non-empty file.
bool global_skip_load() { return g_command_line.has_option("--no_prefs") || g_command_line.has_option("--fps_test"); }

}  // namespace

// ================================================================================================
// exchange_file
// ================================================================================================
exchange_file::~exchange_file() { m_reader.close(); }

bool exchange_file::open(int mode, const std::string& path, int header_type, const std::int32_t* accepted_versions)
{
    m_mode = mode;
    if (mode == mode_write)
        return ouf_open(m_writer, path, header_type, accepted_versions ? accepted_versions[0] : 0,
                        "no-copyright-string");
    if (mode == mode_read)
        return m_reader.open(path) && m_reader.check_file(header_type, accepted_versions, nullptr, nullptr) != 0;
    return false;
}

void exchange_file::close()
{
    if (m_mode == mode_write) m_writer.close();
    else if (m_mode == mode_read) m_reader.close();
}

// ================================================================================================
// sim_prefs
// ================================================================================================
sim_prefs::sim_prefs(int kind, bool skip_load) : m_kind(kind)
{
    // Kinds 3 and 4 have the same name and so share one file.
    static const char* const k_names[] = {"Freeflight",        "Achievements",      "Key Bindings", "Screen Resolution",
                                          "Screen Resolution", "Rendering Options", "Joysticks",    "Miscellaneous"};
    if (kind == k_global_kind)
        m_path = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA) + "Talvor 11 Preferences.prf";
    else m_path = sim_product_info::get().m_preferences_folder + (kind >= 0 && kind < 8 ? k_names[kind] : "") + ".prf";
    if (!skip_load) load();
}

void sim_prefs::load()
{
    m_sections.clear();
    m_values.clear();
    exchange_file file;
    if (!file.open(exchange_file::mode_read, m_path, file_type_text, k_prefs_versions)) {
        m_state = has_contents(m_path) ? file_not_loadable : file_missing;
        if (m_state == file_not_loadable)
            UTL_log(UTL_LOG_WARNING, "PREF",
                    "%s could not be read or has another version; it will not be saved over.\n", m_path.c_str());
        m_dirty = false;
        return;
    }
    xmap_reader& r = file.m_reader;
    while (r.m_cursor < r.m_end) {
        const char* line_start = r.m_cursor;
        r.skip_blanks();
        if (r.at_end()) break;
        // Comment lines are not stored, so the next save drops them from the file.
        if (*r.m_cursor == '#') {
            r.scan_line(nullptr);
        } else if (r.m_end - r.m_cursor >= 2 && r.m_cursor[0] == 'P' && is_blank(r.m_cursor[1])) {
            ++r.m_cursor;
            std::string name, key, value;
            r.scan_word(&name);
            r.scan_word(&key);
            r.scan_line(&value);
            STR_unescape_line_breaks(value);
            // Section entries keep file order and duplicates, while a repeated key in m_values
            // keeps its last value. "P Window width 800" adds the pair width, 800 to section
            // Window.
            m_sections[name].emplace_back(std::move(key), std::move(value));
        } else {
            std::string key, value;
            r.scan_word(&key);
            r.scan_line(&value);
            STR_unescape_line_breaks(value);
            if (!key.empty()) {
                if (value.empty()) std::printf("Value for key %s empty\n", key.c_str());
                m_values[key] = std::move(value);
            }
        }
        // A line that begins with a line end would otherwise be read forever.
        if (r.m_cursor == line_start) ++r.m_cursor;
    }
    file.close();
    m_state = loaded;
    m_dirty = false;
}

void sim_prefs::save_forced(bool force)
{
    // m_dirty is set in set_value alone: a direct change to the public maps is not written until a
    // set_value call changes something.
    if (!m_dirty || !(force || m_kind == k_global_kind)) return;
    if (m_state != loaded && has_contents(m_path)) {
        UTL_log(UTL_LOG_WARNING, "PREF", "Not saving %s: the file on disk was not loaded by this store.\n",
                m_path.c_str());
        return;
    }

    // Written beside the real file and renamed over it, so a failed save never truncates it.
    std::string target = m_path;
    FILE_make_absolute(target);
    // ouf_open lower-cases the last 3 characters of the path it is given, but the final name is
    // reached by rename, so it gets the same treatment here: ".PRF" becomes ".prf".
    for (std::size_t i = target.size() > 3 ? target.size() - 3 : target.size(); i < target.size(); ++i)
        target[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(target[i])));
    const std::string temp = target + ".tmp";

    windows_ofstream out;
    if (!ouf_open(out, temp, file_type_text, 1100, "no-copyright-string")) return;

    // An unordered_map has no fixed order; sorting pointers to its entries gives a repeatable file
    // without copying the strings.
    std::vector<const std::pair<const std::string, std::string>*> values;
    for (const auto& kv : m_values) values.push_back(&kv);
    std::sort(values.begin(), values.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* kv : values) {
        std::string v = kv->second;
        STR_escape_line_breaks(v);
        out << kv->first << ' ' << v << '\n';
    }
    std::vector<const std::pair<const std::string, section>*> sections;
    for (const auto& s : m_sections) sections.push_back(&s);
    std::sort(sections.begin(), sections.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* s : sections) {
        for (const auto& [key, value] : s->second) {
            // Without a key, the first word of the value would be read back as the key.
            if (key.empty()) continue;
            std::string v = value;
            STR_escape_line_breaks(v);
            out << "P " << s->first << ' ' << key << ' ' << v << '\n';
        }
    }
    // Closed before the test so that a failure during the close counts too; a failed stream is not
    // renamed over the real file.
    out.close();
    if (!out || std::rename(temp.c_str(), target.c_str()) != 0) {
        UTL_log(UTL_LOG_ERROR, "PREF", "Saving %s failed.\n", target.c_str());
        if (!FILE_delete_if_present(temp)) UTL_log(UTL_LOG_ERROR, "PREF", "%s is left over.\n", temp.c_str());
        return;
    }
    // The file now holds this store's data, so later saves may replace it even if it was missing
    // at load.
    m_state = loaded;
    m_dirty = false;
}

std::string sim_prefs::lookup(const std::string& key, const std::string& default_value) const
{
    auto it = m_values.find(key);
    // A key stored with an empty value returns that empty value, not the default.
    return it == m_values.end() ? default_value : it->second;
}

void sim_prefs::set_value(const std::string& key, const std::string& value)
{
    auto it = m_values.find(key);
    if (it != m_values.end() && it->second == value) return;
    m_values[key] = value;
    m_dirty = true;
}

sim_prefs& sim_prefs::global()
{
    static sim_prefs* s_global = new sim_prefs(k_global_kind, global_skip_load());
    return *s_global;
}
