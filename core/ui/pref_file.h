#pragma once
// Preference files (".prf"): one object through which a single routine both loads and saves a
// group of preferences. Opened for reading, every exchange looks its key up ("--pref:<key>" on
// the command line first, then the file); opened for writing, every exchange appends a line.
//
// Format: "I", "10 Version", then "key value" lines. A file over 1 MiB, or one without that
// header (a newer version's, one written by hand; an empty file aside), is refused: it is not
// read, one report says so, and its owner does not save over it. A key that several lines name
// takes the last value, with one report for the file however many lines repeat. A write goes to
// a temporary file that replaces the old one only when every line reached the disk, so a failed
// write keeps the old file. Numbers are written and read independently of the process locale.
//
// One file may serve several readers while one routine writes it: a write given the lines that
// were read (keep_lines) puts back every line it did not write itself, and a key that the
// command line overrides keeps its stored line, since an override is for one run only.
#include "core/files/FILE_ofstream.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class pref_file {
public:
    enum { k_read = 0, k_write = 1 };
    static constexpr int k_version = 10;
    static constexpr std::size_t k_max_bytes = 1024 * 1024;

    // An item of an enumeration's name table.
    struct enum_item {
        const char* name;
        unsigned value;
    };

    // Read: loads the file's lines (a missing file, an empty path, a file over k_max_bytes or a
    // header of another type or version gives no values; the last two are refused). Write: writes the header, plus a line
    // "UNSAFE" when asked.
    pref_file(const std::string& path, int direction, bool unsafe = false);
    // Read mode over lines read before (a file read once and applied later): nothing is reported.
    explicit pref_file(const std::vector<std::pair<std::string, std::string>>& lines);
    // Closes as close() does.
    ~pref_file();
    pref_file(const pref_file&) = delete;
    pref_file& operator=(const pref_file&) = delete;

    // Write mode: puts the written file in place of the old one. False when anything failed
    // (the old file is then unchanged and the failure logged). Read mode: true. Safe twice.
    bool close();

    bool is_write() const { return m_direction == k_write; }
    // Write mode: the file is readable by its owner only (it may hold credentials).
    void make_private();
    const std::map<std::string, std::string>& values() const { return m_values; }
    // Read mode: every line as the file holds it, in its order (a repeated key on each of its lines).
    const std::vector<std::pair<std::string, std::string>>& lines() const { return m_lines; }
    // Read mode: the file was over k_max_bytes or had another header, and was not read.
    bool refused() const { return m_refused; }
    // Write mode: the lines of the file being replaced. Those whose key this write does not
    // exchange are written back unchanged when the file is closed.
    void keep_lines(std::vector<std::pair<std::string, std::string>> lines);
    const std::string& key_prefix() const { return m_prefix; }

    // All return whether the key was found (always false when writing). A read that finds
    // nothing leaves the variable alone. The command-line override is looked up by the bare
    // key, without the prefix.
    bool exchange_string(const std::string& value_to_write, std::string& read_into, const std::string& key);
    bool exchange_string(std::string& value, const std::string& key) { return exchange_string(value, value, key); }
    // Write mode: the user's own value for the key, written even where the command line overrides
    // the key for this run. An empty value writes no line and none of the lines the file held for
    // the key comes back: the user cleared it.
    void store_choice(const std::string& value, const std::string& key);
    bool exchange_int(int& value, const std::string& key);
    bool exchange_float(float& value, const std::string& key);
    bool exchange_double(double& value, const std::string& key);
    // Written as the first name whose value equals the variable (nothing when none); read as
    // the value of the first name that equals the text byte for byte.
    bool exchange_enum(unsigned& value, const enum_item* table, int count, const std::string& key);
    template <typename E>
    bool exchange_enum(E& value, const enum_item* table, int count, const std::string& key)
    {
        unsigned v = static_cast<unsigned>(value);
        const bool found = exchange_enum(v, table, count, key);
        value = static_cast<E>(v);
        return found;
    }
    // Elements under "key/0", "key/1", ...; a list is neither grown nor shrunk.
    bool exchange_int_array(int* values, int count, const std::string& key);
    bool exchange_float_array(float* values, int count, const std::string& key);
    bool exchange_float_list(std::vector<float>& values, const std::string& key);

    void push_key_prefix(const std::string& key);
    void pop_key_prefix();

    // Conversions shared by the exchangers: "%d" and "%f" in the "C" locale, and the C library's
    // leading-number readings (0 when there is none; integers clamped to the int range).
    static std::string format_int(int value);
    static std::string format_double(double value);
    static int parse_int(const std::string& text);
    static double parse_double(const std::string& text);

private:
    void load(const std::string& path);
    bool find(const std::string& key, std::string& out) const;
    // Write mode: the file is open and the line would stay one line (else logged).
    bool can_write(const std::string& value, const std::string& key) const;
    void write_line(const std::string& full_key, const std::string& value);
    template <typename T>
    bool exchange_elements(T* values, int count, const std::string& key,
                           bool (pref_file::*exchange_one)(T&, const std::string&));

    int m_direction;
    std::map<std::string, std::string> m_values;
    std::vector<std::pair<std::string, std::string>> m_lines;  // read mode: see lines()
    bool m_refused = false;
    std::vector<std::pair<std::string, std::string>> m_kept;  // write mode: see keep_lines
    std::set<std::string> m_written;                          // write mode: full keys written
    std::vector<std::string> m_prefix_stack;
    std::string m_prefix;

    std::string m_path;       // write mode: the file to replace
    std::string m_temp_path;  // write mode: where the lines go first
    windows_ofstream m_out;
    bool m_write_ok = false;
    bool m_closed = false;
};

// The command line asks for windows other than the stored ones: "--no_prefs",
// "--pref:_is_full_ALL", "--full", "--window", or both "--pref:_x_res_full_ALL" and
// "--pref:_y_res_full_ALL".
bool pref_window_layout_forced();
// Some offset is not a number or has a magnitude of at least 0.01.
bool pref_grid_has_offsets(const std::vector<std::vector<float>>& grids);
