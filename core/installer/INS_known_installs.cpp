#include "core/installer/INS_known_installs.h"

#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_discs.h"

void INS_read_known_installs_again()
{
    UTL_read_known_installs(g_known_installs);
}

bool INS_register_known_install(const std::string& folder)
{
    const bool registered = UTL_register_install(folder);
    INS_read_known_installs_again();
    return registered;
}
