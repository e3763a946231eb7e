#pragma once
// "replay <string>": plays a recording through the interaction recorder.
#include "core/CLI/CLI_base.h"

#include <string>
#include <vector>

// Loads the recording in its first step (one that cannot be read fails the run, as a failed
// expectation does); done once the recorder neither counts down to a playback nor plays one.
class cli_replay_interactions : public CLI_command {
public:
    cli_replay_interactions(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override;

    std::string m_path;
    int m_steps = 0;
};
