#pragma once
// Where the shell's commands run and write: output pipes (the console, a telnet client),
// execution contexts with their queues, and sessions with a line editor, history and Tab
// completion. Main thread only.
#include "core/CLI/CLI_base.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CLI_output_pipe {
public:
    virtual ~CLI_output_pipe() = default;
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // The line under edit changed from old_text to new_text; the cursor ends after new_text.
    virtual void replace_line(const std::string& old_text, const std::string& new_text) = 0;
    virtual void bell() = 0;
    virtual void flush() = 0;
};

// Standard output, flushed after every write, and the log under "CLI".
class CLI_stdout_pipe : public CLI_output_pipe {
public:
    void printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void replace_line(const std::string&, const std::string&) override {}
    void bell() override {}
    void flush() override;
};

// Where a script's line stands in its file, for the commands it makes.
struct cli_script_line {
    std::string path;
    int line = 0;
};

struct cli_pending_call {
    CLI_command_factory* factory;  // the registry's
    std::vector<std::string> words;
    CLI_output_pipe* pipe;
    cli_script_line from;
};

// A queue of commands run one after the other, the head once per frame until it is done; a
// poll runs every command that finishes at once, up to k_max_commands_per_frame.
class CLI_execution_context : public CLI_object {
public:
    // Commands that finish at once still leave the frame to the rest of the program after this
    // many (a script that starts itself, a long file).
    static constexpr std::size_t k_max_commands_per_frame = 64;

    CLI_execution_context() = default;
    // Queued commands are cancelled (they give back held input) and deleted.
    ~CLI_execution_context() override;
    void enqueue(CLI_command_factory* factory, CLI_output_pipe* pipe, std::vector<std::string> words,
                 cli_script_line from = {});
    void poll() override;
    // Nothing queued, pending or running.
    bool idle() const { return m_queue.empty() && m_pending.empty(); }
    std::size_t waiting() const { return m_queue.size() + m_pending.size(); }

    bool m_fps_on = false;
    double m_fps_start = 0;
    int m_fps_frames = 0;
    std::string m_fps_name;
    std::deque<std::unique_ptr<CLI_command>> m_queue;
    std::deque<cli_pending_call> m_pending;
    CLI_command* m_current = nullptr;
    std::vector<std::string> m_skip_until;
    std::unique_ptr<CLI_command> m_run_first;

private:
    void refill();
    void drop_head();
};

// A context with a pipe, a line editor and history.
class CLI_session : public CLI_execution_context {
public:
    // Bounds that keep a client that never ends its line, or types for ever, from exhausting memory.
    static constexpr std::size_t k_max_line = 4096;
    static constexpr std::size_t k_max_history = 256;

    explicit CLI_session(CLI_output_pipe* pipe);
    // Matches and queues one line; false (after saying why on the pipe) when it matches no command.
    bool execute_line(const std::string& line);
    // Matches one line without queueing it: the factory and the words to queue, or false after
    // the same message as execute_line.
    bool match_line(const std::string& line, CLI_command_factory** factory, std::vector<std::string>* words);
    // One key: a byte, or 28 to 31 for the arrows left, right, up, down.
    void handle_char(int key);

    const std::string& edit_text() const { return m_history[m_edit_line]; }
    std::size_t cursor() const { return m_cursor; }

    CLI_output_pipe* m_pipe;
    std::vector<std::string> m_history{std::string()};
    std::size_t m_edit_line = 0;
    std::size_t m_cursor = 0;

private:
    void enter();
    void complete();
    void trim_history();
};

// Redraws the edited line when the scope ends, then moves the cursor back to the target.
class cli_line_redraw {
public:
    cli_line_redraw(CLI_session& session, long target = -1);
    ~cli_line_redraw();
    cli_line_redraw(const cli_line_redraw&) = delete;
    cli_line_redraw& operator=(const cli_line_redraw&) = delete;

private:
    CLI_session& m_session;
    std::string m_saved;
    long m_target;
};

// The session of script files; null until the first script runs.
CLI_session* CLI_current_script_session();
