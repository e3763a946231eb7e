#pragma once
// A read-only view of a whole file (mapped) or of an embedded resource, with a scanning cursor,
// and the common header of the program's file formats (check_file reads it, ouf_open writes it).
//
// The bytes are not terminated: every scanner stops at m_end and never reads past it. Callers
// that parse on their own read m_begin / m_cursor / m_end directly and move m_cursor themselves.
#include <cstddef>
#include <cstdint>
#include <string>

class windows_ofstream;

enum xmap_file_type {
    file_type_binary = 10000,  // 'i' or 'a', then a 32-bit version in that byte order
    file_type_text = 10001,    // "I" line, "<version> Version" line, optional keyword line
};

class xmap_reader {
public:
    xmap_reader() = default;
    // Opens at once when the path is not empty.
    explicit xmap_reader(const std::string& path, std::int64_t offset = 0, std::int64_t length = 0);
    ~xmap_reader();
    xmap_reader(const xmap_reader&) = delete;
    xmap_reader& operator=(const xmap_reader&) = delete;

    // A whole file (offset 0, length 0) or a window of it; "RESOURCE:<name>" opens an embedded
    // resource. Returns the first mapped byte, or null (missing, unreadable or empty file).
    const char* open(const std::string& path, std::int64_t offset = 0, std::int64_t length = 0);
    // False for a name that open refuses with a fatal report (a relative name holding '\\' or
    // ':'), so that callers reading names from outside can refuse it first.
    static bool accepts_name(const std::string& path);
    // Safe to call twice.
    void close();
    bool is_open() const { return m_begin != nullptr; }
    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }

    // Mapping offsets are reduced to a multiple of this (rounded up to the page size).
    static void set_allocation_granularity(std::int32_t granularity);

    // Checks the header from the start of the data against the accepted versions (ended by 0)
    // and, when given, a keyword line. Returns the accepted version with the cursor on the first
    // body byte, or 0. rest_of_version_line receives the text after the version number.
    std::int32_t check_file(int type, const std::int32_t* accepted_versions, const char* keyword,
                            std::string* rest_of_version_line);

    // ---- Scanners at the cursor. A blank is a space or tab; a line end is CR, LF, NUL or the
    // end of the data.
    bool at_end() const { return m_cursor >= m_end; }
    bool at_end_of_line() const
    {
        return m_cursor >= m_end || *m_cursor == '\r' || *m_cursor == '\n' || *m_cursor == '\0';
    }
    // Only meaningful before the end; false at the end.
    bool at_blank() const { return m_cursor < m_end && (*m_cursor == ' ' || *m_cursor == '\t'); }
    void skip_blanks()
    {
        while (m_cursor < m_end && (*m_cursor == ' ' || *m_cursor == '\t')) ++m_cursor;
    }

    // The rest of the line (leading blanks skipped); then every following line end and blank is
    // skipped, so the cursor lands on the next non-blank character of the next non-empty line.
    void scan_line(std::string* out);
    // The next word (leading blanks skipped); the cursor stays on the delimiter.
    void scan_word(std::string* out);
    // Every byte up to the next blank or line end is taken as a digit ("12a" reads 169); values
    // too long for 32 bits wrap.
    std::int32_t scan_int();
    // Digits, '.', '-' and '+' up to the next blank or line end; no exponent form.
    double scan_double();
    // The keyword after blanks, followed by a blank, or by a line end when allowed, or by the
    // terminator when not 0. On success the cursor is after the keyword; else it returns to the
    // first non-blank byte.
    bool scan_keyword(const char* keyword, bool line_end_allowed, char terminator);
    // Skips blanks, then moves to the character c or to the line end, whichever comes first.
    // True when c was found; the cursor is then just past it. Else the cursor is on the line end.
    bool scan_to_char(char c);

    // Past the end these report (kind 1, "Trying to scan beyond the end of the file!") and
    // return 0 without moving the cursor.
    char read_char();
    std::int32_t read_int32();
    std::uint16_t read_int16();

    // Fields (public: the translation and directory readers parse in place).
    std::int32_t m_byte_order = 0;  // 1 after a binary 'a' header: integers are byte-swapped
    std::string m_path;
    const char* m_begin = nullptr;
    const char* m_cursor = nullptr;
    const char* m_end = nullptr;

private:
    void report_past_end() const;

    void* m_map_base = nullptr;  // what mmap returned (page-aligned, before m_begin's window)
    std::size_t m_map_size = 0;
    bool m_from_resource = false;
};

// Opens the stream for writing (creating the parent folder once when needed) and writes the
// header: text "I\n<version> Version<notice>\n" (no notice for "no-copyright-string"), binary
// 'i' and the little-endian version. The last 3 characters of the path are lower-cased. False,
// after a kind-1 report, when the file could not be created.
[[nodiscard]] bool ouf_open(windows_ofstream& stream, const std::string& path, int type, std::int32_t version,
                            const char* notice = "no-copyright-string");
// The same without the report: for callers that tell the user about a failure in their own words
// (a temporary file that stands in for the real one, say).
bool ouf_open_quietly(windows_ofstream& stream, const std::string& path, int type, std::int32_t version,
                      const char* notice = "no-copyright-string");
// The text header that ouf_open writes, for a file written whole from memory.
std::string ouf_text_header(std::int32_t version, const char* notice = "no-copyright-string");
