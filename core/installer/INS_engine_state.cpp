#include "core/installer/INS_engine_state.h"

void INS_engine_state::reset()
{
    INS_engine_state fresh;
    fresh.m_temp_folder = std::move(m_temp_folder);
    fresh.m_target_platform = m_target_platform;
    *this = std::move(fresh);
}
