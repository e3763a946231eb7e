// Script files and the shell's built-in commands.
//
// Sections: test context; built-in commands (callbacks, wait, label); the registration table;
// the script session and the script runner (with the pipes that tell a script's origin and
// depth, and a client's cap on waiting commands).
#include "core/CLI/CLI_testing.h"

#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_keyboard.h"
#include "core/CLI/CLI_telnet.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_settings.h"
#include "core/types/UTL_string.h"
#include "platform/QORVIS_main_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Who started a chain of scripts: the command line, a telnet client (by its serial number), or
// any other session.
constexpr std::uint64_t k_origin_command_line = 0;
constexpr std::uint64_t k_origin_other = UINT64_MAX;

// The pipe of the lines a script queues: the console, marked with who started the chain of
// scripts and how deep this one is, so that a script it starts in turn is judged as its origin
// is (only the command line's scripts may end the program, a client's count against its cap).
class cli_script_pipe : public CLI_stdout_pipe {
public:
    cli_script_pipe(std::uint64_t origin, int depth) : m_origin(origin), m_depth(depth) {}
    const std::uint64_t m_origin;
    const int m_depth;
};
// The script runner: the session of script files and what its scripts write on. Members go in
// the reverse order of their ending: the deadline first, the session's own pipe last.
struct cli_script_runner {
    std::unique_ptr<CLI_stdout_pipe> pipe;
    std::unique_ptr<CLI_session> session;
    // Console pipes of the command line's scripts: they live until the process ends.
    std::vector<std::unique_ptr<CLI_stdout_pipe>> console_pipes;
    // One pipe per origin and depth; queued commands point at them, so they live as long as the
    // script session unless nothing points at them any more.
    std::map<std::pair<std::uint64_t, int>, std::unique_ptr<cli_script_pipe>> script_pipes;
    // The command line's scripts' deadline, when the preferences set one.
    std::unique_ptr<cli_script_deadline> deadline;
};
cli_script_runner s_runner;

// The names of the "press" keys, in the keyboard commands' table order.
const char* const k_rule = "+-------------------------------------------------------------------------------\n";

// ---- Built-in callbacks ------------------------------------------------------------------------

void echo(CLI_output_pipe* pipe, std::vector<std::string>* words) { pipe->printf("%s\n", (*words)[1].c_str()); }

void do_nothing(CLI_output_pipe*, std::vector<std::string>*) {}

void name_test(CLI_output_pipe*, std::vector<std::string>* words)
{
    cli_test_context& t = cli_test_context::get();
    // The words are written out in full by the matcher, so "su x" is "subtest x" here.
    if ((*words)[0].find("sub") != std::string::npos) t.m_subtest = (*words)[1];
    else t.m_test = (*words)[1];
    t.m_label.clear();
}

void end_test(CLI_output_pipe* pipe, std::vector<std::string>*)
{
    cli_test_context& t = cli_test_context::get();
    if (!t.m_subtest.empty()) {
        if (!t.m_subtest_errors.empty()) {
            t.m_test_errors += "Error(s) in subtest " + t.m_subtest + ":\n" + t.m_subtest_errors;
            t.m_subtest_errors.clear();
        }
        t.m_subtest.clear();
    } else {
        if (!t.m_subtest_errors.empty()) t.m_test_errors += t.m_subtest_errors + "\n";
        if (!t.m_test_errors.empty()) {
            pipe->printf("%s", ("Error in test " + t.m_test + ":\n").c_str());
            pipe->printf("%s", t.m_test_errors.c_str());
        }
        t.m_test_errors.clear();
        t.m_subtest_errors.clear();
        t.m_test.clear();
        t.m_subtest.clear();
    }
    t.m_label.clear();
}

void quit(CLI_output_pipe*, std::vector<std::string>*) { QORVIS_request_quit(); }

void set_output_file(CLI_output_pipe* pipe, std::vector<std::string>*)
{
    pipe->printf("ERROR: Tried to set an output file, but this session doesn't support file output.\n");
}

void help(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string filter = words->size() > 1 ? (*words)[1] : std::string();
    for (const CLI_command_entry& entry : CLI_list_commands()) {
        std::string text;
        for (const std::string& w : entry.syntax) text += w + ' ';
        if (text.find('#') != std::string::npos) continue;
        if (!filter.empty() && text.find(filter) == std::string::npos) continue;
        if (entry.help.empty()) pipe->printf("%s\n", text.c_str());
        else pipe->printf("%s- %s\n", text.c_str(), entry.help.c_str());
    }
}

class cli_wait_factory : public CLI_command_factory {
public:
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override
    {
        auto wait = std::make_unique<cli_wait>(pipe, words);
        wait->m_duration = CLI_seconds(words[1]);
        CLI_command_list out;
        out.push_back(std::move(wait));
        return out;
    }
};

class cli_wait_frames_factory : public CLI_command_factory {
public:
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override
    {
        auto wait = std::make_unique<cli_wait_frames>(pipe, words);
        wait->m_frames = std::max(0, std::atoi(words[2].c_str()));
        CLI_command_list out;
        out.push_back(std::move(wait));
        return out;
    }
};

void ui(const char* syntax, CLI_ui_slot slot, const char* help)
{
    CLI_register_command(syntax, CLI_ui_factory(slot), help);
}

// ---- Script runner -----------------------------------------------------------------------------

// The commands of the script session that came from the origin's scripts.
std::size_t waiting_from(const CLI_session& session, std::uint64_t origin)
{
    auto from = [origin](CLI_output_pipe* pipe) {
        const auto* p = dynamic_cast<cli_script_pipe*>(pipe);
        return p && p->m_origin == origin;
    };
    std::size_t n = 0;
    for (const cli_pending_call& call : session.m_pending) n += from(call.pipe);
    for (const auto& command : session.m_queue) n += from(command->m_pipe);
    return n;
}

// Forgets the pipes of clients that are gone once no queued command points at them.
void prune_script_pipes(const CLI_session& session)
{
    auto& pipes = s_runner.script_pipes;
    for (auto it = pipes.begin(); it != pipes.end();) {
        const std::uint64_t origin = it->first.first;
        const bool kept = origin == k_origin_command_line || origin == k_origin_other ||
                          CLI_find_telnet_connection(origin) || waiting_from(session, origin) > 0;
        it = kept ? std::next(it) : pipes.erase(it);
    }
}

cli_script_pipe* script_pipe(std::uint64_t origin, int depth)
{
    std::unique_ptr<cli_script_pipe>& p = s_runner.script_pipes[{origin, depth}];
    if (!p) p = std::make_unique<cli_script_pipe>(origin, depth);
    return p.get();
}

// Says on the pipe, or fatally for the command line's scripts, that a script cannot be read.
void report_unreadable(CLI_output_pipe* pipe, const std::string& path, bool fatal)
{
    if (fatal) {
        MACIBM_alert("ERROR: unable to read command line script.", path, "", "", 5, "core/CLI/CLI_testing", __LINE__);
        return;
    }
    pipe->printf("ERROR: unable to read command line script.\n%s\n", path.c_str());
}

}  // namespace

// ---- Test context ------------------------------------------------------------------------------

cli_test_context& cli_test_context::get()
{
    static cli_test_context context;
    return context;
}

// ---- wait and label ----------------------------------------------------------------------------

bool cli_wait::is_done()
{
    const double elapsed = m_start_time < 0 ? 0 : CLI_elapsed_time() - m_start_time;
    return elapsed >= m_duration;
}

cli_label::cli_label(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_label(words.size() > 1 ? words[1] : std::string())
{
    double duration = -1;
    if (words.size() == 3 && STR_is_decimal_number(words[2])) duration = CLI_seconds(words[2]);
    m_end_time = CLI_elapsed_time() + duration;
}

void cli_label::step()
{
    if (!m_printed) {
        cli_test_context::get().m_label = m_label;
        std::printf("LABEL: %s\n", m_label.c_str());
        std::fflush(stdout);
        m_printed = true;
    }
    const CLI_banner_hooks& banner = CLI_banner();
    if (m_end_time >= CLI_elapsed_time() && !(m_banner && banner.is_open(m_banner)))
        m_banner = banner.open(cli_test_context::get().m_label);
}

bool cli_label::is_done()
{
    if (!(CLI_elapsed_time() > m_end_time)) return false;
    cancel();
    return true;
}

void cli_label::cancel()
{
    if (m_banner) CLI_banner().close(m_banner);
    m_banner = nullptr;
}

// ---- Deadline ----------------------------------------------------------------------------------

cli_script_deadline::cli_script_deadline(double seconds, std::function<double()> clock)
    : m_seconds(seconds), m_clock(std::move(clock)), m_start(m_clock())
{
}

void cli_script_deadline::poll()
{
    CLI_session* session = CLI_current_script_session();
    if (!session || m_quit_requested) return;
    if (m_passed) {
        // Once the failure's screenshot is taken and nothing runs, the run ends.
        if (session->idle()) {
            QORVIS_request_quit();
            m_quit_requested = true;
        }
        return;
    }
    if (m_clock() - m_start < m_seconds || session->idle()) return;
    m_passed = true;
    const CLI_command* current = session->m_current;
    const std::string limit = UTL_string_printf("the run's deadline of %.0f seconds", m_seconds);
    const auto* wait = dynamic_cast<const cli_await_predicate*>(current);
    if (wait && !wait->m_description.empty())
        CLI_report_expectation(wait->m_pipe, wait->m_description, wait->m_failure_text + " at " + limit, false,
                               m_seconds);
    else if (current)
        CLI_report_expectation(current->m_pipe, CLI_quote(current->m_line) + " to end within " + limit,
                               "it was still running", false, m_seconds);
    else
        CLI_report_expectation(session->m_pipe, "the scripts to start within " + limit, "they had not", false,
                               m_seconds);
    // Nothing after the failure runs but its screenshot: the test's remaining lines would wait too.
    session->m_skip_until = {"quit"};
}

// ---- Registration table ------------------------------------------------------------------------

void CLI_register_base_commands()
{
    CLI_register_simple_command("echo <string>", &echo, "");
    CLI_register_command("wait <float>", std::make_unique<cli_wait_factory>(), "");
    CLI_register_command("wait frames <int>", std::make_unique<cli_wait_frames_factory>(),
                         "Waits until the given number of frames has been drawn");
    CLI_register_simple_command("monitor fps", &do_nothing, "");
    CLI_register_simple_command("monitor fps <string>", &do_nothing, "");
    CLI_register_simple_command("end monitor", &do_nothing, "");
}

void CLI_register_ui_commands()
{
    ui("wait ui <string>", CLI_UI_WAIT_UI,
       "Waits indefinitely for a screen with the given debug name to exist in the widget hierarchy");
    ui("wait ui <string> <float>", CLI_UI_WAIT_UI,
       "Waits up to the specified amount of time (in seconds) for a screen with the given debug name to exist in "
       "the widget hierarchy");
    ui("wait text <string>", CLI_UI_WAIT_TEXT,
       "Waits indefinitely for the given text to exist in the widget hierarchy");
    ui("wait text <string> <float>", CLI_UI_WAIT_TEXT,
       "Waits up to the specified amount of time (in seconds) for the given text to exist in the widget hierarchy");
    ui("wait gone <string>", CLI_UI_WAIT_GONE,
       "Waits indefinitely until the given text is gone from the widget hierarchy");
    ui("wait gone <string> <float>", CLI_UI_WAIT_GONE,
       "Waits up to the specified amount of time (in seconds) until the given text is gone from the widget hierarchy");
    ui("expect ui <string>", CLI_UI_EXPECT_UI, "");
    ui("expect ui <string> visible", CLI_UI_EXPECT_UI,
       "Fails if there is no visible widget controller with the specified debug name");
    ui("expect ui <string> hidden", CLI_UI_EXPECT_UI,
       "Succeeds if there is no visible widget controller in the hierarchy with the specified debug name");
    ui("expect ui <string> popped_out", CLI_UI_EXPECT_UI,
       "Succeeds if there is a popout window that has a widget controller with the specified debug name");
    ui("expect text <string> visible", CLI_UI_EXPECT_TEXT,
       "Fails if the specified text is not found in the widget hierarchy");
    ui("expect text <string>", CLI_UI_EXPECT_TEXT, "Shorthand for 'expect text visible'");
    ui("expect text <string> hidden", CLI_UI_EXPECT_TEXT,
       "Succeeds if the specified text is not found in the widget hierarchy");
    ui("click <string>", CLI_UI_CLICK,
       "Clicks the UI element with the specified text; if no UI element matches, we fall back to searching the "
       "help (a.k.a. hover/mouseover/popover) text");
    ui("click at <int> <int> for <float>", CLI_UI_CLICK_AT,
       "Clicks the UI at a given location for a given amount of time.");
    ui("hover at <int> <int>", CLI_UI_HOVER_AT, "Moves the pointer to a given location without pressing a button.");
    ui("check <string>", CLI_UI_CHECK,
       "Checks the checkbox with the specified text if and only if that box was previously un-checked");
    ui("uncheck <string>", CLI_UI_CHECK,
       "Un-checks the checkbox with the specified text if and only if that box was previously checked");
    ui("type <string>", CLI_UI_TYPE, "Simulates typing the indicated text, one keypress every other frame");
    ui("mash keyboard", CLI_UI_MASH,
       UTL_string_printf("Simulates typing a random string of ASCII characters, between %d and %d characters long "
                         "(inclusive)",
                         4, 50)
           .c_str());
    ui("mash keyboard <int>", CLI_UI_MASH, "Simulates typing a random string of a fixed number of ASCII characters");
    ui("pop_out <string>", CLI_UI_POP_OUT, "Pops out the specified window, if supported");
    for (const cli_key_name& k : g_cli_key_names) {
        const char* key = k.name;
        CLI_register_key_command(UTL_string_printf("press %s", key),
                                 UTL_string_printf("Simulates pressing the %s key/shortcut", key));
        CLI_register_key_command(UTL_string_printf("press %s <int>", key),
                                 UTL_string_printf("Simulates pressing the %s key/shortcut a number of times", key));
    }
    ui("dump text_boxes", CLI_UI_DUMP, "Prints the IDs of all text boxes currently in the widget hierarchy");
    ui("dump buttons", CLI_UI_DUMP,
       "Prints the button text and help text (where applicable) of all buttons currently in the widget hierarchy");
}

void CLI_register_script_commands()
{
    ui("command <string> <float>", CLI_UI_COMMAND,
       "Execute the specified command for the specified duration, in seconds");
    ui("command <string>", CLI_UI_COMMAND, "Execute the specified command instantly");
    ui("screenshot", CLI_UI_SCREENSHOT, "");
    ui("screenshot <string>", CLI_UI_SCREENSHOT,
       "Take a screenshot and save it with the filename specified (no file extension needed)");
    CLI_register_command("label <string>", std::make_unique<CLI_simple_factory<cli_label>>(),
                         "Applies a label in the output to all future expect statements for the remainder of the "
                         "(sub)test or until the next label");
    CLI_register_command("label <string> <float>", std::make_unique<CLI_simple_factory<cli_label>>(),
                         "Applies a label in the output, and also shows a big text version of the label onscreen for "
                         "the number of seconds you specify");
    CLI_register_simple_command("test <string>", &name_test, "Start a 'test' block");
    CLI_register_simple_command("subtest <string>", &name_test, "Start a subtest with a test");
    CLI_register_simple_command("end", &end_test, "End a test or subtest");
    ui("replay <string>", CLI_UI_REPLAY, "Run the recorded interactions (.ixn) file");
    CLI_register_simple_command("quit", &quit, "Exit the app");
    CLI_register_simple_command("script <string>", &CLI_run_script, "");
    CLI_register_simple_command("set_output_file <string>", &set_output_file, "");
    CLI_register_simple_command("help", &help, "Prints a list of all registered commands");
    CLI_register_simple_command("help <string>", &help, "Prints a list of all registed commands matching <string>");
    std::string comment = "#";
    for (int i = 0; i < 15; ++i) {
        comment += " <string>";
        CLI_register_simple_command(comment, &do_nothing, "");
    }
}

// ---- Scripts -----------------------------------------------------------------------------------

CLI_session& CLI_script_session()
{
    if (!s_runner.session) {
        // Its own console pipe: a telnet client that starts the first script may go away while
        // the script still writes.
        s_runner.pipe = std::make_unique<CLI_stdout_pipe>();
        s_runner.session = std::make_unique<CLI_session>(s_runner.pipe.get());
    }
    return *s_runner.session;
}

CLI_session* CLI_current_script_session() { return s_runner.session.get(); }

void CLI_delete_script_session()
{
    s_runner.deadline.reset();
    s_runner.session.reset();
    s_runner.pipe.reset();
    s_runner.console_pipes.clear();
    s_runner.script_pipes.clear();
}

void CLI_queue_ui_scripts(const std::string& option_value)
{
    const long long deadline = UTL_get_setting_int("_cli_script_deadline");
    if (deadline > 0 && !s_runner.deadline)
        s_runner.deadline = std::make_unique<cli_script_deadline>(static_cast<double>(deadline), [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        });
    std::size_t start = 0;
    while (start <= option_value.size()) {
        std::size_t end = option_value.find("&&", start);
        if (end == std::string::npos) end = option_value.size();
        const std::string piece = option_value.substr(start, end - start);
        start = end + 2;
        if (piece.empty()) continue;
        std::printf("\n\nQueueing script %s\n\n", piece.c_str());
        std::fflush(stdout);
        s_runner.console_pipes.push_back(std::make_unique<CLI_stdout_pipe>());
        std::vector<std::string> words = {"script", piece};
        CLI_run_script(s_runner.console_pipes.back().get(), &words);
    }
}

void CLI_run_script(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string path = (*words)[1];
    // Where the chain of scripts began, and how deep this one is. Only the command line's
    // scripts, and scripts they start, may end the program.
    std::uint64_t origin = k_origin_other;
    int depth = 1;
    if (const auto* p = dynamic_cast<cli_script_pipe*>(pipe)) {
        origin = p->m_origin;
        depth = p->m_depth + 1;
    } else if (dynamic_cast<CLI_stdout_pipe*>(pipe)) {
        origin = k_origin_command_line;
    } else if (const auto* client = dynamic_cast<CLI_telnet_connection*>(pipe)) {
        origin = client->m_serial;
    }
    const bool fatal = origin == k_origin_command_line;
    CLI_session& session = CLI_script_session();

    // A script that starts itself, directly or through others, stops here.
    if (depth > k_cli_max_script_depth) {
        const std::string message = UTL_string_printf("ERROR: scripts may start scripts only %d deep; %s is not run.",
                                                      k_cli_max_script_depth, path.c_str());
        pipe->printf("%s\n", message.c_str());
        if (fatal) MACIBM_alert(message, "", "", "", 4, "core/CLI/CLI_testing", __LINE__);
        return;
    }
    // A name the file reader would refuse with a fatal report is refused here, quietly.
    if (!xmap_reader::accepts_name(path)) {
        report_unreadable(pipe, path, fatal);
        return;
    }

    xmap_reader reader;
    static const std::int32_t k_versions[] = {1000, 0};
    // A file without the header is refused whole rather than losing its first lines.
    if (!reader.open(path) || !reader.check_file(file_type_text, k_versions, "CLI_SCRIPT", nullptr)) {
        report_unreadable(pipe, path, fatal);
        return;
    }

    // A client's scripts count against what the client may have waiting, as its own lines do; a
    // longer file is refused as soon as the reading passes what is left.
    std::size_t allowed = SIZE_MAX;
    if (origin != k_origin_command_line) {
        prune_script_pipes(session);
        const CLI_telnet_connection* client = CLI_find_telnet_connection(origin);
        const std::size_t waiting = waiting_from(session, origin) + (client ? client->m_session.waiting() : 0);
        allowed = CLI_telnet_connection::k_max_queued - std::min(waiting, CLI_telnet_connection::k_max_queued);
    }
    // The label line counts too.
    auto too_long = [&](std::size_t count) {
        if (count + 1 <= allowed) return false;
        pipe->printf("ERROR: %s is not run: only %zu more commands may wait for one client.\n", path.c_str(), allowed);
        return true;
    };

    // Every line is matched before any is queued, so a bad line runs none of them.
    struct matched {
        CLI_command_factory* factory;
        std::vector<std::string> words;
        int line_number;
    };
    std::vector<matched> lines;
    CLI_command_factory* label_factory = nullptr;
    std::vector<std::string> label_words;
    session.match_line("label " + CLI_quote(path), &label_factory, &label_words);
    reader.skip_blanks();
    const char* counted_to = reader.m_begin;
    int line_number = 1;
    while (!reader.at_end()) {
        if (reader.at_end_of_line()) {
            ++reader.m_cursor;
            reader.skip_blanks();
            continue;
        }
        std::string line;
        if (*reader.m_cursor == '#') {
            reader.scan_line(&line);
            continue;
        }
        // Counted as an editor counts them, so a failure can name its line.
        line_number += static_cast<int>(std::count(counted_to, reader.m_cursor, '\n'));
        counted_to = reader.m_cursor;
        reader.scan_line(&line);
        matched m{nullptr, {}, line_number};
        // The session's own message names the line on the script's pipe.
        if (!session.match_line(line, &m.factory, &m.words)) {
            std::printf("\n\n\n%s", k_rule);
            std::printf("Couldn't parse the line:\n%s\n\n", line.c_str());
            std::printf("From the file %s\n", path.c_str());
            std::printf("Check your syntax & try again\n");
            std::printf("%s\n", k_rule);
            std::fflush(stdout);
            if (fatal)
                MACIBM_alert("Couldn't parse the line:", line, UTL_string_printf("From the file %s", path.c_str()),
                             "Check your syntax & try again", 4, "core/CLI/CLI_testing", __LINE__);
            else
                pipe->printf("Couldn't parse the line:\n%s\nFrom the file %s\nCheck your syntax & try again\n",
                             line.c_str(), path.c_str());
            return;
        }
        lines.push_back(std::move(m));
        if (too_long(lines.size())) return;
    }
    reader.close();
    if (too_long(lines.size())) return;

    CLI_output_pipe* out = script_pipe(origin, depth);
    if (label_factory) session.enqueue(label_factory, out, std::move(label_words));
    for (matched& m : lines) session.enqueue(m.factory, out, std::move(m.words), {path, m.line_number});
}
