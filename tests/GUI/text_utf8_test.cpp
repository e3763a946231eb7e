// UTF-8 stepping, word ends, the text filter and the fixed-advance measure.
#include "core/GUI/GUI_text_measure.h"
#include "core/GUI/GUI_text_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "a" 0, "ü" 1-2, "€" 3-5, the 4-byte emoji 6-9, "b" 10; length 11.
const std::string k_mixed_utf8 =
    "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b";

TEST(ogle_utf8, steps_over_whole_characters_from_any_byte)
{
    const char* b = k_mixed_utf8.data();
    const char* e = b + k_mixed_utf8.size();
    // Byte 4 lies inside the euro sign at 3-5, so next gives 6 and prev gives 3, the start of that
    // same character; from its lead byte 3, prev goes on to 1. The results are not clamped to the
    // text: 0 steps back to -1, and 15, past the end, goes on to 16 but back to 10.
    const struct {
        std::int32_t at, next, prev;
    } cases[] = {
        {0, 1, -1}, {1, 3, 0},  {2, 3, 1},   {3, 6, 1},    {4, 6, 3},    {5, 6, 3},
        {6, 10, 3}, {8, 10, 6}, {10, 11, 6}, {11, 12, 10}, {15, 16, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GUI_utf8_next_char_pos(b, e, c.at), c.next) << c.at;
        EXPECT_EQ(GUI_utf8_prev_char_pos(b, e, c.at), c.prev) << c.at;
        // The pointer form is left out for 11 and 15: it stops at the end instead of stepping past
        // it, and b + 15 would not even be a valid pointer.
        if (c.at < 11) {
            EXPECT_EQ(GUI_utf8_next_char(b + c.at, e) - b, c.next) << c.at;
        }
    }
    // Stray continuation bytes at the end never lead past it.
    const std::string stray = "a\x80\x80";
    EXPECT_EQ(GUI_utf8_next_char(stray.data(), stray.data() + 2), stray.data() + 2);
    EXPECT_EQ(GUI_utf8_next_char(stray.data() + 3, stray.data() + 3), stray.data() + 3);
}

TEST(ogle_utf8, word_ends)
{
    const struct {
        const char* text;
        std::size_t end;
    } cases[] = {
        {"word rest", 4}, {"  word rest", 6}, {"\t\r\n\v\fword", 9}, {"", 0}, {"   ", 3}, {"\xC3\xBC\xC3\xBC x", 4},
    };
    for (const auto& c : cases) {
        const std::string t = c.text;
        // The end is a byte offset. Leading whitespace is skipped and the word runs to the next
        // whitespace, so two spaces and "word" give 6, and two two-byte letters give 4.
        EXPECT_EQ(static_cast<std::size_t>(GUI_next_word_end(t.data(), t.data() + t.size()) - t.data()), c.end) << t;
    }
}

TEST(ogle_utf8, filter_keeps_only_whole_printable_characters)
{
    const struct {
        std::string in;
        const char* multi_line;
        const char* single_line;
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {std::string("a\0b", 3), "ab", "ab"},
        {"a\x01\x1B\x7F"
         "b",
         "ab", "ab"},
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        {"a\r\nb\rc\nd", "a\nb\nc\nd", "abcd"},
        {"/home/user/Talvor\n", "/home/user/Talvor\n", "/home/user/Talvor"},
        {"a\tb", "a\tb", "ab"},
        {"\xC2\x85x", "x", "x"},                              // a C1 control
        {"\xC3x\xE2\x82y\xBC", "xy", "xy"},                   // truncated and stray bytes
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80z", "z", "z"},  // overlong, surrogate, past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // Multi-line mode turns CR LF and a lone CR into one line feed each and keeps tabs.
        // Single-line mode drops both without putting a space in their place.
        EXPECT_EQ(GUI_filter_text(c.in, false), c.multi_line) << c.in;
        EXPECT_EQ(GUI_filter_text(c.in, true), c.single_line) << c.in;
    }
}

TEST(ogle_utf8, fixed_advance_measure_counts_characters)
{
    const gui_fixed_advance_measure m(2.0f, 3.0f);
    const char* b = k_mixed_utf8.data();
    const char* e = b + k_mixed_utf8.size();
    EXPECT_EQ(m.line_height(), 3.0f);
    EXPECT_EQ(m.text_width(b, e), 10.0f);
    // The results count bytes, not characters: 5.9 at an advance of 2 holds two characters, 1 + 2
    // bytes, and exactly 6.0 lets the third one in.
    EXPECT_EQ(m.fit_forward(b, e, 5.9f), 3);  // "aü"
    EXPECT_EQ(m.fit_forward(b, e, 6.0f), 6);  // "aü€"
    EXPECT_EQ(m.fit_forward(b, e, 1.0f), 0);
    EXPECT_EQ(m.fit_forward(b, e, 100.0f), 11);
    EXPECT_EQ(m.fit_backward(b, e, 4.0f), 5);  // the emoji and "b"
    EXPECT_EQ(m.fit_backward(b, e, 100.0f), 11);
}

}  // namespace
