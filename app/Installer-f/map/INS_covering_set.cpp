#include "app/Installer-f/map/INS_covering_set.h"

#include <bit>

namespace {

// One more than the largest possible excess (36 x 15 tiles).
constexpr int k_no_cover_cost = 541;

struct best_cover {
    std::uint32_t mask = 0;
    int cost = k_no_cover_cost;
};

// One bit per region subset (2^21 bits, 256 KiB).
class visited_masks {
public:
    explicit visited_masks(int region_count) : m_bits((std::size_t{1} << region_count) / 64 + 1) {}
    // Marks the mask; false when it was marked already.
    bool mark(std::uint32_t mask)
    {
        std::uint64_t& w = m_bits[mask / 64];
        const std::uint64_t bit = std::uint64_t{1} << (mask % 64);
        if (w & bit) return false;
        w |= bit;
        return true;
    }

private:
    std::vector<std::uint64_t> m_bits;
};

// Depth first over regions in ascending number; a branch goes deeper only while its excess is
// below the best found, and the whole search ends at the first cover without excess. True when
// it ended that way, so every caller returns at once.
bool search_cover(std::uint32_t mask, region_tile_set& remaining, const region_tile_set& needed, int limit,
                  visited_masks& visited, best_cover& best)
{
    if (std::popcount(mask) >= limit) return false;
    for (int r = 0; r < limit; ++r) {
        const std::uint32_t bit = std::uint32_t{1} << r;
        if ((mask & bit) || !visited.mark(mask | bit)) continue;
        const region_tile_set list = remaining & g_region_tiles[static_cast<std::size_t>(r)];
        if (list.empty()) continue;
        remaining.subtract(list);
        const std::uint32_t grown = mask | bit;
        const int cost = INS_cover_excess(grown, needed);
        if (remaining.empty()) {
            if (cost < best.cost) best = {grown, cost};
        } else if (cost < best.cost) {
            if (search_cover(grown, remaining, needed, limit, visited, best)) return true;
        }
        if (best.cost == 0) return true;
        remaining |= list;
    }
    return false;
}

}  // namespace

region_tile_set INS_tiles_from_grid(const INS_tile_grid& grid)
{
    region_tile_set needed;
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = INS_REGION_FIRST_ROW; j <= INS_REGION_LAST_ROW; ++j)
            if (grid[i][j] != 0) needed.set(INS_tile_number(i, j));
    needed &= INS_tiles_in_any_region();
    return needed;
}

int INS_cover_excess(std::uint32_t mask, const region_tile_set& needed)
{
    region_tile_set u;
    for (int r = 0; mask >> r; ++r)
        if ((mask >> r) & 1u) u |= g_region_tiles[static_cast<std::size_t>(r)];
    return u.subtract(needed).count();
}

INS_cover_result INS_find_cover(const INS_tile_grid& grid, int region_count)
{
    INS_ensure_region_tiles();
    if (region_count > INS_REGION_COUNT) region_count = INS_REGION_COUNT;
    const region_tile_set needed = INS_tiles_from_grid(grid);
    region_tile_set remaining = needed;
    visited_masks visited(region_count);
    best_cover best;
    search_cover(0, remaining, needed, region_count, visited, best);
    INS_cover_result result;
    for (int r = 0; r < region_count; ++r)
        if ((best.mask >> r) & 1u) result.regions.push_back(r);
    if (best.mask) result.excess = best.cost;
    return result;
}

std::vector<int> find_optimal_covering_set(const INS_tile_grid& grid, int region_count)
{
    return INS_find_cover(grid, region_count).regions;
}
