// Scenery tile grids and the file filter.
#include "core/installer/INS_tiles.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_installation_folder.h"

#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>


// Fills the tile grids and filter flags held in the engine state and tests records against those
// flags. Available tiles come from the directory's current records, while selected tiles come from
// the disk, from default blocks or from an install marker. Both selecting functions replace the
// earlier selection, so further tiles must be added after they return. On a listing error they
// leave the selection empty and return the code. Folders are read under look_folder(), but error
// texts name them under m_install_folder.
void INS_set_file_filter(INS_engine_state& state, int base, int scenery, int optional)
{
    state.m_file_filter.m_base = base;
    state.m_file_filter.m_scenery = scenery;
    state.m_file_filter.m_optional1 = optional;
    state.m_file_filter.m_optional2 = optional;
}

// Tests are cumulative: a record with both optional bits needs both flags, and then its tile flag
// picks either the scenery or the base flag. For example, directory flags 26 (0x1A) are read as
// platform 2, tile flag 1 and optional bit 0x10, so the record passes only with m_optional1 and
// m_scenery on and target platform 2.
bool INS_passes_file_filter(const INS_engine_state& state, const UTL_installer_file& f)
{
    if ((f.m_optional_bits & 0x10) && !state.m_file_filter.m_optional1) return false;
    if ((f.m_optional_bits & 0x20) && !state.m_file_filter.m_optional2) return false;
    if (!(f.m_tile_flag ? state.m_file_filter.m_scenery : state.m_file_filter.m_base)) return false;
    return f.m_platform == 0 || f.m_platform == state.m_target_platform;
}

void INS_mark_available_tiles(INS_engine_state& state, const UTL_installer_directory& dir)
{
    state.m_totals = INS_totals{};
    std::memset(state.m_available_tiles, 0, sizeof state.m_available_tiles);
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& f = dir.current(e);
        // A range holds first longitude, first latitude, last longitude, last latitude, with both
        // ends included: {5, 12, 6, 13} marks four tiles.
        if (!f.m_tile_flag) continue;
        // The reader keeps every range inside the grid; an empty one (first above last) sets nothing.
        for (int m = f.m_tile_range[0]; m <= f.m_tile_range[2]; ++m)
            for (int k = f.m_tile_range[1]; k <= f.m_tile_range[3]; ++k) state.m_available_tiles[m][k] = 1;
    }
}

void INS_clear_selected_tiles(INS_engine_state& state)
{
    std::memset(state.m_selected_tiles, 0, sizeof state.m_selected_tiles);
}

std::string INS_tile_folder_name(int lon_index, int lat_index)
{
    // Latitude comes first in the name although longitude is the first argument, and each width
    // counts the sign: (9, 12) gives 12 * 10 - 90 = 30 and 9 * 10 - 180 = -90, so "+30-090/".
    return UTL_string_printf("%+03d%+04d/", lat_index * 10 - 90, lon_index * 10 - 180);
}

namespace {

// A path below the folder the run holds, as the user knows it: under the installation's path.
std::string shown_path(const INS_engine_state& state, const std::string& path)
{
    // The prefix is swapped as plain text, so both folders must end the same way, with or without
    // a slash. A path outside the look folder is returned unchanged.
    const std::string look = state.look_folder();
    return path.compare(0, look.size(), look) == 0 ? state.m_install_folder + path.substr(look.size()) : path;
}

void set_block(INS_engine_state& state, int lon0, int lon1, int lat0, int lat1)
{
    // Both ends are included and nothing is checked here, so callers must stay inside the 36 x 18
    // grid.
    for (int m = lon0; m <= lon1; ++m)
        for (int k = lat0; k <= lat1; ++k) state.m_selected_tiles[m][k] = 1;
}

// The folder's listing; a folder that does not exist lists as empty, one that cannot be listed
// gives its code and its name.
UTL_err_code listing_or_none(const std::string& folder, std::vector<std::string>& names, std::vector<int>& kinds,
                             std::string& failed_folder)
{
    const UTL_err_code code = FILE_get_directory(folder, FILE_LIST_VISIBLE, names, kinds);
    // A missing folder counts as success, so a pack without "Earth nav data/" does not stop the
    // scan. failed_folder is written only for a real error.
    if (!code || FILE_is_missing_error(code)) return 0;
    failed_folder = folder;
    return code;
}

void report_listing_error(UTL_err_code code, const std::string& folder, std::string* out_error_text)
{
    std::string text = FILE_get_error_text(code) + " (" + folder + ")";
    UTL_log(UTL_LOG_ERROR, "INS", "The installed scenery cannot be read: %s", text.c_str());
    if (out_error_text) *out_error_text = std::move(text);
}

}  // namespace

UTL_err_code INS_scan_installed_scenery(INS_engine_state& state, int defaults_only, std::string* out_error_text)
{
    INS_clear_selected_tiles(state);
    if (defaults_only) {
        // The first block runs from longitude -130 to -50 and latitude +30 to +80, since index 12
        // starts at -60 and index 16 at +70. The three blocks do not overlap and select 40 + 9 +
        // 20 = 69 tiles.
        set_block(state, 5, 12, 12, 16);
        set_block(state, 17, 19, 13, 15);
        set_block(state, 29, 33, 5, 8);
        return 0;
    }
    // Read in the folder the run holds, shown by its path.
    const std::string scenery = state.look_folder() + "Global Scenery/";
    std::vector<std::string> packs;
    std::vector<int> kinds;
    std::string failed_folder;
    UTL_err_code code = listing_or_none(scenery, packs, kinds, failed_folder);
    // Each tile folder by its name, so that only the folders a pack has are listed.
    std::map<std::string, std::pair<int, int>> tiles;
    for (int m = 0; m < INS_TILE_LON_COUNT; ++m)
        for (int k = 0; k < INS_TILE_LAT_COUNT; ++k) {
            std::string name = INS_tile_folder_name(m, k);
            // The listing's names are looked up without a trailing slash, so the key must be
            // "+30-090", not "+30-090/".
            name.pop_back();
            tiles.emplace(std::move(name), std::make_pair(m, k));
        }
    std::vector<std::string> names, files;
    std::vector<int> name_kinds, file_kinds;
    for (std::size_t p = 0; !code && p < packs.size(); ++p) {
        if (kinds[p] != FILE_ENTRY_FOLDER || packs[p] == INS_demo_areas_pack) continue;
        const std::string nav = scenery + packs[p] + "/Earth nav data/";
        code = listing_or_none(nav, names, name_kinds, failed_folder);
        for (std::size_t n = 0; !code && n < names.size(); ++n) {
            const auto tile = tiles.find(names[n]);
            if (tile == tiles.end() || name_kinds[n] != FILE_ENTRY_FOLDER) continue;
            code = listing_or_none(nav + names[n] + "/", files, file_kinds, failed_folder);
            // One visible entry is enough to select the tile; an empty tile folder does not count.
            if (!code && !files.empty()) state.m_selected_tiles[tile->second.first][tile->second.second] = 1;
        }
    }
    // Tiles found before the error are dropped too, so that a partial scan cannot pass for the
    // whole installation.
    if (code) {
        INS_clear_selected_tiles(state);
        report_listing_error(code, shown_path(state, failed_folder), out_error_text);
    }
    return code;
}

UTL_err_code INS_select_update_scenery(INS_engine_state& state, std::string* out_error_text)
{
    std::vector<std::string> names;
    std::vector<int> kinds;
    std::string failed_folder;
    if (const UTL_err_code code = listing_or_none(state.look_folder(), names, kinds, failed_folder)) {
        INS_clear_selected_tiles(state);
        report_listing_error(code, shown_path(state, failed_folder), out_error_text);
        return code;
    }
    // An installation a run of ours did not complete gets the scenery that run was installing.
    if (INS_install_marker marker; INS_read_install_marker(state.look_folder(), marker) && marker.tiles_known) {
        // The scan clears the grid, so the marker's tiles can only be added after it. The result
        // is the union of both, and the bounds test keeps a bad marker entry from writing outside
        // the grid.
        if (const UTL_err_code code = INS_scan_installed_scenery(state, 0, out_error_text)) return code;
        for (const auto& [lon, lat] : marker.tiles)
            if (lon >= 0 && lon < INS_TILE_LON_COUNT && lat >= 0 && lat < INS_TILE_LAT_COUNT)
                state.m_selected_tiles[lon][lat] = 1;
        return 0;
    }
    // Reached only without a usable marker; a folder with a marker never gets the defaults, even
    // if nothing visible is in it.
    return INS_scan_installed_scenery(state, names.empty() ? 1 : 0, out_error_text);
}

bool INS_is_in_demo_areas_pack(const std::string& path)
{
    // The closing slash keeps out a pack whose name merely starts with this one. The path must be
    // relative to the installation folder, and case matters.
    const std::string prefix = std::string("Global Scenery/") + INS_demo_areas_pack + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}
