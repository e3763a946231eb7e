#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/installer/INS_hooks.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

bool any_tile_selected(const INS_engine_state& state, const UTL_installer_file& file)
{
    const int* r = file.m_tile_range;
    for (int lon = r[0]; lon <= r[2]; ++lon)
        for (int lat = r[1]; lat <= r[3]; ++lat)
            if (lon >= 0 && lon < INS_TILE_LON_COUNT && lat >= 0 && lat < INS_TILE_LAT_COUNT &&
                state.m_selected_tiles[lon][lat])
                return true;
    return false;
}

// Scenery of tiles the user did not choose; the demo areas belong to every installation.
bool unchosen_scenery(const INS_engine_state& state, const UTL_installer_file& file)
{
    return file.m_tile_flag && !any_tile_selected(state, file) && !INS_is_in_demo_areas_pack(file.m_path);
}

// The installed file is a release of this path that the directory knows.
bool matches_a_release(const UTL_installer_entry& entry, const std::string& present)
{
    for (const UTL_installer_file& record : entry)
        if (record.m_wanted_checksum == present) return true;
    return false;
}

void set_progress_positions(UTL_installer_directory& dir)
{
    double total = 0;
    for (std::size_t e = 0; e < dir.entry_count(); ++e)
        if (dir.current(e).m_transfer) total += dir.current(e).m_disk_size;
    double running = 0;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        UTL_installer_file& file = dir.current(e);
        file.m_progress_position = total > 0 ? static_cast<float>(running / total) : 0.5f;
        if (file.m_transfer) running += file.m_disk_size;
    }
}

// Makes one folder unless it is there; 0 or the code of a real failure.
UTL_err_code make_folder(const std::string& folder)
{
    if (FILE_is_directory(folder)) return 0;
    const UTL_err_code code = FILE_make_dir(folder);
    return FILE_is_error_except_exists(code) ? code : 0;
}

std::string real_path(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) + "/" : std::string();
}

// A relative path without ".." whose folder, symbolic links resolved, lies inside the
// installation. A folder that does not resolve holds no file to delete.
bool stays_inside_installation(const std::string& install_folder, const std::string& relative_path)
{
    if (!INS_is_safe_relative_path(relative_path)) return false;
    const std::string parent = real_path(FILE_get_parent_folder(install_folder + relative_path));
    if (parent.empty()) return true;
    const std::string root = real_path(install_folder);
    return !root.empty() && parent.compare(0, root.size(), root) == 0;
}

}  // namespace

int INS_file_modified_answer(int command, bool all_files_in_folder)
{
    if (command == 4 || !all_files_in_folder) return command;
    return command == 1 ? 3 : 2;
}

int INS_ask_file_modified(const std::string& full_path, int deleting)
{
    return INS_run_file_modified_dialog(full_path, deleting);
}

int INS_diff_file_lists(INS_engine_state& state, int ask)
{
    UTL_installer_directory& dir = state.m_directory;
    std::set<std::string> replace_all, keep_all;  // folders the user answered for as a whole

    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        UTL_installer_file& file = dir.current(e);
        file.m_transfer = 0;
        file.m_delete = 0;
        bool wanted = INS_passes_file_filter(state, file);
        if (!wanted) continue;

        const std::string full_path = state.m_install_folder + file.m_path;
        bool gone = file.m_wanted_checksum == "GONE";
        const bool absent = file.m_present_checksum == "NONE";
        bool same = !absent && file.m_wanted_checksum == file.m_present_checksum;
        if (unchosen_scenery(state, file)) {
            // Scenery of tiles the user did not choose is treated like a file the release dropped;
            // the demo areas belong to every installation, chosen regions or not.
            gone = true;
            same = false;
        }

        if (absent) {
            wanted = !gone;
        } else if (same) {
            wanted = false;
        } else if (!matches_a_release(dir.m_entries[e], file.m_present_checksum) && ask) {
            const std::string folder = FILE_get_parent_folder(full_path);
            if (replace_all.count(folder)) {
                wanted = true;
            } else if (keep_all.count(folder)) {
                wanted = false;
            } else {
                UTL_log_raw(UTL_string_printf("File: %s  sig_want=%s  sig_have=%s\n", full_path.c_str(),
                                              file.m_wanted_checksum.c_str(), file.m_present_checksum.c_str())
                                .c_str());
                switch (INS_ask_file_modified(full_path, gone ? 1 : 0)) {
                case 0: wanted = true; break;
                case 1: wanted = false; break;
                case 2:
                    replace_all.insert(folder);
                    wanted = true;
                    break;
                case 3:
                    keep_all.insert(folder);
                    wanted = false;
                    break;
                case 4: return 0;
                default: wanted = false; break;  // an unknown answer never destroys the user's change
                }
            }
        }
        file.m_transfer = wanted && !gone;
        file.m_delete = wanted && gone;
    }
    set_progress_positions(dir);
    return 1;
}

bool INS_belongs_to_installation(const INS_engine_state& state, const UTL_installer_file& file)
{
    return INS_passes_file_filter(state, file) && INS_installation_keeps(state, file);
}

bool INS_installation_keeps(const INS_engine_state& state, const UTL_installer_file& file)
{
    return (file.m_platform == 0 || file.m_platform == state.m_target_platform) &&
           !(file.m_wanted_checksum == "GONE") && !unchosen_scenery(state, file);
}

void INS_compute_update_totals(INS_engine_state& state)
{
    INS_diff_file_lists(state, 0);
    INS_totals totals;
    const UTL_installer_directory& dir = state.m_directory;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (file.m_transfer) {
            totals.m_download_kib += file.m_download_size;
            totals.m_disk_kib += file.m_disk_size;
            ++totals.m_transfer_count;
        }
        if (file.m_delete) ++totals.m_delete_count;
    }
    state.m_totals = totals;
}

std::vector<std::string> INS_install_folder_list(const INS_engine_state& state)
{
    // The installation folder and every folder above it, outermost first.
    std::vector<std::string> out;
    std::string root = state.m_install_folder;
    if (!root.empty() && root.back() == '/') root.pop_back();
    for (std::size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1)) {
        if (root[slash - 1] == '\\' || root[slash - 1] == ':') continue;  // a drive prefix
        out.push_back(root.substr(0, slash));
    }
    if (!root.empty()) out.push_back(root);

    // A folder always sorts before the folders inside it.
    std::set<std::string> folders;
    const UTL_installer_directory& dir = state.m_directory;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (!file.m_transfer || !INS_passes_file_filter(state, file) || !INS_is_safe_relative_path(file.m_path))
            continue;
        std::string path = file.m_path;
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/')) {
            path.resize(slash);
            folders.insert(path);
        }
    }
    for (const std::string& folder : folders) out.push_back(state.m_install_folder + folder);
    return out;
}

std::vector<std::string> INS_output_folder_list(const INS_engine_state& state)
{
    const sim_product_info& product = sim_product_info::get();
    std::vector<std::string> out;
    for (const std::string* sub :
         {&product.m_output_folder, &product.m_flight_plans_folder, &product.m_logbooks_folder,
          &product.m_replays_folder, &product.m_situations_folder, &product.m_preferences_folder})
        out.push_back(state.m_install_folder + *sub);
    return out;
}

UTL_err_code INS_create_install_folders(const INS_engine_state& state)
{
    // A run that holds its folder makes the folders inside the one it holds, through it, so that
    // they are known as the run's; and none above it: those are there, and what its path leads to
    // now is not the run's.
    const FILE_root& root = state.m_held_folder;
    const std::string& shown = state.m_install_folder;
    const bool held = root.is_open() && root.folder() == shown;
    const auto make = [&](const std::string& folder) -> UTL_err_code {
        if (!held) return make_folder(folder);
        std::string relative;
        if (!root.holds(folder, &relative)) return 0;
        errno = 0;
        return root.make_folder(relative) == 0 ? 0 : UTL_err_from_errno_readable(errno ? errno : EIO);
    };
    // Folders that exist are left alone (creating "/home" again can fail where it may not be
    // written).
    for (const std::string& folder : INS_install_folder_list(state)) {
        if (const UTL_err_code code = make(folder)) {
            INS_show_folder_error(shown, folder, code);
            return code;
        }
    }
    for (const std::string& folder : INS_output_folder_list(state))
        if (const UTL_err_code code = make(folder)) INS_show_folder_error(shown, folder, code);
    return 0;
}

UTL_err_code INS_delete_obsolete_files(INS_engine_state& state, std::string* out_failed_path,
                                       std::vector<std::string>* out_left)
{
    UTL_err_code first_error = 0;
    UTL_installer_directory& dir = state.m_directory;
    std::set<std::string> folders;
    // Deleted in the folder the run holds, whatever its path leads to now.
    const std::string look = state.look_folder();
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        UTL_installer_file& file = dir.current(e);
        if (!file.m_delete) continue;
        const std::string path = look + file.m_path, shown = state.m_install_folder + file.m_path;
        if (!stays_inside_installation(look, file.m_path)) {
            UTL_log(UTL_LOG_ERROR, "INS", "Not deleting %s: it lies outside the installation folder\n", shown.c_str());
            if (out_left) out_left->push_back(shown);
            continue;
        }
        // Clearing read-only follows a link: a linked file belongs to someone else, and removing
        // the link needs no write permission on it.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            static_cast<void>(FILE_clear_read_only(path));  // the delete below reports what fails
        const UTL_err_code code = FILE_delete(path);
        UTL_log(UTL_LOG_INFO, "INS", "Deleting file %s: %s\n", shown.c_str(), FILE_get_error_text(code).c_str());
        if (code && !FILE_is_missing_error(code) && !first_error) {
            first_error = code;
            if (out_failed_path) *out_failed_path = shown;
        }
        for (std::size_t slash = file.m_path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = file.m_path.rfind('/', slash - 1))
            folders.insert(file.m_path.substr(0, slash + 1));
        file.m_present_checksum = "NONE";
        file.m_up_to_date = 0;
    }

    // Innermost first: a folder's sub-folders sort after it.
    std::vector<std::string> names;
    std::vector<int> kinds;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const std::string folder = look + *it, shown = state.m_install_folder + *it;
        // Only a folder seen to be empty goes; one that cannot be listed may hold the user's files.
        if (const UTL_err_code listed = FILE_get_directory(folder, FILE_LIST_VISIBLE, names, kinds)) {
            if (!FILE_is_missing_error(listed))
                UTL_log(UTL_LOG_WARNING, "INS", "Keeping folder %s: %s\n", shown.c_str(),
                        FILE_get_error_text(listed).c_str());
            continue;
        }
        if (!names.empty()) continue;
        const UTL_err_code code = FILE_delete(folder);
        UTL_log(UTL_LOG_INFO, "INS", "Deleting file %s: %s\n", shown.c_str(), FILE_get_error_text(code).c_str());
    }
    return first_error;
}

int INS_remove_leftover_temp_files(const INS_engine_state& state)
{
    // No folder chosen yet: never the working folder in its place.
    if (state.m_install_folder.empty()) return 0;
    std::set<std::string> folders{""};
    const UTL_installer_directory& dir = state.m_directory;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const std::string& path = dir.current(e).m_path;
        if (INS_is_safe_relative_path(path)) folders.insert(FILE_get_parent_folder(path));
    }
    int removed = 0;
    for (const std::string& folder : folders) removed += FILE_remove_leftover_temp_files(state.look_folder() + folder);
    if (removed) UTL_log(UTL_LOG_INFO, "INS", "Removed %d temporary files left by an earlier run.", removed);
    return removed;
}
