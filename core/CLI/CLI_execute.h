#pragma once
// "command <string>" [<float>]: one of the program's named commands, held for a while as if its
// key were down.
#include "core/CLI/CLI_base.h"

#include <string>
#include <vector>

class cli_execute_command : public CLI_command {
public:
    cli_execute_command(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override;
    // A command begun and not yet ended is ended, so nothing stays held.
    void cancel() override;

    int m_command = 0;
    double m_duration = 0;
    bool m_held = false;
};
