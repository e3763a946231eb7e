// Keyboard commands.
#include "core/CLI/CLI_keyboard.h"

#include "core/CLI/CLI_session.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_types.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_string.h"
#include "core/ui/wmgr_keys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// A row with three values has no key code of its own: CLI_key_events_for_key_name then looks it up
// from the character. Rows with character 0 must therefore name their key code. The flags go into
// the event as they stand, and the first row whose name matches wins.
const std::vector<cli_key_name> g_cli_key_names = {
    {"enter", 13, 0},
    {"return", 13, 0},
    {"escape", 27, 0},
    {"tab", 9, 0},
    {"backspace", 8, 0},
    {"left", 28, 0},
    {"right", 29, 0},
    {"up", 30, 0},
    {"down", 31, 0},
    {"cut", 'X', 4},
    {"copy", 'C', 4},
    {"paste", 'V', 4},
    {"select_all", 'A', 4},
    {"space", ' ', 0},
    {"shift_tab", 9, 1},
    {"page_up", 0, 0, ZORM_VK_PRIOR},
    {"page_down", 0, 0, ZORM_VK_NEXT},
    {"home", 0, 0, ZORM_VK_HOME},
    {"end", 0, 0, ZORM_VK_END},
    {"ctrl_h", 'H', 4},
};

namespace {

// Whether a count may be turned into events; says why not on the pipe.
bool count_allowed(CLI_output_pipe* pipe, int count)
{
    // Zero and negative counts pass; the functions that build the events decide what they mean.
    if (count <= k_cli_max_key_events) return true;
    pipe->printf("ERROR: %d key presses asked for; a command sends at most %d. Nothing is typed!\n", count,
                 k_cli_max_key_events);
    return false;
}

}  // namespace

// INT_MIN means "not a number", so that value itself cannot be told from a refusal. Testing the
// first character refuses leading blanks, which strtol would skip. "-5" gives -5; "12x" and a lone
// "+" give INT_MIN, because strtol stops before the end of the word.
int CLI_parse_int(const std::string& word)
{
    if (word.empty()) return INT_MIN;
    const char c = word[0];
    if (!(c >= '0' && c <= '9') && c != '+' && c != '-') return INT_MIN;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // long is wider than int: a value that would wrap is refused too.
    if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return INT_MIN;
    return static_cast<int>(value);
}

std::vector<cli_key_event> CLI_key_events_for_text(const std::string& text, CLI_output_pipe* pipe)
{
    std::vector<cli_key_event> out;
    bool skipped = false;
    // The byte must be unsigned: as a negative char, a byte from 128 up would pass the test below.
    // In UTF-8 "aé" is three bytes; the first can become an event, the other two are skipped, and
    // the whole text gets one error report.
    for (unsigned char byte : text) {
        int key_code = 0;
        int shift = 0;
        // Bytes from 128 up have no key; asking would index past the keyboard table.
        if (byte < 128 && MACIBM_char_to_key_code(byte, key_code, shift))
            out.push_back({byte, key_code, shift ? 1 : 0});
        else skipped = true;
    }
    if (skipped) {
        pipe->printf("ERROR: Found one or more non-ASCII characters to type; these will be skipped!\n");
        pipe->printf("The problematic string was:\n\t%s\n", text.c_str());
    }
    return out;
}

// Each event stands for a full press and release, so "tab" with count 3 gives three equal events.
// An unknown name, a count below 1 or a character without a key gives an empty list. The shift
// found by the lookup is dropped; the table's flags alone decide.
std::vector<cli_key_event> CLI_key_events_for_key_name(const std::string& name, int count)
{
    for (const cli_key_name& k : g_cli_key_names) {
        if (!STR_equal_no_case(name, k.name)) continue;
        int key_code = k.key_code;
        int shift = 0;
        if (count < 1 || (!key_code && !MACIBM_char_to_key_code(k.character, key_code, shift))) return {};
        return std::vector<cli_key_event>(static_cast<std::size_t>(count),
                                          cli_key_event{k.character, key_code, k.flags});
    }
    return {};
}

std::vector<cli_key_event> CLI_random_key_events(CLI_output_pipe* pipe, int length)
{
    // No usable length was given, so a random one is chosen.
    if (length < 1) length = int_rand_range(4, 50);
    std::vector<cli_key_event> out;
    out.reserve(static_cast<std::size_t>(length));
    std::string typed;
    for (int i = 0; i < length; ++i) {
        const int c = int_rand_range(32, 126);
        int key_code = 0;
        int shift = 0;
        MACIBM_char_to_key_code(c, key_code, shift);
        out.push_back({c, key_code, shift ? 1 : 0});
        typed += static_cast<char>(c);
    }
    pipe->printf("Randomly generated string of length %d: %s\n", length, typed.c_str());
    return out;
}

// ---- Commands ----------------------------------------------------------------------------------

cli_keyboard::cli_keyboard(CLI_output_pipe* pipe, const std::vector<std::string>& words,
                           std::vector<cli_key_event> events)
    : CLI_command(pipe, words), m_events(std::move(events))
{
}

// Each call sends half a keystroke, and m_next moves on only after the release. Two events take
// four calls (down, up, down, up), and a fifth finds the end and sets m_done. An empty list, as
// from a refused count or an unknown key, is done at the first call without sending anything.
void cli_keyboard::step()
{
    if (m_next >= m_events.size()) {
        m_done = true;
        return;
    }
    // A copy, because the deferred call runs later and must not depend on this command or its list
    // still being there.
    const cli_key_event e = m_events[m_next];
    const int flags = e.flags | (m_key_is_down ? zorm_UpFlag : zorm_DownFlag);
    // The frame's idle pass delivers it, as it does a real key: a key that opens a modal question
    // then leaves the shell free to go on answering it inside the question's own loop.
    GUI_defer_call([e, flags] {
        wmgr_handle_key(wmgr_key_state::get(), e.character, e.key_code, flags);
        return false;
    });
    m_key_is_down = !m_key_is_down;
    if (!m_key_is_down) ++m_next;
}

// Acts only between a press and its release, so that the key is not left down when the command is
// dropped. The release goes out directly, since step will not be there to send it. With no key
// held, nothing changes, m_done included.
void cli_keyboard::cancel()
{
    if (!m_key_is_down || m_next >= m_events.size()) return;
    const cli_key_event& e = m_events[m_next];
    wmgr_handle_key(wmgr_key_state::get(), e.character, e.key_code, e.flags | zorm_UpFlag);
    m_key_is_down = false;
    m_done = true;
}

cli_type::cli_type(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_keyboard(pipe, words, CLI_key_events_for_text(words.size() > 1 ? words[1] : std::string(), pipe))
{
}

namespace {

std::vector<cli_key_event> key_events(CLI_output_pipe* pipe, const std::vector<std::string>& words)
{
    // A missing third word, or one that is not an integer, means one press. A number that
    // CLI_parse_int refuses arrives as INT_MIN, passes the limit and gives no events, being below
    // 1.
    int count = 1;
    if (words.size() > 2 && STR_is_integer(words[2])) count = CLI_parse_int(words[2]);
    if (!count_allowed(pipe, count)) return {};
    return CLI_key_events_for_key_name(words.size() > 1 ? words[1] : std::string(), count);
}

std::vector<cli_key_event> random_events(CLI_output_pipe* pipe, const std::vector<std::string>& words)
{
    // Only the three-word form, such as "mash keyboard 20", carries a length; 0 asks for a random
    // one.
    const int length = words.size() == 3 ? CLI_parse_int(words[2]) : 0;
    if (!count_allowed(pipe, length)) return {};
    return CLI_random_key_events(pipe, length);
}

}  // namespace

// The events are built before the base class exists, hence by a free function. Its messages reach
// the pipe when the command is created, not when it first steps.
cli_special_key::cli_special_key(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_keyboard(pipe, words, key_events(pipe, words))
{
}

cli_mash_keyboard::cli_mash_keyboard(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : cli_keyboard(pipe, words, random_events(pipe, words))
{
}
