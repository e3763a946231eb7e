/*
 * Resets the engine state between flows and picks the path for file access.
 */
#include "core/installer/INS_engine_state.h"

void INS_engine_state::reset()
{
    INS_engine_state fresh;
    // Settings not carried over here revert to their defaults.
    fresh.m_temp_folder = std::move(m_temp_folder);
    fresh.m_target_platform = m_target_platform;
    *this = std::move(fresh);
}

std::string INS_engine_state::look_folder() const
{
    // The two paths must match exactly, trailing slash included.
    if (m_held_folder.is_open() && m_held_folder.folder() == m_install_folder) return m_held_folder.look_path();
    return m_install_folder;
}
