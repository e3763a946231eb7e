#pragma once
// From a grid of wanted tiles to the smallest fitting set of regions: every wanted tile covered,
// as few unwanted tiles added as possible.
#include "app/Installer-f/map/region_tile_set.h"

#include <cstdint>
#include <vector>

using INS_tile_grid = int[INS_TILE_LON_COUNT][INS_TILE_LAT_COUNT];

// The tiles of rows 3..17 whose grid value is nonzero and that some region holds. Tiles that no
// region holds cannot be covered; they are left out so that they neither empty the result nor
// get lost (the map never rewrites them).
region_tile_set INS_tiles_from_grid(const INS_tile_grid& grid);
// The tiles of the regions in mask that are not needed.
int INS_cover_excess(std::uint32_t mask, const region_tile_set& needed);

struct INS_cover_result {
    std::vector<int> regions;  // ascending
    int excess = 0;            // tiles added that the grid does not hold; 0 for an empty result
};
INS_cover_result INS_find_cover(const INS_tile_grid& grid, int region_count = INS_REGION_COUNT);

// The regions of the best cover in ascending order; empty when the grid needs none.
std::vector<int> find_optimal_covering_set(const INS_tile_grid& grid, int region_count = INS_REGION_COUNT);
