/*
 * Writes the two preference files of a new installation and, when an earlier run was interrupted,
 * decides how much of the existing files stays. The entry point for marked installations reads the
 * marker, turns it into a usage-data choice and a mode, and calls the full writer. The writer
 * creates the folder, builds both texts in memory, writes or adjusts each file and then syncs the
 * file system. The first failure ends the work and is returned with its path.
 */
#include "app/Installer-f/steps/INS_new_install_prefs.h"

#include "analytics/INS_analytics.h"
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "core/files/FILE_ops.h"
#include "core/files/xmap.h"
#include "core/installer/INS_installation_folder.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/ui/pref_groups.h"
#include "translation/TRN_languages.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <tuple>

namespace {

constexpr int k_prefs_version = 10;
constexpr std::string_view k_usage_key = "_send_analytics";

// The file's text with its usage-data choice set to value: the line that holds it changes (every
// such line, should there be several), or one is added at the end; every other line stays.
std::string with_usage_choice(const std::string& text, const std::string& value)
{
    std::string out;
    bool set = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Includes the line's newline, so that other lines are copied byte for byte; a last line
        // without one ends with the text.
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, stop - at);
        // The key must be followed by white space or the end of the text. A longer key that merely
        // begins the same way, such as "_send_analytics_x", is therefore left alone.
        const bool usage = line.substr(0, k_usage_key.size()) == k_usage_key &&
                           (line.size() == k_usage_key.size() || line[k_usage_key.size()] == ' ' ||
                            line[k_usage_key.size()] == '\t' || line[k_usage_key.size()] == '\r' ||
                            line[k_usage_key.size()] == '\n');
        if (usage) {
            out += std::string(k_usage_key) + " " + value + "\n";
            set = true;
        } else {
            out += line;
        }
        at = stop;
    }
    if (!set) {
        // Without this newline the new key would run on from an unfinished last line: with value
        // 2, "_x 1" becomes "_x 1", then "_send_analytics 2" on a line of its own.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += std::string(k_usage_key) + " " + value + "\n";
    }
    return out;
}

}  // namespace

std::string INS_usage_prefs_path(const std::string& folder)
{
    return folder + sim_product_info::get().m_preferences_folder + "Talvor Analytics.prf";
}

UTL_err_code INS_write_new_install_prefs(const std::string& folder, std::string* out_failed_path)
{
    return INS_write_new_install_prefs(folder, g_send_analytics != 0, out_failed_path);
}

UTL_err_code INS_write_new_install_prefs(const std::string& folder, bool send_usage_data, std::string* out_failed_path,
                                         INS_prefs_present present)
{
    const std::string prefs_folder = folder + sim_product_info::get().m_preferences_folder;
    const auto failed = [out_failed_path](UTL_err_code code, const std::string& path) {
        if (out_failed_path) *out_failed_path = path;
        return code;
    };
    // A release without "Output/" lacks two folders.
    std::error_code ec;
    // Folders that are there already are no error, so this also works for a resumed installation.
    std::filesystem::create_directories(prefs_folder, ec);
    if (ec) return failed(UTL_err_from_errno_readable(ec.value()), prefs_folder);

    const std::string usage_value = send_usage_data ? "2" : "1";
    std::string analytics = ouf_text_header(k_prefs_version);
    analytics += std::string(k_usage_key) + " " + usage_value + "\n";
    std::string proxy;
    UTL_http_get_proxy(proxy);
    // The simulator's preferences are a plain text file others may read: a proxy that carries a
    // password stays with the installer and the user enters it again there.
    if (INS_proxy_has_credentials(proxy))
        UTL_log(UTL_LOG_WARNING, "INS", "The proxy was not written to the new preferences: it holds a password");
    else if (!proxy.empty()) analytics += "_proxy_host " + proxy + "\n";
    // A run whose language was never chosen speaks English, index 0.
    const int language = TRN_shell_language();
    const std::string sim = ouf_text_header(k_prefs_version) + "_lang " + std::to_string(language < 0 ? 0 : language) +
                            "\n";

    const std::string usage_path = INS_usage_prefs_path(folder);
    const std::pair<std::string, const std::string*> files[] = {
        {usage_path, &analytics},
        {folder + pref_sim_prefs_path(), &sim},
    };
    for (const auto& [path, text] : files) {
        struct stat st {};
        std::string found;
        // lstat does not follow links, so only a regular file under the name itself counts as
        // present. A link there, or a missing file, is handled like a first write in every mode.
        if (present != INS_prefs_present::replace && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // With keep, both existing files are passed over. With keep_but_usage only the
            // analytics file goes on from here, so the file with the language stays as it was
            // found.
            if (present == INS_prefs_present::keep || path != usage_path) continue;
            // Only the usage-data choice changes: what the simulator added to the file stays.
            if (const UTL_err_code code = FILE_read_file(path, found)) return failed(code, path);
            const std::string changed = with_usage_choice(found, usage_value);
            // Unchanged text is not written again, which also leaves the file's modification time
            // alone; INS_mark_is_later_than_usage_prefs compares that time.
            if (changed == found) continue;
            if (const UTL_err_code code = FILE_write_file(path, std::string_view(changed))) return failed(code, path);
            continue;
        }
        if (const UTL_err_code code = FILE_write_file(path, std::string_view(*text))) return failed(code, path);
    }
    // The installation counts as complete only once they are on disk.
    if (const UTL_err_code code = FILE_sync_file_system(prefs_folder)) return failed(code, prefs_folder);
    return 0;
}

bool INS_mark_is_later_than_usage_prefs(const std::string& folder)
{
    struct stat mark {
    }, prefs{};
    // The order of the two tests matters when neither file can be read: without a mark there is no
    // later answer, so the result is false.
    if (::stat((folder + INS_install_marker_file).c_str(), &mark) != 0) return false;
    if (::stat(INS_usage_prefs_path(folder).c_str(), &prefs) != 0) return true;
    // Seconds are compared first, nanoseconds only when the seconds are equal: a mark at 100 s and
    // 5 ns is later than a file at 100 s and 3 ns. Equal times count as not later.
    return std::tie(mark.st_mtim.tv_sec, mark.st_mtim.tv_nsec) > std::tie(prefs.st_mtim.tv_sec, prefs.st_mtim.tv_nsec);
}

UTL_err_code INS_write_marked_install_prefs(const std::string& folder, bool resumed, bool usage_from_mark,
                                            std::string* out_failed_path)
{
    INS_install_marker marker;
    // A marker that cannot be read or holds no choice (a negative value) is no failure: 0 is
    // returned and existing files stay untouched.
    if (!INS_read_install_marker(folder, marker) || marker.usage_choice < 0) return 0;
    // usage_from_mark counts only for a resumed run; a fresh one replaces both files whatever it
    // says.
    const INS_prefs_present present = !resumed          ? INS_prefs_present::replace
                                      : usage_from_mark ? INS_prefs_present::keep_but_usage
                                                        : INS_prefs_present::keep;
    // The marker and the file number the choice differently: 1 in the marker becomes
    // "_send_analytics 2", and 0 becomes "_send_analytics 1".
    return INS_write_new_install_prefs(folder, marker.usage_choice == 1, out_failed_path, present);
}
