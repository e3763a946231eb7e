#pragma once
// The scenery step's screen: the world map, with the disk-space report below it.
#include "core/GUI/GUI_controller.h"

#include <cstdint>

#include <string>

class ins_ui_show_disk_space;
class ins_ui_world_map;
struct INS_engine_state;

class ins_ui_scenery_picker : public gui_layout_widget_controller {
public:
    enum : std::int32_t { k_map_slot = 0, k_disk_space_slot = 1 };

    // Both texts arrive translated and go to the disk-space report unchanged; the map and the
    // report work on the engine's state.
    ins_ui_scenery_picker(INS_engine_state& engine, const std::string& enough_text, const std::string& not_enough_text);

    ins_ui_world_map* world_map() const { return m_map; }
    ins_ui_show_disk_space* disk_space() const { return m_disk_space; }

private:
    // Child controllers, owned through the toolkit.
    ins_ui_world_map* m_map = nullptr;
    ins_ui_show_disk_space* m_disk_space = nullptr;
};
