#pragma once
// The scenery grid: 10 x 10 degree tiles, longitude index 0..35 from -180, latitude index 0..17
// from -90.
inline constexpr int INS_TILE_LON_COUNT = 36;
inline constexpr int INS_TILE_LAT_COUNT = 18;
