#pragma once
// A folder held by what it is rather than by its name: an open descriptor of it and its identity
// (device and inode), taken when the folder was made. A name read again may lead elsewhere (a
// link above it pointed at another folder, the folder renamed away and another made in its
// place); what is held does not. So a deletion works inside the held folder, entry by entry
// relative to its descriptor, never through a link and never in a folder that only bears the
// name.
#include "core/files/FILE_ops.h"
#include "core/files/FILE_root.h"
#include "core/types/UTL_err.h"

#include <memory>
#include <string>
#include <sys/types.h>

class FILE_held_folder {
public:
    FILE_held_folder() = default;
    ~FILE_held_folder() { release(); }
    FILE_held_folder(const FILE_held_folder&) = delete;
    FILE_held_folder& operator=(const FILE_held_folder&) = delete;

    // Opens the folder that the path (absolute, ending in '/') leads to now, links above it
    // followed as the name follows them; the folder itself must not be a link. Lets go of one held
    // before.
    [[nodiscard]] UTL_err_code hold(const std::string& folder);
    // Makes the folder (absolute, ending in '/'; the folder above it exists) where nobody else can
    // take it: under a temporary name beside it, opened, then renamed to its name only while
    // nothing is there. Held then. EEXIST: something is at the name already, or at the temporary
    // name (nothing made, nothing held). Asks the fault hook as the folder's making. Where the file
    // system cannot rename without replacing (renameat2 answers EINVAL: some network ones), the
    // folder is made at its name and opened by that name: not exclusive then, for another process
    // may put its own folder there between the two, and that one is held.
    [[nodiscard]] UTL_err_code make(const std::string& folder);
    bool held() const { return m_fd >= 0; }
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }
    // A path that leads to the held folder whatever its own path leads to now, for the file
    // layer's functions that take a path; only while a folder is held (asserted). It names the
    // descriptor, so it leads there only until release(), hold() or make() closes it: kept
    // longer, it leads to whatever this process opens next under that number.
    std::string look_path() const;
    // The held folder to write into, shown as folder; none while nothing is held.
    // What is made through it is noted as written by this run.
    FILE_root root(const std::string& folder) const
    {
        return held() ? FILE_root::share(m_fd, folder, m_written) : FILE_root();
    }
    // Whether the path leads to the held folder now (its last name not followed as a link).
    bool is_at(const std::string& folder) const;
    // Whether the held folder was deleted (it is still open, but in no folder any more).
    bool deleted() const;
    // Deletes what this run wrote into the held folder (the files and folders made through its
    // root() and noted by note_written, known by their identity), each folder the run made only once
    // it is empty, links never followed, folders on other file systems kept, the deletion's last file
    // last; then the folder itself, only while the path still leads to it. What the run did not
    // write stays, with the folders above it and the held folder: FILE_ERR_NOT_WRITTEN_KEPT, and
    // deletion->not_written names it. FILE_ERR_MOVED_AWAY: the path leads elsewhere now, and the
    // held folder is left as it is, nothing in it deleted.
    [[nodiscard]] UTL_err_code delete_written(const std::string& folder, FILE_tree_deletion* deletion = nullptr);
    // Notes the entry `name` directly in the held folder, which this run wrote by a path (the
    // folder's look_path()), as written.
    void note_written(const std::string& name) const;
    void release();

private:
    [[nodiscard]] UTL_err_code adopt(int fd);

    int m_fd = -1;
    // What this run wrote into the folder, from its holding on.
    std::shared_ptr<FILE_written> m_written;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Empties the folder open as `dir` (shown in paths and to the fault hook as `shown`, ending in
// '/'), entry by entry relative to it, as FILE_delete_dir_tree does: 0 when it is empty now,
// FILE_ERR_OTHER_FILE_SYSTEM_KEPT when only folders on other file systems stay (the deletion's
// last file with them), else the failure that stopped it.
[[nodiscard]] UTL_err_code FILE_empty_folder_at(int dir, const std::string& shown, FILE_tree_deletion& deletion);

// What a deletion of a held folder returns when its path no longer leads to it.
inline constexpr UTL_err_code FILE_ERR_MOVED_AWAY = UTL_make_err(UTL_ERR_PROGRAM, 20062);
// What a deletion of what a run wrote returns when entries that the run did not write stayed.
inline constexpr UTL_err_code FILE_ERR_NOT_WRITTEN_KEPT = UTL_make_err(UTL_ERR_PROGRAM, 20063);
