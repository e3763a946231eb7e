#include "core/installer/INS_run_folder.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_tiles.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

FILE_lock_result INS_run_folder::lock(const std::string& folder, UTL_err_code* out_code)
{
    release();
    m_folder = folder;
    const FILE_lock_result result = m_lock.take(folder, out_code);
    if (result != FILE_lock_result::taken) {
        m_folder.clear();
        return result;
    }
    // The look that decides the run, taken once nobody else's run can change the folder.
    m_looked = INS_classify_folder(folder);
    m_state = state::locked;
    return result;
}

INS_run_folder::entry INS_run_folder::make_and_hold(std::string* refusal, UTL_err_code* out_code)
{
    if (out_code) *out_code = 0;
    m_failed_file.clear();
    if (holding()) return entry::held;
    if (m_state != state::locked) {
        if (out_code) *out_code = UTL_err_from_errno_readable(ENOLCK);
        m_failed_file = m_folder;
        return entry::failed;
    }
    // A folder that was new at the look is installed into as a new installation only while it is.
    if (std::string changed = INS_changed_since_look(m_folder, m_looked); !changed.empty()) {
        if (refusal) *refusal = std::move(changed);
        return entry::changed;
    }
    // The run made the folder only when its own making created it: one that another made since
    // the look (under another name) is not the run's to delete.
    const FILE_made_parents parents = FILE_find_missing_parents(m_folder);
    std::error_code above;
    std::filesystem::create_directories(FILE_get_parent_folder(m_folder), above);
    UTL_err_code code = above ? UTL_err_from_errno_readable(above.value()) : FILE_make_dir(m_folder);
    if (code && FILE_is_error_except_exists(code)) {
        if (out_code) *out_code = code;
        m_failed_file = m_folder;
        m_parents = parents;
        m_made = false;
        unmake();
        return entry::failed;
    }
    m_made = code == 0;
    m_parents = m_made ? parents : FILE_made_parents{};
    // Made now, the folder may have been reached under another name before this run held it:
    // whichever run holds the folder itself works there, and the other writes nothing. The folder
    // and those made above it are the other run's then.
    UTL_err_code lock_code = 0;
    switch (m_lock.hold_folder(&lock_code)) {
    case FILE_lock_result::taken: break;
    case FILE_lock_result::busy:
        m_made = false;
        m_parents = {};
        release();
        return entry::busy;
    case FILE_lock_result::failed:
        // One that could not be held goes again while empty: nothing of another run's is in it.
        unmake();
        release();
        if (out_code) *out_code = lock_code;
        return entry::lock_failed;
    }
    if (const UTL_err_code held = m_held.hold(m_folder)) {
        if (out_code) *out_code = held;
        m_failed_file = m_folder;
        unmake();
        return entry::failed;
    }
    // Held, what the folder holds is what counts: one that another installer made and filled
    // while this run went to make it is theirs.
    if (std::string changed = m_made ? std::string() : INS_changed_since_look(m_folder, m_looked); !changed.empty()) {
        m_held.release();
        if (refusal) *refusal = std::move(changed);
        return entry::changed;
    }
    m_state = state::held;
    return entry::held;
}

bool INS_run_folder::still_here()
{
    if (!holding()) return false;
    if (m_held.is_at(m_folder)) return true;
    UTL_log(UTL_LOG_ERROR, "INS", "%s no longer leads to the folder this run holds; it writes there no more.",
            m_folder.c_str());
    m_state = state::lost;
    return false;
}

UTL_err_code INS_run_folder::remove_made(FILE_tree_deletion* deletion, int* parents_removed)
{
    if (parents_removed) *parents_removed = 0;
    if (!m_made) return 0;
    if (m_state == state::lost || !m_held.held()) return FILE_ERR_MOVED_AWAY;
    const UTL_err_code code = m_held.delete_tree(m_folder, deletion);
    if (code == FILE_ERR_MOVED_AWAY) m_state = state::lost;
    if (code) return code;
    m_made = false;
    m_marked = false;
    m_removed = true;
    m_held.release();
    if (holding()) m_state = state::locked;
    const int removed = FILE_remove_made_parents(m_parents);
    if (parents_removed) *parents_removed = removed;
    m_parents = {};
    return 0;
}

void INS_run_folder::unmake()
{
    if (m_made && FILE_delete(m_folder) == 0) (void)FILE_remove_made_parents(m_parents);
    else if (!m_made && !m_parents.folders.empty()) (void)FILE_remove_made_parents(m_parents);
    m_made = false;
    m_parents = {};
}

void INS_run_folder::release()
{
    m_held.release();
    m_lock.release();
    m_state = state::free;
    m_folder.clear();
    m_made = false;
    m_parents = {};
    m_marked = m_marked_complete = m_deleted_files = false;
    m_listing.reset();
    m_listed = m_removed = false;
    m_list_reason.clear();
}

bool INS_run_folder::holding() const
{
    switch (m_state) {
    case state::held:
    case state::marked:
    case state::listing:
    case state::writing:
    case state::unfinished:
    case state::complete: return true;
    default: return false;
    }
}

UTL_err_code INS_run_folder::write_mark(const INS_engine_state& engine, int usage_choice, std::string* out_path)
{
    if (out_path) *out_path = m_folder + INS_install_marker_file;
    INS_install_marker marker;
    (void)INS_read_install_marker(m_folder, marker);
    if (usage_choice >= 0) marker.usage_choice = usage_choice;
    marker.tiles.clear();
    for (int lon = 0; lon < INS_TILE_LON_COUNT; ++lon)
        for (int lat = 0; lat < INS_TILE_LAT_COUNT; ++lat)
            if (engine.m_selected_tiles[lon][lat]) marker.tiles.emplace_back(lon, lat);
    UTL_err_code code = 0;
    if (!INS_mark_install_in_progress(m_folder, marker, &code)) return code ? code : UTL_err_from_errno_readable(EIO);
    m_marked = true;
    return 0;
}

UTL_err_code INS_run_folder::mark(const INS_engine_state& engine, int usage_choice, std::string* out_path)
{
    if (out_path) *out_path = m_folder;
    if (m_state != state::held) return m_state == state::marked ? 0 : UTL_err_from_errno_readable(ENOLCK);
    m_marked_complete = m_looked == INS_folder_content::installation && INS_run_changes_files(engine);
    if (m_looked == INS_folder_content::installation && !m_marked_complete) return 0;
    if (const UTL_err_code code = write_mark(engine, usage_choice, out_path)) return code;
    m_state = state::marked;
    return 0;
}

INS_listing::state INS_run_folder::list(INS_engine_state& engine)
{
    if (m_state == state::held || m_state == state::marked) {
        m_listing.emplace(m_folder);
        m_state = state::listing;
    }
    if (m_state != state::listing) return m_listed ? INS_listing::state::listed : INS_listing::state::unlisted;
    const INS_listing::state listing = m_listing->poll(engine);
    if (listing == INS_listing::state::waiting) return listing;
    m_listed = listing == INS_listing::state::listed;
    m_list_reason = m_listing->reason();
    m_listing.reset();
    m_state = state::writing;
    return listing;
}

void INS_run_folder::write_unlisted()
{
    if (m_state == state::held || m_state == state::marked) m_state = state::writing;
}

UTL_err_code INS_run_folder::delete_obsolete(INS_engine_state& engine, std::string* undeleted)
{
    m_deleted_files = m_deleted_files || INS_run_deletes_files(engine);
    const UTL_err_code code = INS_delete_obsolete_files(engine, undeleted);
    // Deleting obsolete files removes folders that it left empty, new ones included.
    const UTL_err_code made = INS_create_install_folders(engine);
    return code ? code : made;
}

INS_missing_files INS_run_folder::end_check(const INS_engine_state& engine)
{
    INS_missing_files missing = INS_find_missing_files(engine);
    if (missing.count == 0 || !holding()) return missing;
    // A complete installation that lost files is one no more: the next start offers to finish it,
    // and fetches the files found here whatever they hold by then (they are no changes of the
    // user's).
    std::string path = m_folder + INS_install_marker_file;
    UTL_err_code code = m_marked ? 0 : write_mark(engine, -1, &path);
    if (code == 0) code = INS_mark_files_to_fetch_again(m_folder, missing);
    if (code)
        UTL_log(UTL_LOG_ERROR, "INS", "%s could not be marked as unfinished: %s", path.c_str(),
                FILE_get_error_text(code).c_str());
    m_state = state::unfinished;
    return missing;
}

UTL_err_code INS_run_folder::complete()
{
    if (m_state != state::writing) return 0;
    if (m_marked || m_looked == INS_folder_content::interrupted) {
        if (const UTL_err_code code = INS_clear_install_in_progress(m_folder)) return code;
    }
    m_marked = false;
    m_state = state::complete;
    return 0;
}

void INS_run_folder::abandon(const INS_engine_state& engine)
{
    // A path that leads to another folder now is no way to its mark.
    if (!m_marked || !m_marked_complete || m_deleted_files || INS_run_wrote_files(engine) || !holding()) return;
    if (const UTL_err_code code = INS_clear_install_in_progress(m_folder))
        UTL_log(UTL_LOG_WARNING, "INS", "%s stays marked as unfinished: %s", m_folder.c_str(),
                FILE_get_error_text(code).c_str());
    else m_marked = false;
}

bool INS_run_folder::unlist_removed(INS_engine_state& engine)
{
    if (!m_removed || !m_listed) return true;
    // The user who stopped the run waits for no other installer, and a line for a folder that is
    // gone is offered to no one.
    if (!INS_unregister_known_install(engine, m_folder, false)) return false;
    m_listed = false;
    return true;
}

std::string INS_folder_moved_text(const std::string& folder)
{
    return TRN_format1(TRN_translate("%1:folder% no longer leads to the folder that the installation was writing "
                                     "into: it was moved, or a link on the way points elsewhere now. The "
                                     "installation stopped, and nothing was deleted."),
                       folder);
}

std::string INS_mark_not_removed_text(const std::string& folder, UTL_err_code code)
{
    return TRN_format2(TRN_translate("The file %1:file%, which marks the installation as unfinished, could not be "
                                     "removed: %2:message%"),
                       folder + INS_install_marker_file, FILE_get_error_text(code));
}
