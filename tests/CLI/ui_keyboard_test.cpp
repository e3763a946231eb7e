// Keyboard commands over a focused spy, frame by frame.
#include "core/CLI/CLI_keyboard.h"
#include "core/GUI/GUI_commander.h"
#include "tests/CLI/ui_spies.h"

#include <climits>

using namespace cli_test;

namespace {

using strings = std::vector<std::string>;

}  // namespace

class cli_keyboard_test : public ui_fixture {
protected:
    void SetUp() override
    {
        // The base set-up builds the root that the spy is parented to, so it has to come first.
        ui_fixture::SetUp();
        m_keys = new spy_keys(root(), {0, 0, 100, 20});
        ASSERT_TRUE(GUI_take_focus(m_keys));
    }
    spy_keys* m_keys = nullptr;
};

// Two characters take four frames, a press and a release for each. 'i' sends character 105 with
// key code 73, the code of 'I', and its flags stay at 8 and 16 because no modifier is added.
TEST_F(cli_keyboard_test, type_presses_in_one_frame_and_releases_in_the_next_then_ends)
{
    run({"type Hi", "echo next"});
    frames(4);
    // Each key arrives in the idle pass of its frame, as a real one; 'H' needs Shift (1); presses
    // carry 8, releases 16.
    EXPECT_EQ(events(), (strings{"F1 key idle 72 72 9", "F2 key idle 72 72 17", "F3 key idle 105 73 8",
                                 "F4 key idle 105 73 16"}));
    EXPECT_EQ(m_pipe.take(), "Executing:     type Hi\n");
    frame();  // frame 2n + 1: done, the next command runs
    EXPECT_EQ(m_pipe.take(), "Executing:     echo next\nnext\n");
    EXPECT_EQ(m_keys->m_typed, "Hi");
}

// The flags add up: cut is 'X' (88) with modifier 4, so 8 + 4 = 12 on the press and 16 + 4 = 20 on
// the release. A count of n gives n press and release pairs; zero or less gives none.
TEST_F(cli_keyboard_test, press_sends_the_named_key_with_its_modifiers_count_times)
{
    const struct {
        const char* line;
        strings events;
    } cases[] = {
        {"press cut", {"F1 key idle 88 88 12", "F2 key idle 88 88 20"}},
        {"press tab 3",
         {"F1 key idle 9 9 8", "F2 key idle 9 9 16", "F3 key idle 9 9 8", "F4 key idle 9 9 16", "F5 key idle 9 9 8",
          "F6 key idle 9 9 16"}},
        {"press enter", {"F1 key idle 13 13 8", "F2 key idle 13 13 16"}},
        {"press return", {"F1 key idle 13 13 8", "F2 key idle 13 13 16"}},
        {"press space", {"F1 key idle 32 32 8", "F2 key idle 32 32 16"}},
        {"press shift_tab", {"F1 key idle 9 9 9", "F2 key idle 9 9 17"}},
        {"press ret", {"F1 key idle 13 13 8", "F2 key idle 13 13 16"}},  // abbreviated: still the key
        {"press left", {"F1 key idle 28 37 8", "F2 key idle 28 37 16"}},
        {"press select_all", {"F1 key idle 65 65 12", "F2 key idle 65 65 20"}},
        {"press tab 0", {}},
        {"press tab -2", {}},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case restarts the numbering at F1 and empties the log. The
        // framework's own TearDown then pairs with the last SetUp here.
        TearDown();
        SetUp();
        run({c.line});
        frames(8);
        EXPECT_EQ(events(), c.events) << c.line;
    }
}

TEST_F(cli_keyboard_test, text_without_keys_is_skipped_with_two_error_lines)
{
    // The accented letter is two bytes and both are skipped, while the characters around it are
    // still typed. The error comes ahead of the command's echo.
    run({"type \"a\xC3\xA9 b\""});
    frames(8);
    EXPECT_EQ(m_keys->m_typed, "a b");
    EXPECT_EQ(m_pipe.take(),
              "ERROR: Found one or more non-ASCII characters to type; these will be skipped!\n"
              "The problematic string was:\n\ta\xC3\xA9 b\n"
              "Executing:     type a\xC3\xA9 b\n");
    // Carriage return types Enter, tab types Tab; line feed has no key.
    const std::vector<cli_key_event> e = CLI_key_events_for_text("\r\t\n", &m_pipe);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key_code, 13);
    EXPECT_EQ(e[1].key_code, 9);
    EXPECT_NE(m_pipe.take().find("ERROR: Found one or more"), std::string::npos);
}

TEST_F(cli_keyboard_test, mash_types_exactly_the_random_text_it_shows)
{
    run({"mash keyboard 5"});
    frames(12);
    const std::string out = m_pipe.take();
    const std::string lead = "Randomly generated string of length 5: ";
    const std::size_t at = out.find(lead);
    ASSERT_NE(at, std::string::npos) << out;
    // Six characters are the five generated ones and the line end, so the text shown can't be
    // longer than the text typed.
    EXPECT_EQ(out.substr(at + lead.size(), 6), m_keys->m_typed + "\n");
    EXPECT_EQ(events().size(), 10u);
    for (char c : m_keys->m_typed) EXPECT_TRUE(c >= 32 && c <= 126);

    // A length of 0 asks for a random one, held to between 4 and 50 keys.
    const std::vector<cli_key_event> any = CLI_random_key_events(&m_pipe, 0);
    EXPECT_GE(any.size(), 4u);
    EXPECT_LE(any.size(), 50u);
}

TEST_F(cli_keyboard_test, counts_beyond_the_cap_are_refused_without_building_events)
{
    // run() still requires the line to be accepted: the refusal arrives as an error in the pipe,
    // not as a false result.
    for (const char* line : {"press tab 2000000000", "mash keyboard 10001"}) {
        run({line});
        frames(2);
        EXPECT_TRUE(events().empty()) << line;
        EXPECT_NE(m_pipe.take().find("ERROR: "), std::string::npos) << line;
    }
    // The cap itself is still allowed.
    EXPECT_EQ(CLI_key_events_for_key_name("tab", k_cli_max_key_events).size(), std::size_t(k_cli_max_key_events));
}

TEST_F(cli_keyboard_test, a_cancelled_command_releases_its_pressed_key)
{
    run({"press escape 2"});
    frame();
    // Dropping the session after one frame leaves the first of two presses held. Its release is
    // logged as F2, since frame() has already advanced the counter, and without the idle mark,
    // since no idle pass is running.
    m_session.reset();
    // The press came in the idle pass like a real key; the release of a cancelled command at once.
    EXPECT_EQ(events(), (strings{"F1 key idle 27 27 8", "F2 key 27 27 16"}));
}

// INT_MIN marks a word that is not a whole number in range. 4294967297 is 2^32 + 1 and would
// become 1 if cut to 32 bits, so it has to be rejected, not wrapped.
TEST(cli_parse_int, whole_numbers_within_int_only)
{
    const struct {
        const char* word;
        int value;
    } cases[] = {{"42", 42},
                 {"+7", 7},
                 {"-3", -3},
                 {"", INT_MIN},
                 {"x1", INT_MIN},
                 {"12abc", INT_MIN},
                 {"0x10", INT_MIN},
                 {"4294967297", INT_MIN},
                 {"2147483647", INT_MAX}};
    for (const auto& c : cases) EXPECT_EQ(CLI_parse_int(c.word), c.value) << c.word;
}
