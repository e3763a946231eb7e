#pragma once
// The run's way into its installation folder, one sequence for every run (a window's, one that
// nobody watches, the update driver): the lock and the look taken under it, the making and holding
// of the folder, the mark of an installation in progress, the list of installations, the check
// that the folder is still where the run writes, the end check, and the clean-up. Each is a move
// between named states:
//
//   free    --lock: taken-->                 locked (the look decides new or existing)
//   free    --lock: busy or failed-->        free
//   locked  --make_and_hold: held-->         held   (made or found, held by its identity)
//   locked  --make_and_hold: changed-->      locked (a folder new at the look now holds another's files)
//   locked  --make_and_hold: failed-->       locked (it could not be made or opened)
//   locked  --make_and_hold: busy/lock_failed--> free (another installer holds the folder itself)
//   locked  --make_and_hold: moved-->        lost   (the path leads elsewhere than the folder looked at)
//   held    --mark: needed and written-->    marked (a complete installation the run leaves as it is: held)
//   held/marked --list: another changes it--> listing --list--> writing
//   held/marked --list: listed or not-->     writing (the run writes its files)
//   held/marked --write_unlisted-->          writing (a run that lists nothing)
//   writing --end_check: all as installed--> writing
//   writing --end_check: files not as installed--> unfinished (kept with the mark, listed in it)
//   writing --complete-->                    complete (the mark gone)
//   held.. --still_here: elsewhere-->        lost   (the path leads to another folder now)
//   held.. --remove_made: the run's folder-->  locked (what the run wrote deleted, mark and all; the
//                                            folder too unless another process put entries there)
//   held.. --abandon-->                      as it was (a complete installation changed in nothing
//                                            loses the mark; any other mark stays)
//   any     --release-->                     free
//
// It keeps what it holds (the lock, the look, the folder's identity from its making on, the
// folders it made above it, whether it marked and listed the folder, whether it deleted files)
// and decides and deletes only from that: a path read again can lead elsewhere (a link
// re-pointed, a folder renamed away and made again). Main thread.
#include "core/files/FILE_held_folder.h"
#include "core/files/FILE_lock.h"
#include "core/files/FILE_made_parents.h"
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_folder_lock.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_known_installs.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct INS_engine_state;

class INS_run_folder {
public:
    enum class state : std::uint8_t {
        free,        // nothing held
        locked,      // the folder's lock is held, and the look taken under it
        held,        // the folder exists and is held itself: the run may write there
        marked,      // ... and this run marked it as an installation in progress
        listing,     // ... and the run waits for another installer that changes the list
        writing,     // ... and the run is past the list (on it or not): it writes its files
        unfinished,  // the end check found files not as installed: the mark keeps them
        complete,    // every file as installed, the mark gone
        lost,        // the path no longer leads to the folder held: the run writes there no more
    };
    // How make_and_hold ended.
    enum class entry : std::uint8_t {
        held,         // the run may write there
        busy,         // another installer holds the folder itself; nothing is held any more
        lock_failed,  // the folder's own lock could not be taken; nothing is held any more
        changed,      // a folder that was new at the look holds another's files now
        failed,       // the folder could not be made or opened
        moved,        // the path no longer leads to the folder looked at: lost
    };

    // Takes the folder's lock (absolute, ending in '/'), opens the folder once (its last name not
    // followed as a link) and holds it by its identity, and looks at what it holds, letting go of
    // whatever was held before. A folder that is not there is held once made.
    [[nodiscard]] FILE_lock_result lock(const std::string& folder, UTL_err_code* out_code = nullptr);
    // Once locked: goes on in the folder looked at while the path still leads to it (moved when
    // not); makes the folder when it was not there (and the folders above it) under a temporary
    // name, renamed to its name only while nothing is there, and holds it. On changed, refusal
    // says why (translated, naming the folder); on failed, out_code and failed_file() say what
    // could not be made or opened.
    [[nodiscard]] entry make_and_hold(std::string* refusal = nullptr, UTL_err_code* out_code = nullptr);
    // Whether the path still leads to the folder held; one that leads elsewhere moves to lost, for
    // good. False while nothing is held (free, locked, lost).
    [[nodiscard]] bool still_here();
    // Deletes the folder this run made (what the run wrote into it, known by what is held, never
    // through a link), then the empty folders it made above it; *parents_removed has their count.
    // Any other folder stays (0). FILE_ERR_NOT_WRITTEN_KEPT: another process put entries into it
    // (deletion->not_written), which stay, with the folder and those above it; what the run wrote
    // is gone, the mark with it. FILE_ERR_MOVED_AWAY: the path no longer leads to the folder made,
    // and nothing was deleted. Otherwise as FILE_delete_dir_tree.
    [[nodiscard]] UTL_err_code remove_made(FILE_tree_deletion* deletion = nullptr, int* parents_removed = nullptr);
    // Whether the folder held was deleted (by another process: it is in no folder any more).
    bool folder_deleted() const { return m_held.deleted(); }
    // Lets everything go: the locks, the folder.
    void release();

    // ---- Once held: the mark, the list, the end --------------------------------------------------
    // Marks the folder as an installation in progress before the run's first file, so that a run
    // ended by a signal, a crash or a power loss, or one that ends with files missing, is finished
    // by the next start: a folder without a complete installation always, a complete one when the
    // run changes files of it (stopped half way, it is half old and half new). The mark keeps the
    // scenery the engine installs and, for a usage_choice of 0 or 1 (a new installation's), that
    // choice; else the one an earlier run's mark holds. On failure out_path has the mark's file.
    [[nodiscard]] UTL_err_code mark(const INS_engine_state& engine, int usage_choice, std::string* out_path = nullptr);
    // Puts the folder on the list of installations, one try a call, without blocking while another
    // installer changes the list (the wait is bounded): waiting, then listed or unlisted (with
    // list_reason(), empty for a folder the list never holds), and the run writes from then on.
    [[nodiscard]] INS_listing::state list(INS_engine_state& engine);
    const std::string& list_reason() const { return m_list_reason; }
    // The run goes on without putting the folder on the list.
    void write_unlisted();
    // Deletes the files the comparison marked obsolete (INS_delete_obsolete_files) and makes the
    // folders of the installation again; the abandoned run knows then that it changed the folder.
    [[nodiscard]] UTL_err_code delete_obsolete(INS_engine_state& engine, std::string* undeleted = nullptr);
    // The obsolete files that delete_obsolete left because they lie outside the folder (behind a
    // link the user made to a folder elsewhere), as shown.
    const std::vector<std::string>& left_outside() const { return m_left_outside; }
    // Before the run says it is complete: every file of the installation as the run left it. The
    // files that are not are kept with the mark (written when the run had none), so that the run
    // that finishes the installation fetches them and never keeps them as the user's; the run
    // ends unfinished. A mark that cannot be written is logged.
    [[nodiscard]] INS_missing_files end_check(const INS_engine_state& engine);
    // The run installed every file (and wrote its last files): the mark goes, whether this run
    // wrote it or found it. 0, or the code of the failed removal.
    [[nodiscard]] UTL_err_code complete();
    // The run stops before its end: a complete installation that it marked and changed nothing of
    // yet is complete still, and loses the mark; any other mark stays for the run that finishes it.
    void abandon(const INS_engine_state& engine);
    // After remove_made: takes the folder off the list when this run put it there. False when the
    // list could not be changed (another installer holds it: nobody waits for it to take a folder
    // that is gone off it).
    [[nodiscard]] bool unlist_removed(INS_engine_state& engine);

    // This run marked the folder, and the mark is there still.
    bool marked() const { return m_marked; }
    // The folder is on the list (this run put it there, or found it there).
    bool listed() const { return m_listed; }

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
    // The path leads elsewhere now: the run writes there no more.
    void lose();
    // Undoes a making that went no further: the folder only while empty, then those above it.
    void unmake();
    // The folder exists and is held (held or a state after it).
    bool holding() const;
    // Writes the mark (keeping what an earlier run's mark holds but the scenery).
    [[nodiscard]] UTL_err_code write_mark(const INS_engine_state& engine, int usage_choice, std::string* out_path);

    state m_state = state::free;
    INS_folder_lock m_lock;
    FILE_held_folder m_held;
    std::string m_folder;
    std::string m_failed_file;
    INS_folder_content m_looked = INS_folder_content::absent;
    bool m_made = false;
    FILE_made_parents m_parents;
    bool m_marked = false;           // this run marked the folder, and the mark is there
    bool m_marked_complete = false;  // ... although it held a complete installation (an update)
    bool m_deleted_files = false;    // the run went to delete obsolete files
    std::optional<INS_listing> m_listing;
    bool m_listed = false;
    bool m_removed = false;  // remove_made deleted what the run wrote, the mark with it
    std::string m_list_reason;
    std::vector<std::string> m_left_outside;
};

// What a run says when the path no longer leads to the folder it was installing into (translated,
// naming the folder): it stopped, and nothing was deleted.
std::string INS_folder_moved_text(const std::string& folder);
// What a run says of obsolete files it left because they lie behind a link (left: as shown;
// translated, naming them), or "" when it left none.
std::string INS_left_behind_link_text(const std::vector<std::string>& left);
// What a run says when the folder it was installing into was deleted by another process while it
// wrote there (translated, naming the folder).
std::string INS_folder_deleted_text(const std::string& folder);
// What a run says when the mark of an unfinished installation could not be removed at its end
// (translated, naming the mark's file and why).
std::string INS_mark_not_removed_text(const std::string& folder, UTL_err_code code);
