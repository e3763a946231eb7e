#include "core/OGL/OGL_line_break.h"

#include <linebreak.h>

#include <mutex>
#include <type_traits>

static_assert(std::is_same_v<utf32_t, std::uint32_t>, "the rules read the codes as they are kept");

namespace {

bool is_path_separator(std::uint32_t c) { return c == '/' || c == '\\'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Longer runs without a break (a long address) end here; the line breaks them where the width ends.
constexpr std::ptrdiff_t k_longest_run = 512;

}  // namespace

bool OGL_line_breaks::allowed_before(const char* p)
{
    if (!m_found) find();
    if (p <= m_begin || p >= m_end) return false;
    return m_allowed[static_cast<std::size_t>(p - m_begin)];
}

void OGL_line_breaks::find()
{
    static std::once_flag tables_ready;
    std::call_once(tables_ready, &init_linebreak);
    m_found = true;
    // Decoded here, so the rules see the very characters the text is drawn with, malformed
    // sequences included.
    OGL_line_break_buffers fresh;
    OGL_line_break_buffers& buffers = m_buffers ? *m_buffers : fresh;
    std::vector<std::uint32_t>& codes = buffers.codes;
    std::vector<std::size_t>& offsets = buffers.offsets;
    codes.clear();
    offsets.clear();
    for (const char* p = m_begin; p < m_end;) {
        offsets.push_back(static_cast<std::size_t>(p - m_begin));
        const utf32_t code = OGL_utf8_decode(p, m_end);
        // The library takes U+FFFF as the end of the text and asserts on what follows it, and it
        // asserts on a regional indicator (half of a flag) beside most characters; those, and
        // values no character has, stand in as the replacement character, which keeps a flag's
        // two halves together.
        const bool regional_indicator = code >= 0x1F1E6 && code <= 0x1F1FF;
        const bool unusable = code > 0x10FFFF || code == 0xFFFF || code == 0xFFFE || regional_indicator;
        codes.push_back(unusable ? 0xFFFD : code);
    }
    m_allowed.assign(static_cast<std::size_t>(m_end - m_begin), false);
    if (codes.empty()) return;
    // One entry per character: what may happen after it.
    std::vector<char>& after = buffers.after;
    after.resize(codes.size());
    set_linebreaks_utf32(codes.data(), codes.size(), nullptr, after.data());
    for (std::size_t k = 1; k < codes.size(); ++k) {
        bool allowed = after[k - 1] == LINEBREAK_ALLOWBREAK || after[k - 1] == LINEBREAK_MUSTBREAK;
        // Paths and addresses have no spaces to break at; after a separator (not inside a run of
        // them, nor after the one that opens a path) is where a reader expects the rest on the
        // next line, never before one.
        if (is_path_separator(codes[k]) && codes[k - 1] != ' ') allowed = false;
        if (is_path_separator(codes[k - 1]) && !is_path_separator(codes[k]) && codes[k] != ' ') {
            std::size_t run = k - 1;
            while (run > 0 && is_path_separator(codes[run - 1])) --run;
            if (run > 0 && codes[run - 1] != ' ') allowed = true;
        }
        m_allowed[offsets[k]] = allowed;
    }
}

const char* OGL_next_unbreakable_end(const char* begin, const char* end, OGL_line_break_buffers* buffers)
{
    const char* p = begin;
    while (p < end && is_space(*p)) ++p;
    const char* stretch_end = p;
    while (stretch_end < end && !is_space(*stretch_end) && stretch_end - p < k_longest_run)
        stretch_end = OGL_utf8_next_char(stretch_end, end);
    OGL_line_breaks breaks(p, stretch_end, buffers);
    for (const char* q = p < stretch_end ? OGL_utf8_next_char(p, stretch_end) : p; q < stretch_end;
         q = OGL_utf8_next_char(q, stretch_end))
        if (breaks.allowed_before(q)) return q;
    return stretch_end;
}
