#include "core/CLI/CLI_replay.h"

#include "core/CLI/CLI_expect.h"
#include "core/testing/interaction_recorder.h"

cli_replay_interactions::cli_replay_interactions(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_path(words.size() > 1 ? words[1] : std::string())
{
}

void cli_replay_interactions::step()
{
    if (m_steps++ != 0) return;
    std::string error;
    if (interaction_recorder::instance().load_recording(m_path, &error)) return;
    // What the script checks next was to come from the replay: a recording that cannot be read
    // fails the run like an expectation, and a script goes on at its next test.
    CLI_report_expectation(m_pipe, "the recording " + CLI_quote(m_path) + " to play", error, false, 0);
}

bool cli_replay_interactions::is_done()
{
    const interaction_recorder& r = interaction_recorder::instance();
    return m_steps > 0 && !r.is_playing() && !r.is_replay_pending();
}
