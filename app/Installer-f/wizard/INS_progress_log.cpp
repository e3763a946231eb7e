#include "app/Installer-f/wizard/INS_progress_log.h"

#include "core/types/UTL_log.h"

std::string INS_progress_shown(const ins_step_driver& driver, bool transferring)
{
    const wizard_func* step = driver.current();
    std::string shown = step ? step->get_name() : std::string();
    if (transferring) {
        const std::string& subtitle = driver.page().subtitle;
        shown += ": " + subtitle.substr(0, subtitle.find('\n'));
    }
    return shown;
}

bool INS_progress_log::frame(std::uint64_t now_usec, int percent, const std::string& shown)
{
    // A page that waits for the user would repeat the same line every second: log a change only.
    if ((percent == m_percent && shown == m_shown) || now_usec - m_last_usec < 1000000) return false;
    m_last_usec = now_usec;
    m_percent = percent;
    m_shown = shown;
    UTL_log(UTL_LOG_INFO, "INS", "Update progress: %d%%, %s", percent, shown.c_str());
    return true;
}
