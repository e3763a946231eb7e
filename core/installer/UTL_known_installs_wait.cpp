/*
 * Turns a lock that is tried without blocking into a wait with a bound, leaving the pause between
 * tries to the caller. Each poll of an unfinished wait tries the lock first and looks at the
 * elapsed time only when it is busy. The wait is announced once, at the word delay or the bound,
 * whichever comes first. An ending other than success leaves a code and a reason for the caller to
 * read.
 */
#include "core/installer/UTL_known_installs_wait.h"

#include "core/files/FILE_paths.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

UTL_tunable g_list_wait_seconds("install/list_wait_seconds", 5, 60.0f);
UTL_tunable g_list_wait_word_seconds("install/list_wait_word_seconds", 5, 3.0f);

namespace {

constexpr const char* k_lock_suffix = ".lock";

// The list the lock guards, as the user knows it.
std::string list_of(const std::string& lock_path)
{
    const std::size_t n = std::char_traits<char>::length(k_lock_suffix);
    // Only the length is checked, not the ending: "a.txt.lock" (10 characters) gives "a.txt",
    // while a path of five characters or fewer comes back whole.
    return lock_path.size() > n ? lock_path.substr(0, lock_path.size() - n) : lock_path;
}

// Said where a person reads a run nobody watches, and where the log keeps it.
void say(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    UTL_log(UTL_LOG_WARNING, "INS", "%s", text.c_str());
}

}  // namespace

std::string UTL_known_installs_lock_path()
{
    if (g_command_line.has_option("--no_known_installs")) return {};
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (folder.empty()) return {};
    return folder + INS_known_installs_file + k_lock_suffix;
}

std::string UTL_known_installs_wait_text()
{
    return TRN_translate("Waiting for another installer to finish changing the list of installations.");
}

// The clock runs from here, not from the first poll, so a delay between the two counts against the
// bound.
UTL_known_installs_wait::UTL_known_installs_wait(std::string lock_path)
    : m_path(std::move(lock_path)), m_started_usec(UTL_usec_now())
{
}

double UTL_known_installs_wait::seconds_waited() const
{
    return static_cast<double>(UTL_usec_now() - m_started_usec) / 1e6;
}

UTL_known_installs_wait::state UTL_known_installs_wait::poll()
{
    // A finished wait never tries the lock again, so later polls cannot repeat a message or
    // replace the reason.
    if (m_state != state::waiting) return m_state;
    UTL_err_code code = 0;
    switch (m_lock.take(m_path, false, false, &code)) {
    case FILE_lock_result::taken:
        if (m_said) UTL_log(UTL_LOG_INFO, "INS", "The list of installations is free again.");
        return m_state = state::taken;
    case FILE_lock_result::failed:
        m_code = code;
        // Unlike a timeout, this names the lock file itself and is not printed here; the caller
        // has to show it.
        m_reason = m_path + ": " + FILE_get_error_text(code);
        return m_state = state::failed;
    case FILE_lock_result::busy: break;
    }
    const double waited = seconds_waited();
    // A negative setting counts as 0: one busy try, then the timeout.
    const double bound = std::max(0.0, static_cast<double>(g_list_wait_seconds.get_float()));
    // A wait that ran out is said as a wait before it is said to have failed, however seldom it
    // was polled.
    if (!m_said && (waited >= bound || waited >= static_cast<double>(g_list_wait_word_seconds.get_float()))) {
        m_said = true;
        say(UTL_known_installs_wait_text() + " (" + list_of(m_path) + ")");
    }
    if (waited >= bound) {
        m_code = UTL_err_from_errno_system(ETIMEDOUT);
        m_reason = TRN_format2(TRN_translate("Another installer did not finish changing the list of installations "
                                             "%1:file% within %2:number% seconds."),
                               list_of(m_path), std::to_string(static_cast<long long>(std::lround(bound))));
        say(m_reason);
        return m_state = state::timed_out;
    }
    return m_state;
}
