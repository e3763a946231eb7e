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
#include <sys/stat.h>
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
    // The folder is opened once, here, and every later step of the run is made from what was
    // opened; one that is not there (or no folder of its own: a link, a file) is held once made.
    if (m_held.hold(folder) == 0) {
        if (const FILE_lock_result held = m_lock.hold_folder(m_held.device(), m_held.inode(), out_code);
            held != FILE_lock_result::taken) {
            m_held.release();
            m_folder.clear();
            return held;
        }
    }
    // The look that decides the run, taken once nobody else's run can change the folder.
    m_looked = INS_classify_folder(m_held.held() ? m_held.look_path() : folder);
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
    // The folder looked at was deleted since (another run that had begun an installation there gave
    // it up), and nothing is at its name: nothing there is anyone's, and the run makes the folder.
    struct stat at {};
    if (m_held.held() && m_held.deleted() && ::lstat(m_folder.c_str(), &at) != 0 && errno == ENOENT) m_held.release();
    if (m_held.held()) {
        // Found at the look: the run goes on only while the path leads to what it looked at.
        if (!m_held.is_at(m_folder)) {
            lose();
            return entry::moved;
        }
        // A folder that was new at the look is installed into as a new installation only while it is.
        if (std::string changed = INS_changed_since_look(m_folder, m_looked, m_held.look_path()); !changed.empty()) {
            if (refusal) *refusal = std::move(changed);
            return entry::changed;
        }
        m_made = false;
        m_state = state::held;
        return entry::held;
    }
    if (std::string changed = INS_changed_since_look(m_folder, m_looked); !changed.empty()) {
        if (refusal) *refusal = std::move(changed);
        return entry::changed;
    }
    // The run made the folder only when its own making put it at its name: one that another put
    // there since the look is not the run's to delete.
    const FILE_made_parents parents = FILE_find_missing_parents(m_folder);
    std::error_code above;
    std::filesystem::create_directories(FILE_get_parent_folder(m_folder), above);
    UTL_err_code code = above ? UTL_err_from_errno_readable(above.value()) : m_held.make(m_folder);
    m_made = code == 0;
    m_parents = parents;
    // Something came to the name since the look: held as it is found, whose it is decides below.
    if (!m_made && !FILE_is_error_except_exists(code)) code = m_held.hold(m_folder);
    if (code) {
        if (out_code) *out_code = code;
        m_failed_file = m_folder;
        unmake();
        return entry::failed;
    }
    if (!m_made) m_parents = {};
    // Held, the folder may have been reached under another name before this run held it:
    // whichever run holds the folder itself works there, and the other writes nothing. The folder
    // and those made above it are the other run's then.
    UTL_err_code lock_code = 0;
    switch (m_lock.hold_folder(m_held.device(), m_held.inode(), &lock_code)) {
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
    // What the folder holds is what counts: one that another installer made and filled while this
    // run went to make it is theirs.
    if (std::string changed = m_made ? std::string() : INS_changed_since_look(m_folder, m_looked, m_held.look_path());
        !changed.empty()) {
        m_held.release();
        if (refusal) *refusal = std::move(changed);
        return entry::changed;
    }
    m_state = state::held;
    return entry::held;
}

void INS_run_folder::lose()
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s no longer leads to the folder this run holds; it writes there no more.",
            m_folder.c_str());
    m_state = state::lost;
}

bool INS_run_folder::still_here()
{
    if (!holding()) return false;
    if (m_held.is_at(m_folder)) return true;
    lose();
    return false;
}

UTL_err_code INS_run_folder::remove_made(FILE_tree_deletion* deletion, int* parents_removed)
{
    if (parents_removed) *parents_removed = 0;
    if (!m_made) return 0;
    if (m_state == state::lost || !m_held.held()) return FILE_ERR_MOVED_AWAY;
    const UTL_err_code code = m_held.delete_written(m_folder, deletion);
    if (code == FILE_ERR_MOVED_AWAY) m_state = state::lost;
    // What another process put into the folder meanwhile keeps it, and the folders above it: what
    // the run wrote, the mark with it, is gone all the same, and the folder is no installation.
    const bool others_kept = code == FILE_ERR_NOT_WRITTEN_KEPT;
    if (code && !others_kept) return code;
    m_made = false;
    m_marked = false;
    m_removed = true;
    m_held.release();
    if (holding()) m_state = state::locked;
    if (others_kept) {
        m_parents = {};
        return code;
    }
    const int removed = FILE_remove_made_parents(m_parents);
    if (parents_removed) *parents_removed = removed;
    m_parents = {};
    return 0;
}

void INS_run_folder::unmake()
{
    // Only the folder made, and while its name still leads to it.
    if (m_made && m_held.is_at(m_folder) && FILE_delete(m_folder) == 0) (void)FILE_remove_made_parents(m_parents);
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
    m_left_outside.clear();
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
    (void)INS_read_install_marker(m_held.look_path(), marker);
    if (usage_choice >= 0) marker.usage_choice = usage_choice;
    marker.tiles.clear();
    for (int lon = 0; lon < INS_TILE_LON_COUNT; ++lon)
        for (int lat = 0; lat < INS_TILE_LAT_COUNT; ++lat)
            if (engine.m_selected_tiles[lon][lat]) marker.tiles.emplace_back(lon, lat);
    UTL_err_code code = 0;
    if (!INS_mark_install_in_progress(m_held.look_path(), marker, &code))
        return code ? code : UTL_err_from_errno_readable(EIO);
    m_held.note_written(INS_install_marker_file);
    m_marked = true;
    return 0;
}

UTL_err_code INS_run_folder::mark(const INS_engine_state& engine, int usage_choice, std::string* out_path)
{
    if (out_path) *out_path = m_folder;
    if (m_state != state::held) return m_state == state::marked ? 0 : UTL_err_from_errno_readable(ENOLCK);
    if (!still_here()) return FILE_ERR_MOVED_AWAY;
    m_marked_complete = m_looked == INS_folder_content::installation && INS_run_changes_files(engine);
    if (m_looked == INS_folder_content::installation && !m_marked_complete) return 0;
    if (const UTL_err_code code = write_mark(engine, usage_choice, out_path)) return code;
    m_state = state::marked;
    return 0;
}

INS_listing::state INS_run_folder::list(INS_engine_state& engine)
{
    // A path that leads elsewhere goes on no list: the run stops at its next step.
    if ((m_state == state::held || m_state == state::marked) && !still_here()) return INS_listing::state::unlisted;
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
    // After the wait for the list the path may lead elsewhere: the run stops before it deletes.
    if (!still_here()) return FILE_ERR_MOVED_AWAY;
    engine.m_held_folder = root();
    m_deleted_files = m_deleted_files || INS_run_deletes_files(engine);
    m_left_outside.clear();
    const UTL_err_code code = INS_delete_obsolete_files(engine, undeleted, &m_left_outside);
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
    // Another user's run in the same folder may have removed the mark meanwhile: it is written
    // again, so that whoever removed the last one, the files stay flagged.
    const bool mark_there = m_marked && INS_folder_is_interrupted_install(m_held.look_path());
    UTL_err_code code = mark_there ? 0 : write_mark(engine, -1, &path);
    if (code == 0) code = INS_mark_files_to_fetch_again(m_held.look_path(), missing);
    if (code == 0) m_held.note_written(INS_install_marker_file);
    if (code)
        UTL_log(UTL_LOG_ERROR, "INS", "%s could not be marked as unfinished: %s", path.c_str(),
                FILE_get_error_text(code).c_str());
    m_state = state::unfinished;
    return missing;
}

UTL_err_code INS_run_folder::complete()
{
    if (m_state != state::writing) return 0;
    // Said complete only while the path leads to the folder the run installed into.
    if (!still_here()) return FILE_ERR_MOVED_AWAY;
    if (m_marked || m_looked == INS_folder_content::interrupted) {
        if (const UTL_err_code code = INS_clear_install_in_progress(m_held.look_path())) return code;
    }
    m_marked = false;
    m_state = state::complete;
    return 0;
}

void INS_run_folder::abandon(const INS_engine_state& engine)
{
    // A path that leads to another folder now is no way to its mark.
    if (!m_marked || !m_marked_complete || m_deleted_files || INS_run_wrote_files(engine) || !holding()) return;
    if (const UTL_err_code code = INS_clear_install_in_progress(m_held.look_path()))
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

std::string INS_left_behind_link_text(const std::vector<std::string>& left)
{
    if (left.empty()) return {};
    if (left.size() == 1)
        return TRN_format1(TRN_translate("%1:file% was left in place although the new version no longer has it: it "
                                         "lies behind a link that you made to a folder elsewhere, and the installer "
                                         "deletes nothing through a link. Delete it yourself if you no longer need "
                                         "it."),
                           left.front());
    return TRN_format2(TRN_translate("%1:count% files that the new version no longer has were left in place, the "
                                     "first %2:file%: they lie behind a link that you made to a folder elsewhere, "
                                     "and the installer deletes nothing through a link. Delete them yourself if you "
                                     "no longer need them."),
                       std::to_string(left.size()), left.front());
}

std::string INS_folder_deleted_text(const std::string& folder)
{
    return TRN_format1(TRN_translate("%1:folder% was deleted while the installation was writing into it: another "
                                     "program or person removed it. The installation stopped."),
                       folder);
}

std::string INS_mark_not_removed_text(const std::string& folder, UTL_err_code code)
{
    return TRN_format2(TRN_translate("The file %1:file%, which marks the installation as unfinished, could not be "
                                     "removed: %2:message%"),
                       folder + INS_install_marker_file, FILE_get_error_text(code));
}
