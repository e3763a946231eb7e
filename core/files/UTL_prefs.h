#pragma once
// The preference store: text preferences in a ".prf" file of the simulator's layout (value lines
// "key value" and section lines "P section key value"), and exchange_file, the object through
// which one routine both reads and writes a file with the common header.
#include "core/files/FILE_ofstream.h"
#include "core/files/xmap.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class exchange_file {
public:
    enum { mode_read = 0, mode_write = 1 };
    exchange_file() = default;
    ~exchange_file();
    exchange_file(const exchange_file&) = delete;
    exchange_file& operator=(const exchange_file&) = delete;

    // Read: maps the file and checks its header (no keyword). Write: writes the header with the
    // first accepted version. Accepted versions end with 0.
    [[nodiscard]] bool open(int mode, const std::string& path, int header_type, const std::int32_t* accepted_versions);
    void close();

    xmap_reader m_reader;
    windows_ofstream m_writer;
    int m_mode = mode_read;
};

class sim_prefs {
public:
    using section = std::vector<std::pair<std::string, std::string>>;
    static constexpr int k_global_kind = 8;

    // Kind 8 is "Talvor 11 Preferences.prf" in the local application data folder; 0-7 are the
    // simulator's section files under "Output/preferences/".
    explicit sim_prefs(int kind, bool skip_load = false);

    void load();
    void save() { save_forced(false); }
    // Writes when dirty and (forced or this is the global store). A file that exists but was not
    // loaded (skipped, unreadable, or of another version) is never overwritten.
    void save_forced(bool force);

    std::string lookup(const std::string& key, const std::string& default_value) const;
    std::string get_value(const std::string& key, const std::string& default_value) const
    {
        return lookup(key, default_value);
    }
    void set_value(const std::string& key, const std::string& value);

    // Created (and loaded, unless "--no_prefs" or "--fps_test") on first use; never freed.
    static sim_prefs& global();
    static sim_prefs& global_values() { return global(); }

    const std::string& path() const { return m_path; }
    bool is_dirty() const { return m_dirty; }

    std::unordered_map<std::string, std::string> m_values;
    std::unordered_map<std::string, section> m_sections;

private:
    enum load_state { never_loaded, loaded, file_missing, file_not_loadable };

    std::string m_path;
    bool m_dirty = false;
    int m_kind;
    load_state m_state = never_loaded;
};
