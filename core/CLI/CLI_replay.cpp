#include "core/CLI/CLI_replay.h"

#include "core/testing/interaction_recorder.h"

cli_replay_interactions::cli_replay_interactions(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_path(words.size() > 1 ? words[1] : std::string())
{
}

void cli_replay_interactions::step()
{
    if (m_steps++ == 0) interaction_recorder::instance().load_recording(m_path);
}

bool cli_replay_interactions::is_done()
{
    const interaction_recorder& r = interaction_recorder::instance();
    return m_steps > 0 && !r.is_playing() && !r.is_replay_pending();
}
