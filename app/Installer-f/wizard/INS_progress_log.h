#pragma once
// The update's progress line in the log: what the page shows (the whole update's percent and the
// step, and while files come what the page says of the time left and the rate), written at most
// once a second and only when it changed, so a page that waits for the user does not repeat it.
#include "app/Installer-f/wizard/ins_step_driver.h"

#include <cstdint>
#include <string>

// The line's text for the driver's page: the step's name, and while files come the first line of
// the page's subtitle.
std::string INS_progress_shown(const ins_step_driver& driver, bool transferring);

class INS_progress_log {
public:
    // One frame at now_usec on the run's clock: logs "Update progress: N%, SHOWN" when a second has
    // passed since the last line and the percent or the text differs from it. True when it logged.
    bool frame(std::uint64_t now_usec, int percent, const std::string& shown);

private:
    std::uint64_t m_last_usec = 0;
    int m_percent = -1;
    std::string m_shown;
};
