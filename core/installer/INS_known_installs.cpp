#include "core/installer/INS_known_installs.h"

#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_discs.h"

void INS_read_known_installs_again(INS_engine_state& state) { UTL_read_known_installs(state.m_known_installs); }

bool INS_register_known_install(INS_engine_state& state, const std::string& folder, std::string* out_reason,
                                FILE_lock* held)
{
    const bool registered = UTL_register_install(folder, out_reason, held);
    INS_read_known_installs_again(state);
    return registered;
}

bool INS_unregister_known_install(INS_engine_state& state, const std::string& folder, bool wait)
{
    const bool unregistered = UTL_unregister_install(folder, wait);
    INS_read_known_installs_again(state);
    return unregistered;
}
