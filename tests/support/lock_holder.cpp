#include "tests/support/lock_holder.h"

#include "core/files/FILE_lock.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace talvor_test {

lock_holder::lock_holder(const std::string& path)
{
    // The shell's one process holds the lock that `flock` took on its descriptor, and becomes the
    // sleep: ending that process ends the lock, with nothing left behind.
    std::vector<std::string> args = {"/bin/sh", "-c", "exec 9>>\"$1\" && flock -x 9 && exec sleep 3600", "sh", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    const auto limit = std::chrono::steady_clock::now() + k_prompt_limit;
    while (std::chrono::steady_clock::now() < limit) {
        FILE_lock probe;
        const FILE_lock_result r = probe.take(path, false);
        if (r == FILE_lock_result::busy) {
            m_holds = true;
            return;
        }
        // Taken by the probe before the holder: let go, and look again.
        probe.release();
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void lock_holder::let_go()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_holds = false;
}

}  // namespace talvor_test
