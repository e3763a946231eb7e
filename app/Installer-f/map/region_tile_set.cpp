/*
 * Keeps sets of map tiles as bits in 64-bit words and turns the region table into one such set per
 * region. The region sets stay empty until first needed, so code that indexes them calls
 * INS_ensure_region_tiles beforehand, as INS_find_cover does. The union of the regions is built
 * from them once and then reused.
 */
#include "app/Installer-f/map/region_tile_set.h"

#include <bit>
#include <stdexcept>

namespace {

void check_position(int n)
{
    // Positions 648 to 703 would still fit the last word, but a bit there would upset count() and
    // comparisons.
    if (n < 0 || n >= INS_TILE_COUNT) throw std::out_of_range("invalid bitset<N> position");
}

std::array<std::string, INS_REGION_COUNT> make_region_names()
{
    std::array<std::string, INS_REGION_COUNT> names;
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        names[static_cast<std::size_t>(r)] = INS_region_defs[static_cast<std::size_t>(r)].log_name;
    return names;
}

}  // namespace

std::vector<region_tile_set> g_region_tiles;
const std::array<std::string, INS_REGION_COUNT> g_region_names = make_region_names();

void region_tile_set::set(int n)
{
    check_position(n);
    // Tile (8, 11) is number 155, so it sets bit 27 of word 2.
    m_words[static_cast<std::size_t>(n / 64)] |= std::uint64_t{1} << (n % 64);
}

void region_tile_set::reset(int n)
{
    check_position(n);
    m_words[static_cast<std::size_t>(n / 64)] &= ~(std::uint64_t{1} << (n % 64));
}

bool region_tile_set::test(int n) const
{
    check_position(n);
    return (m_words[static_cast<std::size_t>(n / 64)] >> (n % 64)) & 1u;
}

int region_tile_set::count() const
{
    int c = 0;
    for (std::uint64_t w : m_words) c += std::popcount(w);
    return c;
}

bool region_tile_set::empty() const
{
    for (std::uint64_t w : m_words)
        if (w) return false;
    return true;
}

region_tile_set& region_tile_set::operator|=(const region_tile_set& o)
{
    for (int k = 0; k < k_words; ++k) m_words[static_cast<std::size_t>(k)] |= o.m_words[static_cast<std::size_t>(k)];
    return *this;
}

region_tile_set& region_tile_set::operator&=(const region_tile_set& o)
{
    for (int k = 0; k < k_words; ++k) m_words[static_cast<std::size_t>(k)] &= o.m_words[static_cast<std::size_t>(k)];
    return *this;
}

region_tile_set& region_tile_set::subtract(const region_tile_set& o)
{
    // The complement turns on the spare bits above 647, but the AND with this set's clear ones
    // keeps them clear.
    for (int k = 0; k < k_words; ++k) m_words[static_cast<std::size_t>(k)] &= ~o.m_words[static_cast<std::size_t>(k)];
    return *this;
}

std::vector<int> region_tile_set::tiles() const
{
    std::vector<int> out;
    // Each w &= w - 1 drops the lowest set bit: 1100 yields 2, then 3.
    for (int k = 0; k < k_words; ++k)
        for (std::uint64_t w = m_words[static_cast<std::size_t>(k)]; w; w &= w - 1)
            out.push_back(k * 64 + std::countr_zero(w));
    return out;
}

void INS_build_region_tiles()
{
    g_region_tiles.assign(INS_REGION_COUNT, region_tile_set{});
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = INS_REGION_FIRST_ROW; j <= INS_REGION_LAST_ROW; ++j)
            for (int r = 0; r < INS_REGION_COUNT; ++r)
                if (INS_region_def_holds(r, i, j))
                    g_region_tiles[static_cast<std::size_t>(r)].set(INS_tile_number(i, j));
}

void INS_ensure_region_tiles()
{
    if (g_region_tiles.empty()) INS_build_region_tiles();
}

const region_tile_set& INS_tiles_in_any_region()
{
    static const region_tile_set all = [] {
        // Without this, an early first call would fix an empty union for good.
        INS_ensure_region_tiles();
        region_tile_set u;
        for (const region_tile_set& s : g_region_tiles) u |= s;
        return u;
    }();
    return all;
}
