// Named commands run from the test shell.
#include "core/CLI/CLI_execute.h"

#include "core/CLI/CLI_hooks.h"
#include "core/ui/cmnd_mgr.h"

#include <cstdlib>

cli_execute_command::cli_execute_command(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_command(words.size() > 1 ? cmnd_mgr::get().find_command(words[1]) : 0),
      m_duration(words.size() > 2 ? CLI_seconds(words[2]) : 0.0)
{
}

void cli_execute_command::step()
{
    // The first step begins the command; once the clock has left the start time, each later step
    // continues it.
    if (m_held && CLI_elapsed_time() != m_start_time) {
        cmnd_mgr::get().continue_command(m_command);
    } else {
        cmnd_mgr::get().begin_command(m_command);
        m_held = true;
    }
}

bool cli_execute_command::is_done()
{
    const double elapsed = m_start_time < 0 ? 0 : CLI_elapsed_time() - m_start_time;
    // With no duration given the limit is 0, so the first check already ends the command.
    if (elapsed < m_duration) return false;
    // Ends the command through cancel(), which clears m_held so that a second call does not end it
    // twice.
    cancel();
    return true;
}

void cli_execute_command::cancel()
{
    if (m_held) cmnd_mgr::get().end_command(m_command);
    m_held = false;
}
