#pragma once
// The command line, parsed once at start-up into one store that every subsystem reads.
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

class command_line_options {
public:
    // Fills the store from the whole command line (without the program's name), then handles the
    // informational options, which may end the process.
    void parse(const std::string& text);
    // The grammar alone: fills the store, prints nothing, never exits.
    void parse_text(const std::string& text);

    bool has_option(const std::string& key) const;
    // The value; empty when absent or given without "=".
    std::string get_option(const std::string& key) const;
    // The value of "--pref:<key>=<value>", when the command line has one (the last wins) and it
    // is of the type of the key's setting (UTL_settings.h).
    // Read preferences through UTL_get_pref, which puts this override first.
    std::optional<std::string> pref_override(const std::string& key) const;

    // Prints what an informational option asks for and ends the process (status 0, or 1 when
    // the option was misused); returns during a normal run.
    void handle_info_options() const;
    // The same without ending the process: -1 for a normal run, otherwise the exit status. What
    // was asked for goes to out; the explanation of a misused option goes to err.
    int print_info_options(std::ostream& out, std::ostream& err) const;

    // Whether a prompt of this kind (8: alert kinds 2 and 3; 9: other alerts; 10: the cancel
    // question) is answered without being shown.
    bool should_skip_dialog(int kind) const;
    // True when the preference files must be neither loaded nor saved.
    bool is_automated_run() const;

    // The text that was parsed (later parses replace it).
    const std::string& text() const { return m_text; }
    const std::map<std::string, std::string>& options() const { return m_options; }
    void clear();

    // argv[1..] joined into one command-line text; an element with white space is quoted
    // (after the first "=" when it has one), so the parser gives it back whole.
    static std::string join_arguments(int argc, const char* const* argv);

    // The usage text of "--help".
    static std::string usage_text();

private:
    std::map<std::string, std::string> m_options;
    std::string m_text;
};

extern command_line_options g_command_line;
