#pragma once
// A folder that files are written into by what it is, not by its name: an open descriptor of it,
// shared by every copy, and the path it is shown by. Each path below it is reached one name at a
// time relative to that descriptor: neither a link above the folder pointed elsewhere nor the
// folder renamed away and another made at its name leads a write anywhere but into the folder
// held, and the last name of a path is never followed as a link (a link in a file's place is
// replaced, its target untouched). A folder inside that the user replaced by a link (a scenery
// folder moved to another disk) is followed, as the user meant it.
// Each operation that opens, renames or makes a folder on the way asks the fault hook (FILE_ops.h)
// with the full path it shows, as the path-based operations do; unlink() and stat() do not. Each
// fails as the system does: -1 with errno set. Any thread.
#include "core/files/FILE_written.h"

#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>

// An open descriptor, closed with its owner.
class FILE_fd {
public:
    FILE_fd() = default;
    explicit FILE_fd(int fd) : m_fd(fd) {}
    ~FILE_fd() { reset(); }
    FILE_fd(FILE_fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FILE_fd& operator=(FILE_fd&& other) noexcept;
    FILE_fd(const FILE_fd&) = delete;
    FILE_fd& operator=(const FILE_fd&) = delete;

    int get() const { return m_fd; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

class FILE_root {
public:
    // None: every operation fails with EBADF.
    FILE_root() = default;
    // The folder (absolute, ending in '/') that the path leads to now, links above it followed as
    // the name follows them. One that cannot be opened gives a root whose every operation fails
    // with the reason it could not.
    [[nodiscard]] static FILE_root open(const std::string& folder);
    // A descriptor of a folder held already (duplicated: the caller keeps its own), shown as folder;
    // what is made through it is noted in written when one is given.
    [[nodiscard]] static FILE_root share(int fd, const std::string& folder,
                                         std::shared_ptr<FILE_written> written = nullptr);

    // Whether a folder was given (open() was called), whether it could be opened or not.
    bool given() const { return !m_folder.empty(); }
    bool is_open() const { return m_dir && m_dir->fd >= 0; }
    // The path it is shown by, ending in '/'.
    const std::string& folder() const { return m_folder; }
    // A path that leads to the open folder itself whatever its own path leads to now (the kernel's
    // name of the descriptor, ending in '/'), for the file layer's functions that take a path:
    // names below it are looked up from the open folder. Only while it is open (asserted). It
    // names the descriptor, which the last copy of this root closes: kept longer than every copy,
    // it leads to whatever this process opens next under that number.
    std::string look_path() const;
    // The path of a file below it, as shown.
    std::string path_of(const std::string& relative) const { return m_folder + relative; }
    // Whether the full path lies below the folder as shown; *relative gets the rest.
    bool holds(const std::string& path, std::string* relative = nullptr) const;

    // Opens the file at relative ("a/b/c.txt"; "" the folder itself) with the flags (close-on-exec
    // and no-follow added), making its missing folders first when make_folders is set. The
    // descriptor, or -1. A file that O_CREAT makes (not one found there) is noted as written.
    [[nodiscard]] int open_file(const std::string& relative, int flags, unsigned mode = 0,
                                bool make_folders = false) const;
    // Opens the folder at relative ("" the folder itself) to read or sync it. A folder inside that
    // the user replaced by a link is followed, its own last name too. The descriptor, or -1.
    [[nodiscard]] int open_folder(const std::string& relative) const;
    // Renames one file below it over another (a link in the target's place is replaced, never
    // followed). 0 or -1.
    [[nodiscard]] int rename(const std::string& from, const std::string& to) const;
    // Removes a file below it (a link as itself). 0 or -1.
    [[nodiscard]] int unlink(const std::string& relative) const;
    // Makes the folder at relative and the missing folders on its way; one there already (or a
    // link the user put there, followed) is fine. 0 or -1.
    [[nodiscard]] int make_folder(const std::string& relative) const;
    // The record of what the run wrote (FILE_written) that each file and folder made through this
    // root is noted in; null when nothing is.
    FILE_written* written() const { return m_written.get(); }
    // What is at relative, a link as itself. 0 or -1.
    [[nodiscard]] int stat(const std::string& relative, struct stat& out) const;
    // The folder that holds relative, opened, and the last name of relative; its folders made on
    // the way when make_folders is set. 0 or -1.
    [[nodiscard]] int open_folder_of(const std::string& relative, bool make_folders, FILE_fd& out_folder,
                                     std::string& out_name) const;

private:
    struct descriptor {
        ~descriptor();
        int fd = -1;
        int open_errno = EBADF;
    };
    std::shared_ptr<const descriptor> m_dir;
    std::shared_ptr<FILE_written> m_written;
    std::string m_folder;
};
