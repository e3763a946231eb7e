#pragma once
// The world-map screen: the region selection, "Select All", "Select None" and the map. It takes
// its first selection from the engine's tile grid and writes the selection back into the grid.
#include "app/Installer-f/map/scenery_picker_widget.h"
#include "core/GUI/GUI_controller.h"

#include <cstdint>

struct INS_engine_state;

class ins_ui_world_map : public gui_layout_widget_controller {
public:
    enum : std::int32_t { k_select_all = 0, k_select_none = 1 };

    // engine: the engine's state whose tile grid the map reads and writes.
    explicit ins_ui_world_map(INS_engine_state& engine);
    // Logs the regions the user settled on.
    ~ins_ui_world_map() override;

    // The selection from the grid's tiles through the covering search, logged.
    void initialize_regions_from_wrl_sel();

    // Keeps the grid in step with the selection.
    void per_frame_update() override;
    // Each of the two buttons while pressing it would change the selection.
    bool is_enabled(std::int32_t command) override;

    INS_region_selection& selection() { return m_selection; }
    scenery_picker_widget* map_widget() const { return m_map; }

private:
    void select_every_region(bool selected);
    // Writes the selection into the grid: every tile that some region holds is set exactly when a
    // selected region holds it; rows 0..2 and tiles of no region keep what they hold. When the
    // grid changed, the install totals are recomputed at once, so every figure drawn in this
    // frame already follows the selection.
    void write_selection_to_grid();

    INS_engine_state& m_engine;
    INS_region_selection m_selection;
    scenery_picker_widget* m_map = nullptr;  // in the widget tree
};
