#pragma once
// Another process on a run's path, for tests of the run's hold on its folder: once, at the Nth
// file operation that it counts, it renames the folder away ("A/inst" to "A/away") and puts a
// folder of the user's at the path, or points the link on the way ("L", to "A") at the user's
// other folder ("B"), or does what it is given instead (saves a file into the run's folder). Any
// thread may ask it.
#include "core/files/FILE_ops.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>

namespace talvor_test {

struct path_adversary {
    static inline std::mutex mutex;
    static inline std::string parent;  // holds A/, B/ and the link L
    static inline bool swap = true;
    static inline int act_at = 0;  // 0: only counts
    static inline int seen = 0;
    static inline bool acted = false;
    static inline std::function<void(const std::string&)> put_users_folder;  // fills the folder given
    static inline std::function<bool(const std::string&)> counts;            // the operations it counts
    static inline std::function<void()> instead;                             // an act of its own

    static int fault(FILE_operation, const char* path)
    {
        if (counts && !counts(path)) return 0;
        const std::lock_guard lock(mutex);
        if (++seen != act_at) return 0;
        act();
        return 0;
    }
    // Acts at once, whatever it counted: at a moment the test chooses (a page that waits for its
    // user).
    static void act_now()
    {
        const std::lock_guard lock(mutex);
        act();
    }
    static void act()
    {
        acted = true;
        std::error_code ec;
        if (instead) instead();
        else if (swap) {
            std::filesystem::rename(parent + "A/inst", parent + "A/away", ec);
            std::filesystem::create_directories(parent + "A/inst", ec);
            put_users_folder(parent + "A/inst/");
        } else {
            std::filesystem::remove(parent + "L", ec);
            std::filesystem::create_directory_symlink("B", parent + "L", ec);
        }
    }
    path_adversary(const std::string& p, bool s, int n, std::function<void(const std::string&)> users,
                   std::function<bool(const std::string&)> counted = {})
    {
        parent = p;
        swap = s;
        act_at = n;
        seen = 0;
        acted = false;
        put_users_folder = std::move(users);
        counts = std::move(counted);
        instead = nullptr;
        FILE_set_fault_hook(&fault);
    }
    // Acts with act at the Nth operation it counts.
    path_adversary(const std::string& p, int n, std::function<void()> act,
                   std::function<bool(const std::string&)> counted = {})
        : path_adversary(p, true, n, {}, std::move(counted))
    {
        instead = std::move(act);
    }
    ~path_adversary()
    {
        FILE_set_fault_hook(nullptr);
        instead = nullptr;
    }
    path_adversary(const path_adversary&) = delete;
    path_adversary& operator=(const path_adversary&) = delete;
};

}  // namespace talvor_test
