/*
 * Walks and cleans UTF-8 text. The stepping functions look only at continuation bits, so they also
 * get through malformed text, while GUI_filter_text puts each sequence through decode and keeps
 * only well-formed ones. Ranges are half-open and need no terminating NUL.
 */
#include "core/GUI/GUI_text_utf8.h"

namespace {

// Length of the well-formed sequence at p (1..4) and its code point; 0 when it is not one.
int decode(const unsigned char* p, const unsigned char* end, std::uint32_t& cp)
{
    const unsigned char c = *p;
    int n;
    std::uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop reads p[i], so a sequence cut off by the end returns 0.
    if (end - p < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min is the smallest code point that needs n bytes, so overlong forms fail here: C0 AF
    // decodes to 0x2F, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}
}  // namespace

bool GUI_is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* GUI_utf8_next_char(const char* p, const char* end)
{
    if (p >= end) return end;
    ++p;
    while (p < end && GUI_utf8_is_continuation(*p)) ++p;
    return p;
}

std::int32_t GUI_utf8_next_char_pos(const char* begin, const char* end, std::int32_t offset)
{
    const auto length = static_cast<std::int32_t>(end - begin);
    // The result still grows at the end, so a loop that steps until it passes the length cannot
    // stall.
    if (offset >= length) return offset + 1;
    if (offset < 0) return 0;
    return static_cast<std::int32_t>(GUI_utf8_next_char(begin + offset, end) - begin);
}

std::int32_t GUI_utf8_prev_char_pos(const char* begin, const char* end, std::int32_t offset)
{
    if (offset <= 0) return -1;
    const auto length = static_cast<std::int32_t>(end - begin);
    // An offset past the end is pulled back first: with 5 bytes, offset 9 starts the search at
    // byte 4.
    std::int32_t p = (offset > length ? length : offset) - 1;
    while (p > 0 && GUI_utf8_is_continuation(begin[p])) --p;
    return p;
}

const char* GUI_next_word_end(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && GUI_is_white_space(*p)) ++p;
    while (p < end && !GUI_is_white_space(*p)) ++p;
    return p;
}

std::string GUI_filter_text(std::string_view text, bool single_line)
{
    std::string out;
    // No branch below writes more bytes than it consumes, so one reservation is enough.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        std::uint32_t cp = 0;
        // For E2 82 41 the first two bytes fail in turn and are dropped, and the 41 is kept.
        const int n = decode(p, end, cp);
        if (n == 0) {  // a stray byte: drop it and resynchronise on the next one
            ++p;
            continue;
        }
        if (cp == '\r' || cp == '\n') {
            // Steps onto the LF, so the pair yields one line break and the p += n below passes the
            // LF.
            if (cp == '\r' && p + 1 < end && p[1] == '\n') ++p;
            if (!single_line) out += '\n';
        } else if (cp == '\t') {
            if (!single_line) out += '\t';
        } else if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        }
        p += n;
    }
    return out;
}
