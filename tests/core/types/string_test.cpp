/*
 * Pins the exact results of the string helpers: formatting, splitting and joining, text tests,
 * case, base64, label parsing and UTF-8 cutting. The tests are independent, and most run a table
 * of inputs with expected texts. Many rows hold edge cases, such as empty input, a missing closing
 * part or bytes above 127, so a changed helper shows here which of its corner results moved.
 */
#include "core/types/UTL_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

TEST(string, printf_into_strings_of_any_length)
{
    EXPECT_EQ(UTL_string_printf("%s", "123456789"), "123456789");  // fits the local buffer
    EXPECT_EQ(UTL_string_printf("%s", "1234567890"), "1234567890");
    // Long enough to need the second pass, which must see the arguments from their start.
    EXPECT_EQ(UTL_string_printf("%s-%d-%s-%s", "alpha", 42, "beta", std::string(300, 'g').c_str()),
              "alpha-42-beta-" + std::string(300, 'g'));
    EXPECT_EQ(UTL_string_printf("%s", ""), "");
    std::ostringstream out;
    UTL_ostream_printf(out, "%d/%s", 7, "seven and more than ten characters");
    EXPECT_EQ(out.str(), "7/seven and more than ten characters");
}

TEST(string, integer_texts)
{
    struct case_t {
        int value, width, kind;
        bool negative_zero;
        const char* expected;
    };
    // The width counts digits without the sign, so -5 in width 3 gives -005. Kind 1 pads with
    // zeros, 2 with blanks, 3 with zeros after a plus sign, and 0 not at all. The negative_zero
    // flag gives "-0" in width 1, but the row with width 2 stays "00".
    const case_t cases[] = {
        {7, 3, 1, false, "007"}, {7, 3, 2, false, "  7"},   {7, 3, 3, false, "+007"},
        {0, 1, 1, true, "-0"},   {-5, 3, 1, false, "-005"}, {7, 3, 0, false, "7"},
        {0, 0, 1, false, "0"},   {-3, 0, 3, false, "-3"},   {0, 2, 1, true, "00"},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(STR_format_int(c.value, c.width, c.kind, c.negative_zero), c.expected)
            << c.value << "," << c.width << "," << c.kind;
}

TEST(string, real_texts)
{
    struct case_t {
        float value;
        int width, decimals, kind;
        const char* expected;
    };
    // With no decimals, a number too wide for its digits turns into mantissa, x and exponent:
    // 123456 in width 4 becomes 1.2x5. The check is made on the rounded value, so 9.7 in width 1
    // would need the two digits of 10 and becomes 9.7x0. Halves differ: 2.5 gives 2, while -0.25
    // to one decimal gives -0.3.
    const case_t cases[] = {
        {2.5f, 3, 0, 0, "2"},
        {9.7f, 1, 0, 0, "9.7x0"},
        {-0.25f, 2, 1, 0, "-0.3"},
        {-0.5f, 2, 1, 0, "-0.5"},
        {3.14159f, 4, 2, 1, "03.14"},
        {123456.0f, 4, 0, 0, "1.2x5"},
        {99.4f, 2, 0, 0, "99"},
        {1234567.0f, 6, 0, 0, "1.235x6"},
        {-2.0f, 1, 1, 0, "-2.0"},
        {1e9f, 12, 3, 0, "1000000000.000"},
        {std::numeric_limits<float>::infinity(), 4, 0, 0, "inf"},
        {-std::numeric_limits<float>::infinity(), 4, 1, 0, "-inf"},
        {std::nanf(""), 4, 0, 0, "nan"},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(STR_format_float(c.value, c.width, c.decimals, c.kind), c.expected)
            << c.value << "," << c.width << "," << c.decimals;
}

TEST(string, replace_split_and_join)
{
    std::string t = "aaa";
    STR_replace_all(t, "a", "aa");  // searching goes on after the inserted text
    EXPECT_EQ(t, "aaaaaa");
    t = "x--y--";
    STR_replace_all(t, "--", "+");
    EXPECT_EQ(t, "x+y+");

    using list = std::vector<std::string>;
    // Empty pieces are dropped, at the ends as well as in the middle. STR_split_on takes its
    // separator as one text, STR_split_any as a set of single characters.
    EXPECT_EQ(STR_split_on("a,,b", ","), (list{"a", "b"}));
    EXPECT_EQ(STR_split_on("::a::b::", "::"), (list{"a", "b"}));
    EXPECT_EQ(STR_split_on("", ","), list{});
    EXPECT_EQ(STR_split_any(" a\t b  ", " \t"), (list{"a", "b"}));
    EXPECT_EQ(STR_split_lines("one\n\n\ntwo\n"), (list{"one", "two"}));

    // A list with one empty string joins to the separator alone, the same text as two empty
    // strings, while a list without items gives an empty text.
    const std::pair<list, const char*> joins[] = {
        {{"x"}, "x"}, {{""}, ", "}, {{}, ""}, {{"a", "b", "c"}, "a, b, c"}, {{"", ""}, ", "}};
    for (const auto& [items, expected] : joins) EXPECT_EQ(STR_join(items, ", "), expected);

    // The last dot divides the name and belongs to neither part. A name that begins with its only
    // dot therefore has an empty base.
    const std::pair<const char*, std::pair<const char*, const char*>> names[] = {
        {"archive.tar.gz", {"archive.tar", "gz"}}, {"README", {"README", ""}}, {".hidden", {"", "hidden"}}};
    for (const auto& [name, parts] : names) {
        std::string base, ext;
        STR_split_extension(name, base, ext);
        EXPECT_EQ(base, parts.first) << name;
        EXPECT_EQ(ext, parts.second) << name;
    }
}

TEST(string, text_tests)
{
    EXPECT_TRUE(STR_begins_with("abc", "ab"));
    EXPECT_FALSE(STR_begins_with("a", "ab"));
    EXPECT_TRUE(STR_has_any_prefix("abc", {"x", "ab"}));
    EXPECT_TRUE(STR_has_any_prefix("abc", {""}));
    EXPECT_FALSE(STR_has_any_prefix("ab", {"abc"}));
    EXPECT_TRUE(STR_equal_no_case("Talvor.PRF", "talvor.prf"));
    EXPECT_FALSE(STR_equal_no_case("abc", "abcd"));
    EXPECT_TRUE(STR_char_equal_no_case('\xE9', '\xE9'));  // bytes above 127 must not crash toupper
    EXPECT_TRUE(STR_contains_no_case("Hello World", "o wO"));
    EXPECT_TRUE(STR_contains_no_case("x", ""));
    // An empty search text is found in "x" but not in an empty text.
    EXPECT_FALSE(STR_contains_no_case("", ""));

    // True does not mean that the text is one well-formed number: "1-2" passes both tests and a
    // lone "." passes as decimal. Exponents, leading blanks and a second point are refused.
    const std::pair<const char*, std::pair<bool, bool>> numbers[] = {
        // text, {integer, decimal}
        {"1-2", {true, true}}, {"1.2.3", {false, false}}, {"-.5", {false, true}}, {"", {false, false}},
        {"+12", {true, true}}, {"1e5", {false, false}},   {".", {false, true}},   {" 1", {false, false}},
    };
    for (const auto& [text, expected] : numbers) {
        EXPECT_EQ(STR_is_integer(text), expected.first) << text;
        EXPECT_EQ(STR_is_decimal_number(text), expected.second) << text;
    }
    EXPECT_EQ(STR_trim_spaces("  a b  "), "a b");
    EXPECT_EQ(STR_trim_spaces("   "), "");
    // Only blanks are trimmed; a tab stays, and it also shields what follows it.
    EXPECT_EQ(STR_trim_spaces("\ta "), "\ta");
}

TEST(string, line_breaks_case_and_base64)
{
    std::string t = "one\r\ntwo\nthree";
    STR_escape_line_breaks(t);
    EXPECT_EQ(t, "one\\r\\ntwo\\nthree");
    STR_unescape_line_breaks(t);
    EXPECT_EQ(t, "one\r\ntwo\nthree");

    EXPECT_EQ(STR_to_upper("abc xyz"), "ABC XYZ");
    EXPECT_EQ(STR_to_upper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");    // été
    // The lead byte changes along with the second one, so upper case has to work on whole
    // characters and not byte by byte.
    EXPECT_EQ(STR_to_upper("\xD1\x8F"), "\xD0\xAF");                      // я
    EXPECT_EQ(STR_to_upper("a\xF0\x9F\x98\x80z"), "A\xF0\x9F\x98\x80Z");  // U+1F600 kept

    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(STR_base64_encode(std::string(plain)), coded);
        EXPECT_EQ(STR_base64_decode(coded), plain);
    }
    // Decoding ends at the first '=', so the valid group after it is ignored.
    EXPECT_EQ(STR_base64_decode("Zm9v=YmFy"), "foo");
    EXPECT_EQ(STR_base64_decode("Zm9vYg"), "foob");  // a short last group still decodes
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    const std::string bytes("\x00\xFF\x10\x80", 4);
    EXPECT_EQ(STR_base64_decode(STR_base64_encode(bytes)), bytes);
}

TEST(string, label_help_tip_and_hint)
{
    struct case_t {
        const char* text;
        const char* label;
        const char* tip;
        const char* hint;
    };
    // The form is label | tip {hint}, where the tip and the hint may each be absent, and the
    // blanks around the parts are removed.
    const case_t cases[] = {
        {"Open | Opens a file {Ctrl+O}", "Open", "Opens a file", "Ctrl+O"},
        {"Open|Opens", "Open", "Opens", ""},
        {"Just a label", "Just a label", "", ""},
        {"Zoom {Z}", "Zoom", "", "Z"},
        {"", "", "", ""},
    };
    for (const case_t& c : cases) {
        std::string label, tip, hint;
        split_label_help_tip(c.text, label, tip, hint);
        EXPECT_EQ(label, c.label) << c.text;
        EXPECT_EQ(tip, c.tip) << c.text;
        EXPECT_EQ(hint, c.hint) << c.text;
    }
}

TEST(string, cut_utf8_never_splits_a_character)
{
    const std::string two = "\xC3\xA4";        // 2 bytes
    const std::string three = "\xE2\x82\xAC";  // 3 bytes
    struct case_t {
        std::string text;
        std::size_t max, expected;
    };
    // The limit counts bytes and is never exceeded; a character that does not fit whole is
    // dropped. With "a" and a three-byte character, a limit of 3 would keep two of its bytes, so
    // the cut falls back to 1.
    const case_t cases[] = {
        {"abc", 5, 3}, {"abc", 2, 2}, {two + two, 3, 2}, {two + two, 4, 4}, {"a" + three, 3, 1}, {three, 0, 0},
    };
    for (const case_t& c : cases) {
        std::string t = c.text;
        STR_cut_utf8(t, c.max);
        EXPECT_EQ(t.size(), c.expected) << c.text << " " << c.max;
    }
}
