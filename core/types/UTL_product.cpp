/*
 * Holds the product's name, version texts and folder names in one object, built at the first call
 * of get() and shared by its callers. The members are public and can be changed, so a change is
 * seen by every later reader.
 */
#include "core/types/UTL_product.h"

sim_product_info& sim_product_info::get()
{
    static sim_product_info s_info;
    return s_info;
}

const char* sim_product_info::installer_name() { return "Talvor Installer 4.12r1"; }

// Members are initialised in the order the class declares them, so m_name must stay declared
// before the two version texts built from it.
sim_product_info::sim_product_info()
    : m_name("Talvor"), m_version_number(112101), m_long_version(m_name + " " + "11.21r2"),
      m_short_version(m_name + " " + "11.21"), m_root_folder(), m_aircraft_folder("Aircraft/"),
      m_weapons_folder("Weapons/"), m_output_folder("Output/"), m_custom_data_folder("Custom Data/"),
      m_resource_folder("RESOURCE:"), m_texture_folder("RESOURCE:"), m_sounds_folder("Resources/sounds/"),
      m_default_data_folder("Resources/default data/"), m_joystick_configs_folder("Resources/joystick configs/"),
      m_keyboard_presets_folder("Resources/keyboard presets/"), m_situations_folder("Output/situations/"),
      m_replays_folder("Output/replays/"), m_fdr_folder("Output/FDR files/"),
      m_flight_plans_folder("Output/FMS plans/"), m_logbooks_folder("Output/logbooks/"),
      m_preferences_folder("Output/preferences/"), m_shader_cache_folder("Output/shadercache/"),
      m_interactions_folder("Output/interactions/"), m_icon_image("RESOURCE:logo_ins_128.png")
{
}
