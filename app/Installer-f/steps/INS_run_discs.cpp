/*
 * Handles the change from one disc to the next and places an entry on the progress scale. The disc
 * functions work on shared engine state: the entry that waits for a disc, the root of the disc in
 * use and the current disc's number. One ejects the old disc and tells which number to ask for;
 * the other searches the drives and, on success, records the new disc.
 */
#include "app/Installer-f/steps/INS_run_discs.h"

#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/types/UTL_log.h"

int INS_eject_for_next_disc(INS_engine_state& engine, bool eject)
{
    if (eject && !engine.m_directory.m_disc_root.empty()) {
        // A replaced mount table lists folders: the device behind one is the machine's own disk.
        if (UTL_mounts_file_replaced())
            UTL_log(UTL_LOG_INFO, "DVD", "Not ejecting %s: it is a folder of a test's mount table.",
                    engine.m_directory.m_disc_root.c_str());
        else if (const UTL_err_code code = FILE_eject_disc(engine.m_directory.m_disc_root))
            UTL_log(UTL_LOG_WARNING, "DVD", "Could not eject %s: %s", engine.m_directory.m_disc_root.c_str(),
                    FILE_get_error_text(code).c_str());
        // Cleared even when the ejection failed or was skipped, so the old disc no longer counts
        // as the one in use.
        engine.m_directory.m_disc_root.clear();
    }
    if (engine.m_disc_request_entry < 0 ||
        static_cast<std::size_t>(engine.m_disc_request_entry) >= engine.m_directory.entry_count())
        return -1;
    return engine.m_directory.current(engine.m_disc_request_entry).m_disc_number;
}

bool INS_find_needed_disc(INS_engine_state& engine)
{
    if (engine.m_disc_request_entry < 0 ||
        static_cast<std::size_t>(engine.m_disc_request_entry) >= engine.m_directory.entry_count())
        return false;
    const UTL_installer_file& f = engine.m_directory.current(engine.m_disc_request_entry);
    // A file with disc number -1 needs no drive, so the search is skipped and m_disc_root stays as
    // it is.
    if (f.m_disc_number == -1) {
        engine.m_current_disc = -1;
        return true;
    }
    const std::string archive = INS_archive_name_for_file(engine.m_directory, f.m_path, engine.m_disc_request_entry);
    const std::string release = engine.m_directory.m_remote_folder;
    // The engine's marker name: the drive search and the disc scan share it.
    UTL_disc_marker_name = release + "/" + archive;
    // Has to follow the assignment of the marker name: the check is passed as a bare function, so
    // the name reaches it only through that global.
    const std::string root = UTL_find_dvd_drive(&UTL_has_disc_marker);
    // No drive holds it: never probe the name relative to the working folder.
    if (root.empty()) return false;
    if (!FILE_file_exists(root + release + "/" + archive)) return false;
    // The engine's disc state changes only once the archive has been found; a failed search leaves
    // the number and the root as they were.
    engine.m_current_disc = f.m_disc_number;
    engine.m_directory.m_disc_root = root;
    return true;
}

float INS_entry_progress_start(const INS_engine_state& engine, int entry)
{
    // Entries outside the directory give the ends of the scale: with 10 entries, -1 gives 0 and 10
    // gives 1. A caller can thus ask for the entry after the last to learn where the last one
    // ends.
    if (entry < 0) return 0;
    if (static_cast<std::size_t>(entry) < engine.m_directory.entry_count())
        return engine.m_directory.current(entry).m_progress_position;
    return 1;
}
