/*
 * Reserves two slots in its layout and fills them with the disk-space report and the world map,
 * both working on the same engine.
 */
#include "app/Installer-f/screens/ins_ui_scenery_picker.h"

#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "app/Installer-f/screens/ins_ui_world_map.h"
#include "core/GUI/GUI_style_kit.h"

ins_ui_scenery_picker::ins_ui_scenery_picker(INS_engine_state& engine, const std::string& enough_text,
                                             const std::string& not_enough_text)
    : gui_layout_widget_controller("Scenery picker WC")
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Scenery picker container");
    // The report is packed first and keeps its place at the bottom; the map then fills what is
    // left.
    b.pack_bottom();
    b.add_wc_placeholder(k_disk_space_slot);
    b.pack_fill();
    b.add_wc_placeholder(k_map_slot);
    b.end_container();
    b.install_root();
    // The children go in after install_root, once the layout with their slots is in place.
    m_disk_space = new ins_ui_show_disk_space(engine, enough_text, not_enough_text);
    install_child_controller(k_disk_space_slot, m_disk_space);
    m_map = new ins_ui_world_map(engine);
    install_child_controller(k_map_slot, m_map);
}
