#include "core/installer/INS_installation_folder.h"

#include "core/files/FILE_ops.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <pwd.h>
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

std::string INS_known_install_from_line(const std::string& line)
{
    if (line.empty() || line[0] != '/' || has_control_character(line)) return {};
    const std::string real = resolved(line);
    if (real.empty() || real == "/") return {};
    if (const std::string home = home_folder(); !home.empty() && real == resolved(home)) return {};
    if (!INS_folder_holds_installation(line)) return {};
    return line.back() == '/' ? line : line + "/";
}
