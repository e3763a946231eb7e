// The covering search that turns the tiles on disk into regions when the map opens, on the grids
// that make it work hardest: every tile (the first cover is exact), a new installation's default,
// and scattered grids, where no cover is exact and the search walks most of the 2^21 region
// subsets. The timer around it in the map screen reports calls above 200 microseconds.
#include "app/Installer-f/map/INS_covering_set.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

INS_tile_grid g_grid;

void fill(int kind)
{
    std::memset(g_grid, 0, sizeof g_grid);
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = 0; j < INS_TILE_LAT_COUNT; ++j) {
            switch (kind) {
            case 0: g_grid[i][j] = 1; break;                         // every tile
            case 1: g_grid[i][j] = (i + j) % 2; break;               // every other tile
            case 2: g_grid[i][j] = (i * 7 + j * 3) % 5 == 0; break;  // a sparse scatter
            case 3:                                                  // a new installation's default
                g_grid[i][j] = (i >= 5 && i <= 12 && j >= 12 && j <= 16) ||
                               (i >= 17 && i <= 19 && j >= 13 && j <= 15) || (i >= 29 && i <= 33 && j >= 5 && j <= 8);
                break;
            }
        }
}

void BM_covering_search(benchmark::State& state)
{
    INS_ensure_region_tiles();
    fill(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(find_optimal_covering_set(g_grid));
}
BENCHMARK(BM_covering_search)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("grid")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
