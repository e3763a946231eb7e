// The text-editing engine with a fake owner: one point per character, line height 1, lines laid
// out downwards from y = 0.
#include "tests/GUI/ogle_fake_owner.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ogle_test;

namespace {

using sel = std::pair<std::int32_t, std::int32_t>;

// ---- Wrapping ----

struct wrap_case {
    const char* text;
    float width;
    const char* lines;  // joined with "|"
};

TEST(ogle_wrap, breaks_lines)
{
    const wrap_case cases[] = {
        {"", 10, ""},
        {"abc", 10, "abc"},
        {"a\n", 10, "a\n|"},  // a closing break opens an empty line
        {"a\n\n", 10, "a\n|\n|"},
        {"ab cd ef", 5, "ab cd |ef"},  // white space stays before the word that did not fit
        {"abc   defgh", 5, "abc   |defgh"},
        {"ab    ", 3, "ab    "},    // trailing white space never opens a line
        {"ab\ncd", 10, "ab\n|cd"},  // a break always ends its line
        {"ab\rcd", 10, "ab\r|cd"},
        {"ab\r\ncd", 10, "ab\r\n|cd"},  // CR LF is one break
        {"ab\n\r\ncd", 10, "ab\n|\r\n|cd"},
        {"abcdefghij", 4, "abcd|efgh|ij"},  // a word wider than the line breaks at the width
        {"ab cdefghij", 4, "ab |cdef|ghij"},
        {"abc", 0.5f, "a|b|c"},  // every line holds one character at least
        {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 2, "\xC3\xBC\xC3\xBC|\xC3\xBC\xC3\xBC|\xC3\xBC"},
        {"a\tb c", 3, "a\tb |c"},
    };
    for (const auto& c : cases) {
        fake_owner o(c.text, c.width);
        EXPECT_EQ(o.lines(), c.lines) << "'" << c.text << "' at width " << c.width;
        EXPECT_EQ(o.m_text_height, static_cast<float>(o.line_starts().size())) << c.text;
        EXPECT_EQ(check_invariants(o), "") << c.text;
    }
}

TEST(ogle_wrap, relayout_after_shrinking_growing_and_a_width_change)
{
    fake_owner o("a\nb\n");
    EXPECT_EQ(o.line_starts(), (std::vector<std::int32_t>{0, 2, 4}));
    o.set_selection(2, 4);  // "b\n"
    o.key(OGLE_KEY_BACKSPACE, false);
    EXPECT_EQ(o.m_text, "a\n");
    EXPECT_EQ(o.line_starts(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(o.m_text_height, 2);
    EXPECT_EQ(check_invariants(o), "");

    // The owner shrinks the text itself, then lays out again.
    o.m_text = "x";
    o.relayout();
    EXPECT_EQ(o.line_starts(), (std::vector<std::int32_t>{0}));
    o.m_text = "one two three four";
    o.relayout();
    EXPECT_EQ(o.lines(), "one two three four");
    o.set_width(8);
    EXPECT_EQ(o.lines(), "one two |three |four");
    o.set_width(100);
    EXPECT_EQ(o.lines(), "one two three four");
    EXPECT_EQ(check_invariants(o), "");
}

TEST(ogle_wrap, edits_keep_the_lines_of_a_fresh_layout)
{
    // Edits far from, next to and across wrapped lines; each compared with a layout from scratch.
    fake_owner o("alpha beta gamma delta epsilon zeta eta theta iota kappa", 12);
    const struct {
        sel at;
        const char* typed;  // nullptr: Backspace
    } steps[] = {
        {{0, 0}, "xxxxxxxxxxxxxxxx"},
        {{5, 5}, nullptr},
        {{20, 30}, nullptr},
        {{11, 11}, " "},
        {{3, 3}, "\n"},
        {{0, 4}, nullptr},
        {{40, 40}, "longwordlongword"},
        {{12, 13}, nullptr},
    };
    for (const auto& s : steps) {
        o.set_selection(s.at.first, s.at.second);
        if (s.typed) o.type_text(static_cast<std::int32_t>(std::strlen(s.typed)), s.typed, false);
        else o.key(OGLE_KEY_BACKSPACE, false);
        ASSERT_EQ(check_invariants(o), "") << o.m_text;
    }
    // The owner changed the text without laying it out: the next edit lays out everything.
    o.set_selection(999, 999);
    o.m_text.insert(0, "new words at the front ");
    o.key('y', false);
    EXPECT_EQ(check_invariants(o), "") << o.m_text;
}

// ---- Caret moves ----

struct move_case {
    const char* text;
    sel from;
    bool caret_at_end;
    std::uint8_t key;
    bool extend;
    sel to;
    bool caret_at_end_after;
};

// "a" 0, "ü" 1-2, "€" 3-5, the 4-byte emoji 6-9, "b" 10; length 11.
const char* const k_mixed =
    "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b";

TEST(ogle_keys, caret_moves)
{
    const move_case cases[] = {
        {k_mixed, {0, 0}, true, OGLE_KEY_RIGHT, false, {1, 1}, true},
        {k_mixed, {1, 1}, true, OGLE_KEY_RIGHT, false, {3, 3}, true},
        {k_mixed, {3, 3}, true, OGLE_KEY_RIGHT, false, {6, 6}, true},
        {k_mixed, {6, 6}, true, OGLE_KEY_RIGHT, false, {10, 10}, true},
        {k_mixed, {11, 11}, true, OGLE_KEY_RIGHT, false, {11, 11}, true},
        {k_mixed, {10, 10}, true, OGLE_KEY_LEFT, false, {6, 6}, true},
        {k_mixed, {6, 6}, true, OGLE_KEY_LEFT, false, {3, 3}, true},
        {k_mixed, {3, 3}, true, OGLE_KEY_LEFT, false, {1, 1}, true},
        {k_mixed, {0, 0}, true, OGLE_KEY_LEFT, false, {0, 0}, true},
        // A selection collapses to the side of the arrow.
        {"abcdef", {2, 4}, true, OGLE_KEY_LEFT, false, {2, 2}, true},
        {"abcdef", {2, 4}, false, OGLE_KEY_RIGHT, false, {4, 4}, false},
        {"ab\ncd", {1, 4}, true, OGLE_KEY_UP, false, {1, 1}, true},
        {"ab\ncd", {1, 4}, true, OGLE_KEY_DOWN, false, {4, 4}, true},
        // Extending moves the caret end; crossing the anchor swaps the ends.
        {k_mixed, {1, 1}, true, OGLE_KEY_RIGHT, true, {1, 3}, true},
        {k_mixed, {3, 3}, true, OGLE_KEY_LEFT, true, {1, 3}, false},
        {"abcdef", {2, 3}, true, OGLE_KEY_LEFT, true, {2, 2}, true},
        {"abcdef", {2, 2}, true, OGLE_KEY_LEFT, true, {1, 2}, false},
        {"abcdef", {2, 4}, false, OGLE_KEY_RIGHT, true, {3, 4}, false},
        // Home and End.
        {"abc\ndef", {5, 5}, true, OGLE_KEY_HOME, false, {0, 0}, true},
        {"abc\ndef", {2, 2}, true, OGLE_KEY_END, false, {7, 7}, true},
        {"abc\ndef", {2, 5}, true, OGLE_KEY_HOME, true, {0, 2}, false},
        {"abc\ndef", {2, 5}, false, OGLE_KEY_END, true, {5, 7}, true},
        // Up from line 0 goes to 0, down from the last line to the end.
        {"abc\ndef", {2, 2}, true, OGLE_KEY_UP, false, {0, 0}, true},
        {"abc\ndef", {5, 5}, true, OGLE_KEY_DOWN, false, {7, 7}, true},
        // Vertical moves keep the column and stop before a line break.
        {"abc\ndef", {1, 1}, true, OGLE_KEY_DOWN, false, {5, 5}, true},
        {"a\nbcdef", {6, 6}, true, OGLE_KEY_UP, false, {1, 1}, true},
        {"a\r\nbcdef", {7, 7}, true, OGLE_KEY_UP, false, {1, 1}, true},
        {"abc\ndef", {1, 1}, true, OGLE_KEY_DOWN, true, {1, 5}, true},
        {"abc\ndef", {5, 6}, false, OGLE_KEY_UP, true, {1, 6}, false},
        // Empty text: everything stays at 0.
        {"", {0, 0}, true, OGLE_KEY_LEFT, false, {0, 0}, true},
        {"", {0, 0}, true, OGLE_KEY_RIGHT, true, {0, 0}, true},
        {"", {0, 0}, true, OGLE_KEY_DOWN, false, {0, 0}, true},
        {"", {0, 0}, true, OGLE_KEY_END, false, {0, 0}, true},
    };
    for (const auto& c : cases) {
        fake_owner o(c.text);
        if (!c.caret_at_end) o.click(0, 1, false), o.set_selection(c.from.second, c.from.first);  // flips the flag
        else o.set_selection(c.from.first, c.from.second);
        ASSERT_EQ(o.caret_at_end(), c.caret_at_end);
        o.key(c.key, c.extend);
        EXPECT_EQ(o.selection(), c.to) << "'" << c.text << "' key " << int(c.key) << " from " << c.from.first << ","
                                       << c.from.second << (c.extend ? " extend" : "");
        EXPECT_EQ(o.caret_at_end(), c.caret_at_end_after) << "'" << c.text << "' key " << int(c.key);
        EXPECT_EQ(o.m_text, c.text);
        EXPECT_EQ(check_invariants(o), "");
    }
}

TEST(ogle_keys, desired_column_survives_short_lines_until_another_key)
{
    fake_owner o("abcdef\nab\nabcdef\nabcdef");
    o.set_selection(5, 5);
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(9, 9));  // end of "ab"
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(15, 15));  // column 5 again
    o.key(OGLE_KEY_UP, false);
    o.key(OGLE_KEY_UP, false);
    EXPECT_EQ(o.selection(), sel(5, 5));
    // Any other key forgets the column.
    o.key(OGLE_KEY_DOWN, false);
    o.key(OGLE_KEY_LEFT, false);
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(11, 11));  // column 1, taken after the Left
}

TEST(ogle_keys, vertical_moves_follow_wrapped_lines)
{
    fake_owner o("aaaa bbbb cccc", 5);  // "aaaa |bbbb |cccc"
    o.set_selection(2, 2);
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(7, 7));
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(12, 12));
    o.key(OGLE_KEY_DOWN, false);
    EXPECT_EQ(o.selection(), sel(14, 14));
}

// ---- Clicks and drags ----

TEST(ogle_pointer, clicks_place_and_extend)
{
    fake_owner o("abc\ndefgh\n");
    const struct {
        float x, y;
        bool extend;
        sel before;
        sel after;
        bool caret_at_end;
    } cases[] = {
        {1.5f, -0.5f, false, {0, 0}, {1, 1}, true},
        {2.0f, -1.5f, false, {0, 0}, {6, 6}, true},
        {50, -0.5f, false, {0, 0}, {3, 3}, true},  // past the end of a line: before its break
        {-5, -1.5f, false, {0, 0}, {4, 4}, true},
        {1, 3, false, {5, 5}, {0, 0}, true},        // above the text
        {1, -50, false, {0, 0}, {10, 10}, true},    // below the text
        {0, -2.5f, false, {0, 0}, {10, 10}, true},  // the empty last line
        // Shift-click before the start moves the start and puts the caret there.
        {1, -0.5f, true, {2, 6}, {1, 6}, false},
        {5, -1.5f, true, {2, 6}, {2, 9}, true},
        {2, -0.5f, true, {2, 6}, {2, 2}, true},
    };
    for (const auto& c : cases) {
        o.set_selection(c.before.first, c.before.second);
        o.click(c.x, c.y, c.extend);
        EXPECT_EQ(o.selection(), c.after) << c.x << "," << c.y;
        EXPECT_EQ(o.caret_at_end(), c.caret_at_end) << c.x << "," << c.y;
    }
}

TEST(ogle_pointer, drag_moves_the_caret_end)
{
    fake_owner o("abcdef\nghijkl");
    o.click(3, -0.5f, false);
    o.drag_to(1, -0.5f);
    EXPECT_EQ(o.selection(), sel(1, 3));
    EXPECT_FALSE(o.caret_at_end());
    o.drag_to(2, -1.5f);
    EXPECT_EQ(o.selection(), sel(3, 9));
    EXPECT_TRUE(o.caret_at_end());
}

// ---- Editing ----

struct edit_case {
    const char* text;
    sel at;
    std::uint8_t key;  // used when typed is null
    const char* typed;
    const char* result;
    sel after;
};

TEST(ogle_edit, keys_and_typed_text)
{
    const edit_case cases[] = {
        {"abc", {3, 3}, 'x', nullptr, "abcx", {4, 4}},
        {"abc", {1, 2}, 'x', nullptr, "axc", {2, 2}},        // typing over a selection
        {"abc", {0, 3}, 0, "\xC3\xBC", "\xC3\xBC", {2, 2}},  // typed "ü" arrives as C3 BC
        {"abc", {1, 1}, 0, "\xE2\x82\xAC!", "a\xE2\x82\xAC!bc", {5, 5}},
        {"abc", {0, 0}, OGLE_KEY_BACKSPACE, nullptr, "abc", {0, 0}},
        {"abc", {3, 3}, OGLE_KEY_DELETE, nullptr, "abc", {3, 3}},
        {"abc", {3, 3}, OGLE_KEY_BACKSPACE, nullptr, "ab", {2, 2}},
        {"abc", {0, 0}, OGLE_KEY_DELETE, nullptr, "bc", {0, 0}},
        {"abc", {1, 3}, OGLE_KEY_DELETE, nullptr, "a", {1, 1}},
        {"abc", {0, 2}, OGLE_KEY_BACKSPACE, nullptr, "c", {0, 0}},
        {k_mixed,
         {10, 10},
         OGLE_KEY_BACKSPACE,
         nullptr,
         "a\xC3\xBC\xE2\x82\xAC"
         "b",
         {6, 6}},
        {k_mixed,
         {3, 3},
         OGLE_KEY_DELETE,
         nullptr,
         "a\xC3\xBC\xF0\x9F\x98\x80"
         "b",
         {3, 3}},
        {k_mixed,
         {3, 3},
         OGLE_KEY_BACKSPACE,
         nullptr,
         "a\xE2\x82\xAC\xF0\x9F\x98\x80"
         "b",
         {1, 1}},
        {"", {0, 0}, OGLE_KEY_BACKSPACE, nullptr, "", {0, 0}},
        {"", {0, 0}, OGLE_KEY_DELETE, nullptr, "", {0, 0}},
        {"ab", {1, 1}, '\n', nullptr, "a\nb", {2, 2}},
        {"ab", {1, 1}, '\r', nullptr, "a\rb", {2, 2}},
        {"ab", {1, 1}, '\t', nullptr, "a\tb", {2, 2}},
        // Bytes that are no text are not inserted, and leave a selection alone.
        {"ab", {1, 1}, 0, nullptr, "ab", {1, 1}},
        {"ab", {0, 1}, 0xC3, nullptr, "ab", {0, 1}},
        {"ab", {1, 1}, 27, nullptr, "ab", {1, 1}},
        {"ab", {1, 1}, 0, "x\x01y\xC3", "axyb", {3, 3}},
        {"ab", {0, 2}, 0, "\x01\x02", "ab", {0, 2}},
    };
    for (const auto& c : cases) {
        fake_owner o(c.text);
        o.set_selection(c.at.first, c.at.second);
        if (c.typed) o.type_text(static_cast<std::int32_t>(std::strlen(c.typed)), c.typed, false);
        else o.key(c.key, false);
        EXPECT_EQ(o.m_text, c.result) << "'" << c.text << "' key " << int(c.key);
        EXPECT_EQ(o.selection(), c.after) << "'" << c.text << "' key " << int(c.key);
        EXPECT_EQ(check_invariants(o), "") << c.text;
    }
}

TEST(ogle_edit, deleting_resets_the_caret_to_the_end)
{
    fake_owner o("abcdef");
    o.set_selection(4, 1);  // caret at the start
    ASSERT_FALSE(o.caret_at_end());
    o.key(OGLE_KEY_BACKSPACE, true);
    EXPECT_EQ(o.m_text, "aef");
    EXPECT_EQ(o.selection(), sel(1, 1));
    EXPECT_TRUE(o.caret_at_end());
}

TEST(ogle_edit, replace_range_keeps_the_selection_in_step)
{
    const struct {
        sel before;
        std::int32_t from, to;
        const char* inserted;
        sel after;
    } cases[] = {
        {{8, 9}, 2, 4, "xyz", {9, 10}},     // after the range: shifted by the change
        {{4, 6}, 2, 4, "", {2, 4}},         // starting at its end: shifted too
        {{3, 8}, 2, 4, "", {3, 6}},         // starting inside: the end moves
        {{3, 3}, 2, 6, "", {2, 2}},         // ... and when it passes the start both go to the range start
        {{3, 4}, 0, 10, "01", {0, 0}},      // the whole text replaced by a shorter one
        {{10, 10}, 0, 10, "0123", {4, 4}},  // the caret at the end follows the end
        {{1, 8}, 2, 4, "", {1, 6}},         // starting before: the end after the range moves
        {{1, 3}, 2, 6, "x", {1, 3}},        // ... and an end inside stays within the new bytes
        {{1, 5}, 2, 6, "x", {1, 3}},       {{0, 1}, 2, 4, "xyz", {0, 1}},  // wholly before: unchanged
    };
    for (const auto& c : cases) {
        fake_owner o("0123456789");
        o.set_selection(c.before.first, c.before.second);
        o.replace_range(c.from, c.to, c.inserted, c.inserted + std::strlen(c.inserted));
        EXPECT_EQ(o.selection(), c.after)
            << c.before.first << "," << c.before.second << " [" << c.from << "," << c.to << ")";
        EXPECT_EQ(check_invariants(o), "");
        EXPECT_TRUE(o.m_scrolls.empty());
    }
}

TEST(ogle_edit, replace_range_never_leaves_the_caret_inside_a_character)
{
    // A provider rewrote "abcd" as "üü": an offset of 3 would land inside the second "ü".
    fake_owner o("abcd");
    o.set_selection(3, 3);
    const std::string now = "\xC3\xBC\xC3\xBC";
    o.replace_range(0, 4, now.data(), now.data() + now.size());
    EXPECT_EQ(o.selection(), sel(2, 2));
    EXPECT_EQ(check_invariants(o), "");
}

// ---- Scrolling ----

TEST(ogle_scroll, keeps_the_caret_in_view)
{
    // A single line 5 points wide over a text rectangle that does not wrap.
    fake_owner o("", 9999);
    o.m_view_rect = {0, -1, 5, 0};
    const std::string text = "abcdefgh";
    o.type_text(static_cast<std::int32_t>(text.size()), text.data(), false);
    ASSERT_EQ(o.m_scrolls.size(), 1u);
    EXPECT_EQ(o.m_scrolls.back(), (std::pair<float, float>(3, 999)));  // caret x 8 - view width 5
    o.key(OGLE_KEY_HOME, false);
    EXPECT_EQ(o.m_scrolls.back(), (std::pair<float, float>(0, 999)));
    o.key(OGLE_KEY_RIGHT, false);
    EXPECT_EQ(o.m_scrolls.size(), 2u);  // still visible: no request

    // Lines below the view scroll it down by the caret's line bottom.
    fake_owner tall("a\nb\nc\nd\ne", 100, 2);
    tall.set_selection(0, 0);
    tall.key(OGLE_KEY_DOWN, false);
    EXPECT_TRUE(tall.m_scrolls.empty());
    tall.key(OGLE_KEY_DOWN, false);  // line 2: bottom at -3, below the view's -2
    ASSERT_EQ(tall.m_scrolls.size(), 1u);
    EXPECT_EQ(tall.m_scrolls.back(), (std::pair<float, float>(0, 997)));
    tall.key(OGLE_KEY_UP, false);  // line 1 is in view
    EXPECT_EQ(tall.m_scrolls.size(), 1u);
    tall.key(OGLE_KEY_UP, false);  // line 0 lies above the view, though its bottom touches it
    ASSERT_EQ(tall.m_scrolls.size(), 2u);
    EXPECT_EQ(tall.m_scrolls.back(), (std::pair<float, float>(0, 998)));
}

// ---- Drawing ----

TEST(ogle_draw, selection_under_text_then_caret)
{
    fake_owner o("abc\ndef\nghi");
    o.set_selection(1, 9);
    o.draw(true);
    EXPECT_EQ(o.m_drawn, (std::vector<std::string>{
                             "rect 1,-1 100,0",   // from the start to the right edge
                             "rect 0,-2 100,-1",  // a whole line
                             "rect 0,-3 1,-2",    // up to the end
                             "text 'abc\n' 0,-1",
                             "text 'def\n' 0,-2",
                             "text 'ghi' 0,-3",
                         }));

    // Within one line, and only the visible lines.
    o.m_drawn.clear();
    o.set_selection(5, 6);
    o.m_view_rect = {0, -3, 100, -1};
    o.draw(true);
    EXPECT_EQ(o.m_drawn, (std::vector<std::string>{"rect 1,-2 2,-1", "text 'def\n' 0,-2", "text 'ghi' 0,-3"}));
}

TEST(ogle_draw, caret_positions)
{
    const struct {
        const char* text;
        std::int32_t at;
        const char* caret;
    } cases[] = {
        {"ab\n", 3, "caret 0,-2 0,-1"},  // at the start of the empty last line
        {"ab\ncd", 3, "caret 0,-2 0,-1"}, {"ab\ncd", 2, "caret 2,-1 2,0"},
        {"ab\ncd", 5, "caret 2,-2 2,-1"}, {"", 0, "caret 0,-1 0,0"},
    };
    for (const auto& c : cases) {
        fake_owner o(c.text);
        o.set_selection(c.at, c.at);
        o.draw(true);
        ASSERT_FALSE(o.m_drawn.empty());
        EXPECT_EQ(o.m_drawn.back(), c.caret) << c.text;
        o.m_drawn.clear();
        o.draw(false);
        EXPECT_EQ(o.m_drawn.back().rfind("text", 0), 0u) << c.text;
    }
}

TEST(ogle_draw, a_text_shortened_without_relayout_reads_nothing_outside)
{
    fake_owner o("a\nb\nc\n");
    o.set_selection(5, 6);
    o.m_text = "a";  // the owner forgot to lay out again
    o.draw(true);
    for (const auto& d : o.m_drawn) EXPECT_EQ(d.find("text '\n"), std::string::npos) << d;
}

}  // namespace
