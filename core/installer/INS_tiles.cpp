// Scenery tile grids and the file filter.
#include "core/installer/INS_tiles.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_installation_folder.h"

#include "core/files/FILE_ops.h"
#include "core/types/UTL_string.h"

#include <cstring>


void INS_set_file_filter(INS_engine_state& state, int base, int scenery, int optional)
{
    state.m_file_filter.m_base = base;
    state.m_file_filter.m_scenery = scenery;
    state.m_file_filter.m_optional1 = optional;
    state.m_file_filter.m_optional2 = optional;
}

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
    return UTL_string_printf("%+03d%+04d/", lat_index * 10 - 90, lon_index * 10 - 180);
}

namespace {

void set_block(INS_engine_state& state, int lon0, int lon1, int lat0, int lat1)
{
    for (int m = lon0; m <= lon1; ++m)
        for (int k = lat0; k <= lat1; ++k) state.m_selected_tiles[m][k] = 1;
}

}  // namespace

void INS_scan_installed_scenery(INS_engine_state& state, int defaults_only)
{
    INS_clear_selected_tiles(state);
    if (defaults_only) {
        set_block(state, 5, 12, 12, 16);
        set_block(state, 17, 19, 13, 15);
        set_block(state, 29, 33, 5, 8);
        return;
    }
    const std::string scenery = state.m_install_folder + "Global Scenery/";
    std::vector<std::string> packs;
    std::vector<int> kinds;
    FILE_get_directory(scenery, FILE_LIST_VISIBLE, packs, kinds);
    std::vector<std::string> names;
    std::vector<int> name_kinds;
    for (std::size_t p = 0; p < packs.size(); ++p) {
        if (kinds[p] != FILE_ENTRY_FOLDER || packs[p] == INS_demo_areas_pack) continue;
        const std::string nav = scenery + packs[p] + "/Earth nav data/";
        for (int m = 0; m < INS_TILE_LON_COUNT; ++m)
            for (int k = 0; k < INS_TILE_LAT_COUNT; ++k)
                if (FILE_get_directory(nav + INS_tile_folder_name(m, k), FILE_LIST_VISIBLE, names, name_kinds) > 0)
                    state.m_selected_tiles[m][k] = 1;
    }
}

void INS_select_update_scenery(INS_engine_state& state)
{
    std::vector<std::string> names;
    std::vector<int> kinds;
    // An installation a run of ours did not complete gets the scenery that run was installing.
    if (INS_install_marker marker; INS_read_install_marker(state.m_install_folder, marker) && marker.tiles_known) {
        INS_scan_installed_scenery(state, 0);
        for (const auto& [lon, lat] : marker.tiles)
            if (lon >= 0 && lon < INS_TILE_LON_COUNT && lat >= 0 && lat < INS_TILE_LAT_COUNT)
                state.m_selected_tiles[lon][lat] = 1;
        return;
    }
    const bool holds_installation = FILE_get_directory(state.m_install_folder, FILE_LIST_VISIBLE, names, kinds) > 0;
    INS_scan_installed_scenery(state, holds_installation ? 0 : 1);
}

bool INS_is_in_demo_areas_pack(const std::string& path)
{
    const std::string prefix = std::string("Global Scenery/") + INS_demo_areas_pack + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}
