/*
 * Prepares message text for a fixed-width box in two independent ways. Wrapping splits the text at
 * its line feeds, decodes each line into glyphs, groups these into unbreakable pieces and fills
 * lines greedily by column count. The Latin-1 conversion is a single strict pass that gives either
 * the whole text or nothing. Wrapping tolerates malformed UTF-8 and keeps its bytes, while the
 * conversion refuses it.
 */
#include "platform/QORVIS_box_text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// One character of UTF-8: its bytes and the columns it takes.
struct glyph {
    std::string bytes;
    int columns = 1;
    bool blank = false;
    bool wide = false;
};

// The East Asian wide and full-width blocks: two columns each in a fixed-width font.
bool is_wide(std::uint32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::vector<glyph> glyphs_of(const std::string& line)
{
    std::vector<glyph> out;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char lead = static_cast<unsigned char>(line[i]);
        std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the line is taken byte by byte, as is a byte that
        // cannot lead one.
        if (i + n > line.size()) n = 1;
        // The mask drops the length bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F:
        // 2, then 0x82, then 0x20AC.
        std::uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        glyph g{line.substr(i, n)};
        g.blank = c == ' ' || c == '\t';
        g.wide = is_wide(c);
        g.columns = g.wide ? 2 : 1;
        out.push_back(std::move(g));
        i += n;
    }
    return out;
}

// A piece that a line may not break inside: a word, or one wide character, with the blanks
// before it (kept as they are where no line breaks).
struct piece {
    std::string bytes;
    int columns = 0;
    std::string blanks;
    std::vector<glyph> glyphs;
};

std::vector<piece> pieces_of(const std::vector<glyph>& glyphs)
{
    std::vector<piece> out;
    std::string blanks;
    bool in_word = false;
    for (const glyph& g : glyphs) {
        if (g.blank) {
            blanks += g.bytes;
            in_word = false;
            continue;
        }
        // A wide character stands alone, so a break may fall on either side of it. Testing in_word
        // first matters: it is true only once a piece exists, so back() is never called on an
        // empty vector.
        if (!in_word || g.wide || out.back().glyphs.back().wide) {
            out.push_back(piece{});
            out.back().blanks.swap(blanks);
        }
        piece& p = out.back();
        p.bytes += g.bytes;
        p.columns += g.columns;
        p.glyphs.push_back(g);
        in_word = true;
    }
    // Blanks after the last piece belong to none and are dropped.
    return out;
}

void wrap_line(const std::string& line, int columns, std::string& out)
{
    std::string current;
    int width = 0;
    auto flush = [&] {
        out += current;
        out += '\n';
        current.clear();
        width = 0;
    };
    for (const piece& p : pieces_of(glyphs_of(line))) {
        // Blanks are single bytes, so their size is their width, a tab counting as one column. A
        // piece that starts a line loses the blanks before it.
        const int gap = width > 0 ? static_cast<int>(p.blanks.size()) : 0;
        // With 10 columns, "hello world" needs 5 + 1 + 5 = 11, so "world" goes to the next line.
        if (width > 0 && width + gap + p.columns <= columns) {
            current += p.blanks;
            current += p.bytes;
            width += gap + p.columns;
            continue;
        }
        if (width > 0) flush();
        if (p.columns <= columns) {
            current = p.bytes;
            width = p.columns;
            continue;
        }
        // Wider than a line (a long path): cut where the line is full.
        for (const glyph& g : p.glyphs) {
            // With 4 columns "abcdefghij" becomes "abcd", "efgh" and "ij"; the tail stays in
            // current, and the next piece may still join it.
            if (width + g.columns > columns) flush();
            current += g.bytes;
            width += g.columns;
        }
    }
    // The last line gets no line feed here; the caller adds the ones from the text.
    out += current;
}

}  // namespace

std::string QORVIS_wrap_box_text(const std::string& text, int columns)
{
    // A wide character needs two columns; with fewer, it would not fit even on an empty line.
    if (columns < 2) columns = 2;
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        wrap_line(text.substr(start, end == std::string::npos ? std::string::npos : end - start), columns, out);
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::optional<std::string> QORVIS_latin1_box_text(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
        // Checked before the following bytes are read. Length 0 marks a byte that cannot start a
        // character.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Advanced before the switch, because its continue statements go straight to the next
        // character.
        i += static_cast<std::size_t>(length);
        switch (c) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x2039:
        case 0x203A: out += '\''; continue;
        case 0x201C:
        case 0x201D:
        case 0x201E: out += '"'; continue;
        case 0x2010:
        case 0x2011:
        case 0x2013:
        case 0x2014: out += '-'; continue;
        case 0x2026: out += "..."; continue;
        case 0x00A0:
        case 0x202F: out += ' '; continue;
        default: break;
        }
        // Values up to 0xFF are their own Latin-1 byte: C3 BC decodes to 0xFC. The euro sign,
        // 0x20AC, has no replacement above and refuses the whole text.
        if (c > 0xFF) return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}
