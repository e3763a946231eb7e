/*
 * Checks the reader that maps a file or built-in resource and scans it through a cursor, and the
 * function that writes the matching header. Header and opening tests use real files, while the
 * scanner tests use a heap copy of exact size so that a read past the end is caught. In both,
 * m_begin, m_cursor and m_end describe the data, and the tests watch where the cursor stops as
 * closely as what a call returns. The writing tests compare the bytes on disk and pass one header
 * back through the reader.
 */
#include "core/files/xmap.h"

#include "core/files/FILE_ofstream.h"
#include "core/files/UTL_resource.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <vector>

using talvor_test::alert_recorder;
using talvor_test::temp_dir;

namespace {

// A list of accepted versions, ended by 0.
const std::int32_t k_v1100[] = {1100, 0};

// Points a reader at an exact-size heap copy, so a scanner reading one byte too far is caught by
// AddressSanitizer (a mapped file is padded to a whole page).
struct heap_reader {
    explicit heap_reader(const std::string& bytes) : m_bytes(bytes.begin(), bytes.end())
    {
        r.m_path = "heap";
        // The reader's pointers are set by hand instead of by open(), so the object must not be
        // copied or moved: they point into its own m_bytes.
        r.m_begin = r.m_cursor = m_bytes.data();
        r.m_end = m_bytes.data() + m_bytes.size();
    }
    // This body runs before the members are destroyed. Clearing the pointers keeps the reader from
    // treating the vector's memory as a mapping of its own to release.
    ~heap_reader() { r.m_begin = r.m_cursor = r.m_end = nullptr; }
    std::size_t offset() const { return static_cast<std::size_t>(r.m_cursor - r.m_begin); }
    std::vector<char> m_bytes;
    xmap_reader r;
};

std::string bin_header(char order, std::uint32_t v)
{
    // The letter gives the byte order: 'i' puts the low byte first and 'a' the high byte. For
    // 1100, which is 44C in hex, 'i' is followed by 4C 04 00 00 and 'a' by 00 00 04 4C.
    std::string s(1, order);
    for (int i = 0; i < 4; ++i) {
        int shift = order == 'i' ? 8 * i : 8 * (3 - i);
        s.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    return s;
}

}  // namespace

// ---- Header check, on mapped files ----------------------------------------------------------------
TEST(xmap_check_file, accepts_and_rejects_headers)
{
    struct test_case {
        const char* name;
        std::string bytes;
        const char* keyword;
        int type;
        std::int32_t expected;
        char body;  // the byte the cursor must stand on after success (0: the end)
    };
    // An expected 0 means the header is refused. On success the cursor has skipped the header and
    // any blanks before the body, so "  body" leaves it on the 'b'. A keyword must be whole, and
    // the rest of its line is skipped with it.
    const test_case cases[] = {
        {"plain", "I\n1100 Version\nbody", nullptr, file_type_text, 1100, 'b'},
        {"bom", "\xEF\xBB\xBFI\n1100 Version\nbody", nullptr, file_type_text, 1100, 'b'},
        {"letter A, CR LF", "A\r\n1100 Version\r\n  body", nullptr, file_type_text, 1100, 'b'},
        {"letter X", "X\n1100 Version\nbody", nullptr, file_type_text, 0, 0},
        {"foreign version", "I\n10 Version\nbody", nullptr, file_type_text, 0, 0},
        {"keyword ends the data", "I\n1100 Version\nSERVERS", "SERVERS", file_type_text, 1100, 0},
        {"keyword and body", "I\n1100 Version\nSERVERS x\nhost", "SERVERS", file_type_text, 1100, 'h'},
        {"keyword run on", "I\n1100 Version\nSERVERSX\nhost", "SERVERS", file_type_text, 0, 0},
        {"keyword cut", "I\n1100 Version\nSERV", "SERVERS", file_type_text, 0, 0},
        {"only a BOM", "\xEF\xBB\xBF", nullptr, file_type_text, 0, 0},
        {"cut in the version", "I\n11", nullptr, file_type_text, 0, 0},
        {"NUL line ends",
         std::string("I\0"
                     "1100 Version\0body",
                     19),
         nullptr, file_type_text, 1100, 'b'},
        {"binary little-endian", bin_header('i', 1100) + "Z", nullptr, file_type_binary, 1100, 'Z'},
        {"binary big-endian", bin_header('a', 1100) + "Z", nullptr, file_type_binary, 1100, 'Z'},
        {"binary bad letter", bin_header('x', 1100), nullptr, file_type_binary, 0, 0},
    };
    temp_dir dir;
    alert_recorder alerts;
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.name);
        talvor_test::write_file(dir.file("h.txt"), c.bytes);
        xmap_reader r(dir.file("h.txt"));
        ASSERT_NE(r.m_begin, nullptr);
        EXPECT_EQ(r.check_file(c.type, k_v1100, c.keyword, nullptr), c.expected);
        // The cursor is dereferenced only where a body byte is expected; at the end of the data
        // there is nothing to read.
        if (c.expected && c.body) {
            EXPECT_EQ(*r.m_cursor, c.body);
        }
        if (c.expected && !c.body) {
            EXPECT_EQ(r.m_cursor, r.m_end);
        }
        EXPECT_LE(r.m_cursor, r.m_end);
    }
    // A refused header is reported by the return value alone, without an alert.
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST(xmap_check_file, byte_order_and_rest_of_version_line)
{
    // The length 6 keeps the NUL bytes. After an 'a' header the numbers are read high byte first,
    // so 00 00 00 2A is 42 and 01 02 is 0102 in hex.
    heap_reader big(bin_header('a', 1100) + std::string("\x00\x00\x00\x2A\x01\x02", 6));
    EXPECT_EQ(big.r.check_file(file_type_binary, k_v1100, nullptr, nullptr), 1100);
    EXPECT_EQ(big.r.m_byte_order, 1);
    EXPECT_EQ(big.r.read_int32(), 42);
    EXPECT_EQ(big.r.read_int16(), 0x0102);

    // The text handed back starts after the number, so it includes the word "Version".
    heap_reader text("I\n1100 Version by hand\nx");
    std::string rest;
    EXPECT_EQ(text.r.check_file(file_type_text, k_v1100, nullptr, &rest), 1100);
    EXPECT_EQ(rest, "Version by hand");
}

// ---- Scanners over exact-size data ---------------------------------------------------------------
TEST(xmap_scanners, numbers)
{
    // Characters inside a number are not checked to be digits; each adds its distance from '0'. In
    // "12a" the 'a' counts 97 - 48 = 49, giving 120 + 49 = 169. In "1e5" the 'e' counts 53: 1
    // becomes 63, then 635, so there is no exponent form.
    const struct {
        const char* text;
        std::int32_t i;
        double d;
    } cases[] = {
        {"-12", -12, -12.0},  {"+7", 7, 7.0},    {"12a", 169, 12 * 10 + ('a' - '0')},
        {"-1.25", -1, -1.25}, {"  3\n", 3, 3.0}, {"", 0, 0.0},
        {"   ", 0, 0.0},      {"-", 0, 0.0},     {"1e5", 635, 635.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Two readers, because a scan moves the cursor and the second call would start where the
        // first one stopped.
        heap_reader a(c.text), b(c.text);
        if (std::strcmp(c.text, "-1.25") != 0) {
            EXPECT_EQ(a.r.scan_int(), c.i);
        }
        EXPECT_DOUBLE_EQ(b.r.scan_double(), c.d);
    }
    // A digit run too long for 32 bits wraps instead of overflowing (UBSan would stop here).
    heap_reader huge(std::string(200, '9'));
    huge.r.scan_int();
    EXPECT_EQ(huge.r.m_cursor, huge.r.m_end);
}

TEST(xmap_scanners, lines_and_words_stop_at_the_end)
{
    heap_reader lines("abc  \r\n\r\n  d");
    std::string s;
    lines.r.scan_line(&s);
    EXPECT_EQ(s, "abc  ");
    // One call consumed the line end, the empty line after it and the indentation of the next
    // line, but kept the spaces at the end of "abc  ".
    EXPECT_EQ(*lines.r.m_cursor, 'd');
    lines.r.scan_line(&s);
    EXPECT_EQ(s, "d");
    EXPECT_TRUE(lines.r.at_end());
    lines.r.scan_line(&s);
    EXPECT_EQ(s, "");

    // The length 10 carries the text past its NUL, which the scanners treat as the end of a line.
    heap_reader words(std::string("  ab\0cd\tef", 10));
    words.r.scan_word(&s);
    EXPECT_EQ(s, "ab");
    EXPECT_TRUE(words.r.at_end_of_line());
    // scan_word stops on a line end and does not cross it, so the test steps over it by hand. The
    // tab after "cd" is a blank, which the next call skips by itself.
    ++words.r.m_cursor;
    words.r.scan_word(&s);
    EXPECT_EQ(s, "cd");
    EXPECT_TRUE(words.r.at_blank());
    words.r.scan_word(&s);
    EXPECT_EQ(s, "ef");
    words.r.scan_word(&s);
    EXPECT_EQ(s, "");
    // From here on the cursor stands at the end, where each call must answer without reading a
    // byte.
    EXPECT_FALSE(words.r.at_blank());
    EXPECT_EQ(words.r.scan_int(), 0);
    EXPECT_EQ(words.r.scan_double(), 0.0);
    EXPECT_FALSE(words.r.scan_keyword("x", true, 0));
    EXPECT_FALSE(words.r.scan_to_char('('));
}

TEST(xmap_scanners, keyword)
{
    // A match must be followed by a blank, by the given terminator, or, if line_end is set, by a
    // line end or the end of the data. The cursor then stands right after the keyword. On failure
    // it stays at the start of the word with leading blanks already skipped, hence offset 2 for "
    // KEX".
    const struct {
        const char* text;
        bool line_end;
        char term;
        bool ok;
        std::size_t offset;
    } cases[] = {
        {"  KEY", true, 0, true, 5},   {"KEY", false, 0, false, 0},   {"KEY x", false, 0, true, 3},
        {"KEY\r\n", true, 0, true, 3}, {"KEY\n", false, 0, false, 0}, {"KEYS", true, 0, false, 0},
        {"KEY(1", true, '(', true, 3}, {"KE", true, 0, false, 0},     {"  KEX", true, 0, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        heap_reader h(c.text);
        EXPECT_EQ(h.r.scan_keyword("KEY", c.line_end, c.term), c.ok);
        EXPECT_EQ(h.offset(), c.offset);
    }
}

TEST(xmap_scanners, scan_to_char_stops_at_the_line_end)
{
    // When the character is found the cursor ends up behind it: the '(' at offset 6 gives 7.
    // Otherwise the cursor stops on the line end, so the '(' in the next line is not reached.
    const struct {
        const char* text;
        bool found;
        std::size_t offset;
    } cases[] = {
        {"  1 2 ( 3.5", true, 7}, {"(", true, 1}, {"abc\n(x", false, 3}, {"abc", false, 3}, {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        heap_reader h(c.text);
        EXPECT_EQ(h.r.scan_to_char('('), c.found);
        EXPECT_EQ(h.offset(), c.offset);
    }
}

TEST(xmap_scanners, reading_past_the_end_reports_and_stays)
{
    alert_recorder alerts;
    heap_reader h("abc");
    // Two bytes are left. The four-byte read fails and must not move the cursor, so the two-byte
    // read still gets 'b' and 'c', low byte first. The two reads after it find nothing, which
    // makes three alerts.
    h.r.m_cursor += 1;
    EXPECT_EQ(h.r.read_int32(), 0);
    EXPECT_EQ(h.r.read_int16(), 'b' | ('c' << 8));
    EXPECT_EQ(h.r.read_char(), 0);
    EXPECT_EQ(h.r.read_int16(), 0);
    EXPECT_EQ(h.offset(), 3u);
    auto recorded = alerts.alerts();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].kind, 1);
    EXPECT_EQ(recorded[0].lines[0], "Trying to scan beyond the end of the file!");
    EXPECT_EQ(recorded[0].lines[1], "heap");
}

// ---- Opening -------------------------------------------------------------------------------------
TEST(xmap_open, files_that_give_nothing)
{
    temp_dir dir;
    talvor_test::write_file(dir.file("empty"), "");
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a reader
    // that waited would hang the test.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (std::string path : {dir.file("missing"), dir.file("empty"), dir.str(), dir.file("fifo")}) {
        SCOPED_TRACE(path);
        xmap_reader r(path);
        EXPECT_EQ(r.m_begin, nullptr);
        EXPECT_EQ(r.m_cursor, nullptr);
        EXPECT_EQ(r.m_end, nullptr);
        EXPECT_EQ(r.check_file(file_type_text, k_v1100, nullptr, nullptr), 0);
    }
}

TEST(xmap_open, windows_of_a_file_stay_inside_it)
{
    temp_dir dir;
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    talvor_test::write_file(dir.file("big"), bytes);

    xmap_reader r;
    // The arguments are an offset and a length. 5000 is not a multiple of the usual 4096-byte
    // page, where a mapping has to begin, so the cursor must be placed inside the mapping. The
    // byte there is 'a' + 5000 % 26, an 'i'.
    ASSERT_NE(r.open(dir.file("big"), 5000, 10), nullptr);
    EXPECT_EQ(*r.m_cursor, bytes[5000]);
    EXPECT_EQ(r.m_end, r.m_cursor + 10);

    // A length past the end of the file is cut to the file (touching it would be SIGBUS).
    ASSERT_NE(r.open(dir.file("big"), 9000, 100000), nullptr);
    EXPECT_EQ(r.m_end[-1], bytes.back());
    EXPECT_EQ(r.m_end - r.m_cursor, 1000);

    // An offset beyond the end fails and also leaves the reader without the window it held before,
    // so the two close() calls below have nothing to release.
    EXPECT_EQ(r.open(dir.file("big"), 20000, 0), nullptr);
    EXPECT_EQ(r.m_cursor, nullptr);
    r.close();
    r.close();
}

TEST(xmap_open, resources_by_any_case)
{
    UTL_resource_data res = UTL_find_resource("French.txt");
    ASSERT_TRUE(res);
    // The prefix selects the built-in resources instead of the disk, and the name after it matches
    // in any mix of cases.
    xmap_reader r("RESOURCE:fReNcH.TxT");
    ASSERT_NE(r.m_begin, nullptr);
    EXPECT_EQ(r.size(), res.size);
    const std::int32_t v900[] = {900, 0};
    EXPECT_EQ(r.check_file(file_type_text, v900, "TRANSLATION", nullptr), 900);
    std::string word;
    while (!r.at_end()) r.scan_line(&word);
    EXPECT_EQ(r.m_cursor, r.m_end);

    EXPECT_EQ(xmap_reader("RESOURCE:no such thing").m_begin, nullptr);
}

TEST(xmap_open, bad_characters_in_relative_paths_are_fatal)
{
    alert_recorder alerts;
    EXPECT_EQ(xmap_reader("data\\file.txt").m_begin, nullptr);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].kind, 5);
    EXPECT_EQ(alerts.alerts()[0].lines[0], "Talvor received a bad directory character. Talvor only uses '/'!");
    // Absolute paths are taken as they are.
    xmap_reader r("C:\\nowhere/file.txt");
    // The count is still 1, so neither the backslash nor the absent file raised an alert for the
    // absolute path.
    EXPECT_EQ(alerts.alerts().size(), 1u);
}

// ---- Writing the header ---------------------------------------------------------------------------
TEST(xmap_ouf_open, writes_a_header_the_reader_accepts)
{
    temp_dir dir;
    windows_ofstream out;
    ASSERT_TRUE(ouf_open(out, dir.file("sub/Prefs.PRF"), file_type_text, 1100, "no-copyright-string"));
    out << "key value\n";
    out.close();
    EXPECT_EQ(talvor_test::read_file(dir.file("sub/Prefs.prf")), "I\n1100 Version\nkey value\n");

    xmap_reader r(dir.file("sub/Prefs.prf"));
    EXPECT_EQ(r.check_file(file_type_text, k_v1100, nullptr, nullptr), 1100);
    EXPECT_EQ(*r.m_cursor, 'k');

    // A binary header is the order letter and the version alone; the notice is not written.
    ASSERT_TRUE(ouf_open(out, dir.file("bin.dat"), file_type_binary, 1100, " (c) us"));
    out.close();
    EXPECT_EQ(talvor_test::read_file(dir.file("bin.dat")), bin_header('i', 1100));

    // The notice follows "Version" directly, so the caller supplies the space in front of it.
    ASSERT_TRUE(ouf_open(out, dir.file("n.txt"), file_type_text, 10, " notice"));
    out.close();
    EXPECT_EQ(talvor_test::read_file(dir.file("n.txt")), "I\n10 Version notice\n");
}

TEST(file_ofstream, open_states_follow_the_outcome)
{
    temp_dir dir;
    windows_ofstream out;
    out.open(dir.file("missing/x.txt"));
    EXPECT_TRUE(out.fail());
    // The same stream is used after a failed open, so a successful one has to clear the error
    // state.
    out.open(dir.file("a.txt"));
    EXPECT_TRUE(out.good());
    // A second open while the first file is open fails, and says so.
    out.open(dir.file("b.txt"));
    EXPECT_TRUE(out.fail());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.txt"));
}

TEST(xmap_ouf_open, creates_one_missing_level_only)
{
    temp_dir dir;
    alert_recorder alerts;
    windows_ofstream out;
    // Both a and a/b are absent. ouf_open makes one level at most, as with sub above, so it
    // returns false and raises a single alert that names the full path.
    EXPECT_FALSE(ouf_open(out, dir.file("a/b/c.txt"), file_type_text, 1100, "no-copyright-string"));
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const auto a = alerts.alerts()[0];
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.lines[0],
              "The file could not be saved. Check that the directory still exists and is not flagged read-only.");
    EXPECT_EQ(a.lines[1], dir.file("a/b/c.txt"));
    EXPECT_EQ(a.lines[2], "The file may be flagged as read-only.");
}
