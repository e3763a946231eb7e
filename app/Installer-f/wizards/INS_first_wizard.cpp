/*
 * Picks the wizard a run opens with and builds it on the run's state. A folder named on the
 * command line settles the choice without a look at the drive; otherwise the disc is discovered
 * first, because the root and status it leaves in the engine's directory feed the choice. The
 * choosing function works on its four arguments alone, while discovery updates the engine and
 * compares it with what it held before, to decide what to log.
 */
#include "app/Installer-f/wizards/INS_first_wizard.h"

#include "app/Installer-f/wizard/INS_state.h"
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"
#include "app/Installer-f/wizards/main_menu_existing_install.h"
#include "app/Installer-f/wizards/full_install_wizard.h"
#include "app/Installer-f/wizards/main_menu_brand_new.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/types/UTL_log.h"

INS_first_wizard_kind INS_choose_first_wizard(const std::string& cmdline_folder, bool scenery_mode,
                                              bool disc_with_directory, bool any_known_install)
{
    if (!cmdline_folder.empty())
        return scenery_mode ? INS_first_wizard_kind::scenery : INS_first_wizard_kind::network_update;
    // With an installation known, the disc makes no difference: this line and the last one both
    // give menu_existing. It matters only on a machine with none, where it turns menu_brand_new
    // into full_install.
    if (disc_with_directory)
        return any_known_install ? INS_first_wizard_kind::menu_existing : INS_first_wizard_kind::full_install;
    return any_known_install ? INS_first_wizard_kind::menu_existing : INS_first_wizard_kind::menu_brand_new;
}

void INS_discover_disc(INS_engine_state& engine)
{
    UTL_installer_directory& dir = engine.m_directory;
    // Copied out before the scan, which works on this same object; references would compare the
    // new values with themselves and nothing would be logged.
    const int mode = dir.m_mode, status = dir.m_status;
    const std::string root = dir.m_disc_root, version = dir.m_remote_folder;
    UTL_disc_marker_name = INS_disc_marker_file;
    const int r = dir.scan_dvd(engine.m_temp_folder);
    const bool changed = dir.m_mode != mode || dir.m_disc_root != root || dir.m_status != status;
    if (r == 0) {
        // Done after every successful scan, changed or not; only the log line depends on a
        // difference.
        engine.m_current_disc = 0;
        INS_mark_available_tiles(engine, dir);
        if (changed || dir.m_remote_folder != version)
            UTL_log(UTL_LOG_INFO, "DVD", "Found Talvor DVD at path %s: %s, version %d", dir.m_disc_root.c_str(),
                    dir.m_remote_folder.c_str(), dir.m_status);
    } else if (r == 6) {
        if (dir.m_mode != mode) UTL_log(UTL_LOG_INFO, "DVD", "No Talvor DVD found");
    } else if (r == 5 || r == 7 || r == 8) {
        if (changed) UTL_log(UTL_LOG_INFO, "DVD", "Found a non-Talvor DVD at path %s", dir.m_disc_root.c_str());
    }
}

std::unique_ptr<wizard_collection> INS_make_first_wizard(INS_state& state)
{
    const INS_installer_state& s = state.installer;
    bool disc = false;
    if (s.cmdline_install_path.empty()) {
        INS_discover_disc(state.engine);
        // A root with status 0 counts as no disc, so with no known installation the run opens
        // menu_brand_new, not full_install.
        disc = !state.engine.m_directory.m_disc_root.empty() && state.engine.m_directory.m_status != 0;
    }
    switch (INS_choose_first_wizard(s.cmdline_install_path, s.scenery_mode != 0, disc,
                                    !state.engine.m_known_installs.empty())) {
    case INS_first_wizard_kind::network_update:
        return std::make_unique<net_update_wizard>(state, s.cmdline_install_path, nullptr);
    case INS_first_wizard_kind::scenery:
        return std::make_unique<add_remove_scenery_wizard>(state, s.cmdline_install_path, nullptr);
    case INS_first_wizard_kind::full_install: return std::make_unique<full_install_wizard>(state, nullptr, false);
    case INS_first_wizard_kind::menu_existing: return std::make_unique<main_menu_existing_install_wizard>(state);
    case INS_first_wizard_kind::menu_brand_new: return std::make_unique<main_menu_brand_new_wizard>(state);
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return nullptr;
}
