#include "core/installer/INS_run_folder.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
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
    if (m_state == state::held) return entry::held;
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
    if (m_state != state::held) return false;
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
    m_held.release();
    if (m_state == state::held) m_state = state::locked;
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
}

std::string INS_folder_moved_text(const std::string& folder)
{
    return TRN_format1(TRN_translate("%1:folder% no longer leads to the folder that the installation was writing "
                                     "into: it was moved, or a link on the way points elsewhere now. The "
                                     "installation stopped, and nothing was deleted."),
                       folder);
}
