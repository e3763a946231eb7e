#pragma once
// The lock a run holds on an installation folder for as long as it may write there (a new
// installation, an update, a resumed one, a change of scenery), so that two installers never work
// in one folder at once: the second one is told that the first is at work, and changes nothing.
//
// The lock files live in the data folder ("talvor_folder_locks/"), not in the installation, so
// that nothing of the lock ever shows among the installation's files. Each is named after what
// makes the folder the same folder under any of its names: the path as given (absolute and
// normal), its place (the identity of the nearest folder above it that exists, and the names
// below that) and, once it exists, the folder's own identity. So a folder reached through a link,
// or through a bind mount of a folder above it, is locked as one, and so is a folder that does
// not exist yet: whoever makes it holds its place and its path. A place is named from the folders
// that exist when the lock is taken, so it changes once the folders above are made; the path as
// given and the folder's own identity do not. A run that makes the folder takes that one too,
// before it writes there, and a run that finds it taken leaves the folder alone.
// The locks are flock locks, taken without waiting; the kernel drops them when the process ends.
// A run deletes its lock files when it lets go, and each take deletes those that nobody holds (a
// killed run's), so they never pile up. A lock that cannot be taken is a failure that names its
// file: a run never works in a folder it could not lock.
#include "core/files/FILE_lock.h"
#include "core/types/UTL_err.h"

#include <string>
#include <sys/types.h>

class INS_folder_lock {
public:
    // Takes the lock of the folder (absolute, ending with "/"), releasing one held before. busy:
    // another process holds it; failed: a lock file or their folder could not be made or opened
    // (the code in out_code, the file in failed_file()); neither holds anything.
    [[nodiscard]] FILE_lock_result take(const std::string& folder, UTL_err_code* out_code = nullptr);
    // Once the run holds the folder open (it made it, or found it): takes the lock of that
    // folder's identity as well, unless held already (one taken at take() for what the path led
    // to then, and that is another folder, is let go). busy: another run holds the folder;
    // failed: no lock was held, or the folder's could not be taken (the code in out_code, 0 when
    // none was held; the file in failed_file()). Either way nothing is held any more, and the run
    // writes nothing there.
    [[nodiscard]] FILE_lock_result hold_folder(dev_t device, ino_t inode, UTL_err_code* out_code = nullptr);
    // After a failure: the file (or folder) that could not be made or opened.
    const std::string& failed_file() const { return m_failed_file; }
    // Lets the folder go: taken again, it is free for anyone.
    void release();
    bool held() const { return m_place.held(); }

private:
    FILE_lock_result failed_at(const std::string& file, UTL_err_code code, UTL_err_code* out_code);

    FILE_lock m_name;
    FILE_lock m_place;
    FILE_lock m_identity;
    std::string m_identity_id;  // whose identity m_identity holds
    std::string m_folder;       // as given to take
    std::string m_locks;        // the folder of the lock files
    std::string m_failed_file;
};

// What a run says when another installer holds the folder (translated; names the folder).
std::string INS_folder_busy_text(const std::string& folder);
// The result code of such a run.
UTL_err_code INS_folder_busy_code();
// What a run says when the folder's lock could not be taken (translated; names the folder, the
// lock file and the system's reason). The run changes nothing there and ends with the code.
std::string INS_folder_lock_failed_text(const std::string& folder, const std::string& file, UTL_err_code code);
