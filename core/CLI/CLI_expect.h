#pragma once
// Waits and expectations of the test shell, and the one report of every expectation's outcome.
#include "core/CLI/CLI_base.h"

#include <functional>
#include <string>
#include <vector>

// Writes the outcome on the pipe. A failure also counts against the run (a non-zero exit),
// raises an error alert with the test's context, and, when scripts run, has the script session
// take an "Expected ..." screenshot and skip to the next test, subtest, end or quit.
void CLI_report_expectation(CLI_output_pipe* pipe, const std::string& expected, const std::string& found,
                            bool succeeded, double elapsed);
// The command's words on the pipe, then the report.
void CLI_echo_and_report(CLI_output_pipe* pipe, const std::vector<std::string>& words, const std::string& expected,
                         const std::string& found, bool succeeded, double elapsed);

// Waits until its predicate holds, or reports once its time-out (seconds; -1 none) has passed.
class cli_await_predicate : public CLI_command {
public:
    cli_await_predicate(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    bool is_done() override;
    void report_timeout();

    std::function<bool()> m_predicate;
    double m_timeout = -1;
    std::string m_description;
    std::string m_failure_text;

protected:
    // Word 3 of "wait ui|text <name>" [<float>]; fills the time-out, the texts of its report.
    std::string waited_name(const std::vector<std::string>& words, const std::string& before, const std::string& after);
};

// "wait ui <string>" [<float>]: a controller of that debug name exists (visible or not).
class cli_wait_screen : public cli_await_predicate {
public:
    cli_wait_screen(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};

// "wait text <string>" [<float>]: the text search finds something.
class cli_wait_text : public cli_await_predicate {
public:
    cli_wait_text(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};

// "wait gone <string>" [<float>]: the text search finds nothing any more (a page left, a
// question answered, a progress text replaced).
class cli_wait_gone : public cli_await_predicate {
public:
    cli_wait_gone(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};

// "expect ui <string>" [visible|hidden], "expect ui <string> popped_out", "expect text <string>"
// [visible|hidden]: run once.
void CLI_expect_ui(CLI_output_pipe* pipe, std::vector<std::string>* words);
void CLI_expect_ui_popped_out(CLI_output_pipe* pipe, std::vector<std::string>* words);
void CLI_expect_text(CLI_output_pipe* pipe, std::vector<std::string>* words);

// The file name a failure's screenshot gets: the text without / \ < > : " | ? * ~.
std::string CLI_strip_separators(const std::string& text);
