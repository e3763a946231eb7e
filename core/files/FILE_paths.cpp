/*
 * Works on paths as plain strings and finds the folders a run uses. Splitting rests on name_start,
 * so a path's parent and its last component come from the same cut, and the encoding converters
 * serve both FILE_normalize_path and the wide form of a path. FILE_get_special_folder picks a
 * helper by kind; the helpers read the environment first, fall back step by step towards
 * home_folder, and may create the data, config and temporary folders. Its result is normalised
 * before it is returned. Only the temporary folder is remembered between calls; the others are
 * looked up anew each time.
 */
#include "core/files/FILE_paths.h"

#include "core/files/FILE_temp.h"
#include "core/types/UTL_product.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ================================================================================================
// Absolute paths
// ================================================================================================
bool FILE_is_absolute_path(const std::string& path)
{
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    // The cast matters because isalpha is undefined for a negative char, which a UTF-8 byte can
    // be. "C:\x" is absolute here, while "C:x" and "C:/x" count as relative.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

void FILE_make_absolute(std::string& path)
{
    // No separator is added, so a root that is not empty has to end in one. An empty path counts
    // as relative and becomes the root itself.
    if (!FILE_is_absolute_path(path)) path.insert(0, sim_product_info::get().m_root_folder);
}

void FILE_to_wide_absolute_path(const std::string& path, std::u16string& out)
{
    std::string full = path;
    FILE_make_absolute(full);
    STR_utf8_to_utf16(full, out);
}

// ================================================================================================
// Normalising
// ================================================================================================
namespace {
// Code points of CP1252 bytes 0x80-0x9F; the five undefined bytes map to themselves, as the
// system's code-page conversion does.
constexpr char16_t k_cp1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes that are not UTF-8 read as CP1252, so that the text can be shown.
void cp1252_if_not_utf8(std::string& path)
{
    // The test covers the whole path: one bad byte makes every byte of it read as CP1252,
    // including sequences that were valid UTF-8 on their own.
    if (FILE_is_valid_utf8(path.data(), path.data() + path.size())) return;
    std::u16string wide;
    wide.reserve(path.size());
    // Bytes from 0xA0 up equal their code points, so only 0x80-0x9F need the table. Byte 0x80
    // becomes U+20AC and ends up as E2 82 AC; byte 0xE9 stays U+00E9 and ends up as C3 A9.
    for (unsigned char c : path) wide.push_back(c >= 0x80 && c < 0xA0 ? k_cp1252_high[c - 0x80] : char16_t(c));
    STR_utf16_to_utf8(wide, path);
}
}  // namespace

void FILE_normalize_path(std::string& path)
{
    cp1252_if_not_utf8(path);
    std::size_t start = 0;
    // Skipping three characters keeps the drive prefix as it is: "C:\dir\f:x" becomes
    // "C:\dir/f/x".
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') start = 3;
    // Replacing byte by byte cannot damage a character, since every byte of a multi-byte UTF-8
    // sequence is 0x80 or above.
    for (std::size_t i = start; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == ':') path[i] = '/';
}

// A name here may hold ':' and '\' like any other byte but '/': only the encoding is made fit to show.
void FILE_to_native_path(std::string& path) { cp1252_if_not_utf8(path); }

// ================================================================================================
// Splitting
// ================================================================================================
bool STR_is_path_separator(char c) { return c == '/' || c == '\\'; }

// Returns a pointer into the caller's string, valid only as long as that string. Unlike
// FILE_get_file_name, a trailing separator leaves nothing: "a/b/" gives "" here and "b/" there.
const char* STR_file_name_part(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (STR_is_path_separator(*p)) name = p + 1;
    return name;
}

namespace {
// Index where the last component starts (a trailing separator belongs to that component).
std::size_t name_start(const std::string& path)
{
    if (path.empty()) return 0;
    // Signed, so that the scan can run off the front to -1; a path without a separator then gives
    // index 0.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(path.size()) - 1;
    // Steps over one trailing separator only. For "a/b/" the scan goes from 'b' at index 2 to the
    // '/' at index 1, and the result is 2.
    if (STR_is_path_separator(path[i])) --i;
    while (i >= 0 && !STR_is_path_separator(path[i])) --i;
    return static_cast<std::size_t>(i + 1);
}
}  // namespace

void FILE_to_file_name(const std::string& path, std::string& out_name) { out_name = path.substr(name_start(path)); }

std::string FILE_get_file_name(const std::string& path) { return path.substr(name_start(path)); }

void FILE_get_parent_folder(const std::string& path, std::string& out_folder)
{
    // Without this case a drive root would get "" as its parent, because name_start gives 0 for
    // both "C:" and "C:\".
    if ((path.size() == 2 || path.size() == 3) && path[1] == ':') {
        out_folder = path;
        return;
    }
    // The root has no name to strip: it is its own parent, as a drive root is.
    if (path.size() == 1 && STR_is_path_separator(path[0])) {
        out_folder = path;
        return;
    }
    // substr builds a new string before the assignment, so path and out_folder may be the same
    // object.
    out_folder = path.substr(0, name_start(path));
}

std::string FILE_get_parent_folder(const std::string& path)
{
    std::string out;
    FILE_get_parent_folder(path, out);
    return out;
}

// Each round removes the leftmost whole ".." that has a component and a '/' before it. In
// "a/b/../c" the hit is at 3 and the '/' before it at 1, so five characters go and "a/c" remains.
// The first pair that cannot be removed ends the work.
void STR_remove_dot_dot(std::string& path)
{
    std::size_t from = 1;
    for (;;) {
        // Only a whole ".." component counts: "/..hidden" is an ordinary name.
        std::size_t hit = path.find("/..", from);
        while (hit != std::string::npos && hit + 3 < path.size() && path[hit + 3] != '/')
            hit = path.find("/..", hit + 1);
        // A hit at 0 has no component before it, and hit - 1 would wrap round to the largest
        // index.
        if (hit == std::string::npos || hit == 0) return;
        std::size_t prev = path.rfind('/', hit - 1);
        if (prev == std::string::npos) return;
        path.erase(prev, hit + 3 - prev);
        // The rest of the path has moved up to prev, so a ".." that followed the removed pair now
        // starts right there: "/a/b/../../c" becomes "/a/../c", then "/c".
        from = prev;
    }
}

// All the dropped characters are ASCII, so multi-byte UTF-8 sequences come through whole. A text
// made only of such characters gives an empty string.
std::string FILE_remove_bad_name_chars(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '/':
        case '\\':
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
        case '~':
        case '\0': break;
        default: out.push_back(c);
        }
    }
    return out;
}

// ================================================================================================
// Encodings
// ================================================================================================
void STR_utf8_to_utf16(const std::string& utf8, std::u16string& out)
{
    out.clear();
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        std::uint32_t cp = 0;
        // Stays -1 for a byte that cannot start a sequence: a stray continuation byte, or 0xF8 and
        // above. Such a byte is converted to U+0000.
        int follow = -1;
        if (lead < 0x80) {
            cp = lead;
            follow = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            follow = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            follow = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            follow = 3;
        }
        if (follow < 0) cp = 0;
        for (int k = 1; k <= follow; ++k) {
            // A sequence cut off by the end of the text is filled up with zero bits instead of
            // reading past the buffer.
            const unsigned char b = p + k < end ? p[k] : 0;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Moves on by the continuation bytes really present, not by the length the lead byte
        // announced. After C3 41 the 'A' is therefore still converted as a character of its own.
        ++p;
        while (p < end && (*p & 0xC0) == 0x80) ++p;
        if (cp > 0xFFFF) {
            // Above U+FFFF a surrogate pair is needed. For U+1F600, 0xF600 is left after the
            // subtraction: its upper bits 0x3D give D83D, and the low ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

std::u16string STR_utf8_to_wide(const std::string& utf8)
{
    std::u16string out;
    STR_utf8_to_utf16(utf8, out);
    return out;
}

void STR_utf16_to_utf8(const std::u16string& utf16, std::string& out)
{
    out.clear();
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const std::uint32_t low = i + 1 < utf16.size() ? utf16[i + 1] : 0;
            // Reverses the split made in STR_utf8_to_utf16: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra step of i is there because two units were used.
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC shows the three-byte form: the top four bits give E2, the middle six 82 and
            // the last six AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

bool FILE_is_valid_utf8(const char* first, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(first);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        const unsigned char c = *p++;
        int follow;
        if (c < 0x80) continue;
        if ((c & 0xE0) == 0xC0) follow = 1;
        else if ((c & 0xF0) == 0xE0) follow = 2;
        else if ((c & 0xF8) == 0xF0) follow = 3;
        else return false;
        // Checked before the loop, which then needs no end test of its own. A sequence cut short
        // at the end of the range is invalid.
        if (e - p < follow) return false;
        for (int k = 0; k < follow; ++k)
            if ((*p++ & 0xC0) != 0x80) return false;
    }
    return true;
}

// ================================================================================================
// Special folders (XDG)
// ================================================================================================
std::string FILE_with_slash(std::string path)
{
    // An empty path must be tested first, as back() on an empty string is undefined.
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

namespace {

std::string env_absolute(const char* name)
{
    const char* v = std::getenv(name);
    // A relative value is treated like an unset one, so callers have a single case, the empty
    // string, to fall back from.
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string home_folder()
{
    std::string home = env_absolute("HOME");
    if (home.empty()) {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        // pw_dir points into buf, so it is copied into home while buf still exists. If the lookup
        // fails, home stays empty and "/" is used below.
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    // The result always ends in '/', which lets callers append names such as ".config/" directly.
    return FILE_with_slash(home.empty() ? "/" : home);
}

bool is_dir(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link
    // does not.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string config_home(const std::string& home)
{
    const std::string config = env_absolute("XDG_CONFIG_HOME");
    return config.empty() ? home + ".config/" : FILE_with_slash(config);
}

// XDG_DESKTOP_DIR from user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::string xdg_desktop(const std::string& home)
{
    // A file that is missing or unreadable needs no check: the first getline fails and the result
    // is "".
    std::ifstream in(config_home(home) + "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        std::size_t k = line.find_first_not_of(" \t");
        // The key must be the first thing after leading blanks, which passes over lines commented
        // out with '#'.
        if (k == std::string::npos || line.compare(k, key.size(), key) != 0) continue;
        std::string value = line.substr(k + key.size());
        // Blanks and the '\r' of a CRLF line have to go first, or the closing quote would not be
        // the last character.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // home already ends in '/', so the '/' after $HOME is dropped too: with home "/home/u/",
        // "$HOME/Desktop" gives "/home/u/Desktop". A bare "$HOME" gives home itself.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        if (value.empty() || value[0] != '/') return {};
        return value;
    }
    return {};
}

std::string desktop_folder()
{
    const std::string home = home_folder();
    // The environment overrides the user's file, as for every XDG folder.
    std::string xdg = env_absolute("XDG_DESKTOP_DIR");
    // A variable naming a folder that does not exist counts as unset. Nothing is created for the
    // desktop, so each candidate has to exist already, down to the home folder as the last resort.
    if (xdg.empty() || !is_dir(xdg)) xdg = xdg_desktop(home);
    if (!xdg.empty() && is_dir(xdg)) return FILE_with_slash(xdg);
    if (is_dir(home + "Desktop")) return home + "Desktop/";
    return home;
}

// Each level is created 0700, like the XDG data folders.
void make_dirs(const std::string& folder)
{
    // Starts at 1 so that the leading '/' does not produce an empty prefix. For "/a/b/" it tries
    // "/a", "/a/b" and "/a/b/". Results are ignored because levels that exist fail harmlessly; any
    // other failure shows when the folder is used.
    for (std::size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
}

std::string local_app_data_folder()
{
    std::string data = env_absolute("XDG_DATA_HOME");
    data = data.empty() ? home_folder() + ".local/share/" : FILE_with_slash(data);
    if (!is_dir(data)) make_dirs(data);
    return data;
}

std::string config_folder()
{
    const std::string config = config_home(home_folder());
    if (!is_dir(config)) make_dirs(config);
    return config;
}

// A private folder made once per run: fixed names kept there (server list, directory file, the
// installer's own copy) must not be reachable by other users of a shared /tmp.
std::string temp_folder()
{
    // The initialiser runs once, on the first call, even with several threads calling. TMPDIR is
    // read only then, and later changes to it have no effect.
    static const std::string s_temp = [] {
        std::string bases[2] = {env_absolute("TMPDIR"), "/tmp"};
        for (std::string& base : bases) {
            if (base.empty()) continue;
            std::string templ = FILE_with_slash(base) + "talvor-XXXXXX";
            // mkdtemp replaces the X's in the string itself, so templ holds the real name
            // afterwards. A base where it fails is passed over for the next one.
            if (!mkdtemp(templ.data())) continue;
            // Named as ours, so that a later run can remove it once this process is gone.
            // Unclaimed, it is still private; only a later run's clean-up would not know it.
            static_cast<void>(FILE_claim_run_folder(templ + "/"));
            return templ + "/";
        }
        // Reached only when no base could be used. The home folder is then shared with everything
        // else in it, not a folder made for this run.
        return home_folder();
    }();
    return s_temp;
}

std::string exe_path()
{
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long target without saying so and adds no terminating NUL. A completely
    // filled buffer may be such a cut, so it counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

void FILE_get_special_folder(int kind, std::string& out_path)
{
    switch (kind) {
    case FILE_FOLDER_EXE_DIR:
    case FILE_FOLDER_EXE: {
        std::string exe = exe_path();
        // Leaves the switch without setting out_path; the range check after the switch then
        // supplies the home folder.
        if (exe.empty()) break;
        FILE_normalize_path(exe);
        out_path = kind == FILE_FOLDER_EXE ? exe : FILE_get_parent_folder(exe);
        return;
    }
    case FILE_FOLDER_DESKTOP:
    case FILE_FOLDER_DESKTOP_ALL: out_path = desktop_folder(); break;
    case FILE_FOLDER_TEMP: out_path = temp_folder(); break;
    case FILE_FOLDER_LOCAL_APP_DATA: out_path = local_app_data_folder(); break;
    case FILE_FOLDER_CONFIG: out_path = config_folder(); break;
    default: out_path = home_folder(); break;
    }
    // Catches unknown kinds and the two program kinds after a failed lookup, which return above
    // when they succeed. It relies on the enum's numbering: a kind added after FILE_FOLDER_HOME is
    // overwritten with the home folder unless this range grows too.
    if (kind < FILE_FOLDER_DESKTOP || kind > FILE_FOLDER_HOME) out_path = home_folder();
    FILE_normalize_path(out_path);
}

std::string FILE_get_special_folder(int kind)
{
    std::string out;
    FILE_get_special_folder(kind, out);
    return out;
}

bool FILE_is_safe_relative_path(const std::string& path)
{
    if (path.empty() || path[0] == '/') return false;
    // A NUL would end the path early in a system call, so the name checked and the name used would
    // differ.
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    std::size_t start = 0;
    // Compares whole components, so "a/.." fails while "a..b" and "..x" pass. With "a/" the last
    // round sees an empty component at start == size, which compare allows; start then moves past
    // the size and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}
