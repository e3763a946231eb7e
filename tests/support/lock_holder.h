#pragma once
// Another process that holds an exclusive flock on a file, as a stopped installer would: the
// system's `flock` program started on the file, holding it until the test lets go (or the
// object goes). The constructor returns once the lock is held.
#include <string>
#include <sys/types.h>

namespace talvor_test {

class lock_holder {
public:
    explicit lock_holder(const std::string& path);
    ~lock_holder() { let_go(); }
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;
    // The holder took the lock (within k_prompt_limit).
    bool holds() const { return m_holds; }
    // Ends the holder; the kernel drops its lock with it.
    void let_go();

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

}  // namespace talvor_test
