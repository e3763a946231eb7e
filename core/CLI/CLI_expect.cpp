// Waits, expectations and the report of their outcome.
#include "core/CLI/CLI_expect.h"

#include "core/CLI/CLI_capture.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_queries.h"
#include "core/CLI/CLI_session.h"
#include "core/CLI/CLI_testing.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_string.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A command not yet started has a negative start time and counts as 0 seconds old.
double elapsed_of(const CLI_command& c) { return c.m_start_time < 0 ? 0 : CLI_elapsed_time() - c.m_start_time; }

// The grammar has already checked that the word is a finite number, exponents included.
double timeout_of(const std::vector<std::string>& words) { return words.size() == 4 ? CLI_seconds(words[3]) : -1.0; }

// The window of the first controller with that name, or null.
gui_widget_controller* window_named(const std::string& name)
{
    const CLI_controller_list found = CLI_find_controllers_by_name(name);
    // When several controllers share the name, only the first one found decides.
    return found.empty() ? nullptr : CLI_window_controller_of(found.front());
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    // Quotes are not put back: the words "click" and "Save as" come out as: click Save as.
    for (std::size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
    return line;
}

// The script session's command that writes on this pipe now, when it came from a script file:
// a typed command, or one of another session, has none.
const CLI_command* script_command_on(const CLI_output_pipe* pipe)
{
    const CLI_session* script = CLI_current_script_session();
    const CLI_command* current = script ? script->m_current : nullptr;
    return current && current->m_pipe == pipe && !current->m_script.empty() ? current : nullptr;
}

// One line of what the interface showed, each text quoted on one line and cut to a readable length.
std::string visible_texts_line()
{
    constexpr std::size_t k_most_texts = 60;
    constexpr std::size_t k_longest_text = 80;
    const std::vector<std::string> texts = CLI_visible_texts();
    std::string line = "Visible texts:";
    if (texts.empty()) line += " none";
    for (std::size_t i = 0; i < texts.size() && i < k_most_texts; ++i) {
        // A copy, because line breaks and tabs are turned into spaces here to keep the report on
        // one line.
        std::string text = texts[i];
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (text.size() > k_longest_text) {
            // The limit counts bytes. If a three-byte character covers bytes 79 to 81, byte 80 is
            // a continuation byte, so the cut moves back to 79 and the whole character is left
            // out. The index is valid because the text is longer than the limit.
            std::size_t cut = k_longest_text;
            // Never in the middle of a UTF-8 sequence.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text = text.substr(0, cut) + "...";
        }
        line += (i ? ", " : " ") + CLI_quote(text);
    }
    // With 75 texts, 60 are listed and the line ends in "and 15 more".
    if (texts.size() > k_most_texts) line += UTL_string_printf(" and %zu more", texts.size() - k_most_texts);
    return line;
}

}  // namespace

// Drops the characters that have a special meaning in paths, so that an expectation can serve as a
// screenshot name: Expected "Save" visible becomes Expected Save visible. They are removed, not
// replaced, so two different texts can give the same name.
std::string CLI_strip_separators(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (std::string("/\\<>:\"|?*~").find(c) == std::string::npos) out += c;
    return out;
}

// A success writes one line and changes nothing else. A failure is written to the pipe, counted,
// kept for the summary and shown as an alert, in that order; if a script session exists, it is
// then given a screenshot to run and the words to skip to.
void CLI_report_expectation(CLI_output_pipe* pipe, const std::string& expected, const std::string& found,
                            bool succeeded, double elapsed)
{
    if (succeeded) {
        pipe->printf("Test succeeded: found %s\n", found.c_str());
        return;
    }
    // An elapsed time of exactly 0 stands for a check made on the spot and leaves out the "after
    // ... seconds" part; waits pass their limit instead. A label set by the script is named in the
    // message.
    cli_test_context& t = cli_test_context::get();
    std::string line;
    if (t.m_label.empty())
        line = elapsed == 0
                   ? UTL_string_printf("Test failed: expected %s, but found %s\n", expected.c_str(), found.c_str())
                   : UTL_string_printf("Test failed: expected %s, but found %s after %.1f seconds\n", expected.c_str(),
                                       found.c_str(), elapsed);
    else
        line = elapsed == 0 ? UTL_string_printf("Test failed: during \"%s\", expected %s, but found %s\n",
                                                t.m_label.c_str(), expected.c_str(), found.c_str())
                            : UTL_string_printf(
                                  "Test failed: during \"%s\", expected %s, but found %s after %.1f "
                                  "seconds.\n",
                                  t.m_label.c_str(), expected.c_str(), found.c_str(), elapsed);
    // Passed as an argument and not as the format, because the line holds texts from the script
    // and the screen, and a percent sign in them would be read as a conversion.
    pipe->printf("%s", line.c_str());
    // A script's line names its file and line, as a compiler names a faulty line, with what was
    // on screen instead of what was expected.
    const CLI_command* from_script = script_command_on(pipe);
    if (from_script) {
        pipe->printf("%s:%d: expected %s, but found %s\n", from_script->m_script.c_str(), from_script->m_script_line,
                     expected.c_str(), found.c_str());
        pipe->printf("%s\n", visible_texts_line().c_str());
    }
    // Flushed before the alert, which may run frames, so the reader of the pipe has the failure by
    // then.
    pipe->flush();
    ++t.m_failures;
    // Kept for the summary that "end" writes.
    (t.m_subtest.empty() ? t.m_test_errors : t.m_subtest_errors) += line;

    std::string context;
    // Inside test "A" and subtest "B" this gives "In test: A > B". Outside a test it stays empty.
    if (!t.m_test.empty()) context = "In test: " + t.m_test + (t.m_subtest.empty() ? "" : " > " + t.m_subtest);
    const std::string title = t.m_label.empty() ? "Test failed!" : "Test failed during \"" + t.m_label + "\"!";
    // Copied: the alert may run frames of its own, in which the command can end.
    const std::string script_path = from_script ? from_script->m_script : std::string();
    if (from_script)
        MACIBM_alert(title, "Expected " + expected, "But found " + found, context, 1, script_path.c_str(),
                     from_script->m_script_line);
    else MACIBM_alert(title, "Expected " + expected, "But found " + found, context, 1, "core/CLI/CLI_testing", 271);

    // The session is asked for again here because the alert may have run frames since the first
    // lookup. The condition is only that a script session exists, so a failure reported on another
    // pipe also sets these fields.
    if (CLI_session* script = CLI_current_script_session()) {
        // The script session's own pipe: the failing command's may be a client that goes away.
        script->m_run_first = std::make_unique<cli_take_screenshot>(script->m_pipe,
                                                                    CLI_strip_separators("Expected " + expected));
        script->m_skip_until = {"test", "subtest", "end", "quit"};
    }
}

void CLI_echo_and_report(CLI_output_pipe* pipe, const std::vector<std::string>& words, const std::string& expected,
                         const std::string& found, bool succeeded, double elapsed)
{
    // The words are echoed for successes too, so each outcome line follows the command it belongs
    // to.
    pipe->printf("%s\n", joined(words).c_str());
    CLI_report_expectation(pipe, expected, found, succeeded, elapsed);
}

// ---- Waits -------------------------------------------------------------------------------------

cli_await_predicate::cli_await_predicate(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words)
{
}

// The limit is tested before the condition, so a condition that comes true too late still fails:
// with a limit of 5, the predicate is asked at 5.0 seconds but no longer at 5.1. A limit of -1
// waits without end. Running out of time also returns true, since the command is over either way;
// only the report tells the two apart.
bool cli_await_predicate::is_done()
{
    if (m_timeout != -1 && elapsed_of(*this) > m_timeout) {
        // With either text unset, the wait ends quietly at its limit and no failure is counted.
        if (!m_description.empty() && !m_failure_text.empty()) report_timeout();
        return true;
    }
    // Without a predicate the answer stays false, so only the limit can end the wait.
    return m_predicate && m_predicate();
}

// Sets up what the wait commands share and returns the name for their predicate. Of four words,
// the third is the name and the fourth the limit; with three there is no limit. The description is
// built from before, the quoted name and after.
std::string cli_await_predicate::waited_name(const std::vector<std::string>& words, const std::string& before,
                                             const std::string& after)
{
    const std::string name = words.size() > 2 ? words[2] : std::string();
    m_timeout = timeout_of(words);
    m_failure_text = "it was missing";
    m_description = before + CLI_quote(name) + after;
    return name;
}

void cli_await_predicate::report_timeout()
{
    m_pipe->printf("%s\n", m_line.c_str());
    // Passes the limit, not the measured time, so a wait of 5 seconds reads "after 5.0 seconds"
    // even if the check came a little later.
    CLI_report_expectation(m_pipe, m_description, m_failure_text, false, m_timeout);
}

cli_wait_screen::cli_wait_screen(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_await_predicate(pipe, words)
{
    const std::string name = waited_name(words, "Screen ", " visible");
    // The name is captured by value, as the local variable is gone by the time is_done() calls the
    // predicate.
    m_predicate = [name] { return !CLI_find_controllers_by_name(name).empty(); };
}

cli_wait_text::cli_wait_text(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_await_predicate(pipe, words)
{
    const std::string name = waited_name(words, "text ", " in the widget hierarchy");
    // The tree is searched afresh on each call, so a text that appears in a later frame is found.
    m_predicate = [name] {
        CLI_widget_list found;
        CLI_find_widgets_by_text(name, found);
        return !found.empty();
    };
}

cli_wait_gone::cli_wait_gone(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_await_predicate(pipe, words)
{
    const std::string name = waited_name(words, "text ", " gone from the widget hierarchy");
    // Must come after waited_name(), which sets "it was missing" and would overwrite this text.
    m_failure_text = "it was still there";
    m_predicate = [name] {
        CLI_widget_list found;
        CLI_find_widgets_by_text(name, found);
        // A text that was not there to begin with counts as gone, so the wait ends at its first
        // check.
        return found.empty();
    };
}

// ---- Expectations ------------------------------------------------------------------------------

void CLI_expect_ui(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    // Relies on at least three words; the handler does not check the count itself.
    const std::string& name = (*words)[2];
    // The words are written out in full by the matcher, so "vis" arrives as "visible".
    const bool want_visible = words->size() == 3 || (*words)[3] == "visible";
    gui_widget_controller* window = window_named(name);
    const bool shown = window && CLI_windows().is_visible(window);
    // Tells a hidden window from a name no window was found for, so the report shows which of the
    // two it was.
    const std::string found = CLI_quote(name) + " " + (shown ? "visible" : window ? "hidden" : "not in WC hierarchy");
    const std::string expected = CLI_quote(name) + " " + (want_visible ? "visible" : "hidden");
    // A missing window counts as not shown. Expecting "hidden" therefore succeeds for a name that
    // does not exist, and the report then says "not in WC hierarchy".
    CLI_echo_and_report(pipe, *words, expected, found, want_visible == shown, 0);
}

void CLI_expect_ui_popped_out(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& name = (*words)[2];
    gui_widget_controller* window = window_named(name);
    const bool shown = window && CLI_windows().is_visible(window);
    // Asked only for a window that exists and is visible, so the hook is not called with null and
    // a hidden window does not count as popped out.
    const bool popped = shown && CLI_windows().is_popped_out(window);
    const std::string found = CLI_quote(name) + (popped  ? " popped out"
                                                 : shown ? " visible, but not popped out"
                                                         : " not visible");
    // The found text has three forms, so a failure shows whether the window was missing from view
    // or merely still in place.
    CLI_echo_and_report(pipe, *words, CLI_quote(name) + " popped out", found, popped, 0);
}

void CLI_expect_text(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& name = (*words)[2];
    // With no fourth word the text is expected to be visible; a fourth word other than "visible"
    // asks for its absence.
    const std::string state = words->size() < 4 ? std::string("visible") : (*words)[3];
    const bool want_visible = state == "visible";
    CLI_widget_list matches;
    CLI_find_widgets_by_text(name, matches);
    // True when presence and wish agree. Two matches with "visible" wanted compare false with true
    // and succeed; no match compares true with true and fails; no match with absence wanted
    // compares true with false and succeeds.
    const bool succeeded = matches.empty() != want_visible;
    if (!succeeded) {
        // These details go to the program's own stdout, not to the pipe that carries the test
        // report. When the text was expected to be absent, the addresses identify the widgets that
        // still show it.
        std::printf("Found %zu matching widgets\n", matches.size());
        for (const gui_widget* w : matches) std::printf("%p\n", static_cast<const void*>(w));
        std::fflush(stdout);
    }
    const std::string found = CLI_quote(name) + (matches.empty() ? " not" : "") + " in widget hierarchy";
    CLI_echo_and_report(pipe, *words, CLI_quote(name) + " " + state, found, succeeded, 0);
}
