#pragma once
// The wait for the lock of the known-installations list while another installer changes it (or
// sits stopped holding it). It never blocks: a window polls it once a frame and goes on drawing, a
// run without one polls it with a short pause. The wait has a bound, and once it has lasted a few
// seconds it is said on standard error and in the log, so that nobody waits in silence.
#include "core/files/FILE_lock.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_tunable.h"

#include <cstdint>
#include <string>

// Seconds a change of the list waits for the lock before it fails (named setting
// "install/list_wait_seconds", 60), and seconds before the wait is said
// ("install/list_wait_word_seconds", 3).
extern UTL_tunable g_list_wait_seconds;
extern UTL_tunable g_list_wait_word_seconds;

// The lock file beside the list ("talvor_install_11.txt.lock" in the local application-data
// folder); empty when the list is not kept (--no_known_installs, no such folder).
std::string UTL_known_installs_lock_path();

class UTL_known_installs_wait {
public:
    enum class state { waiting, taken, timed_out, failed };

    // Starts the wait's clock for the lock file at the path.
    explicit UTL_known_installs_wait(std::string lock_path);

    // Tries the lock once without blocking. The first try past the word delay says that the run
    // waits; past the bound the wait is over (timed_out, said as well), as it is when the lock
    // file cannot be made or locked (failed). Taken, timed_out and failed stay as they are.
    [[nodiscard]] state poll();
    state current() const { return m_state; }
    // Another installer holds the list for longer than a moment: the page says so.
    bool said() const { return m_said; }
    // The lock, held once taken, for the change of the list that follows.
    FILE_lock& lock() { return m_lock; }
    const std::string& lock_path() const { return m_path; }
    // Why the wait failed, for the user (translated), and its code.
    const std::string& reason() const { return m_reason; }
    UTL_err_code code() const { return m_code; }

private:
    double seconds_waited() const;

    std::string m_path;
    std::uint64_t m_started_usec = 0;
    state m_state = state::waiting;
    bool m_said = false;
    FILE_lock m_lock;
    std::string m_reason;
    UTL_err_code m_code = 0;
};

// The text that says the wait (translated), as the page and the standard error show it.
std::string UTL_known_installs_wait_text();
