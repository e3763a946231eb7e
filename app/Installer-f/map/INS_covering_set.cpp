#include "app/Installer-f/map/INS_covering_set.h"

#include <bit>
#include <memory>

namespace {

// One more than the largest possible excess (36 x 15 tiles).
constexpr int k_no_cover_cost = 541;

struct best_cover {
    std::uint32_t mask = 0;
    int cost = k_no_cover_cost;
};

constexpr int k_words = region_tile_set::k_words;

// Tile sets as plain words: the search runs through millions of subsets on a scattered grid,
// and plain arrays keep even an unoptimised build quick.
struct tile_words {
    std::uint64_t w[k_words];
};

tile_words words_of(const region_tile_set& s)
{
    tile_words t;
    for (int k = 0; k < k_words; ++k) t.w[k] = s.word(k);
    return t;
}

struct search_state {
    tile_words regions[INS_REGION_COUNT];
    tile_words not_needed;
    int limit = INS_REGION_COUNT;
    std::vector<std::uint64_t> visited;  // one bit per region subset (2^21 bits, 256 KiB)
    best_cover best;
};

// Depth first over regions in ascending number; a branch goes deeper only while its excess is
// below the best found, and the whole search ends at the first cover without excess. covered
// holds the tiles of the regions in mask, so each step's excess costs one pass over the words.
// True when the search ended that way, so every caller returns at once.
bool search_cover(search_state& s, std::uint32_t mask, const tile_words& covered, tile_words& remaining)
{
    if (std::popcount(mask) >= s.limit) return false;
    for (int r = 0; r < s.limit; ++r) {
        const std::uint32_t grown = mask | (std::uint32_t{1} << r);
        std::uint64_t& seen = s.visited[grown / 64];
        const std::uint64_t seen_bit = std::uint64_t{1} << (grown % 64);
        if (grown == mask || (seen & seen_bit)) continue;
        seen |= seen_bit;
        const std::uint64_t* region = s.regions[r].w;
        tile_words list;
        std::uint64_t any = 0;
        for (int k = 0; k < k_words; ++k) any |= list.w[k] = remaining.w[k] & region[k];
        if (!any) continue;
        std::uint64_t left = 0;
        tile_words grown_cover;
        int cost = 0;
        for (int k = 0; k < k_words; ++k) {
            left |= remaining.w[k] &= ~list.w[k];
            grown_cover.w[k] = covered.w[k] | region[k];
            cost += std::popcount(grown_cover.w[k] & s.not_needed.w[k]);
        }
        if (!left) {
            if (cost < s.best.cost) s.best = {grown, cost};
        } else if (cost < s.best.cost) {
            if (search_cover(s, grown, grown_cover, remaining)) return true;
        }
        if (s.best.cost == 0) return true;
        for (int k = 0; k < k_words; ++k) remaining.w[k] |= list.w[k];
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
    auto s = std::make_unique<search_state>();
    s->limit = region_count;
    s->visited.assign((std::size_t{1} << region_count) / 64 + 1, 0);
    for (int r = 0; r < region_count; ++r) s->regions[r] = words_of(g_region_tiles[static_cast<std::size_t>(r)]);
    region_tile_set all;
    for (int n = 0; n < INS_TILE_COUNT; ++n) all.set(n);
    s->not_needed = words_of(all.subtract(needed));
    tile_words remaining = words_of(needed);
    search_cover(*s, 0, tile_words{}, remaining);
    INS_cover_result result;
    for (int r = 0; r < region_count; ++r)
        if ((s->best.mask >> r) & 1u) result.regions.push_back(r);
    if (s->best.mask) result.excess = s->best.cost;
    return result;
}

std::vector<int> find_optimal_covering_set(const INS_tile_grid& grid, int region_count)
{
    return INS_find_cover(grid, region_count).regions;
}
