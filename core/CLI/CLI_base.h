#pragma once
// The test shell's core: the registry of command syntaxes, the typed argument words, the
// tokenizer and matcher, the command and factory classes, and the objects polled once a frame.
// Main thread only; nothing is locked.
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLI_output_pipe;

// Something that works once per frame (the telnet server, its connections, execution contexts).
// Construction joins the polled set; destruction leaves it, also in the middle of a walk.
class CLI_object {
public:
    CLI_object();
    virtual ~CLI_object();
    CLI_object(const CLI_object&) = delete;
    CLI_object& operator=(const CLI_object&) = delete;
    virtual void poll() = 0;
};

// One command waiting in, or running at the head of, an execution context's queue.
class CLI_command {
public:
    CLI_command(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    virtual ~CLI_command() = default;
    CLI_command(const CLI_command&) = delete;
    CLI_command& operator=(const CLI_command&) = delete;
    // Once per frame while at the head of its queue.
    virtual void step() {}
    virtual bool is_done() = 0;
    // The context dies with this command still queued or running: give back what it holds
    // (a pressed button or key, a held binding). Then it is deleted without finishing.
    virtual void cancel() {}

    std::string m_line;       // the words joined with single blanks
    CLI_output_pipe* m_pipe;  // not owned
    // The script file and line the command came from; empty and 0 for a typed command.
    std::string m_script;
    int m_script_line = 0;
    double m_start_time = -9.0e9;  // negative: not started
};

using CLI_command_list = std::vector<std::unique_ptr<CLI_command>>;

class CLI_command_factory {
public:
    virtual ~CLI_command_factory() = default;
    virtual CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) = 0;
};

// Makes exactly one T from (pipe, words).
template <class T>
class CLI_simple_factory : public CLI_command_factory {
public:
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override
    {
        CLI_command_list out;
        out.push_back(std::make_unique<T>(pipe, words));
        return out;
    }
};

using CLI_simple_callback = void (*)(CLI_output_pipe* pipe, std::vector<std::string>* words);

// A command that runs its callback once and is done in the frame it starts.
class CLI_simple_command : public CLI_command {
public:
    CLI_simple_command(CLI_output_pipe* pipe, std::vector<std::string> words, CLI_simple_callback callback);
    void step() override;
    bool is_done() override { return true; }

    std::vector<std::string> m_args;
    CLI_simple_callback m_callback;
};

class CLI_simple_command_factory : public CLI_command_factory {
public:
    explicit CLI_simple_command_factory(CLI_simple_callback callback) : m_callback(callback) {}
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override;

private:
    CLI_simple_callback m_callback;
};

// ---- Typed argument words ("<int>", "<float>", "<string>") ------------------------------------
class CLI_token_handler {
public:
    virtual ~CLI_token_handler() = default;
    // Clears the list, then adds the typed word itself when it is a valid value.
    virtual void add_completions(const std::string& type_word, const std::string& typed,
                                 std::vector<std::string>& candidates);
    virtual bool matches(const std::string& type_word, const std::string& typed) = 0;
};

class CLI_simple_token_handler : public CLI_token_handler {};

// A whole decimal, hexadecimal (0x) or octal (leading 0) number that fits an int.
class int_token_handler : public CLI_simple_token_handler {
public:
    bool matches(const std::string& type_word, const std::string& typed) override;
};

// A whole floating-point number; infinities and NaN are refused.
class float_token_handler : public CLI_simple_token_handler {
public:
    bool matches(const std::string& type_word, const std::string& typed) override;
};

// Any word, the empty one included.
class string_token_handler : public CLI_simple_token_handler {
public:
    bool matches(const std::string& type_word, const std::string& typed) override;
};

// A registered syntax; the factory belongs to the registry.
struct CLI_command_entry {
    std::vector<std::string> syntax;
    std::string help;
    CLI_command_factory* factory = nullptr;
};

// The longest time a command waits, holds or shows something: one day.
constexpr double k_cli_max_seconds = 86400.0;
// Seconds from a word the grammar accepted as "<float>", read as a double and never more than
// k_cli_max_seconds (1e39 would be infinite in single precision, and a wait for it never ends).
double CLI_seconds(const std::string& word);

// ---- The shell's life -------------------------------------------------------------------------
// True when the command line holds "--testing", "--script" or "--ui_script".
bool CLI_allowed();
// Token handlers, the telnet server and every command, in their fixed order.
void CLI_init();
// One frame of every shell object.
void CLI_per_frame();
// Closes the telnet server and its connections.
void CLI_shutdown();
// Forgets everything the shell built (the registry included), so a test starts afresh.
void CLI_reset();

// ---- Registration -------------------------------------------------------------------------------
void CLI_register_command(const std::string& syntax, std::unique_ptr<CLI_command_factory> factory,
                          const std::string& help);
void CLI_register_simple_command(const std::string& syntax, CLI_simple_callback callback, const std::string& help);
// A "press" syntax: its commands come from the keyboard commands' maker (CLI_hooks.h).
void CLI_register_key_command(const std::string& syntax, const std::string& help);
void CLI_register_token_handler(const std::string& type_word, CLI_token_handler* handler);
void CLI_register_token_handlers();
std::vector<CLI_command_entry> CLI_list_commands();

// ---- Grammar -------------------------------------------------------------------------------------
// Splits the text into words (quotes, backslash escapes); complete, when asked, is true when the
// text ended after a finished word.
void CLI_tokenize(const std::string& text, std::vector<std::string>& words, bool* complete = nullptr);
bool CLI_word_matches(const std::string& syntax_word, const std::string& typed);
void CLI_word_completions(const std::string& syntax_word, const std::string& typed,
                          std::vector<std::string>& candidates);
// The factory of the one syntax the line completes, or null; always fills the completion
// candidates. canonical, when given, receives the typed words with every abbreviated literal
// written out in full, so commands that look at their words see the syntax, not the abbreviation.
CLI_command_factory* CLI_find_command(const std::string& line, std::vector<std::string>& candidates,
                                      std::vector<std::string>* canonical = nullptr);
// The text between two double quotes.
std::string CLI_quote(const std::string& text);
// The longest beginning that a and b share.
std::string CLI_common_prefix(const std::string& a, const std::string& b);
