/*
 * Feeds virtual keys, scancodes and text to the keyboard layer and checks the codes and characters
 * that come out. Translation remembers things between calls, namely the codes learnt for unknown
 * keys and the character each press gave, so the fixture resets that state before every test. The
 * last test goes round translation and passes an SDL text event straight to the window callbacks.
 */
#include "platform/QORVIS_keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

struct translated {
    int code;
    int character;
};

translated press(int vk, int typed, const char* chars)
{
    // Zeroed first, so an output the call left alone would read as 0.
    translated t{};
    QORVIS_translate_key(vk, typed, chars, true, false, &t.code, &t.character);
    return t;
}

translated release(int vk, int typed, const char* chars)
{
    translated t{};
    QORVIS_translate_key(vk, typed, chars, false, true, &t.code, &t.character);
    return t;
}

class keyboard_test : public ::testing::Test {
protected:
    void SetUp() override { QORVIS_reset_keyboard_state(); }
};

// A key the table has no code for. Tests add offsets to it to get more such keys.
constexpr int k_unknown = QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_APPLICATION;

TEST_F(keyboard_test, translates_keys_by_table)
{
    struct row {
        const char* name;
        int vk, typed;
        const char* chars;
        int code, character;
    };
    // chars lists the plain character, then the shifted one. For '=' with Shift the typed
    // character is '+', yet the code 176 is found through '=' while the character reported stays
    // '+'. Arrows, Return and the keypad decimal type nothing and still get a character.
    const row rows[] = {
        {"A", QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_A, 'a', "aA", 65, 'a'},
        {"Shift+A", QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_A, 'A', "aA", 65, 'A'},
        {"= with Shift still looks up '=' first", QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_EQUALS, '+', "=+", 176, '+'},
        {"backquote", QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_GRAVE, '`', "`~", 186, '`'},
        {"digit", QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_7, '7', "7&", 55, '7'},
        {"keypad 5", 101, '5', "", 101, '5'},
        {"keypad decimal", 110, 0, "", 110, '.'},
        {"left arrow", 37, 0, "", 37, 28},
        {"up arrow", 38, 0, "", 38, 30},
        {"right arrow", 39, 0, "", 39, 29},
        {"down arrow", 40, 0, "", 40, 31},
        {"return", 13, 0, "", 13, 13},
        {"escape", 27, 0, "", 27, 27},
        {"F12", 123, 0, "", 123, 0},
    };
    for (const row& r : rows) {
        translated t = press(r.vk, r.typed, r.chars);
        EXPECT_EQ(t.code, r.code) << r.name;
        EXPECT_EQ(t.character, r.character) << r.name;
    }
}

TEST_F(keyboard_test, unknown_keys_learn_spare_codes_until_used_up)
{
    EXPECT_EQ(press(k_unknown, 0, "").code, 1);
    EXPECT_EQ(press(k_unknown + 1, 0, "").code, 2);
    EXPECT_EQ(press(k_unknown, 0, "").code, 1) << "a learnt key keeps its code";

    const int expected_tail[] = {173, 174, 175, 0, 0};
    // Two codes are taken above and this loop takes 74 more (offsets 2 to 75), 76 in all. The five
    // fresh keys that follow get the last three, 173 to 175, which makes 79, and then 0 for none
    // left.
    for (int i = 2; i < 79 - 3; ++i) press(k_unknown + i, 0, "");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(press(k_unknown + 100 + i, 0, "").code, expected_tail[i]) << i;
}

TEST_F(keyboard_test, release_reports_the_character_of_the_press)
{
    const int a = QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_A;
    press(a, 'A', "aA");
    EXPECT_EQ(release(a, 'a', "aA").character, 'A') << "Shift let go before the key";
    press(a, 'a', "aA");
    // B was never pressed, so its release falls back on the typed 'b' and must not pick up the 'A'
    // or 'a' kept for the other key.
    EXPECT_EQ(release(QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_B, 'b', "bB").character, 'b')
        << "another key keeps its own";
}

TEST_F(keyboard_test, keypad_follows_num_lock)
{
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_KP_5, KMOD_NUM), 101);
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_KP_5, KMOD_NONE), 12);
    // Without Num Lock the keypad 8 gives 38, the same code as the up arrow.
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_KP_8, KMOD_NONE), 38);
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_KP_PERIOD, KMOD_NUM), 110);
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_F24, KMOD_NONE), 135);
    EXPECT_EQ(QORVIS_virtual_key_from_scancode(SDL_SCANCODE_A, KMOD_NONE), QORVIS_VK_SCANCODE_BASE + SDL_SCANCODE_A);
}

}  // namespace

namespace {

struct key_event {
    int character, code, flags;
    bool operator==(const key_event&) const = default;
};

void record(void* context, int character, int code, int flags)
{
    // Serves both key down and key up, so presses and releases share one list in the order they
    // came.
    static_cast<std::vector<key_event>*>(context)->push_back({character, code, flags});
}

TEST_F(keyboard_test, text_without_a_key_arrives_as_code_points)
{
    std::vector<key_event> got;
    QORVIS_window_callbacks callbacks{};
    callbacks.context = &got;
    callbacks.key_down = &record;
    callbacks.key_up = &record;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // One, two and four bytes of UTF-8. Each must arrive as a single code point, pressed then
    // released with key code 0, which makes six events.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", "a\u00e9\U0001F600");
    QORVIS_handle_text_input(event, &callbacks);
    const std::vector<key_event> want = {
        {'a', 0, QORVIS_KEY_PRESSED},   {'a', 0, QORVIS_KEY_RELEASED},    {0xE9, 0, QORVIS_KEY_PRESSED},
        {0xE9, 0, QORVIS_KEY_RELEASED}, {0x1F600, 0, QORVIS_KEY_PRESSED}, {0x1F600, 0, QORVIS_KEY_RELEASED},
    };
    EXPECT_EQ(got, want);
}

}  // namespace
