#pragma once
// Scenery tiles (10 x 10 degrees; longitude index 0..35 from -180, latitude index 0..17 from -90)
// and the file filter that says which kinds of directory files the current task handles.
#include "core/installer/INS_tiles_grid.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_err.h"

#include <string>

// The state's selected and available tiles ([longitude index][latitude index], 0 or 1) are part of
// the engine's state, which every function here is handed.
#include "core/installer/INS_engine_state.h"

// Base flag := base, scenery flag := scenery, both optional-component flags := optional.
void INS_set_file_filter(INS_engine_state& state, int base, int scenery, int optional);
// The record's kind is on in the state's file filter and its platform is 0 or the target platform.
bool INS_passes_file_filter(const INS_engine_state& state, const UTL_installer_file& file);

// Zeroes the state's totals and rebuilds its available tiles from the current records that have
// the tile flag (whatever the filter or platform).
void INS_mark_available_tiles(INS_engine_state& state, const UTL_installer_directory& dir);
void INS_clear_selected_tiles(INS_engine_state& state);
// The scenery pack that ships with every installation. It never makes a tile count as installed,
// and choosing regions never removes it, whatever tiles its files name.
inline constexpr const char* INS_demo_areas_pack = "Talvor 11 Demo Areas";
// True for a directory path inside that pack ("Global Scenery/Talvor 11 Demo Areas/...").
bool INS_is_in_demo_areas_pack(const std::string& path);

// defaults_only 1: the default selection of a new installation. 0: every tile that a scenery pack
// under the installation folder + "Global Scenery/" has (the demo-areas pack excepted). A folder
// that does not exist holds no tiles; one that exists but cannot be listed fails the scan with its
// code, and out_error_text (when given) gets the error's text and the folder: its tiles are
// unknown, not absent, and a caller that went on would remove them.
[[nodiscard]] UTL_err_code INS_scan_installed_scenery(INS_engine_state& state, int defaults_only,
                                                      std::string* out_error_text = nullptr);

// The tiles an update of the installation folder takes: the scenery the installation has, none when it
// has none (the user removed every region). Only a folder that holds no installation yet (missing,
// or nothing visible in it) gets the default selection of a new installation; an installation a
// run of ours began and did not complete gets the tiles that run was installing as well. Fails as
// the scan does, also for an installation folder that cannot be listed.
[[nodiscard]] UTL_err_code INS_select_update_scenery(INS_engine_state& state, std::string* out_error_text = nullptr);

// "%+03d%+04d/" of the tile's south-west corner, e.g. "+30-090/".
std::string INS_tile_folder_name(int lon_index, int lat_index);
