/*
 * Loads "key value" text into a map and an ordered list, or streams such lines to a temporary file
 * that close() renames over the real one. The direction is fixed at construction, and the typed
 * exchangers turn their variable into text and hand it to exchange_string, so a caller's routine
 * serves both ways. When writing, m_written collects the keys already dealt with and close()
 * appends the lines of m_kept whose keys are not among them. m_prefix is put before the key in
 * file lookups and written lines, so a push needs its matching pop before unrelated keys are
 * exchanged.
 */
#include "core/ui/pref_file.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_translate.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

bool holds_line_break(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    // The set matches is_line_end, by which load() ends a value.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The data of a closed file on disk before it replaces another one.
bool sync_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // fsync acts on the file and not on the descriptor, so a fresh read-only one also flushes what
    // m_out wrote. Renaming before the data is on disk could leave an incomplete file after a
    // power cut.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A new file beside path under a name of this process's own, made here and left empty: two
// installers that save at once each write a whole version and rename it into place, and the
// last rename wins. "" when none can be made (the reason is in errno).
std::string claim_temp_file(const std::string& path)
{
    bool made_folder = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = FILE_temp_path_for(path);
        // O_EXCL makes creation fail when the name exists, so two processes cannot both claim it.
        const int fd = FILE_open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        // Making the folder uses up one of the eight passes. A second ENOENT falls through to the
        // break below, so a folder that cannot be made does not keep the loop going.
        if (errno == ENOENT && !made_folder) {
            // The first save of a new user: its folder is made once.
            made_folder = true;
            static_cast<void>(FILE_make_dir(FILE_get_parent_folder(path)));
            continue;
        }
        // Only a name already taken is worth another pass; other errors would most likely repeat.
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

pref_file::pref_file(const std::string& path, int direction, bool unsafe)
    : m_direction(direction == k_write ? k_write : k_read), m_path(path)
{
    if (m_direction == k_read) {
        load(path);
        return;
    }
    m_temp_path = claim_temp_file(path);
    // The caller tells the user about a failure, naming the real file rather than this one.
    m_write_ok = !m_temp_path.empty() && ouf_open_quietly(m_out, m_temp_path, file_type_text, k_version);
    // The claimed file already exists on disk, so it is removed when the stream cannot be opened
    // on it.
    if (!m_write_ok && !m_temp_path.empty()) ::unlink(m_temp_path.c_str());
    if (m_write_ok && unsafe) m_out << "UNSAFE\n";
}

pref_file::pref_file(const std::vector<std::pair<std::string, std::string>>& lines)
    : m_direction(k_read), m_lines(lines)
{
    // Assignment lets the last line of a repeated key win, as in load(): "a 1" then "a 2" gives 2,
    // while m_lines keeps both.
    for (const auto& [key, value] : lines) m_values[key] = value;
}

// The result is lost here, so an owner that has to know whether the save worked calls close()
// itself first.
pref_file::~pref_file() { close(); }

bool pref_file::close()
{
    // A second call repeats the first one's outcome, which m_write_ok holds, and touches no file.
    if (m_closed) return m_direction == k_read || m_write_ok;
    m_closed = true;
    // From here on values() and lines() are empty in read mode too, so whatever is still needed
    // has to be copied before closing.
    m_values.clear();
    m_lines.clear();
    if (m_direction == k_read) return true;
    if (!m_write_ok) {
        UTL_log(UTL_LOG_ERROR, "PRF", "Could not write the preferences %s; the previous file is kept.", m_path.c_str());
        return false;
    }
    // Kept lines follow the exchanged ones in their old order, repeats included: with "a 1", "a 2"
    // and "b 3" kept and only b written, both lines of a come back.
    for (const auto& [key, value] : m_kept)
        if (!m_written.count(key)) m_out << key << ' ' << value << '\n';
    m_out.flush();
    bool ok = static_cast<bool>(m_out);
    m_out.close();
    // The order matters: each step runs only if those before it succeeded, and the rename comes
    // last, so the old file is replaced only by a complete, synced one.
    ok = ok && !m_out.fail() && sync_file(m_temp_path) && FILE_rename(m_temp_path, m_path) == 0;
    if (!ok) {
        ::unlink(m_temp_path.c_str());
        UTL_log(UTL_LOG_ERROR, "PRF", "Could not write the preferences %s; the previous file is kept.", m_path.c_str());
    }
    m_write_ok = ok;
    return ok;
}

void pref_file::make_private()
{
    // A rename keeps the mode, so the final file is private from the moment it appears. This has
    // to happen before close(), after which the temporary path is gone.
    if (m_direction == k_write && m_write_ok) ::chmod(m_temp_path.c_str(), 0600);
}

void pref_file::load(const std::string& path)
{
    xmap_reader reader;
    // A file that cannot be opened counts as having no values and is not refused, so a later save
    // may create it.
    if (!reader.open(path)) return;
    // A preference file is a few hundred bytes: one this large is not ours to read line by line,
    // nor to save over.
    if (reader.size() > k_max_bytes) {
        m_refused = true;
        UTL_log(UTL_LOG_ERROR, "PRF", "%s holds %zu bytes, more than %zu; it is neither read nor saved over.",
                path.c_str(), reader.size(), k_max_bytes);
        MACIBM_alert(TRN_format1(TRN_translate("The preferences file %1:path% is larger than 1 MiB. It was not read "
                                               "and is left as it is."),
                                 path),
                     "", "", "", 1, __FILE__, __LINE__);
        return;
    }
    static const std::int32_t k_accepted[] = {k_version, 0};
    if (reader.check_file(file_type_text, k_accepted, nullptr, nullptr) == 0) {
        // An empty file holds nothing to keep. Any other without this program's header (a newer
        // version's, one written by hand) is someone's: neither read nor replaced by ours.
        if (reader.size() == 0) return;
        m_refused = true;
        UTL_log(UTL_LOG_ERROR, "PRF",
                "%s does not begin with \"I\" and \"%d Version\"; it is neither read nor saved over.", path.c_str(),
                k_version);
        MACIBM_alert(TRN_format1(TRN_translate("The preferences file %1:path% was not written by this version of the "
                                               "installer. It was not read and is left as it is."),
                                 path),
                     "", "", "", 1, __FILE__, __LINE__);
        return;
    }

    const char* p = reader.m_cursor;
    const char* const end = reader.m_end;
    std::size_t repeats = 0;
    std::pair<std::string, std::string> first_repeat;
    // Each pass takes one line: "size  3 x" gives the key "size" and the value "3 x". Blanks after
    // the key are separators, later ones belong to the value, and a key standing alone gets an
    // empty value.
    while (p < end) {
        // Empty lines, leading blanks and stray NUL bytes are skipped, so every pass moves on.
        while (p < end && (is_blank(*p) || is_line_end(*p))) ++p;
        if (p >= end) break;
        const char* key_begin = p;
        while (p < end && !is_blank(*p) && !is_line_end(*p)) ++p;
        std::string key(key_begin, p);
        while (p < end && is_blank(*p)) ++p;
        const char* value_begin = p;
        while (p < end && !is_line_end(*p)) ++p;
        std::string value(value_begin, p);
        // These lines reach neither the map nor lines(), so a save that puts lines() back does not
        // carry them over; the constructor writes "UNSAFE" anew when asked.
        if (key == "UNSAFE" || key == "AUTO_UPDATE") continue;

        // Key and value are copied here because the report and m_lines still need them; they are
        // moved only at the end of the pass.
        auto [it, inserted] = m_values.try_emplace(key, value);
        if (!inserted) {
            it->second = value;
            if (repeats++ == 0) first_repeat = {key, value};
        }
        m_lines.emplace_back(std::move(key), std::move(value));
    }
    if (repeats == 0) return;
    // Once a file, however many lines repeat a key: a report a line would hold the start-up for
    // as many answers.
    UTL_log(UTL_LOG_WARNING, "PRF", "%zu lines of %s repeat a key read before; the last value of each counts.", repeats,
            path.c_str());
    MACIBM_alert("ERROR: A prefs tag is being read twice!", first_repeat.first, first_repeat.second,
                 first_repeat.second, 1, "pref", 315);
}

// Call this before the exchanges: an overridden key looks for its stored lines in m_kept at once,
// not at close().
void pref_file::keep_lines(std::vector<std::pair<std::string, std::string>> lines)
{
    if (m_direction == k_write) m_kept = std::move(lines);
}

// Nothing is checked here, so callers ask can_write first. Recording the full key stops close()
// from adding the old line after the new one.
void pref_file::write_line(const std::string& full_key, const std::string& value)
{
    m_written.insert(full_key);
    m_out << full_key << ' ' << value << '\n';
}

bool pref_file::find(const std::string& key, std::string& out) const
{
    // With the prefix "a/" and the key "b", the override is looked up as "b" but the file as
    // "a/b". One override therefore answers for "b" under every prefix.
    if (std::optional<std::string> value = g_command_line.pref_override(key)) {
        out = *value;
        return true;
    }
    const auto it = m_values.find(m_prefix + key);
    if (it == m_values.end()) return false;
    out = it->second;
    return true;
}

bool pref_file::exchange_string(const std::string& value_to_write, std::string& read_into, const std::string& key)
{
    if (m_direction == k_read) return find(key, read_into);
    if (!can_write(value_to_write, key)) return false;
    const std::string full_key = m_prefix + key;
    // With "x 1" kept and x overridden as 5, the line written is "x 1"; with no kept line, none is
    // written for x.
    if (g_command_line.pref_override(key)) {
        // This run's value came from the command line: the stored one stays.
        for (const auto& [kept_key, kept_value] : m_kept)
            if (kept_key == full_key) write_line(full_key, kept_value);
        m_written.insert(full_key);
        return false;
    }
    write_line(full_key, value_to_write);
    return false;
}

bool pref_file::can_write(const std::string& value, const std::string& key) const
{
    // m_write_ok stays true after a successful close, so m_closed is needed to turn away later
    // lines.
    if (m_direction != k_write || !m_write_ok || m_closed) return false;
    // A line break would end the line early and turn the rest into other preferences.
    if (holds_line_break(value) || holds_line_break(key)) {
        UTL_log(UTL_LOG_ERROR, "PRF", "The preference %s%s holds a line break and is not saved.", m_prefix.c_str(),
                key.c_str());
        return false;
    }
    return true;
}

void pref_file::store_choice(const std::string& value, const std::string& key)
{
    if (!can_write(value, key)) return;
    // Marking the key without writing a line is what makes close() drop its kept lines.
    if (value.empty()) m_written.insert(m_prefix + key);
    else write_line(m_prefix + key, value);
}

// The text serves both as the value to write and as the buffer to read into. A missing key leaves
// the variable alone, but a key found with text such as "abc" sets it to 0.
bool pref_file::exchange_int(int& value, const std::string& key)
{
    std::string text = format_int(value);
    if (!exchange_string(text, text, key)) return false;
    value = parse_int(text);
    return true;
}

bool pref_file::exchange_float(float& value, const std::string& key)
{
    // Six decimals are stored, so a magnitude below 0.0000005 comes back as zero.
    std::string text = format_double(value);
    if (!exchange_string(text, text, key)) return false;
    value = static_cast<float>(parse_double(text));
    return true;
}

bool pref_file::exchange_double(double& value, const std::string& key)
{
    std::string text = format_double(value);
    if (!exchange_string(text, text, key)) return false;
    value = parse_double(text);
    return true;
}

bool pref_file::exchange_enum(unsigned& value, const enum_item* table, int count, const std::string& key)
{
    if (m_direction == k_write) {
        if (!table) return false;
        for (int i = 0; i < count; ++i) {
            if (table[i].value != value) continue;
            std::string unused;
            // The first item with the value ends the search even when it has no name. Nothing is
            // then written or marked, so a kept line for the key survives.
            if (table[i].name && *table[i].name) exchange_string(table[i].name, unused, key);
            return false;
        }
        return false;
    }
    std::string text;
    if (!table || !find(key, text)) return false;
    for (int i = 0; i < count; ++i) {
        // Several names may share a value: with "on" and "yes" both 1, either reads as 1, while a
        // write gives whichever stands first. Unknown text leaves the variable unchanged.
        if (table[i].name && text == table[i].name) {
            value = table[i].value;
            return true;
        }
    }
    return false;
}

template <typename T>
bool pref_file::exchange_elements(T* values, int count, const std::string& key,
                                  bool (pref_file::*exchange_one)(T&, const std::string&))
{
    bool found = false;
    push_key_prefix(key);
    // The call stands left of || so that it runs for each element; the other way round, the first
    // hit would skip the rest. The result is true when at least one element was found.
    for (int i = 0; i < count; ++i) found = (this->*exchange_one)(values[i], format_int(i)) || found;
    pop_key_prefix();
    return found;
}

bool pref_file::exchange_int_array(int* values, int count, const std::string& key)
{
    return exchange_elements(values, count, key, &pref_file::exchange_int);
}

bool pref_file::exchange_float_array(float* values, int count, const std::string& key)
{
    return exchange_elements(values, count, key, &pref_file::exchange_float);
}

bool pref_file::exchange_float_list(std::vector<float>& values, const std::string& key)
{
    return exchange_float_array(values.data(), static_cast<int>(values.size()), key);
}

void pref_file::push_key_prefix(const std::string& key)
{
    // The whole old prefix is saved, so a pop need not know what was added: "a" then "b" gives
    // "a/b/", and one pop returns to "a/".
    m_prefix_stack.push_back(m_prefix);
    m_prefix += key + "/";
}

void pref_file::pop_key_prefix()
{
    if (m_prefix_stack.empty()) return;
    m_prefix = std::move(m_prefix_stack.back());
    m_prefix_stack.pop_back();
}

std::string pref_file::format_int(int value)
{
    char buf[16];
    // to_chars writes no terminating NUL, so the length comes from r.ptr. The longest int,
    // "-2147483648", takes 11 of the 16 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string pref_file::format_double(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

int pref_file::parse_int(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Clamping after each digit keeps v from overflowing however long the number is. The limit
        // is one above INT_MAX so that "-2147483648" stays exact, while "99999999999" stops at
        // 2147483648 and is lowered to 2147483647 below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

double pref_file::parse_double(const std::string& text)
{
    // The "C" conventions whatever LC_NUMERIC says: a file written in one locale reads the same
    // in any other.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Reading stops at the first character that does not fit, so "1.5x" gives 1.5. Under a locale
    // with a decimal comma, plain strtod would stop at the point and give 1.
    return strtod_l(text.c_str(), nullptr, c_locale);
}

bool pref_window_layout_forced()
{
    const command_line_options& o = g_command_line;
    return o.has_option("--no_prefs") || o.has_option("--pref:_is_full_ALL") || o.has_option("--full") ||
           o.has_option("--window") ||
           (o.has_option("--pref:_x_res_full_ALL") && o.has_option("--pref:_y_res_full_ALL"));
}

bool pref_grid_has_offsets(const std::vector<std::vector<float>>& grids)
{
    // NaN compares false with everything, hence its own test. An offset of -0.02 counts, 0.005
    // does not, and empty grids give false.
    for (const std::vector<float>& grid : grids)
        for (float v : grid)
            if (std::isnan(v) || std::fabs(v) >= 0.01f) return true;
    return false;
}
