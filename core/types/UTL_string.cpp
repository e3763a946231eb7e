/*
 * Text helpers for the rest of the program: formatting, splitting, replacing, testing, case,
 * base64 and labels. The printf functions all go through UTL_string_vprintf, and the number texts
 * are built on them. Case mapping goes through UTF-16 and back, while the comparisons without case
 * work on bytes. The functions keep no state between calls, apart from one locale that is created
 * on first use.
 */
#include "core/types/UTL_string.h"

#include "core/files/FILE_paths.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <ostream>

// ================================================================================================
// printf into strings
// ================================================================================================
std::string UTL_string_vprintf(const char* format, va_list args)
{
    // Results of up to 9 characters need one pass; a longer one is measured here and printed again
    // into a string of the exact size.
    char local[10];
    va_list again;
    va_copy(again, args);  // the first pass consumes args
    const int needed = std::vsnprintf(local, sizeof local, format, args);
    std::string out;
    if (needed < 0) {
        // An encoding error: nothing usable was produced.
    } else if (needed < static_cast<int>(sizeof local)) {
        out.assign(local, static_cast<std::size_t>(needed));
    } else {
        out.resize(static_cast<std::size_t>(needed));
        // The extra byte is the terminator, which lands on the string's own closing null.
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

std::string UTL_string_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = UTL_string_vprintf(format, args);
    va_end(args);
    return s;
}

void UTL_ostream_printf(std::ostream& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string s = UTL_string_vprintf(format, args);
    va_end(args);
    // An unformatted write, so the stream's width and fill do not apply and a null character
    // inside the text is kept.
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// ================================================================================================
// Number texts
// ================================================================================================
std::string STR_format_int(std::int32_t value, int width, int kind, bool negative_zero)
{
    std::string s;
    switch (kind) {
    // A precision of 0 would print nothing for the value 0, hence at least 1.
    case 1: s = UTL_string_printf("%.*d", std::max(width, 1), value); break;
    case 2: s = UTL_string_printf("%*d", width, value); break;
    case 3: s = UTL_string_printf("%+.*d", std::max(width, 1), value); break;
    default: s = UTL_string_printf("%d", value); break;
    }
    // An int has no negative zero, so the caller passes the sign separately: the integer part of
    // -0.5 is 0 and becomes "-0".
    if (negative_zero && s == "0") s = "-0";
    return s;
}

namespace {
// Converting a double outside the range of the integer is undefined, so the limits are tested
// first. NaN passes both tests and must be filtered out by the caller.
std::int32_t clamp_to_int32(double v)
{
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}
}  // namespace

// With decimals, prints a fixed-point number; the width less the decimals goes to the integer
// part, and the point is not counted. Without decimals, prints an integer if its digits fit the
// width, else a mantissa, "x" and a power of ten: 1234 at width 3 gives "1.2x3".
std::string STR_format_float(float value, int width, int decimals, int kind)
{
    // Not finite: the digit arithmetic below would never end (infinity) or be undefined (NaN).
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    if (decimals > 0) {
        // 10 to the 18th is the largest power of ten that a signed 64-bit integer holds.
        const std::int64_t m = static_cast<std::int64_t>(std::llround(std::pow(10.0, std::min(decimals, 18))));
        // Rounding before the split lets a carry reach the integer part: 1.996 with two decimals
        // becomes 200, which gives "2.00".
        const std::int64_t r = std::llround(static_cast<double>(value) * static_cast<double>(m));
        const std::int64_t integer = r / m;
        // The sign belongs to the integer part alone: -1.25 becomes -125, then -1 and 25.
        const std::int64_t fraction = r % m < 0 ? -(r % m) : r % m;
        return STR_format_int(clamp_to_int32(static_cast<double>(integer)), width - decimals, kind, value < 0) + "." +
               STR_format_int(clamp_to_int32(static_cast<double>(fraction)), decimals, 1, false);
    }

    const double a = std::fabs(static_cast<double>(value));
    // A number that would round to more than n digits needs a width above n, so 9.6 does not fit
    // width 1. A width of 9 or more always fits, and the clamp then bounds the value.
    bool fits = true;
    double limit = 10.0;
    for (int n = 1; n <= 8; ++n, limit *= 10.0)
        if (a > limit - 0.5 && !(width > n)) fits = false;
    if (fits) return STR_format_int(clamp_to_int32(value), width, kind, false);

    int count = 0;
    float reduced = value;
    while (std::fabs(reduced) >= 10.0f) {
        reduced /= 10.0f;
        ++count;
    }
    // Both calls ask for at least one decimal, so they take the branch above and the recursion is
    // one level deep.
    const std::string mantissa = width >= 4 ? STR_format_float(reduced, width - 2, width - 3, kind)
                                            : STR_format_float(reduced, 2, 1, kind);
    return mantissa + "x" + std::to_string(count);
}

// ================================================================================================
// Replacing, splitting, joining
// ================================================================================================
void STR_replace_all(std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search matches at every position, and with an empty replacement the loop would
    // never end.
    if (search.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Going on behind the replacement keeps it from being searched again, so replacing "a" by
        // "aa" ends. Matches that a removal creates across the seam stay: removing "ab" from
        // "aabb" leaves "ab".
        pos += replacement.size();
    }
}

// Splits at the last dot, which goes to neither part: "a.tar.gz" gives "a.tar" and "gz". Without a
// dot the extension is empty.
void STR_split_extension(const std::string& name, std::string& out_base, std::string& out_extension)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        out_base = name;
        out_extension.clear();
    } else {
        out_extension = name.substr(dot + 1);
        out_base = name.substr(0, dot);
    }
}

// The separator counts as a whole, and empty pieces are dropped: "a,,b" split on "," gives two
// pieces. An empty separator gives the text back as one piece.
std::vector<std::string> STR_split_on(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t hit; (hit = text.find(separator, start)) != std::string::npos; start = hit + separator.size())
        if (hit > start) pieces.push_back(text.substr(start, hit - start));
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// Each character of delimiters separates on its own, and a run of them counts as one, so no piece
// is empty.
std::vector<std::string> STR_split_any(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(delimiters, pos)) != std::string::npos) {
        const std::size_t end = text.find_first_of(delimiters, pos);
        pieces.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end;
    }
    return pieces;
}

// Empty lines are dropped, so an index in the result is not a line number; a "\r" before the break
// stays in the piece.
std::vector<std::string> STR_split_lines(const std::string& text) { return STR_split_any(text, "\n"); }

std::string STR_join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (const std::string& item : items) {
        out += item;
        out += separator;
    }
    if (out.size() > separator.size()) out.resize(out.size() - separator.size());
    return out;
}

// ================================================================================================
// Tests
// ================================================================================================
bool STR_begins_with(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool STR_has_any_prefix(const std::string& text, const std::vector<std::string>& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return STR_begins_with(text, p); });
}

bool STR_char_equal_no_case(char a, char b)
{
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

bool STR_equal_no_case(const std::string& a, const std::string& b)
{
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), STR_char_equal_no_case);
}

// An empty searched text is found in any text that is not empty.
bool STR_contains_no_case(const std::string& text, const std::string& searched)
{
    if (text.empty()) return false;
    return std::search(text.begin(), text.end(), searched.begin(), searched.end(), STR_char_equal_no_case) !=
           text.end();
}

// Tests the characters and not their order, so "1-2" passes as well; a caller that needs the value
// must still parse it.
bool STR_is_integer(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; });
}

// Allows one dot at most and no exponent: "1.5" passes, "1.2.3" and "1e5" do not.
bool STR_is_decimal_number(const std::string& text)
{
    int dots = 0;
    for (char c : text) {
        if (c == '.') ++dots;
        else if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) return false;
    }
    return !text.empty() && dots <= 1;
}

std::string STR_trim_spaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // A text of spaces alone has to leave here, since substr throws when it starts at npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ================================================================================================
// Line breaks, case, base64
// ================================================================================================
void STR_escape_line_breaks(std::string& text)
{
    STR_replace_all(text, "\r", "\\r");
    STR_replace_all(text, "\n", "\\n");
}

void STR_unescape_line_breaks(std::string& text)
{
    STR_replace_all(text, "\\r", "\r");
    STR_replace_all(text, "\\n", "\n");
}

// fn sees UTF-16 units, not characters: one above U+FFFF arrives as two surrogate halves, which fn
// should return unchanged to keep the text valid.
std::string STR_map_chars_utf8(const std::string& utf8, char16_t (*fn)(char16_t))
{
    std::u16string wide;
    STR_utf8_to_utf16(utf8, wide);
    for (char16_t& u : wide) u = fn(u);
    std::string out;
    STR_utf16_to_utf8(wide, out);
    return out;
}

namespace {
// Created once and kept for the life of the process, so upper case does not depend on the
// process's global locale. It is null when the system has no such locale, and the caller then maps
// ASCII letters alone.
locale_t upper_locale()
{
    static const locale_t s_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return s_locale;
}

char16_t to_upper_unit(char16_t u)
{
    if (u >= 0xD800 && u <= 0xDFFF) return u;  // a surrogate half is no character of its own
    const locale_t loc = upper_locale();
    if (!loc) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 'a' + 'A') : u;
    const wint_t up = towupper_l(u, loc);
    // The result must fit one unit; otherwise the character stays as it was.
    return up <= 0xFFFF ? static_cast<char16_t>(up) : u;
}
}  // namespace

std::string STR_to_upper(const std::string& utf8) { return STR_map_chars_utf8(utf8, &to_upper_unit); }

namespace {
constexpr char k_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Turns each 3 bytes into 4 characters, filling a short last group with zero bits and marking it
// with "=". The two bytes "Ma" give "TWE=". A length of 0 gives an empty text without reading the
// bytes.
std::string STR_base64_encode(const void* bytes, std::size_t length)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::uint32_t b0 = p[i];
        const std::uint32_t b1 = i + 1 < length ? p[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < length ? p[i + 2] : 0;
        const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += k_base64[(v >> 18) & 63];
        out += k_base64[(v >> 12) & 63];
        out += i + 1 < length ? k_base64[(v >> 6) & 63] : '=';
        out += i + 2 < length ? k_base64[v & 63] : '=';
    }
    return out;
}

std::string STR_base64_encode(const std::string& bytes) { return STR_base64_encode(bytes.data(), bytes.size()); }

// Collects 6 bits per character and emits a byte as soon as 8 are there. For "TWE=", "W" completes
// "M", "E" completes "a", and the 2 bits left over are dropped. Padding is not required, but a
// line break inside the text ends the decoding there.
std::string STR_base64_decode(const std::string& text)
{
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int v = base64_value(c);
        if (v < 0) break;  // '=' or a character outside the alphabet ends the text
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Bits already emitted stay in acc; the mask hides them, and later shifts push them out at
        // the top.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// ================================================================================================
// Labels
// ================================================================================================
void split_label_help_tip(const std::string& text, std::string& out_label, std::string& out_help_tip,
                          std::string& out_hint)
{
    std::string t = text;
    // Each loop removes one space per turn until none is left beside the mark, so whole runs of
    // spaces go.
    for (std::size_t bar; (bar = t.find(" |")) != std::string::npos;) t.erase(bar, 1);
    for (std::size_t bar; (bar = t.find("| ")) != std::string::npos;) t.erase(bar + 1, 1);
    for (std::size_t brace; (brace = t.find(" {")) != std::string::npos;) t.erase(brace, 1);

    // The hint is cut off before the bar is looked for, so a bar inside the braces does not split
    // the label.
    const std::size_t brace = t.find('{');
    out_hint.clear();
    if (brace != std::string::npos) {
        const std::size_t close = t.find('}', brace + 1);
        out_hint = t.substr(brace + 1, close == std::string::npos ? std::string::npos : close - brace - 1);
        // Removes everything from the brace to the end, including text after the closing brace.
        t.erase(brace);
    }
    const std::size_t bar = t.find('|');
    if (bar == std::string::npos) {
        out_label = t;
        out_help_tip.clear();
    } else {
        out_label = t.substr(0, bar);
        out_help_tip = t.substr(bar + 1);
    }
}

// Shortens to max_bytes or a little less, so that no character is cut in half: "aé" takes 3 bytes,
// and a limit of 2 leaves "a".
void STR_cut_utf8(std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) return;
    // Back to the first byte of the character that the cut would split.
    while (max_bytes > 0 && (static_cast<unsigned char>(text[max_bytes]) & 0xC0) == 0x80) --max_bytes;
    text.resize(max_bytes);
}
