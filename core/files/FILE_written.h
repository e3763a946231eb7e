#pragma once
// What a run wrote into the folder it holds, known by each entry's identity (its device, its
// inode and, where the file system keeps them, its generation and the time it was born), never by
// its name: a file that another process put at a name the run wrote is not the run's, and one the
// run wrote keeps its identity when it is renamed into place. A deletion of what the run wrote
// asks this, and leaves whatever it does not hold. Shared by the held folder and every root it
// gives out; any thread.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <tuple>

class FILE_written {
public:
    // Notes the entry open as fd, which this run made.
    void note_fd(int fd);
    // Notes the entry `name` of the folder open as dir (a link as itself), which this run made.
    void note_at(int dir, const std::string& name);
    // Whether the entry `name` of the folder open as dir is one this run made.
    bool holds_at(int dir, const std::string& name) const;

private:
    struct identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t born_sec = 0;  // 0 where the file system keeps no birth time
        std::uint32_t born_nsec = 0;
        std::uint32_t generation = 0;  // 0 where the file system tells none
        bool operator<(const identity& o) const
        {
            return std::tie(device, inode, generation, born_sec, born_nsec) <
                   std::tie(o.device, o.inode, o.generation, o.born_sec, o.born_nsec);
        }
    };
    static bool read(int dir, const char* name, int flags, identity& out);

    mutable std::mutex m_lock;
    std::set<identity> m_entries;
};
