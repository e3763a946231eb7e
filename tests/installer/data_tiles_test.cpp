// Scenery tiles and the file filter.
#include "core/installer/INS_tiles.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

// Checks which files the installer's filter lets through and which scenery tiles it marks as
// available or selected. Both tile grids are indexed by longitude first and latitude second, in
// steps of ten degrees. Available tiles come from the directory's records, selected ones from a
// built-in default or from the tile folders found on disk. The tests count the cells that are set
// and then look at single cells, so that neither missing nor extra tiles pass unnoticed.
int count_cells(const int (&grid)[INS_TILE_LON_COUNT][INS_TILE_LAT_COUNT])
{
    int n = 0;
    for (const auto& column : grid)
        for (int cell : column) n += cell != 0;
    return n;
}

UTL_installer_file record(int platform, int tile, int optional)
{
    UTL_installer_file f;
    f.m_platform = platform;
    f.m_tile_flag = tile;
    f.m_optional_bits = optional;
    return f;
}

}  // namespace

TEST(file_filter, passes_by_kind_and_platform)
{
    INS_engine_state state;
    // The first three numbers switch on base, scenery and optional files. A tile record needs
    // scenery, a plain one needs base, and one with 0x10 or 0x20 is refused while optional is 0.
    // Platform 0 passes for the targets tried here; platform 3 passes for target 3 but not for 2
    // or 0.
    struct {
        int base, scenery, optional, target;
        UTL_installer_file file;
        bool passes;
    } cases[] = {
        {1, 0, 0, 2, record(0, 0, 0), true},     {1, 0, 0, 2, record(0, 1, 0), false},
        {1, 0, 0, 2, record(0, 0, 0x10), false}, {1, 0, 0, 2, record(0, 0, 0x20), false},
        {0, 1, 0, 2, record(0, 1, 0), true},     {0, 1, 0, 2, record(0, 0, 0), false},
        {1, 1, 1, 2, record(0, 0, 0x30), true},  {1, 1, 1, 2, record(0, 1, 0x10), true},
        {1, 1, 1, 1, record(0, 0, 0), true},     {1, 1, 1, 3, record(3, 0, 0), true},
        {1, 1, 1, 2, record(3, 0, 0), false},    {1, 1, 1, 0, record(3, 0, 0), false},
    };
    for (const auto& c : cases) {
        INS_set_file_filter(state, c.base, c.scenery, c.optional);
        state.m_target_platform = c.target;
        EXPECT_EQ(INS_passes_file_filter(state, c.file), c.passes)
            << c.base << c.scenery << c.optional << " target " << c.target << " platform " << c.file.m_platform;
    }
    // The single optional argument sets both optional switches; these values are left from the
    // last case.
    EXPECT_EQ(state.m_file_filter.m_optional1, 1);
    EXPECT_EQ(state.m_file_filter.m_optional2, 1);
}

TEST(scenery_tiles, available_tiles_come_from_current_tile_records)
{
    INS_engine_state state;
    UTL_installer_directory dir;
    const auto entry = [&](int tile, int lon0, int lat0, int lon1, int lat1) {
        UTL_installer_file f = record(3, tile, 0x10);  // neither platform nor filter matter
        const int range[4] = {lon0, lat0, lon1, lat1};
        std::copy(range, range + 4, f.m_tile_range);
        dir.m_entries.push_back({f});
    };
    // Longitudes 17 to 18 at latitude 13, both ends included, make the two cells expected below.
    entry(1, 17, 13, 18, 13);
    // If the missing flag were ignored, this range alone would mark 36 * 18 = 648 cells.
    entry(0, 0, 0, 35, 17);  // no tile flag
    entry(1, 5, 5, 4, 5);    // empty range
    // Only the current (last) record counts.
    UTL_installer_file old = record(0, 1, 0);
    // The older record has the tile flag and lies in column 30, but the newer one after it has no
    // flag, so the entry marks nothing.
    old.m_tile_range[0] = old.m_tile_range[2] = 30;
    dir.m_entries.push_back({old, record(0, 0, 0)});
    state.m_totals = {1, 2, 3, 4};
    INS_mark_available_tiles(state, dir);
    EXPECT_EQ(count_cells(state.m_available_tiles), 2);
    EXPECT_EQ(state.m_available_tiles[17][13], 1);
    EXPECT_EQ(state.m_available_tiles[18][13], 1);
    EXPECT_EQ(state.m_totals.m_download_kib + state.m_totals.m_disk_kib, 0);
    EXPECT_EQ(state.m_totals.m_transfer_count + state.m_totals.m_delete_count, 0);
}

TEST(scenery_tiles, default_selection_and_installed_packs)
{
    INS_engine_state state;
    temp_dir install;
    state.m_install_folder = install.str();
    // With 1 as second argument, an installation without scenery gets the default selection:
    // blocks of 40, 9 and 20 cells, 69 in all.
    ASSERT_EQ(INS_scan_installed_scenery(state, 1), 0u);
    EXPECT_EQ(count_cells(state.m_selected_tiles), 8 * 5 + 3 * 3 + 5 * 4);
    EXPECT_EQ(state.m_selected_tiles[5][12] + state.m_selected_tiles[19][15] + state.m_selected_tiles[33][8], 3);
    EXPECT_EQ(state.m_selected_tiles[13][12] + state.m_selected_tiles[4][12], 0);

    // The name puts latitude first, the reverse of the index order: 12 * 10 - 90 = +30 and 9 * 10
    // - 180 = -090.
    EXPECT_EQ(INS_tile_folder_name(9, 12), "+30-090/");
    EXPECT_EQ(INS_tile_folder_name(18, 14), "+50+000/");
    const std::string scenery = install.str() + "Global Scenery/";
    write_file(scenery + "Pack A/Earth nav data/+30-090/+30-090.dsf", "x");
    fs::create_directories(scenery + "Pack B/Earth nav data/+40-080");  // empty: not installed
    write_file(scenery + "Talvor 11 Demo Areas/Earth nav data/+50+000/+50+000.dsf", "x");
    write_file(scenery + "loose file", "x");
    // Of the four things written above, Pack A alone counts. The Demo Areas pack is passed over
    // although its tile folder holds a file, and the default selection made earlier is replaced,
    // not added to.
    ASSERT_EQ(INS_scan_installed_scenery(state, 0), 0u);
    EXPECT_EQ(count_cells(state.m_selected_tiles), 1);
    EXPECT_EQ(state.m_selected_tiles[9][12], 1);
    INS_clear_selected_tiles(state);
    EXPECT_EQ(count_cells(state.m_selected_tiles), 0);
}

// A folder of the scenery that cannot be listed leaves the installed tiles unknown, not absent:
// the scan and the update's selection fail with its error and name it. A missing one holds none.
TEST(scenery_tiles, a_scenery_folder_that_cannot_be_listed_fails_the_scan)
{
    INS_engine_state state;
    temp_dir install;
    state.m_install_folder = install.str();
    const std::string scenery = install.str() + "Global Scenery/";
    write_file(scenery + "Pack A/Earth nav data/+30-090/+30-090.dsf", "x");
    // Being static, it can be read by the hook without a capture, and a lambda without captures
    // converts to a plain function pointer.
    static std::string s_refused;
    FILE_set_fault_hook(
        [](FILE_operation op, const char* path) { return op == FILE_OP_LIST && path == s_refused ? EIO : 0; });
    // One folder is refused at each level the scan goes through, from the installation down to a
    // single tile. The hook compares whole strings, so the closing slashes must match the paths
    // the scan lists.
    for (const std::string& refused :
         {install.str(), scenery, scenery + "Pack A/Earth nav data/", scenery + "Pack A/Earth nav data/+30-090/"}) {
        SCOPED_TRACE(refused);
        s_refused = refused;
        std::string text;
        EXPECT_EQ(INS_select_update_scenery(state, &text), UTL_err_from_errno(EIO));
        EXPECT_EQ(text, "Input/output error (" + refused + ")");
        EXPECT_EQ(count_cells(state.m_selected_tiles), 0) << "no half-read selection";
    }
    // The hook would go on refusing the last folder of the loop, so it has to go before the same
    // scan can succeed.
    FILE_reset_hooks();
    ASSERT_EQ(INS_select_update_scenery(state), 0u);
    EXPECT_EQ(count_cells(state.m_selected_tiles), 1);
    write_file(install.file("Resources/settings.txt"), "x");
    // The one tile selected just before must be gone after this, which shows that a scan finding
    // no scenery still clears the old selection.
    fs::remove_all(scenery);
    ASSERT_EQ(INS_select_update_scenery(state), 0u) << "an installation without scenery";
    EXPECT_EQ(count_cells(state.m_selected_tiles), 0);
}
