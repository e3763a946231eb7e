#pragma once
// Screenshots, dumps of the interface, and the frame-rate file of "monitor fps".
#include "core/CLI/CLI_base.h"

#include <string>
#include <vector>

class CLI_execution_context;

// "screenshot" [<string>]: asks the capture for one picture and waits until it is written. A name
// that would leave the output folder, a program without capture, or a picture that does not come
// within k_timeout seconds ends the command with an error line.
class cli_take_screenshot : public CLI_command {
public:
    static constexpr double k_timeout = 10.0;
    cli_take_screenshot(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    // The screenshot of a failed expectation.
    cli_take_screenshot(CLI_output_pipe* pipe, const std::string& name);
    void step() override;
    bool is_done() override;

    std::string m_name;
    bool m_requested = false;
    bool m_given_up = false;
};

// "dump text_boxes", "dump buttons".
void CLI_dump_text_boxes(CLI_output_pipe* pipe, std::vector<std::string>* words);
void CLI_dump_buttons(CLI_output_pipe* pipe, std::vector<std::string>* words);

// Ends the context's monitoring and writes frames per simulated second to "Output/<name>.fps".
void CLI_write_fps_file_now(CLI_execution_context& context);
