// Output pipes, execution contexts and the line editor of sessions.
//
// Sections: console pipe; execution context (queue, refill, poll); session (execute_line,
// line editor, Tab completion); line redraw.
#include "core/CLI/CLI_session.h"

#include "core/CLI/CLI_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <cstdarg>
#include <cstdio>

// ---- Console pipe ------------------------------------------------------------------------------

void CLI_stdout_pipe::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = UTL_string_vprintf(format, args);
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // Typed text never becomes a format.
    UTL_log(UTL_LOG_INFO, "CLI", "%s", text.c_str());
}

void CLI_stdout_pipe::flush()
{
    std::fflush(stdout);
    UTL_log_flush();
}

// ---- Execution context -------------------------------------------------------------------------

CLI_execution_context::~CLI_execution_context()
{
    // Commands still queued hold injected input (a pressed button, a held binding): give it back.
    for (auto& command : m_queue) command->cancel();
}

// Only appends to the pending list. The factory is not asked for commands until refill() reaches
// the call, so whatever create() looks at is looked at then, not when the line was queued.
void CLI_execution_context::enqueue(CLI_command_factory* factory, CLI_output_pipe* pipe, std::vector<std::string> words,
                                    cli_script_line from)
{
    m_pending.push_back({factory, std::move(words), pipe, std::move(from)});
}

void CLI_execution_context::refill()
{
    // Calls are expanded one at a time and only into an empty queue, which keeps commands in the
    // order they were enqueued. A factory that returns no commands is passed over. The call is
    // taken out before create() runs, so a factory may itself enqueue here.
    while (m_queue.empty() && !m_pending.empty()) {
        cli_pending_call call = std::move(m_pending.front());
        m_pending.pop_front();
        for (auto& command : call.factory->create(call.pipe, std::move(call.words))) {
            command->m_script = call.from.path;
            command->m_script_line = call.from.line;
            m_queue.push_back(std::move(command));
        }
    }
}

void CLI_execution_context::drop_head()
{
    // m_current is a bare pointer into the queue. Left set, it could equal the address of a later
    // command, which poll() would then take for one already started.
    if (m_queue.front().get() == m_current) m_current = nullptr;
    m_queue.pop_front();
}

static bool begins_with_any(const std::string& line, const std::vector<std::string>& prefixes)
{
    // A line shorter than the prefix does not match, since compare() clips at the line's end; an
    // empty prefix would match every line.
    for (const std::string& p : prefixes)
        if (line.compare(0, p.size(), p) == 0) return true;
    return false;
}

void CLI_execution_context::poll()
{
    // Skipping drops commands until one begins with a listed prefix or nothing is left: with
    // {"quit"}, the lines "wait 5", "echo a", "quit" shrink to "quit". Pending calls are expanded
    // too, because the prefix is tested against m_line, which exists only once a command has been
    // made.
    if (!m_skip_until.empty()) {
        for (;;) {
            refill();
            if (m_queue.empty() || begins_with_any(m_queue.front()->m_line, m_skip_until)) break;
            // A dropped command that already ran may hold input.
            if (m_queue.front().get() == m_current) m_queue.front()->cancel();
            drop_head();
        }
        m_skip_until.clear();
        // Put in front only after the skipping, which would otherwise drop it. It runs before the
        // command the skip stopped at, and the move leaves the pointer null, so it runs once.
        if (m_run_first) m_queue.push_front(std::move(m_run_first));
    }
    std::size_t ran = 0;
    while ((!m_queue.empty() || !m_pending.empty()) && ran++ < k_max_commands_per_frame) {
        refill();
        // Pending calls may all have expanded to nothing, so the queue must be tested again before
        // its front is used.
        if (m_queue.empty()) break;
        CLI_command* head = m_queue.front().get();
        if (head != m_current) {
            // Done once for each head, at its first step: a command that takes many frames keeps
            // its first start time and is announced once.
            m_current = head;
            head->m_start_time = CLI_elapsed_time();
            head->m_pipe->printf("Executing:     %s\n", head->m_line.c_str());
            std::fprintf(stderr, "Executing:     %s\n", head->m_line.c_str());
            std::fflush(stderr);
            const std::string& line = head->m_line;
            // The registered monitor commands do nothing themselves; their work is done here from
            // the line's text. The name starts after the 11 characters and a space, so "monitor
            // fps intro" gives "intro" and a bare "monitor fps" gives "fps_test".
            if (line.compare(0, 11, "monitor fps") == 0) {
                m_fps_name = line.size() > 12 ? line.substr(12) : std::string("fps_test");
                m_fps_on = true;
                m_fps_start = CLI_simulated_time();
                m_fps_frames = 0;
            } else if (line.compare(0, 11, "end monitor") == 0) {
                CLI_write_fps_file(*this);
            }
        }
        head->step();
        // An unfinished head stays in front and blocks everything behind it until a later poll.
        if (!head->is_done()) break;
        refill();
        drop_head();
        // The step may have asked for a skip. Leaving now lets the next poll drop commands before
        // another one is stepped.
        if (!m_skip_until.empty()) break;
    }
    // Counted once per poll, however many commands ran in it.
    if (m_fps_on) ++m_fps_frames;
}

// ---- Session -----------------------------------------------------------------------------------

CLI_session::CLI_session(CLI_output_pipe* pipe) : m_pipe(pipe) {}

bool CLI_session::match_line(const std::string& line, CLI_command_factory** factory, std::vector<std::string>* words)
{
    std::size_t first = line.find_first_not_of(' ');
    std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    std::vector<std::string> candidates;
    *factory = CLI_find_command(trimmed, candidates, words);
    if (*factory) return true;
    // Candidates without a factory mean the text begins some command but does not complete one.
    // The message quotes the line as given, before its outer spaces were trimmed.
    m_pipe->printf(candidates.empty() ? "Command not found: '%s'.\n" : "Command incomplete: '%s'.\n", line.c_str());
    return false;
}

bool CLI_session::execute_line(const std::string& line)
{
    CLI_command_factory* factory = nullptr;
    std::vector<std::string> words;
    if (!match_line(line, &factory, &words)) return false;
    enqueue(factory, m_pipe, std::move(words));
    return true;
}

void CLI_session::handle_char(int key)
{
    // Editing happens in place, so changing a recalled line changes that history entry.
    std::string& text = m_history[m_edit_line];
    switch (key) {
    case 1:
        for (; m_cursor > 0; --m_cursor) m_pipe->printf("\x1b[D");
        return;
    case 5:
        for (; m_cursor < text.size(); ++m_cursor) m_pipe->printf("\x1b[C");
        return;
    case 8:
    case 127:
        if (text.empty() || m_cursor == 0) return;
        {
            // The guard copies the old text now and redraws when the block ends, so it must be
            // made before the erase. Deleting at cursor 2 in "abcd" leaves "acd" with target 1,
            // and the cursor steps left twice from the end.
            cli_line_redraw redraw(*this, static_cast<long>(m_cursor) - 1);
            --m_cursor;
            text.erase(m_cursor, 1);
        }
        return;
    case 9: complete(); return;
    // A client that ends its lines with CR LF enters each once: 13 does the work and 10 is
    // dropped.
    case 10: return;
    case 13: enter(); return;
    case 28:
        if (m_cursor == 0) return;
        --m_cursor;
        m_pipe->printf("\x1b[D");
        return;
    case 29:
        if (m_cursor >= text.size()) return;
        ++m_cursor;
        m_pipe->printf("\x1b[C");
        return;
    case 30:
        if (m_edit_line == 0) return;
        {
            cli_line_redraw redraw(*this);
            --m_edit_line;
            m_cursor = m_history[m_edit_line].size();
        }
        return;
    case 31: {
        // On the newest line there is nothing further down; the same text is redrawn and the
        // cursor goes to its end.
        cli_line_redraw redraw(*this);
        if (m_edit_line + 1 < m_history.size()) ++m_edit_line;
        m_cursor = m_history[m_edit_line].size();
        return;
    }
    default: break;
    }
    // A line that never ends must not grow without bound: refuse the byte and ring.
    if (text.size() >= k_max_line) {
        m_pipe->bell();
        return;
    }
    const char c = static_cast<char>(key);
    if (m_cursor >= text.size()) {
        m_pipe->printf("%c", c);
        text += c;
    } else {
        cli_line_redraw redraw(*this, static_cast<long>(m_cursor) + 1);
        text.insert(m_cursor, 1, c);
    }
    ++m_cursor;
}

void CLI_session::enter()
{
    m_pipe->printf("\n");
    // A copy, because adding to the history and trimming it can move or remove the entry.
    const std::string text = m_history[m_edit_line];
    if (!text.empty()) execute_line(text);
    // Entering a recalled line writes it over the unfinished newest one: {"a", "b", ""} entered at
    // "a" becomes {"a", "b", "a", ""}.
    if (m_edit_line + 1 != m_history.size()) m_history.back() = text;
    m_history.emplace_back();
    trim_history();
    m_edit_line = m_history.size() - 1;
    m_cursor = 0;
}

void CLI_session::trim_history()
{
    if (m_history.size() > k_max_history)
        m_history.erase(m_history.begin(), m_history.begin() + static_cast<long>(m_history.size() - k_max_history));
}

void CLI_session::complete()
{
    std::string& text = m_history[m_edit_line];
    std::vector<std::string> candidates;
    CLI_find_command(text, candidates);
    if (candidates.empty()) {
        m_pipe->bell();
        return;
    }
    std::string common = candidates[0];
    bool some_as_long = false;
    for (const std::string& c : candidates) {
        common = CLI_common_prefix(common, c);
        some_as_long = some_as_long || c.size() == text.size();
    }
    // Past this test the text is a prefix of every candidate and shorter than each, which is what
    // makes c[at] below a valid index.
    if (common != text || candidates.size() == 1 || some_as_long) {
        if (common.size() > k_max_line) return;
        cli_line_redraw redraw(*this);
        text = common;
        m_cursor = text.size();
        return;
    }
    m_pipe->printf("\n");
    const std::size_t at = text.size();
    // Candidates grouped by their first byte not yet typed, in ascending byte order.
    for (int byte = 0; byte < 256; ++byte) {
        bool any = false;
        std::string group;
        for (const std::string& c : candidates) {
            if (static_cast<unsigned char>(c[at]) != byte) continue;
            group = any ? CLI_common_prefix(group, c) : c;
            any = true;
        }
        // Prints only the part not yet typed. For "e" with candidates "echo", "end", "expect ui"
        // and "expect text", the lines are "cho", "nd" and "xpect ".
        if (any) m_pipe->printf("  %s\n", group.c_str() + at);
    }
    m_pipe->printf("%s", text.c_str());
}

// ---- Line redraw -------------------------------------------------------------------------------

cli_line_redraw::cli_line_redraw(CLI_session& session, long target)
    : m_session(session), m_saved(session.edit_text()), m_target(target)
{
}

cli_line_redraw::~cli_line_redraw()
{
    // Read afresh rather than kept from the constructor, since the arrow keys change which history
    // entry is being edited.
    const std::string& now = m_session.edit_text();
    m_session.m_pipe->replace_line(m_saved, now);
    if (m_target < 0) return;
    for (std::size_t i = static_cast<std::size_t>(m_target); i < now.size(); ++i) m_session.m_pipe->printf("\x1b[D");
}
