#pragma once
// Exclusive locks between processes: flock on a lock file. The kernel drops a lock when the
// process that holds it ends, however it ends, so a killed run never leaves a stale one; the
// descriptor is close-on-exec, so a program started meanwhile never holds a lock of ours.
#include "core/types/UTL_err.h"

#include <string>

enum class FILE_lock_result { taken, busy, failed };

// Called with a lock file's path: by a sweep (FILE_lock::remove_if_unheld) while it holds an unheld
// file's lock, before it deletes the file; by a take that finds its file held by another.
using FILE_lock_hook = void (*)(const std::string& path);
// For tests that put a take in the moment of a sweep. Each returns the hook it replaces.
FILE_lock_hook FILE_set_lock_sweep_hook(FILE_lock_hook hook);
FILE_lock_hook FILE_set_lock_found_held_hook(FILE_lock_hook hook);

class FILE_lock {
public:
    FILE_lock() = default;
    ~FILE_lock() { release(); }
    FILE_lock(FILE_lock&& other) noexcept;
    FILE_lock& operator=(FILE_lock&& other) noexcept;
    FILE_lock(const FILE_lock&) = delete;
    FILE_lock& operator=(const FILE_lock&) = delete;

    // Takes the lock of the file at the path (made, empty, when missing; a link there is refused).
    // wait: until the holder lets go; else another holder gives busy at once. removable: release
    // deletes the file, so that lock files named after things that come and go do not pile up;
    // a taker that finds its file deleted under it takes the new one instead, and one that finds
    // it held by a sweep (which deletes it in a moment) is not busy: it takes the file that the
    // path names once the sweep is done. failed: the file
    // could not be made or locked, with the code in out_code. A lock held already is released first.
    [[nodiscard]] FILE_lock_result take(const std::string& path, bool wait, bool removable = false,
                                        UTL_err_code* out_code = nullptr);
    bool held() const { return m_fd >= 0; }
    // Deletes the removable lock file at the path when no process holds it (one a killed holder
    // left): true when it went. It is deleted only while this process holds its lock and the path
    // still names the file locked, as release does, so a taker never loses a lock to it: one that
    // opened the file before it went finds it gone once it gets the lock, and takes a new one.
    // The sweep holds the folder of the file shared meanwhile (a flock on the folder), which tells
    // a taker that finds the file held that the holder is a sweep; a file in a folder that a
    // taker holds alone for that look is left for the next sweep.
    static bool remove_if_unheld(const std::string& path);
    const std::string& path() const { return m_path; }
    void release();

private:
    int m_fd = -1;
    std::string m_path;
    bool m_removable = false;
};
