/*
 * Holds a selection of regions beside the engine's tile grid and keeps the two in step. At the
 * start the regions are derived from the tiles already set; from then on data runs the other way,
 * from the selection into the grid. The map's listener, the two buttons and the per-frame update
 * all go through the same write, which recomputes the install totals when a tile changed.
 */
#include "app/Installer-f/screens/ins_ui_world_map.h"

#include "app/Installer-f/map/INS_covering_set.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <string>

namespace {

void log_selected_regions(INS_region_selection& selection)
{
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        if (selection[r]) UTL_log(UTL_LOG_DEBUG, "SCN", "\t%s", g_region_names[static_cast<std::size_t>(r)].c_str());
}

}  // namespace

ins_ui_world_map::ins_ui_world_map(INS_engine_state& engine)
    : gui_layout_widget_controller("World map WC"), m_engine(engine)
{
    // Comes before all else here, because a write to the grid relies on the tiles of each region
    // in g_region_tiles.
    INS_ensure_region_tiles();
    initialize_regions_from_wrl_sel();

    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Map scenery picker container");
    b.pack_bottom();
    b.begin_row_plain(1, 3, "All/none btns");
    // A gap above the buttons: a map that fills its height would otherwise end flush on them.
    b.set_padding_and_spacing(0, 0, 0, 8, 8);
    STYLE_add_tertiary_button(b, TRN_translate("Select All"), k_select_all, 60, 12);
    STYLE_add_tertiary_button(b, TRN_translate("Select None"), k_select_none, 60, 12);
    b.on_click(k_select_all, [this] { select_every_region(true); });
    b.on_click(k_select_none, [this] { select_every_region(false); });
    b.end_container();
    b.pack_fill();
    // The map is handed the address of m_selection, the same flags that the buttons set; the
    // listener carries a change into the grid without waiting for the next frame.
    m_map = new scenery_picker_widget(0, nullptr, &m_selection);
    m_map->set_change_listener([this] { write_selection_to_grid(); });
    b.add_widget(m_map);
    b.end_container();
    b.install_root();
}

ins_ui_world_map::~ins_ui_world_map()
{
    UTL_log(UTL_LOG_DEBUG, "SCN", "Scenery selection complete! User settled on the following regions:");
    log_selected_regions(m_selection);
}

void ins_ui_world_map::initialize_regions_from_wrl_sel()
{
    UTL_scope_timer timer("ins_ui_world_map::initialize_regions_from_wrl_sel() > find_optimal_covering_set()", 200);
    const std::vector<int> regions = find_optimal_covering_set(m_engine.m_selected_tiles, INS_REGION_COUNT);
    // The search answers with region numbers, not flags, so every flag is cleared first: a
    // repeated call keeps nothing of the earlier selection.
    for (int r = 0; r < INS_REGION_COUNT; ++r) m_selection[r] = false;
    for (int r : regions) m_selection[r] = true;

    UTL_log(UTL_LOG_DEBUG, "SCN", "Found some or all of the DSFs in the following 10x10 regions:");
    std::string line;
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = 0; j < INS_TILE_LAT_COUNT; ++j) {
            if (!m_engine.m_selected_tiles[i][j]) continue;
            // An entry with two-digit indices, such as "(07, 12)  ", takes 10 characters, so a
            // line is logged once it holds eight of them and the ninth begins a new one. What is
            // left over is logged after the loops.
            if (line.size() >= 80) {
                UTL_log(UTL_LOG_DEBUG, "SCN", "\t%s", line.c_str());
                line.clear();
            }
            char entry[32];
            std::snprintf(entry, sizeof entry, "(%02d, %02d)  ", i, j);
            line += entry;
        }
    if (!line.empty()) UTL_log(UTL_LOG_DEBUG, "SCN", "\t%s", line.c_str());
    UTL_log(UTL_LOG_DEBUG, "SCN", "Mapped those DSFs to the following regions:");
    log_selected_regions(m_selection);
}

void ins_ui_world_map::write_selection_to_grid()
{
    const region_tile_set& in_regions = INS_tiles_in_any_region();
    region_tile_set wanted;
    // The union is built before any tile is written: a tile that two regions share stays set while
    // either is selected. Writing region by region would let an unselected one clear it again.
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        if (m_selection[r]) wanted |= g_region_tiles[static_cast<std::size_t>(r)];
    bool changed = false;
    for (int i = 0; i < INS_TILE_LON_COUNT; ++i)
        for (int j = INS_REGION_FIRST_ROW; j <= INS_REGION_LAST_ROW; ++j) {
            const int n = INS_tile_number(i, j);
            if (!in_regions.test(n)) continue;
            const int value = wanted.test(n) ? 1 : 0;
            // Only a difference is written and noted. This runs every frame, and the totals must
            // not be recomputed while nothing moves.
            if (m_engine.m_selected_tiles[i][j] != value) {
                m_engine.m_selected_tiles[i][j] = value;
                changed = true;
            }
        }
    if (changed) INS_compute_update_totals(m_engine);
}

// Also picks up changes that do not pass through the listener, such as one made through
// selection() or by other code in the grid.
void ins_ui_world_map::per_frame_update() { write_selection_to_grid(); }

void ins_ui_world_map::select_every_region(bool selected)
{
    for (int r = 0; r < INS_REGION_COUNT; ++r) m_selection[r] = selected;
    write_selection_to_grid();
}

bool ins_ui_world_map::is_enabled(std::int32_t command)
{
    if (command != k_select_all && command != k_select_none) return gui_layout_widget_controller::is_enabled(command);
    // One region that differs from the button's goal is enough: "Select All" looks for an
    // unselected region, "Select None" for a selected one. With every region selected, only
    // "Select None" is enabled.
    for (int r = 0; r < INS_REGION_COUNT; ++r)
        if (m_selection[r] != (command == k_select_all)) return true;
    return false;
}
