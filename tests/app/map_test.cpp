// The world map: the region table, the covering search, the hit test, the gestures, and the map
// screen keeping the engine's tile grid and totals in step with the selection.
#include "app/Installer-f/map/INS_covering_set.h"
#include "app/Installer-f/map/region_tile_set.h"
#include "app/Installer-f/map/scenery_picker_widget.h"
#include "app/Installer-f/screens/ins_ui_scenery_picker.h"
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "app/Installer-f/screens/ins_ui_world_map.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/installer/checksum_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

struct tile {
    int lon, lat;
};

// Turns on the tiles of one region and leaves the rest of the grid as it was, so calls can be
// combined. A tile number packs its position as column * INS_TILE_LAT_COUNT + row, which is why
// the division gives the first index and the remainder the second. The region table has to exist
// before it is read, hence the INS_ensure_region_tiles call first.
void set_region_tiles(INS_engine_state& e, int region)
{
    INS_ensure_region_tiles();
    for (int n : g_region_tiles[static_cast<std::size_t>(region)].tiles())
        e.m_selected_tiles[n / INS_TILE_LAT_COUNT][n % INS_TILE_LAT_COUNT] = 1;
}

// Both ends are inclusive: (5, 12, 12, 16) turns on 8 columns by 5 rows, 40 tiles. Like
// set_region_tiles it adds to what is already on.
void set_block(INS_engine_state& e, int lon0, int lon1, int lat0, int lat1)
{
    for (int i = lon0; i <= lon1; ++i)
        for (int j = lat0; j <= lat1; ++j) e.m_selected_tiles[i][j] = 1;
}

// Turns the selection into a set of region numbers, so that it can be compared with a braced list
// and a failure prints the regions by number.
std::set<int> selected_regions(INS_region_selection& s)
{
    std::set<int> out;
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        if (s[r]) out.insert(r);
    return out;
}

// ---- The region table and the covering search ----

TEST(region_tiles, counts_and_the_tiles_no_region_holds)
{
    INS_build_region_tiles();
    // Tiles per region, indexed by region number. The regions overlap: the counts add up to 756,
    // more than the 540 tiles in the 36 columns and 15 rows that regions can use.
    const int counts[INS_REGION_COUNT] = {15, 21, 36, 41, 23, 52, 31, 63,  15, 22, 9,
                                          20, 36, 46, 14, 45, 21, 23, 103, 76, 44};
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        EXPECT_EQ(g_region_tiles[static_cast<std::size_t>(r)].count(), counts[r])
            << g_region_names[static_cast<std::size_t>(r)];

    // The walk goes column by column and upwards inside each, so the tile numbers come out
    // ascending and this list needs no sort.
    std::vector<int> outside;
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = INS_REGION_FIRST_ROW; j <= INS_REGION_LAST_ROW; ++j)
            if (!INS_tiles_in_any_region().test(INS_tile_number(i, j))) outside.push_back(INS_tile_number(i, j));
    // Seven single tiles, then nine along row 17 and five in column 26, 21 in all. They are
    // appended in groups, so the list is sorted before the comparison, which depends on order.
    std::vector<int> expected = {INS_tile_number(0, 17),  INS_tile_number(13, 11), INS_tile_number(13, 12),
                                 INS_tile_number(14, 11), INS_tile_number(15, 7),  INS_tile_number(15, 8),
                                 INS_tile_number(25, 7)};
    for (int i = 9; i <= 17; ++i) expected.push_back(INS_tile_number(i, 17));
    for (int j = 3; j <= 7; ++j) expected.push_back(INS_tile_number(26, j));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outside, expected);
    // Valid numbers run from 0 to INS_TILE_COUNT - 1, so INS_TILE_COUNT itself is the first one
    // that must throw.
    EXPECT_THROW(region_tile_set{}.set(INS_TILE_COUNT), std::out_of_range);
}

TEST(covering_set, table)
{
    struct row {
        const char* name;
        // A plain function pointer, so the lambdas in the rows cannot capture; what they change
        // they reach through the engine state.
        void (*fill)(INS_engine_state&);
        // Listed in ascending order, because the vectors are compared element by element.
        std::vector<int> regions;
        int excess;
    } rows[] = {
        {"empty grid", [](INS_engine_state&) {}, {}, 0},
        {"exactly one region", [](INS_engine_state& e) { set_region_tiles(e, 10); }, {10}, 0},
        {"two regions", [](INS_engine_state& e) { set_region_tiles(e, 0), set_region_tiles(e, 9); }, {0, 9}, 0},
        {"the default set of a new installation",
         [](INS_engine_state& e) {
             // Three separate blocks of 40, 9 and 20 tiles, 69 in all. The eight regions expected
             // have 303 tiles by the counts in the test above, shared tiles counted more than
             // once, so a large excess is right here where the exact matches give 0.
             set_block(e, 5, 12, 12, 16), set_block(e, 17, 19, 13, 15), set_block(e, 29, 33, 5, 8);
         },
         {0, 1, 2, 3, 9, 11, 15, 18},
         203},
        {"a tile outside every region is left out",
         [](INS_engine_state& e) {
             // Both extra tiles are in the test above's list of tiles outside the regions. Nothing
             // can cover them, so they add neither a region nor excess.
             set_region_tiles(e, 10), e.m_selected_tiles[12][17] = 1, e.m_selected_tiles[26][5] = 1;
         },
         {10},
         0},
        {"only tiles outside every region", [](INS_engine_state& e) { e.m_selected_tiles[12][17] = 1; }, {}, 0},
        {"rows 0 to 2 only", [](INS_engine_state& e) { set_block(e, 0, 35, 0, 2); }, {}, 0},
    };
    for (const row& r : rows) {
        // A new engine state for each row: the fills only turn tiles on, so a shared grid would
        // carry one row's tiles into the next.
        INS_engine_state e;
        r.fill(e);
        const INS_cover_result cover = INS_find_cover(e.m_selected_tiles);
        EXPECT_EQ(cover.regions, r.regions) << r.name;
        EXPECT_EQ(cover.excess, r.excess) << r.name;
        // The second entry point returns just the list and has to agree with the regions of
        // INS_find_cover.
        EXPECT_EQ(find_optimal_covering_set(e.m_selected_tiles), r.regions) << r.name;
    }
}

// ---- The hit test and the gestures, on synthetic masks ----

// A widget at (100, 50)-(740, 310): the map's origin is (150, 75).
class picker : public gui_test::gui_fixture {
protected:
    // The widget is 640 by 260 and the map 540 by 210, so centring leaves 50 at the left and 25
    // below: 100 + 50 and 50 + 25. Adding a map pixel to these gives its window point, but only at
    // natural size and with the bounds from SetUp.
    static constexpr float ox = 150, oy = 75;

    void SetUp() override
    {
        gui_fixture::SetUp();
        widget.set_bounds({100, 50, 740, 310});
        // Drops the masks the widget came with, so a test sees just the regions it draws through
        // masks or blocks.
        widget.clear_masks();
        // Counting the notifications lets a test tell a change the owner heard of from one that
        // only altered the selection.
        widget.set_change_listener([this] { ++changes; });
    }
    // Masks from lists of opaque pixels (x, y from the map's lower-left corner) per region.
    void masks(const std::vector<std::pair<int, std::vector<std::pair<int, int>>>>& regions)
    {
        // Starting from no masks makes each call replace the previous picture, so regions of an
        // earlier row cannot be hit.
        widget.clear_masks();
        for (const auto& [region, pixels] : regions) {
            // One value for each map pixel, row after row from the bottom: pixel (x, y) is entry y
            // * 540 + x, so (4, 2) is entry 1084. The pixels must lie inside the map; one past the
            // right edge would land in the next row up.
            std::vector<std::uint16_t> m(static_cast<std::size_t>(INS_MAP_WIDTH) * INS_MAP_HEIGHT, 0);
            for (const auto& [x, y] : pixels) m[static_cast<std::size_t>(y) * INS_MAP_WIDTH + x] = 255;
            widget.set_mask(region, std::move(m));
        }
    }
    // Solid blocks of 30 x 30 pixels with their lower-left corners at (x, y).
    void blocks(const std::vector<std::pair<int, std::pair<int, int>>>& regions)
    {
        // Writes each block out as its 900 pixels and passes them on in a single call, because
        // masks clears what was there before. A corner of (500, 170) covers x 500 to 529 and y 170
        // to 199.
        std::vector<std::pair<int, std::vector<std::pair<int, int>>>> all;
        for (const auto& [region, corner] : regions) {
            std::vector<std::pair<int, int>> pixels;
            for (int x = 0; x < 30; ++x)
                for (int y = 0; y < 30; ++y) pixels.push_back({corner.first + x, corner.second + y});
            all.push_back({region, pixels});
        }
        masks(all);
    }

    // Declared before the widget, which is given its address. Members are built in this order and
    // destroyed in reverse, so the selection is there for the widget's whole life.
    INS_region_selection selection;
    scenery_picker_widget widget{0, nullptr, &selection};
    int changes = 0;
};

// Uses a widget of its own, since the picker fixture drops the built masks in SetUp. The region's
// definition says which pixels should be marked, and the comparison works both ways: a missing
// pixel counts as wrong, and so does a stray one.
TEST(region_masks, the_built_images_mark_exactly_each_regions_tiles)
{
    gui_test::fake_env env;
    // The environment is set before the widget is made, and the masks are read with no further
    // call after construction, so this order has to stay.
    GUI_set_env(&env);
    INS_region_selection selection;
    scenery_picker_widget widget(0, nullptr, &selection);
    for (int r = 0; r < INS_REGION_COUNT; ++r) {
        const std::vector<std::uint16_t>* mask = widget.mask(r);
        ASSERT_NE(mask, nullptr) << g_region_names[static_cast<std::size_t>(r)];
        // Mismatches are counted and checked once per region; an expectation per pixel could print
        // 113,400 failures for one bad mask.
        int wrong = 0;
        for (int y = 0; y < INS_MAP_HEIGHT; ++y)
            for (int x = 0; x < INS_MAP_WIDTH; ++x) {
                // Integer division turns the pixel into a tile. The bottom of the map shows row
                // INS_REGION_FIRST_ROW, not row 0, so that offset is added after dividing.
                const bool holds = INS_region_def_holds(r, x / INS_MAP_TILE_WIDTH,
                                                        y / INS_MAP_TILE_HEIGHT + INS_REGION_FIRST_ROW);
                wrong += holds != ((*mask)[static_cast<std::size_t>(y) * INS_MAP_WIDTH + x] != 0);
            }
        EXPECT_EQ(wrong, 0) << g_region_names[static_cast<std::size_t>(r)];
    }
    // The environment is a local of this test, so the global pointer is cleared before it goes out
    // of scope.
    GUI_set_env(nullptr);
}

// The search widens in steps, and the first window holding a marked pixel decides. A window of n
// pixels reaches n / 2 to the left and below but one less to the right and above: 24 covers
// offsets -12 to 11, so 12 left is found and 12 right is not. Inside a window the region with more
// pixels wins, and a tie goes to the lower number.
TEST_F(picker, hover_windows_reach_further_left_and_below_than_right_and_above)
{
    struct row {
        const char* name;
        std::vector<std::pair<int, std::vector<std::pair<int, int>>>> regions;  // offsets from the point
        int expected;
    } rows[] = {
        {"on the point", {{3, {{0, 0}}}}, 3},
        {"4 left", {{3, {{-4, 0}}}}, 3},
        {"4 below", {{3, {{0, -4}}}}, 3},
        {"4 right, by the 16 window", {{3, {{4, 0}}}}, 3},
        {"12 left, by the 24 window", {{3, {{-12, 0}}}}, 3},
        {"11 above, by the 24 window", {{3, {{0, 11}}}}, 3},
        {"12 right is never found", {{3, {{12, 0}}}}, INS_REGION_NONE},
        {"12 above is never found", {{3, {{0, 12}}}}, INS_REGION_NONE},
        {"4 left is found before 4 right", {{5, {{-4, 0}}}, {2, {{4, 0}}}}, 5},
        {"4 below is found before 4 above", {{5, {{0, -4}}}, {2, {{0, 4}}}}, 5},
        {"equal counts: the lower region", {{6, {{1, 1}}}, {4, {{1, 1}}}}, 4},
        {"the larger count", {{2, {{-1, 0}}}, {9, {{-2, 0}, {-3, 0}}}}, 9},
        {"the smallest window that finds any", {{9, {{-6, 0}, {-7, 0}}}, {2, {{-2, 0}}}}, 2},
    };
    // The point is far enough from the edges that the largest window, 12 pixels to the left and
    // below, stays on the map.
    const int px = 100, py = 100;
    for (const row& r : rows) {
        std::vector<std::pair<int, std::vector<std::pair<int, int>>>> absolute;
        for (const auto& [region, offsets] : r.regions) {
            std::vector<std::pair<int, int>> pixels;
            for (const auto& [dx, dy] : offsets) pixels.push_back({px + dx, py + dy});
            absolute.push_back({region, pixels});
        }
        masks(absolute);
        EXPECT_EQ(widget.get_hovered_region(ox + px, oy + py), r.expected) << r.name;
    }
    // Marks two opposite corner pixels. From just outside the map they are still within a window's
    // reach, (540, 209) being one pixel from (539, 209), so the three INS_REGION_NONE results
    // below show that the point itself must be on the map.
    masks({{3, {{0, 0}, {539, 209}}}});
    EXPECT_EQ(widget.get_hovered_region(ox - 0.4f, oy + 0.5f), 3) << "rounded to the map's first pixel";
    // In window coordinates 149.5 goes up to 150, which is pixel 0, while 149.4 on the next line
    // goes to 149, one pixel left of the map.
    EXPECT_EQ(widget.get_hovered_region(ox - 0.5f, oy), 3) << "halves round away from zero";
    EXPECT_EQ(widget.get_hovered_region(ox - 0.6f, oy), INS_REGION_NONE) << "left of the map";
    EXPECT_EQ(widget.get_hovered_region(ox + 540, oy + 209), INS_REGION_NONE) << "right of the map";
    EXPECT_EQ(widget.get_hovered_region(ox + 539, oy + 210), INS_REGION_NONE) << "above the map";
}

TEST_F(picker, the_keys_move_among_the_regions_with_masks_and_space_toggles_the_one_in_focus)
{
    masks({{2, {{1, 1}}}, {5, {{2, 2}}}, {9, {{3, 3}}}});
    EXPECT_TRUE(widget.accepts_focus());
    // Sends a press and its release, both of which the widget must take, and reads the focus
    // afterwards.
    auto key = [this](std::int32_t vk) {
        EXPECT_TRUE(widget.handle_key(0, vk, GUI_KEY_DOWN));
        EXPECT_TRUE(widget.handle_key(0, vk, GUI_KEY_UP));
        return widget.focused_region();
    };
    // The ends wrap; Home and End reach them; a region without a mask is never in focus.
    EXPECT_EQ(key(ZORM_VK_RIGHT), 5);
    // Down acts as Right and Up as Left. The first Right reached 5, so the focus began on 2, the
    // lowest region with a mask; from there the walk is 5, 9, round to 2, round to 9, and 5.
    EXPECT_EQ(key(ZORM_VK_DOWN), 9);
    EXPECT_EQ(key(ZORM_VK_RIGHT), 2);
    EXPECT_EQ(key(ZORM_VK_LEFT), 9);
    EXPECT_EQ(key(ZORM_VK_UP), 5);
    EXPECT_EQ(key(ZORM_VK_HOME), 2);
    EXPECT_EQ(key(ZORM_VK_END), 9);
    // Moving the focus is no change of the selection, so the owner must not have been told
    // anything yet.
    EXPECT_EQ(changes, 0);
    // One press and release of Space makes one change; a release that toggled too would put the
    // region back and raise the count to 2.
    key(ZORM_VK_SPACE);
    EXPECT_TRUE(selection[9]);
    EXPECT_EQ(changes, 1) << "the owner hears of it at once";
    key(ZORM_VK_SPACE);
    EXPECT_FALSE(selection[9]);
    // Return and Tab are the page's.
    EXPECT_FALSE(widget.handle_key(13, ZORM_VK_RETURN, GUI_KEY_DOWN));
    EXPECT_FALSE(widget.handle_key(9, ZORM_VK_TAB, GUI_KEY_DOWN));
    widget.clear_masks();
    EXPECT_FALSE(widget.accepts_focus()) << "a map that cannot be clicked is no stop";
}

TEST_F(picker, a_widget_smaller_than_the_map_hit_tests_the_map_as_drawn_at_its_scale)
{
    // Half the map's size at (10, 20): the map fills it at scale 0.5, so a mask pixel (x, y)
    // lies under the window point (10 + x / 2, 20 + y / 2).
    widget.set_bounds({10, 20, 280, 125});
    blocks({{3, {500, 170}}, {7, {0, 0}}});
    // At scale 0.5 the offsets double: (257, 92) is mask pixel (514, 184), inside the block of 500
    // to 529 by 170 to 199.
    EXPECT_EQ(widget.get_hovered_region(10 + 257, 20 + 92), 3) << "inside the far block";
    // This is pixel (539, 209), 10 to the right of and 10 above the block's last pixel (529, 199).
    // That is past the 16 window's reach of 8 and within the 24 window's 12.
    EXPECT_EQ(widget.get_hovered_region(10 + 269.9f, 20 + 104.9f), 3) << "the map's last pixel, by the 24 window";
    EXPECT_EQ(widget.get_hovered_region(10 + 7, 20 + 7), 7) << "inside the near block";
    EXPECT_EQ(widget.get_hovered_region(10 + 257, 20 + 30), INS_REGION_NONE) << "sea below the far block";
    // A tenth left of the origin is -0.2 in mask pixels, off the map, although region 7's block
    // starts right beside it.
    EXPECT_EQ(widget.get_hovered_region(9.9f, 20 + 7), INS_REGION_NONE) << "left of the map";
}

TEST_F(picker, a_widget_far_larger_than_the_map_shows_it_larger_up_to_twice_and_hit_tests_it_at_that_scale)
{
    // A block of region 7 at the map's lower-left corner (mask pixels 0..29) and one of region 3
    // at (500, 170).
    blocks({{3, {500, 170}}, {7, {0, 0}}});
    // The bounds decide the scale. At 1.4 times, 756 by 294, the map keeps its natural size; at
    // 1.5 times, 810 by 315, it grows, so the switch lies between. At three times, 1620 by 630,
    // the scale is held at 2 and the margins are (1620 - 1080) / 2 = 270 and (630 - 420) / 2 =
    // 105, which puts the origin at (280, 125).
    const struct {
        const char* name;
        gui_rect bounds;
        // The near-block row at 1.4 times tells the two sizes apart: its x of 143 is pixel 25 at
        // natural size, but would be pixel 95 on a map grown by 1.4 from (10, 20), out of reach of
        // region 7.
        float x, y;  // window point
        int expected;
    } rows[] = {
        // Twice the map's size at (10, 20): scale 2, mask pixel (x, y) under (10 + 2x, 20 + 2y).
        {"twice: the near block", {10, 20, 1090, 440}, 10 + 2 * 7, 20 + 2 * 7, 7},
        {"twice: the far block", {10, 20, 1090, 440}, 10 + 2 * 515, 20 + 2 * 185, 3},
        {"twice: sea below the far block", {10, 20, 1090, 440}, 10 + 2 * 515, 20 + 2 * 100, INS_REGION_NONE},
        // Three times the size: at most twice, centred at (280, 125).
        {"three times: scale 2, centred", {10, 20, 1630, 650}, 280 + 2 * 7, 125 + 2 * 7, 7},
        {"three times: left of the centred map", {10, 20, 1630, 650}, 270, 125 + 2 * 7, INS_REGION_NONE},
        // 1.4 times the size: natural size, centred at (118, 62), one pixel a mask pixel.
        {"1.4 times: natural size", {10, 20, 766, 314}, 118 + 25, 62 + 7, 7},
        {"1.4 times: the far block", {10, 20, 766, 314}, 118 + 515, 62 + 185, 3},
        // 1.5 times in both directions: scale 1.5 from (10, 20).
        {"1.5 times: grown", {10, 20, 820, 335}, 10 + 1.5f * 515, 20 + 1.5f * 185, 3},
    };
    for (const auto& r : rows) {
        // Just the bounds change between rows. The masks stay, so the hit test has to take origin
        // and scale from the latest bounds.
        widget.set_bounds(r.bounds);
        EXPECT_EQ(widget.get_hovered_region(r.x, r.y), r.expected) << r.name;
    }
}

// A drag paints the regions in the rectangle between press and pointer with the opposite of the
// pressed region's state, and the release then toggles the region under it. In the third row A is
// off, so A and B are painted on and C stays on; the release on C turns it off, which leaves {1,
// 2}.
TEST_F(picker, gestures)
{
    // A (1), B (2) and C (3) side by side, D (4) above A; C starts selected.
    blocks({{1, {0, 0}}, {2, {60, 0}}, {3, {120, 0}}, {4, {0, 100}}});
    // These are block centres, 15 pixels into blocks of 30. The sea point is 151 pixels past C's
    // right edge, beyond the reach of the hover windows.
    const float y = oy + 15, ax = ox + 15, bx = ox + 75, cx = ox + 135, sea = ox + 300;
    struct step {
        char kind;  // 'p' press, 'd' drag, 'u' release, 'c' cancel
        float x, y;
    };
    struct row {
        const char* name;
        // In the sea row the last rectangle reaches from the sea to B; B is leftmost and off, so B
        // and C are painted on. In the rectangle row the drag ends at (75, 115), which puts B and
        // D at the other two corners, and the release at (500, 200) has no region under it to
        // toggle.
        std::vector<step> steps;
        std::set<int> expected;
    } rows[] = {
        {"click toggles", {{'p', bx, y}, {'u', bx, y}}, {2, 3}},
        {"click on a selected region", {{'p', cx, y}, {'u', cx, y}}, {}},
        {"press A, drag across B, release on C", {{'p', ax, y}, {'d', bx, y}, {'d', cx, y}, {'u', cx, y}}, {1, 2}},
        {"a drag paints the opposite of the pressed region's state; the release region toggles",
         {{'p', cx, y}, {'d', bx, y}, {'d', ax, y}, {'u', ax, y}},
         {1}},
        {"from the sea, the first region sampled from the left decides",
         {{'p', sea, y}, {'d', cx, y}, {'d', bx, y}, {'u', sea, y}},
         {2, 3}},
        {"the drag's rectangle is sampled, not only its path",
         {{'p', ax, y}, {'d', bx, y + 100}, {'u', ox + 500, oy + 200}},
         {1, 2, 3, 4}},
        {"cancel restores the selection at the press", {{'p', ax, y}, {'d', cx, y}, {'c', 0, 0}}, {3}},
    };
    for (const row& r : rows) {
        // The rows share one widget, so each begins with C alone selected and a count of 0. The
        // is_dragging check at the end also makes sure that no gesture runs on into the next row.
        selection.clear();
        selection[3] = true;
        changes = 0;
        for (const step& s : r.steps) {
            if (s.kind == 'p') {
                // A press is taken over the sea as well as over a region; the row that starts at
                // sea depends on it.
                EXPECT_EQ(widget.mouse_down(s.x, s.y, 0, 1), GUI_TAKEN) << r.name;
            }
            if (s.kind == 'd') {
                EXPECT_EQ(widget.mouse_drag(s.x, s.y, 0), GUI_TAKEN) << r.name;
            }
            if (s.kind == 'u') widget.mouse_up(s.x, s.y, 0);
            if (s.kind == 'c') widget.mouse_cancel(0);
        }
        EXPECT_EQ(selected_regions(selection), r.expected) << r.name;
        EXPECT_FALSE(widget.is_dragging()) << r.name;
        EXPECT_GT(changes, 0) << r.name << ": the owner hears of every change";
    }
}

// ---- The map screen, the grid and the totals ----

class world_map : public gui_test::gui_fixture {
protected:
    void TearDown() override
    {
        // Destroyed here, before the base class takes its GUI down; left to the fixture's
        // destructor, the screen would go after it.
        screen.reset();
        gui_fixture::TearDown();
    }

public:
    // Call it once the grid is filled: the screen takes its first selection from the tiles that
    // are on. The helpers are public because the row functions reach them through a world_map&,
    // which a test class derived from it could not do with protected members.
    void open()
    {
        screen = std::make_unique<ins_ui_world_map>(engine);
        screen->root_widget()->layout(gui_rect{0, 0, 800, 400});
    }
    // The centre of tile (i, j) on the map, in window coordinates.
    std::pair<float, float> centre(int i, int j) const
    {
        // Repeats the map's placement at natural size: half the spare room on each side, and rows
        // counted from INS_REGION_FIRST_ROW. Tile (20, 5) is in the third row from the bottom, so
        // its centre is 2 * INS_MAP_TILE_HEIGHT + 7 above the map's lower edge. A scaled map would
        // need other points.
        const gui_rect r = screen->map_widget()->get_bounds();
        const float x0 = static_cast<float>(r.left + (r.right - r.left - INS_MAP_WIDTH) / 2);
        const float y0 = static_cast<float>(r.bottom + (r.top - r.bottom - INS_MAP_HEIGHT) / 2);
        return {x0 + static_cast<float>(i * INS_MAP_TILE_WIDTH + 7),
                y0 + static_cast<float>((j - INS_REGION_FIRST_ROW) * INS_MAP_TILE_HEIGHT + 7)};
    }
    // Press and release fall on one point with no drag between them, so the region under the
    // tile's centre toggles and nothing is painted.
    void click(int i, int j)
    {
        const auto [x, y] = centre(i, j);
        screen->map_widget()->mouse_down(x, y, 0, 1);
        screen->map_widget()->mouse_up(x, y, 0);
    }

    INS_engine_state engine;  // the grid and the totals the screen works on
    std::unique_ptr<ins_ui_world_map> screen;
};

// The grid can hold tiles that the map has no region for. The screen may rewrite just those tiles
// that some region holds; the others have to come through both commands unchanged.
TEST_F(world_map, scenery_outside_every_region_and_south_of_60_survives)
{
    set_region_tiles(engine, 10);
    engine.m_selected_tiles[12][17] = 1;  // far north: no region holds it
    engine.m_selected_tiles[26][5] = 1;   // no region holds it either
    engine.m_selected_tiles[5][1] = 1;    // row 1: never a region's
    open();
    EXPECT_EQ(selected_regions(screen->selection()), (std::set<int>{10}));
    {
        // The recorder collects the report of the unknown command for comparison, and the block
        // ends its life before the known commands run.
        gui_test::unknown_id_record record;
        screen->execute(7);  // no button of the screen
        EXPECT_EQ(selected_regions(screen->selection()), (std::set<int>{10})) << "a stray command selects nothing";
        EXPECT_EQ(record.reports, std::vector<std::string>{"execute 7"});
    }

    // The second pass matters: its per_frame_update runs with an empty selection, when rewriting
    // the whole grid would wipe the three tiles set above.
    for (int frame = 0; frame < 2; ++frame) {
        screen->per_frame_update();
        screen->execute(ins_ui_world_map::k_select_none);
    }
    EXPECT_EQ(engine.m_selected_tiles[12][17], 1);
    EXPECT_EQ(engine.m_selected_tiles[26][5], 1);
    EXPECT_EQ(engine.m_selected_tiles[5][1], 1);
    // Region 10 holds the nine tiles from (20, 12) to (22, 14), and this is the middle one.
    EXPECT_EQ(engine.m_selected_tiles[21][13], 0) << "region 10's tiles follow the selection";

    screen->execute(ins_ui_world_map::k_select_all);
    for (int n : INS_tiles_in_any_region().tiles())
        EXPECT_EQ(engine.m_selected_tiles[n / INS_TILE_LAT_COUNT][n % INS_TILE_LAT_COUNT], 1) << n;
    EXPECT_EQ(engine.m_selected_tiles[12][17], 1);
}

TEST_F(world_map, log_names_the_tiles_eight_to_a_line_and_the_regions)
{
    // The capture starts before the screen is made and is read after the screen is destroyed, so
    // the closing summary is in the text too.
    talvor_test::log_capture log;
    set_region_tiles(engine, 10);  // nine tiles
    open();
    screen.reset();
    const std::string text = log.text();
    // Nine tiles fill one line of eight and leave one for the second. Two spaces follow each tile,
    // also before the line break. The texts are looked up one by one, so their order is not
    // checked.
    for (const char* line : {"Found some or all of the DSFs in the following 10x10 regions:",
                             "\t(20, 12)  (20, 13)  (20, 14)  (21, 12)  (21, 13)  (21, 14)  (22, 12)  (22, 13)  \n",
                             "\t(22, 14)  \n", "Mapped those DSFs to the following regions:\n", "\tEastern Europe\n",
                             "Scenery selection complete! User settled on the following regions:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

TEST_F(world_map, select_all_and_none_are_enabled_only_when_they_change_something)
{
    open();
    struct row {
        const char* name;
        std::set<int> selected;
        // Select all has work to do while at least one region is off, and select none while at
        // least one is on, so a partial selection enables both.
        bool all, none;
    } rows[] = {
        {"nothing selected", {}, true, false},
        {"some selected", {7}, true, true},
        {"everything selected",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         false,
         true},
    };
    for (const row& r : rows) {
        // The selection is written directly, with no click or frame after it, so is_enabled has to
        // judge it as it stands at the call.
        for (int reg = 0; reg < INS_REGION_COUNT; ++reg) screen->selection()[reg] = r.selected.count(reg) > 0;
        EXPECT_EQ(screen->is_enabled(ins_ui_world_map::k_select_all), r.all) << r.name;
        EXPECT_EQ(screen->is_enabled(ins_ui_world_map::k_select_none), r.none) << r.name;
    }
}

TEST_F(world_map, totals_follow_every_change_before_the_next_frame)
{
    talvor_test::installation inst{engine};
    // One scenery file of tile (20, 5), which only region 7 holds, waiting to be installed.
    const std::size_t e = inst.add("Global Scenery/Talvor 11 Global Scenery/Earth nav data/-40-160/a.dsf",
                                   "11111111111111111111111111111111", "NONE");
    inst.record(e).m_tile_flag = 1;
    inst.record(e).m_download_size = 100;
    // Both corners of the range are the same tile, so the single grid entry [20][5] decides
    // whether the file counts.
    const int range[4] = {20, 5, 20, 5};
    std::memcpy(inst.record(e).m_tile_range, range, sizeof range);
    open();
    screen->per_frame_update();
    // Sets the baseline of 0 with nothing selected. From here on the test calls neither the frame
    // update nor this computation, so new figures have to come from the actions themselves.
    INS_compute_update_totals(engine);
    ASSERT_EQ(engine.m_totals.m_download_kib, 0);

    // The rows run in order on one screen, each starting from the state the last one left. The
    // drag row ends with the button still down and the cancel row finishes that gesture, so the
    // two must stay together.
    struct row {
        const char* name;
        void (*act)(world_map&);
        int tile_value;
        double download_kib;
    } rows[] = {
        {"click on the region", [](world_map& t) { t.click(20, 5); }, 1, 100},
        {"click again", [](world_map& t) { t.click(20, 5); }, 0, 0},
        {"drag onto the region",
         [](world_map& t) {
             // The drag runs to the right and downwards, from row 7 to row 5, so the rectangle has
             // to work with its end below its start.
             const auto [x0, y0] = t.centre(18, 7);
             const auto [x1, y1] = t.centre(20, 5);
             t.screen->map_widget()->mouse_down(x0, y0, 0, 1);
             t.screen->map_widget()->mouse_drag(x1, y1, 0);
         },
         1, 100},
        {"cancel the drag", [](world_map& t) { t.screen->map_widget()->mouse_cancel(0); }, 0, 0},
        {"select all", [](world_map& t) { t.screen->execute(ins_ui_world_map::k_select_all); }, 1, 100},
        {"select none", [](world_map& t) { t.screen->execute(ins_ui_world_map::k_select_none); }, 0, 0},
    };
    for (const row& r : rows) {
        r.act(*this);
        EXPECT_EQ(engine.m_selected_tiles[20][5], r.tile_value) << r.name;
        EXPECT_EQ(engine.m_totals.m_download_kib, r.download_kib) << r.name;
    }
}

// The scenery step's screen: a click on the map changes the totals and the disk-space line in the
// frame of the click.
TEST_F(world_map, click_changes_totals_and_disk_space_line_in_the_same_frame)
{
    talvor_test::installation inst{engine};
    // Fixed figures of 100 GiB and 10 GiB replace those of the machine's own disk, so the report
    // does not vary with it. The provider is global, so the previous one is kept and put back at
    // the end.
    const INS_disk_space_provider saved = INS_set_disk_space_provider(INS_fixed_disk_space(100ull << 30, 10ull << 30));
    const std::size_t e = inst.add("Global Scenery/Talvor 11 Global Scenery/Earth nav data/-40-160/a.dsf",
                                   "11111111111111111111111111111111", "NONE");
    inst.record(e).m_tile_flag = 1;
    inst.record(e).m_disk_size = 2u << 20;  // 2 GiB in KiB
    const int range[4] = {20, 5, 20, 5};
    std::memcpy(inst.record(e).m_tile_range, range, sizeof range);

    auto picker = std::make_unique<ins_ui_scenery_picker>(engine, "Enough room.", "Not enough room.");
    picker->root_widget()->layout(gui_rect{0, 0, 800, 400});
    picker->update_tree();
    // The totals are computed between two updates, so the disk-space line has taken up the zero
    // totals before its text is kept for comparison.
    INS_compute_update_totals(engine);
    picker->update_tree();
    const std::string before = picker->disk_space()->report();
    ASSERT_EQ(engine.m_totals.m_disk_kib, 0);

    // One frame: the click arrives, then the screens update.
    const gui_rect r = picker->world_map()->map_widget()->get_bounds();
    // The same point as world_map::centre(20, 5), written out because centre reads the fixture's
    // own screen, which this test does not open.
    const float x = static_cast<float>(r.left + (r.right - r.left - INS_MAP_WIDTH) / 2 + 20 * INS_MAP_TILE_WIDTH + 7);
    const float y = static_cast<float>(r.bottom + (r.top - r.bottom - INS_MAP_HEIGHT) / 2 + 2 * INS_MAP_TILE_HEIGHT +
                                       7);
    picker->world_map()->map_widget()->mouse_down(x, y, 0, 1);
    picker->world_map()->map_widget()->mouse_up(x, y, 0);
    picker->update_tree();
    EXPECT_EQ(engine.m_totals.m_disk_kib, 2u << 20);
    EXPECT_NE(picker->disk_space()->report(), before);
    EXPECT_NE(picker->disk_space()->report().find("2.0 GB"), std::string::npos) << picker->disk_space()->report();

    // The picker goes while the fixed provider is still in place and the engine it works on still
    // exists.
    picker.reset();
    INS_set_disk_space_provider(saved);
}

}  // namespace
