#pragma once
// Script files, the built-in commands of the shell in their registration order, and where a
// script stands (test, subtest, label).
#include "core/CLI/CLI_session.h"

#include <functional>
#include <string>
#include <vector>

struct cli_test_context {
    std::string m_test;
    std::string m_subtest;
    std::string m_label;
    std::string m_test_errors;
    std::string m_subtest_errors;
    // Expectations that failed: a run with any ends with a non-zero status.
    int m_failures = 0;
    static cli_test_context& get();
};

// The commands, in the order CLI_init calls these: output, waits and monitoring; the UI test
// commands; commands, screenshots, labels, test structure, scripts, help and comments.
void CLI_register_base_commands();
void CLI_register_ui_commands();
void CLI_register_script_commands();

// How deep scripts may start scripts (a script that starts itself stops there).
constexpr int k_cli_max_script_depth = 8;

// Queues each script named in the value ("&&" between names) on the script session. With the
// preference "_cli_script_deadline" (seconds, 0 for none) the scripts get that long in all.
void CLI_queue_ui_scripts(const std::string& option_value);

// A run that a test runner bounds fails in the script, not in the runner: once its seconds have
// passed on its clock while the script session still has work, the command at the head fails
// with its script line and what was on screen, the rest of the scripts is dropped (the failure's
// screenshot is still taken), and the program is asked to quit.
class cli_script_deadline : public CLI_object {
public:
    cli_script_deadline(double seconds, std::function<double()> clock);
    void poll() override;

private:
    double m_seconds;
    std::function<double()> m_clock;
    double m_start;
    bool m_passed = false;
    bool m_quit_requested = false;
};
// The callback of "script <string>": word 2 is the path. Started from a console pipe (the
// command line's scripts, or a script inside one), an unreadable or bad script ends the program;
// started from a telnet client (or a script it started), it is reported on that pipe and nothing
// is queued. A client's script lines count against what the client may have waiting, and scripts
// nest at most k_cli_max_script_depth deep.
void CLI_run_script(CLI_output_pipe* pipe, std::vector<std::string>* words);
// The script session, made on first use with a console pipe of its own.
CLI_session& CLI_script_session();
void CLI_delete_script_session();

// "wait <float>": done once its time has passed since it started.
class cli_wait : public CLI_command {
public:
    using CLI_command::CLI_command;
    bool is_done() override;
    double m_duration = 0;
};

// "wait frames <int>": holds the queue for that many frames; the shell runs once a frame, so it
// ends only while frames are drawn.
class cli_wait_frames : public CLI_command {
public:
    using CLI_command::CLI_command;
    bool is_done() override { return m_seen++ >= m_frames; }
    int m_frames = 0;

private:
    int m_seen = 0;
};

// "label <string>" [<float>]: labels the output that follows; with a duration, also shows the
// label big on screen and holds the queue until the time has passed.
class cli_label : public CLI_command {
public:
    cli_label(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override;
    void cancel() override;

    std::string m_label;
    void* m_banner = nullptr;
    double m_end_time = 0;
    bool m_printed = false;
};
