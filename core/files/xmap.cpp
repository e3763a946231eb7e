/*
 * Gives parsers a bounded, read-only view of a file or an embedded resource. open maps the file,
 * or points at the resource's bytes, and sets m_begin, m_cursor and m_end, which the scanners and
 * binary readers share; close releases a mapping and clears them. check_file normally comes next:
 * it rewinds to m_begin, verifies the header, sets the byte order that read_int32 and read_int16
 * follow, and leaves the cursor on the body. The scanners stop quietly at the end of the data,
 * while the binary readers report it and return 0.
 */
#include "core/files/xmap.h"

#include "core/files/FILE_paths.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_string.h"
#include "core/files/UTL_resource.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 means not set, and granularity() then falls back to the page size.
std::atomic<std::int64_t> s_granularity{0};

std::int64_t granularity()
{
    std::int64_t g = s_granularity.load(std::memory_order_relaxed);
    if (g > 0) return g;
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? page : 4096;
}

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::uint32_t swap32(std::uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

}  // namespace

xmap_reader::xmap_reader(const std::string& path, std::int64_t offset, std::int64_t length)
{
    if (!path.empty()) open(path, offset, length);
}

xmap_reader::~xmap_reader() { close(); }

void xmap_reader::set_allocation_granularity(std::int32_t g)
{
    // mmap offsets must be page-aligned whatever the caller asks for.
    std::int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. Zero or less restores the
    // default.
    std::int64_t rounded = g <= 0 ? 0 : (g + page - 1) / page * page;
    s_granularity.store(rounded, std::memory_order_relaxed);
}

void xmap_reader::close()
{
    // Resource bytes belong to the executable and must not be unmapped.
    if (m_map_base && !m_from_resource) munmap(m_map_base, m_map_size);
    m_map_base = nullptr;
    m_map_size = 0;
    m_begin = m_cursor = m_end = nullptr;
    m_from_resource = false;
}

bool xmap_reader::accepts_name(const std::string& path)
{
    // A copy, because stripping edits the string in place. Stripping is case-sensitive, so
    // "resource:x" counts as a relative name with a ':' and is refused.
    std::string name = path;
    return FILE_strip_resource_prefix(name) || FILE_is_absolute_path(name) ||
           name.find_first_of("\\:") == std::string::npos;
}

const char* xmap_reader::open(const std::string& path, std::int64_t offset, std::int64_t length)
{
    close();
    m_byte_order = 0;
    m_path = path;
    if (offset < 0 || length < 0) return nullptr;
    // mmap needs an aligned start, so the window begins earlier and the cursor is moved forward.
    // With a granularity of 4096, offset 5000 and length 100 give remainder 904, start 4096 and
    // map size 1004; m_begin and size() then include the 904 leading bytes.
    const std::int64_t remainder = offset % granularity();

    std::string name = path;
    const bool resource = FILE_strip_resource_prefix(name);
    if (!accepts_name(path)) {
        MACIBM_alert("Talvor received a bad directory character. Talvor only uses '/'!",
                     "The path in question is:", name, "", 5, __FILE__, __LINE__);
        return nullptr;
    }

    // A resource is opened whole: offset and length are not applied.
    if (resource) {
        std::size_t size = 0;
        const unsigned char* data = FILE_load_resource(name, size);
        if (!data) return nullptr;
        m_begin = m_cursor = reinterpret_cast<const char*>(data);
        m_end = m_begin + size;
        m_from_resource = true;
        return m_begin;
    }

    FILE_make_absolute(name);
    // O_NONBLOCK so that a FIFO planted under a data file's name cannot hang the reader.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        UTL_log_raw(("GetFileSize failed for " + path + "\n").c_str());
        ::close(fd);
        return nullptr;
    }
    // Directories and devices are refused here, and so are empty files, since mmap rejects a zero
    // length.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }

    const std::int64_t file_size = st.st_size;
    const std::int64_t start = offset - remainder;
    std::int64_t map_size = length ? length + remainder : file_size - start;
    if (file_size - start < 1) {
        UTL_log_raw(UTL_string_printf("Warning: remaining file space is %lld and offset is %lld for file %s\n",
                                      static_cast<long long>(file_size - start), static_cast<long long>(start),
                                      path.c_str())
                        .c_str());
        ::close(fd);
        return nullptr;
    }
    // Touching a mapped page beyond the end of the file would raise SIGBUS.
    if (map_size > file_size - start) map_size = file_size - start;

    void* base = mmap(nullptr, static_cast<std::size_t>(map_size), PROT_READ, MAP_PRIVATE, fd, start);
    // Saved before ::close, which may change errno. The mapping itself stays valid without the
    // descriptor.
    const int err = errno;
    ::close(fd);
    if (base == MAP_FAILED) {
        // Only a shortage of memory is worth giving up the reserve for.
        if (err == ENOMEM) UTL_out_of_memory();
        UTL_log_raw(UTL_string_printf("Mem file error.  Err=%d, file=%s\n", err, path.c_str()).c_str());
        return nullptr;
    }
    m_map_base = base;
    m_map_size = static_cast<std::size_t>(map_size);
    m_begin = static_cast<const char*>(base);
    m_end = m_begin + map_size;
    m_cursor = m_begin + remainder;
    return m_begin;
}

std::int32_t xmap_reader::check_file(int type, const std::int32_t* accepted_versions, const char* keyword,
                                     std::string* rest_of_version_line)
{
    if (type != file_type_binary && type != file_type_text) {
        MACIBM_alert("Bad check_file type!", m_path, "", "", 5, __FILE__, __LINE__);
        type = file_type_text;
    }
    // Checked first so that a closed or empty reader fails quietly instead of through read_char's
    // report.
    if (!m_begin || m_begin == m_end) return 0;
    m_cursor = m_begin;

    std::int32_t version = 0;
    if (type == file_type_binary) {
        const char c = read_char();
        if (c != 'a' && c != 'i') return 0;
        // Must be set before read_int32. On a little-endian machine the bytes 00 00 04 4C load as
        // 0x4C040000, and the swap gives 0x44C, version 1100.
        m_byte_order = c == 'a' ? 1 : 0;
        version = read_int32();
    } else {
        // Steps over a UTF-8 byte order mark so that the next byte is the header letter.
        if (size() > 3 && std::memcmp(m_begin, "\xEF\xBB\xBF", 3) == 0) m_cursor += 3;
        const char c = read_char();
        scan_line(nullptr);
        if (c != 'A' && c != 'I') return 0;
        version = scan_int();
        scan_line(rest_of_version_line);
    }

    bool accepted = false;
    // A null or empty list accepts nothing. Version 0 can never match, which leaves 0 free to mean
    // failure.
    for (const std::int32_t* v = accepted_versions; v && *v; ++v)
        if (*v == version) accepted = true;
    if (!accepted) return 0;

    if (keyword) {
        if (!scan_keyword(keyword, true, 0)) return 0;
        scan_line(nullptr);
    }
    return version;
}

void xmap_reader::scan_line(std::string* out)
{
    skip_blanks();
    const char* start = m_cursor;
    while (m_cursor < m_end && !is_line_end(*m_cursor)) ++m_cursor;
    // Blanks before the line end stay in the text; only leading ones are dropped.
    if (out) out->assign(start, m_cursor);
    while (m_cursor < m_end && (is_line_end(*m_cursor) || is_blank(*m_cursor))) ++m_cursor;
}

void xmap_reader::scan_word(std::string* out)
{
    // Line ends are not skipped, so at the end of a line the word is empty and the cursor does not
    // slip into the next line.
    skip_blanks();
    const char* start = m_cursor;
    while (m_cursor < m_end && !is_line_end(*m_cursor) && !is_blank(*m_cursor)) ++m_cursor;
    if (out) out->assign(start, m_cursor);
}

std::int32_t xmap_reader::scan_int()
{
    skip_blanks();
    if (m_cursor >= m_end) return 0;
    std::uint32_t sign = 1;
    if (*m_cursor == '-') {
        sign = static_cast<std::uint32_t>(-1);
        ++m_cursor;
    }
    if (m_cursor < m_end && *m_cursor == '+') {
        sign = 1;
        ++m_cursor;
    }
    // Unsigned, so a long digit run wraps instead of overflowing.
    std::uint32_t value = 0;
    while (m_cursor < m_end && !is_line_end(*m_cursor) && !is_blank(*m_cursor)) {
        value = value * 10u + static_cast<std::uint32_t>(static_cast<unsigned char>(*m_cursor) - '0');
        ++m_cursor;
    }
    // The sign is a factor modulo 2^32: "-12" gives 0xFFFFFFFF * 12 = 0xFFFFFFF4, which is -12. No
    // digits at all gives 0, the same as a written zero.
    return static_cast<std::int32_t>(sign * value);
}

double xmap_reader::scan_double()
{
    skip_blanks();
    if (m_cursor >= m_end) return 0.0;
    double sign = 1.0, value = 0.0, divisor = 1.0;
    bool fraction = false;
    while (m_cursor < m_end && !is_line_end(*m_cursor) && !is_blank(*m_cursor)) {
        const char c = *m_cursor++;
        if (c == '-') sign = -1.0;
        else if (c == '+') sign = 1.0;
        else if (c == '.') fraction = true;
        else {
            // Digits build one whole number, and the scale is divided out once at the end: "12.5"
            // becomes 125 with divisor 10. Other characters count as digits too, so "1e3" reads
            // 633.
            value = value * 10.0 + (static_cast<unsigned char>(c) - '0');
            if (fraction) divisor *= 10.0;
        }
    }
    return value / divisor * sign;
}

bool xmap_reader::scan_keyword(const char* keyword, bool line_end_allowed, char terminator)
{
    skip_blanks();
    const char* start = m_cursor;
    const char* k = keyword;
    while (*k && m_cursor < m_end && *m_cursor == *k) {
        ++m_cursor;
        ++k;
    }
    if (!*k) {
        if (m_cursor >= m_end) {
            if (line_end_allowed) return true;
        } else {
            const char c = *m_cursor;
            // The next character must end the word, so keyword "OBJ" does not match the start of
            // "OBJECT".
            if (is_blank(c) || (line_end_allowed && is_line_end(c)) || (terminator && c == terminator)) return true;
        }
    }
    // Going back lets the caller try another keyword at the same place.
    m_cursor = start;
    return false;
}

bool xmap_reader::scan_to_char(char c)
{
    skip_blanks();
    // Stops before testing a line end, so c cannot be CR, LF or NUL.
    while (m_cursor < m_end && !is_line_end(*m_cursor)) {
        if (*m_cursor++ == c) return true;
    }
    return false;
}

void xmap_reader::report_past_end() const
{
    MACIBM_alert("Trying to scan beyond the end of the file!", m_path,
                 "Please report this to Talvor technical support at support@talvor.example.",
                 "Be sure to include the file you were trying to read.", 1, __FILE__, __LINE__);
}

char xmap_reader::read_char()
{
    // The signed difference also catches a cursor that a caller has moved beyond m_end. The 0
    // returned looks like a stored zero, so callers that must tell them apart test at_end first.
    if (m_end - m_cursor < 1) {
        report_past_end();
        return 0;
    }
    return *m_cursor++;
}

std::int32_t xmap_reader::read_int32()
{
    if (m_end - m_cursor < 4) {
        report_past_end();
        return 0;
    }
    std::uint32_t v;
    // Copied bytewise because the cursor may stand at an unaligned address.
    std::memcpy(&v, m_cursor, 4);
    m_cursor += 4;
    if (m_byte_order) v = swap32(v);
    return static_cast<std::int32_t>(v);
}

std::uint16_t xmap_reader::read_int16()
{
    if (m_end - m_cursor < 2) {
        report_past_end();
        return 0;
    }
    std::uint16_t v;
    std::memcpy(&v, m_cursor, 2);
    m_cursor += 2;
    // The shifts work in int and the cast drops the excess: 0x0102 gives 0x010201, cut to 0x0201.
    if (m_byte_order) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
    return v;
}
