#pragma once
// Sets of scenery tiles and the process-wide tile sets of the 21 regions.
#include "app/Installer-f/map/INS_region_table.h"
#include "core/installer/INS_tiles_grid.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int INS_TILE_COUNT = INS_TILE_LON_COUNT * INS_TILE_LAT_COUNT;  // 648

constexpr int INS_tile_number(int lon, int lat) { return lon * INS_TILE_LAT_COUNT + lat; }

// 648 bits, one per tile number, in eleven 64-bit words; bits 648..703 stay clear. A position
// of 648 or more is a programming error and throws std::out_of_range.
class region_tile_set {
public:
    static constexpr int k_words = 11;

    void set(int n);
    void reset(int n);
    bool test(int n) const;
    int count() const;
    bool empty() const;

    region_tile_set& operator|=(const region_tile_set& o);
    region_tile_set& operator&=(const region_tile_set& o);
    // The tiles of this set that are not in o.
    region_tile_set& subtract(const region_tile_set& o);
    friend region_tile_set operator&(region_tile_set a, const region_tile_set& b) { return a &= b; }
    friend region_tile_set operator|(region_tile_set a, const region_tile_set& b) { return a |= b; }
    bool operator==(const region_tile_set&) const = default;

    // Tile numbers in ascending order.
    std::vector<int> tiles() const;
    // Word k holds tile numbers 64k..64k+63.
    std::uint64_t word(int k) const { return m_words[static_cast<std::size_t>(k)]; }

private:
    std::array<std::uint64_t, k_words> m_words{};
};

// The regions' tile sets, indexed by region number; empty until INS_build_region_tiles, then
// fixed for the life of the process.
extern std::vector<region_tile_set> g_region_tiles;
// The regions' names, for the log.
extern const std::array<std::string, INS_REGION_COUNT> g_region_names;

// Fills g_region_tiles from the region table.
void INS_build_region_tiles();
// Builds g_region_tiles when it is still empty.
void INS_ensure_region_tiles();
// Every tile that some region holds (the regions' union).
const region_tile_set& INS_tiles_in_any_region();
