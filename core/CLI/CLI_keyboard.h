#pragma once
// Keyboard commands: typing a text, pressing named keys and shortcuts, typing random text. Each
// builds its whole list of key events when made, then sends one press or release a frame
// through the window manager's key path, as real keys take.
#include "core/CLI/CLI_base.h"

#include <cstdint>
#include <string>
#include <vector>

struct cli_key_event {
    std::int32_t character;
    std::int32_t key_code;
    std::int32_t flags;  // 1 Shift, 2 Alt, 4 Control
};

struct cli_key_name {
    const char* name;
    int character;
    int flags;
    int key_code = 0;  // a key without a character (the page keys): its code, sent with character 0
};
// The key names of "press", in registration order.
extern const std::vector<cli_key_name> g_cli_key_names;

// A command's event list is built up front: more than this many events is refused.
constexpr int k_cli_max_key_events = 10000;

// Base 10; INT_MIN when the word is not a whole number within int.
int CLI_parse_int(const std::string& word);
// Bytes without a key (non-ASCII, most control characters) are skipped with two error lines.
std::vector<cli_key_event> CLI_key_events_for_text(const std::string& text, CLI_output_pipe* pipe);
// count copies of the named key (any letter case); none for an unknown name or a count below 1.
std::vector<cli_key_event> CLI_key_events_for_key_name(const std::string& name, int count);
// length printable characters (4 to 50 at random when below 1), echoed on the pipe.
std::vector<cli_key_event> CLI_random_key_events(CLI_output_pipe* pipe, int length);

class cli_keyboard : public CLI_command {
public:
    cli_keyboard(CLI_output_pipe* pipe, const std::vector<std::string>& words, std::vector<cli_key_event> events);
    void step() override;
    bool is_done() override { return m_done; }
    // A key pressed and not yet released gets its release.
    void cancel() override;

    std::vector<cli_key_event> m_events;
    std::size_t m_next = 0;
    bool m_key_is_down = false;
    bool m_done = false;
};

// "type <string>".
class cli_type : public cli_keyboard {
public:
    cli_type(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};

// "press <key>" [<int>].
class cli_special_key : public cli_keyboard {
public:
    cli_special_key(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};

// "mash keyboard" [<int>].
class cli_mash_keyboard : public cli_keyboard {
public:
    cli_mash_keyboard(CLI_output_pipe* pipe, const std::vector<std::string>& words);
};
