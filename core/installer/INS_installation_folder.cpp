#include "core/installer/INS_installation_folder.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// C0 controls, DEL, and the C1 controls as UTF-8 writes them (0xC2 0x80 to 0xC2 0x9F).
bool has_control_character(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// The folder with its links and "." and ".." resolved, without a final "/" (but "/" itself), or
// "" when it cannot be resolved.
std::string resolved(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::canonical(folder, ec);
    return ec ? std::string() : p.string();
}

// The user's home folder as the system knows it: $HOME, else the account's entry.
std::string home_folder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace

bool INS_folder_holds_installation(const std::string& path)
{
    std::string folder = path;
    if (folder.empty()) return false;
    if (folder.back() != '/') folder.push_back('/');
    std::vector<std::string> names;
    std::vector<int> kinds;
    // A folder that cannot be listed shows no installation, whatever it holds.
    if (FILE_get_directory(folder, FILE_LIST_VISIBLE, names, kinds) != 0) return false;
    bool found[4] = {};
    static const char* const k_parts[4] = {"Airfoils", "Instructions", "Output", "Resources"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kinds[i] != FILE_ENTRY_FOLDER) continue;
        for (int p = 0; p < 4; ++p)
            if (names[i].find(k_parts[p]) != std::string::npos) found[p] = true;
    }
    return std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
}

bool INS_is_root_or_home(const std::string& folder)
{
    const std::string real = resolved(folder);
    if (real == "/") return true;
    const std::string home = home_folder();
    return !real.empty() && !home.empty() && real == resolved(home);
}

std::string INS_known_install_from_line(const std::string& line)
{
    if (line.empty() || line[0] != '/' || has_control_character(line)) return {};
    if (resolved(line).empty() || INS_is_root_or_home(line)) return {};
    if (!INS_folder_holds_installation(line) && !INS_folder_is_interrupted_install(line)) return {};
    return line.back() == '/' ? line : line + "/";
}

// ---- An installation in progress ----------------------------------------------------------------

namespace {

// The mark's path in folder ("" stays a relative name, never one under "/").
std::string marker_path(const std::string& folder)
{
    return (folder.empty() ? folder : FILE_with_slash(folder)) + INS_install_marker_file;
}

constexpr const char* k_usage_key = "_send_analytics ";
constexpr const char* k_tiles_key = "TILES";
// One line a file; the path is the rest of the line, blanks and all.
constexpr std::string_view k_fetch_again_key = "FETCH_AGAIN ";

}  // namespace

bool INS_folder_is_interrupted_install(const std::string& folder)
{
    if (folder.empty()) return false;
    struct stat st {};
    return lstat(marker_path(folder).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool INS_mark_install_in_progress(const std::string& folder, const INS_install_marker& marker, UTL_err_code* out_code)
{
    std::string text =
        "This folder holds an installation of Talvor 11 that has not finished.\n"
        "Start the Talvor installer again to finish it.\n";
    if (marker.usage_choice >= 0) text += std::string(k_usage_key) + (marker.usage_choice == 1 ? "1" : "0") + "\n";
    text += k_tiles_key;
    for (const auto& [lon, lat] : marker.tiles) {
        text += ' ';
        text += std::to_string(lon);
        text += ',';
        text += std::to_string(lat);
    }
    text += "\n";
    for (const std::string& file : marker.fetch_again) {
        // A directory's paths are lines of their own: none holds a line end.
        if (file.empty() || file.find_first_of("\r\n") != std::string::npos) continue;
        text += k_fetch_again_key;
        text += file;
        text += "\n";
    }
    const std::string path = marker_path(folder);
    UTL_err_code code = FILE_write_file(path, std::string_view(text));
    // The mark must reach the disk before the files it stands for: a power loss must not leave
    // files without it.
    if (code == 0) code = FILE_sync_file_system(path);
    if (out_code) *out_code = code;
    return code == 0;
}

bool INS_read_install_marker(const std::string& folder, INS_install_marker& out)
{
    out = INS_install_marker{};
    if (!INS_folder_is_interrupted_install(folder)) return false;
    std::string text;
    if (FILE_read_file(marker_path(folder), text) != 0) return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(k_fetch_again_key)) {
            if (line.size() > k_fetch_again_key.size())
                out.fetch_again.push_back(line.substr(k_fetch_again_key.size()));
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key + " " == k_usage_key) {
            int choice = -1;
            if (words >> choice && (choice == 0 || choice == 1)) out.usage_choice = choice;
        } else if (key == k_tiles_key) {
            out.tiles_known = true;
            int lon = 0, lat = 0;
            char comma = 0;
            while (words >> lon >> comma >> lat)
                if (comma == ',') out.tiles.emplace_back(lon, lat);
        }
    }
    return true;
}

UTL_err_code INS_clear_install_in_progress(const std::string& folder)
{
    const UTL_err_code code = FILE_delete(marker_path(folder));
    return FILE_is_missing_error(code) ? 0 : code;
}

namespace {

// Why the folder cannot be read, as the system says it: the errno of the first of the looks that
// INS_classify_folder takes that fails.
int folder_read_errno(const std::string& folder)
{
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct stat st {};
    errno = 0;
    if (lstat(bare.c_str(), &st) == 0 && stat(bare.c_str(), &st) == 0) {
        std::error_code ec;
        std::filesystem::directory_iterator it(bare, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        }
        errno = ec.value();
    }
    return errno ? errno : EIO;
}

// The part of the folder's path that is a file where a folder should be (what "Not a directory"
// means of a path); "" when no part is.
std::string file_in_path(const std::string& folder)
{
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    for (std::size_t end = bare.find('/', 1);; end = bare.find('/', end + 1)) {
        const std::string part = bare.substr(0, end);
        struct stat st {};
        if (stat(part.c_str(), &st) != 0) return {};
        if (!S_ISDIR(st.st_mode)) return part;
        if (end == std::string::npos) return {};
    }
}

}  // namespace

INS_folder_content INS_classify_folder(const std::string& folder)
{
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct stat st {};
    if (lstat(bare.c_str(), &st) != 0)
        return errno == ENOENT ? INS_folder_content::absent : INS_folder_content::unreadable;
    if (stat(bare.c_str(), &st) != 0) return INS_folder_content::unreadable;
    if (!S_ISDIR(st.st_mode)) return INS_folder_content::foreign;
    if (INS_folder_is_interrupted_install(bare)) return INS_folder_content::interrupted;
    if (INS_folder_holds_installation(bare)) return INS_folder_content::installation;
    std::error_code ec;
    std::filesystem::directory_iterator it(bare, ec);
    // Temporary files a killed run of ours left are no files of the user's.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (!FILE_is_temp_file_name(it->path().filename().string())) return INS_folder_content::foreign;
    return ec ? INS_folder_content::unreadable : INS_folder_content::empty;
}

std::string INS_changed_since_look(const std::string& folder, INS_folder_content looked, const std::string& look_at)
{
    if (looked != INS_folder_content::absent && looked != INS_folder_content::empty) return {};
    return INS_folder_refusal(folder, INS_classify_folder(look_at.empty() ? folder : look_at));
}

std::string INS_folder_refusal(const std::string& folder, INS_folder_content content)
{
    switch (content) {
    case INS_folder_content::absent:
    case INS_folder_content::empty: return {};
    case INS_folder_content::installation:
    case INS_folder_content::interrupted:
        return TRN_format1(TRN_translate("The folder %1:folder% now holds an installation of Talvor 11, which another "
                                         "installer made after the folder was chosen. Nothing was changed there."),
                           folder);
    case INS_folder_content::unreadable: {
        const int error = folder_read_errno(folder);
        const std::string reason = FILE_get_error_text(UTL_err_from_errno_readable(error));
        // A file where a folder of the path should be: nothing is unreadable, the folder cannot be.
        if (const std::string file = error == ENOTDIR ? file_in_path(folder) : std::string(); !file.empty())
            return TRN_format3(TRN_translate("The folder %1:folder% cannot be made, because %2:file% is a file, not "
                                             "a folder (%3:error%): nothing was installed into it."),
                               folder, file, reason);
        return TRN_format2(TRN_translate("The folder %1:folder% cannot be read (%2:error%): nothing was installed "
                                         "into it."),
                           folder, reason);
    }
    case INS_folder_content::foreign: break;
    }
    return TRN_format1(TRN_translate("The folder %1:folder% holds files but no installation of Talvor 11: nothing was "
                                     "installed into it. Name an installation, an empty folder or a new one."),
                       folder);
}
