#pragma once
// UTF-8 rules of text editing: stepping over whole characters, word ends, and the filter that
// keeps outside text (pasted or typed) fit for a text box.
#include <cstdint>
#include <string>
#include <string_view>

// Space, tab, line feed, vertical tab, form feed or carriage return; bytes of multi-byte
// characters never are.
bool GUI_is_white_space(char c);
inline bool GUI_is_line_break(char c) { return c == '\n' || c == '\r'; }
// A byte inside a multi-byte character, never at its start.
inline bool GUI_utf8_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Start of the next character from any byte of the current one, never past end.
const char* GUI_utf8_next_char(const char* p, const char* end);
// Offset of the next character's start in [begin, end); offset + 1 at or beyond the end.
std::int32_t GUI_utf8_next_char_pos(const char* begin, const char* end, std::int32_t offset);
// Offset of the previous character's start (from the middle of a character, its own start);
// -1 at offset 0 or below.
std::int32_t GUI_utf8_prev_char_pos(const char* begin, const char* end, std::int32_t offset);
// Skips white space, then returns the first white space after the word (or end).
const char* GUI_next_word_end(const char* begin, const char* end);

// Text from outside made safe for a box: invalid UTF-8, NUL, control characters (C0, DEL, C1)
// are dropped; CR LF and a lone CR become LF. Single-line text also loses its line breaks and
// tabs; multi-line text keeps LF and tab.
std::string GUI_filter_text(std::string_view text, bool single_line);
