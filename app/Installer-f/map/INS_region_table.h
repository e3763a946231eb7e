#pragma once
// The 21 scenery regions as index rectangles and single tiles. Header-only and free of other
// code: the build-time image painter reads the same table, so the region masks it paints cover
// exactly the tiles the covering search and the hit test use.
//
// Tile (i, j): longitude index i 0..35 from -180 degrees, latitude index j 0..17 from -90
// degrees; tile number i * 18 + j. Regions use latitude indices 3..17 only (60 S to 90 N).
#include <array>
#include <cstdint>

inline constexpr int INS_REGION_COUNT = 21;
inline constexpr int INS_REGION_NONE = 21;      // "no region" from the hit test
inline constexpr int INS_REGION_FIRST_ROW = 3;  // rows 0..2 never belong to a region
inline constexpr int INS_REGION_LAST_ROW = 17;
// The map's pixel grid: 15 px per 10 degrees of longitude, 14 px per 10 degrees of latitude.
inline constexpr int INS_MAP_WIDTH = 540;
inline constexpr int INS_MAP_HEIGHT = 210;
inline constexpr int INS_MAP_TILE_WIDTH = 15;
inline constexpr int INS_MAP_TILE_HEIGHT = 14;

struct INS_region_rect {
    int lon_min, lon_max, lat_min, lat_max;  // inclusive index ranges
};
struct INS_region_tile {
    int lon, lat;
};

struct INS_region_def {
    const char* log_name;
    const char* overlay_image;
    std::array<INS_region_rect, 4> rects;
    int rect_count;
    std::array<INS_region_tile, 4> tiles;
    int tile_count;
};

inline constexpr std::array<INS_region_def, INS_REGION_COUNT> INS_region_defs = {{
    {"Eastern United States", "ins_map_region_eastern_us.png", {{{8, 12, 11, 13}}}, 1, {}, 0},
    {"Western United States", "ins_map_region_western_us.png", {{{5, 8, 11, 13}, {1, 3, 10, 12}}}, 2, {}, 0},
    {"Eastern Canada, Greenland, & Iceland",
     "ins_map_region_eastern_canada.png",
     {{{8, 15, 13, 16}, {15, 17, 15, 16}}},
     2,
     {},
     0},
    {"Western Canada & Alaska", "ins_map_region_western_canada.png", {{{1, 8, 13, 17}}}, 1, {{{0, 14}}}, 1},
    {"Mexico & Northern South America",
     "ins_map_region_central_america.png",
     {{{6, 12, 9, 11}, {6, 7, 12, 12}}},
     2,
     {},
     0},
    {"Southern South America", "ins_map_region_south_america.png", {{{9, 14, 2, 10}, {15, 15, 3, 6}}}, 2, {}, 0},
    {"Northwestern Africa",
     "ins_map_region_northwest_africa.png",
     {{{15, 20, 9, 12}, {21, 21, 9, 11}, {22, 23, 10, 10}}},
     3,
     {{{22, 9}, {23, 9}}},
     2},
    {"Southern Africa", "ins_map_region_southern_africa.png", {{{16, 24, 3, 9}}}, 1, {}, 0},
    {"Middle East", "ins_map_region_middle_east.png", {{{21, 24, 10, 12}, {20, 21, 11, 12}}}, 2, {{{22, 13}}}, 1},
    {"Western Europe", "ins_map_region_western_europe.png", {{{14, 20, 12, 14}}}, 1, {{{17, 15}}}, 1},
    {"Eastern Europe", "ins_map_region_eastern_europe.png", {{{20, 22, 12, 14}}}, 1, {}, 0},
    {"Scandinavia", "ins_map_region_scandinavia.png", {{{18, 22, 14, 17}}}, 1, {}, 0},
    {"Western Russia",
     "ins_map_region_western_russia.png",
     {{{21, 28, 14, 17}}},
     1,
     {{{21, 13}, {22, 13}, {26, 13}, {28, 13}}},
     4},
    {"Siberia", "ins_map_region_siberia.png", {{{28, 35, 13, 17}, {0, 1, 14, 16}}}, 2, {}, 0},
    {"West-Central Asia", "ins_map_region_west_central_asia.png", {{{23, 26, 12, 14}, {22, 22, 13, 14}}}, 2, {}, 0},
    {"Southeast Asia",
     "ins_map_region_southeast_asia.png",
     {{{27, 33, 8, 11}, {34, 35, 8, 8}, {30, 35, 12, 13}, {35, 36, 6, 7}}},
     4,
     {{{33, 7}}},
     1},
    {"Southwestern Asia", "ins_map_region_southwestern_asia.png", {{{24, 27, 8, 12}}}, 1, {{{28, 11}}}, 1},
    {"China & Mongolia",
     "ins_map_region_china_mongolia.png",
     {{{26, 30, 11, 14}, {25, 25, 12, 13}}},
     2,
     {{{31, 13}}},
     1},
    {"Australia & New Zealand",
     "ins_map_region_australia.png",
     {{{27, 35, 3, 7}, {31, 32, 8, 8}, {0, 6, 3, 10}}},
     3,
     {},
     0},
    {"Pacific Islands (Left)", "ins_map_region_islands_left.png", {{{0, 4, 2, 13}, {7, 9, 3, 9}}}, 2, {}, 0},
    {"Pacific Islands (Right)",
     "ins_map_region_islands_right.png",
     {{{25, 25, 3, 6}, {30, 30, 11, 12}, {31, 32, 9, 13}, {33, 35, 6, 14}}},
     4,
     {{{32, 14}}},
     1},
}};

// Whether region r holds tile (i, j): the rectangles are clipped to longitude 0..35 and latitude
// 3..17, the single tiles taken as they stand.
constexpr bool INS_region_def_holds(int r, int i, int j)
{
    const INS_region_def& d = INS_region_defs[static_cast<std::size_t>(r)];
    if (i >= 0 && i <= 35 && j >= INS_REGION_FIRST_ROW && j <= INS_REGION_LAST_ROW)
        for (int k = 0; k < d.rect_count; ++k) {
            const INS_region_rect& q = d.rects[static_cast<std::size_t>(k)];
            if (q.lon_min <= i && i <= q.lon_max && q.lat_min <= j && j <= q.lat_max) return true;
        }
    for (int k = 0; k < d.tile_count; ++k)
        if (d.tiles[static_cast<std::size_t>(k)].lon == i && d.tiles[static_cast<std::size_t>(k)].lat == j) return true;
    return false;
}
