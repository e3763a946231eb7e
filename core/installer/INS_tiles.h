#pragma once
// Scenery tiles (10 x 10 degrees; longitude index 0..35 from -180, latitude index 0..17 from -90)
// and the file filter that says which kinds of directory files the current task handles.
#include "core/installer/INS_tiles_grid.h"
#include "core/installer/UTL_installer_directory.h"

// INS_selected_tiles and INS_available_tiles ([longitude index][latitude index], 0 or 1) are
// part of the engine's state.
#include "core/installer/INS_engine_state.h"

// Base flag := base, scenery flag := scenery, both optional-component flags := optional.
void INS_set_file_filter(int base, int scenery, int optional);
// The record's kind is on in INS_file_filter and its platform is 0 or INS_target_platform.
bool INS_passes_file_filter(const UTL_installer_file& file);

// Zeroes INS_install_totals and rebuilds INS_available_tiles from the current records that have
// the tile flag (whatever the filter or platform).
void INS_mark_available_tiles(const UTL_installer_directory& dir);
void INS_clear_selected_tiles();
// The scenery pack that ships with every installation. It never makes a tile count as installed,
// and choosing regions never removes it, whatever tiles its files name.
inline constexpr const char* INS_demo_areas_pack = "Talvor 11 Demo Areas";
// True for a directory path inside that pack ("Global Scenery/Talvor 11 Demo Areas/...").
bool INS_is_in_demo_areas_pack(const std::string& path);

// defaults_only 1: the default selection of a new installation. 0: every tile that a scenery pack
// under INS_install_folder + "Global Scenery/" has (the demo-areas pack excepted).
void INS_scan_installed_scenery(int defaults_only);

// The tiles an update of INS_install_folder takes: the scenery the installation has, none when it
// has none (the user removed every region). Only a folder that holds no installation yet (missing,
// or nothing visible in it) gets the default selection of a new installation.
void INS_select_update_scenery();

// "%+03d%+04d/" of the tile's south-west corner, e.g. "+30-090/".
std::string INS_tile_folder_name(int lon_index, int lat_index);
