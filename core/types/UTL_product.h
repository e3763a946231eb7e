#pragma once
// The product the program installs: name, version and the standard folders of an installation.
#include <cstdint>
#include <string>

class sim_product_info {
public:
    static sim_product_info& get();
    // The installer's own name and version.
    static const char* installer_name();
    static constexpr int installer_version_numeric = 41200;

    std::string m_name;
    std::int32_t m_version_number;
    std::string m_long_version;
    std::string m_short_version;
    std::string m_root_folder;
    std::string m_aircraft_folder;
    std::string m_weapons_folder;
    std::string m_output_folder;
    std::string m_custom_data_folder;
    std::string m_resource_folder;
    std::string m_texture_folder;
    std::string m_sounds_folder;
    std::string m_default_data_folder;
    std::string m_joystick_configs_folder;
    std::string m_keyboard_presets_folder;
    std::string m_situations_folder;
    std::string m_replays_folder;
    std::string m_fdr_folder;
    std::string m_flight_plans_folder;
    std::string m_logbooks_folder;
    std::string m_preferences_folder;
    std::string m_shader_cache_folder;
    std::string m_interactions_folder;
    // The image the desktop shows for the program's windows and launcher.
    std::string m_icon_image;

private:
    sim_product_info();
};
