#pragma once
// The run's way into its installation folder, one sequence for every run (a window's, one that
// nobody watches, the update driver): the lock and the look taken under it, the making and holding
// of the folder, the check that the folder is still where the run writes, and the clean-up. Each
// is a move between named states:
//
//   free   --lock: taken-->                locked (the look decides new or existing)
//   free   --lock: busy or failed-->       free
//   locked --make_and_hold: held-->        held   (made or found, held by its identity)
//   locked --make_and_hold: changed-->     locked (a folder new at the look now holds another's files)
//   locked --make_and_hold: failed-->      locked (it could not be made or opened)
//   locked --make_and_hold: busy/lock_failed--> free (another installer holds the folder itself)
//   held   --still_here: elsewhere-->      lost   (the path leads to another folder now)
//   any    --release-->                    free
//
// It keeps what it holds (the lock, the look, the folder's identity from its making on, the
// folders it made above it) and decides and deletes only from that: a path read again can lead
// elsewhere (a link re-pointed, a folder renamed away and made again). Main thread.
#include "core/files/FILE_held_folder.h"
#include "core/files/FILE_lock.h"
#include "core/files/FILE_made_parents.h"
#include "core/installer/INS_folder_lock.h"
#include "core/installer/INS_installation_folder.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <string>

class INS_run_folder {
public:
    enum class state : std::uint8_t {
        free,    // nothing held
        locked,  // the folder's lock is held, and the look taken under it
        held,    // the folder exists and is held itself: the run may write there
        lost,    // the path no longer leads to the folder held: the run writes there no more
    };
    // How make_and_hold ended.
    enum class entry : std::uint8_t {
        held,         // the run may write there
        busy,         // another installer holds the folder itself; nothing is held any more
        lock_failed,  // the folder's own lock could not be taken; nothing is held any more
        changed,      // a folder that was new at the look holds another's files now
        failed,       // the folder could not be made or opened
    };

    // Takes the folder's lock (absolute, ending in '/') and looks at what the folder holds,
    // letting go of whatever was held before.
    [[nodiscard]] FILE_lock_result lock(const std::string& folder, UTL_err_code* out_code = nullptr);
    // Once locked: makes the folder when it is not there (and the folders above it), holds it and
    // its identity. On changed, refusal says why (translated, naming the folder); on failed,
    // out_code and failed_file() say what could not be made or opened.
    [[nodiscard]] entry make_and_hold(std::string* refusal = nullptr, UTL_err_code* out_code = nullptr);
    // Whether the path still leads to the folder held; one that leads elsewhere moves to lost, for
    // good. False in every state but held.
    [[nodiscard]] bool still_here();
    // Deletes the folder this run made (everything in it, by what is held, never through a link),
    // then the empty folders it made above it; *parents_removed has their count. Any other folder
    // stays (0). FILE_ERR_MOVED_AWAY: the path no longer leads to the folder made, and nothing was
    // deleted. Otherwise as FILE_delete_dir_tree.
    [[nodiscard]] UTL_err_code remove_made(FILE_tree_deletion* deletion = nullptr, int* parents_removed = nullptr);
    // Lets everything go: the locks, the folder.
    void release();

    state current() const { return m_state; }
    // Whether the run holds the lock of this folder (locked or further).
    bool locks(const std::string& folder) const { return m_state != state::free && m_folder == folder; }
    const std::string& folder() const { return m_folder; }
    // The folder held, to write into by what it is: none before it is held.
    FILE_root root() const { return m_held.root(m_folder); }
    INS_folder_content looked() const { return m_looked; }
    // The run made the folder itself (it was not there when the run went to make it).
    bool made() const { return m_made; }
    // After a failure: the lock file, or the folder, that could not be made or opened.
    const std::string& failed_file() const { return m_failed_file.empty() ? m_lock.failed_file() : m_failed_file; }

private:
    // Undoes a making that went no further: the folder only while empty, then those above it.
    void unmake();

    state m_state = state::free;
    INS_folder_lock m_lock;
    FILE_held_folder m_held;
    std::string m_folder;
    std::string m_failed_file;
    INS_folder_content m_looked = INS_folder_content::absent;
    bool m_made = false;
    FILE_made_parents m_parents;
};

// What a run says when the path no longer leads to the folder it was installing into (translated,
// naming the folder): it stopped, and nothing was deleted.
std::string INS_folder_moved_text(const std::string& folder);
