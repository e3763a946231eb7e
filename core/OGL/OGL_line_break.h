#pragma once
// Where wrapped text goes to a new line. Lines break where the Unicode line-breaking rules allow:
// at spaces and after hyphens in alphabetic text, between ideographs and kana, never before
// closing brackets and punctuation nor after opening ones; paths and addresses also after their
// separators. A word wider than the whole line breaks after its last character that fits.
#include "core/OGL/OGL_utf8.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Working space of the rules. A caller that finds the breaks of many texts in a row (the
// paragraphs of one layout, an editor's runs) hands the same one to each, so the space is made
// once and only grows.
struct OGL_line_break_buffers {
    std::vector<std::uint32_t> codes;
    std::vector<std::size_t> offsets;  // of each character in the text
    std::vector<char> after;           // the rules' answer after each character
};

// The break opportunities of one text, found when first asked for: most texts fit their width
// and never ask.
class OGL_line_breaks {
public:
    // buffers: the working space to use (null: a fresh one), alive until the first question.
    OGL_line_breaks(const char* begin, const char* end, OGL_line_break_buffers* buffers = nullptr)
        : m_begin(begin), m_end(end), m_buffers(buffers)
    {
    }
    // Whether a line may end just before p, the start of a character after the text's first.
    bool allowed_before(const char* p);

private:
    void find();

    const char* m_begin;
    const char* m_end;
    OGL_line_break_buffers* m_buffers;
    std::vector<bool> m_allowed;  // per byte: a line may end before it
    bool m_found = false;
};

// The end of the run that starts at begin (after the spaces there) inside which no line may
// break: a word, or one ideograph with the punctuation that holds to it. Editors wrap run by run;
// the rules are applied within a bounded stretch, so asking at every run of a long text stays cheap.
const char* OGL_next_unbreakable_end(const char* begin, const char* end, OGL_line_break_buffers* buffers = nullptr);

struct OGL_wrapped_line {
    const char* end;   // the line's characters end here, trailing spaces and its line break left off
    const char* next;  // the next line starts here; the text's end after the last line
    float width;       // of the line's characters
};

// The line that starts at begin, at most limit wide when wrapping (each character as wide as
// advance(code) says). Line feeds and carriage returns end a line whether wrapping or not. Spaces
// where a line wraps hang past the limit and belong to neither line.
// breaks covers the whole text the line is part of.
template <class Advance>
OGL_wrapped_line OGL_wrap_line(const char* begin, const char* end, float limit, bool wrapping, Advance&& advance,
                               OGL_line_breaks& breaks)
{
    const auto is_line_break = [](std::uint32_t c) { return c == '\r' || c == '\n'; };
    const auto skip_spaces = [end](const char* p) {
        while (p < end && *p == ' ') ++p;
        return p;
    };
    float width = 0;
    for (const char* p = begin; p < end;) {
        const char* start = p;
        const std::uint32_t code = OGL_utf8_decode(p, end);
        if (is_line_break(code)) return {start, p, width};
        const float cw = advance(code);
        // Spaces hang past the limit; the rules are asked only once a line overflows.
        if (!wrapping || code == ' ' || width + cw <= limit) {
            width += cw;
            continue;
        }
        // Every line holds at least one character, however narrow the limit.
        if (start == begin) return {p, skip_spaces(p), cw};
        const char* cut = start;
        while (cut > begin && !breaks.allowed_before(cut)) cut = OGL_utf8_prev_char(begin, cut);
        if (cut == begin) cut = start;  // no break allowed: after the last character that fits
        const char* shown = cut;
        while (shown > begin && shown[-1] == ' ') --shown;
        float shown_width = 0;
        for (const char* q = begin; q < shown;) shown_width += advance(OGL_utf8_decode(q, shown));
        return {shown, skip_spaces(cut), shown_width};
    }
    return {end, end, width};
}
