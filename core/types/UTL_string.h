#pragma once
// String utilities on UTF-8 text. No state; safe on any thread.
#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// ---- printf into strings --------------------------------------------------------------------
std::string UTL_string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string UTL_string_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void UTL_ostream_printf(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Number texts ---------------------------------------------------------------------------
// Kinds: 1 zero-padded digits, 2 space-padded to the width, 3 signed and zero-padded, else "%d".
// With negative_zero set, a text of exactly "0" becomes "-0".
std::string STR_format_int(std::int32_t value, int width, int kind, bool negative_zero = false);
// Width counts digits only. A value too wide for it is written as mantissa "x" exponent
// ("1.2x5"); a value that is not finite is written "inf", "-inf" or "nan".
std::string STR_format_float(float value, int width, int decimals, int kind);

// ---- Replacing, splitting, joining ----------------------------------------------------------
// Every occurrence of a non-empty search text, searching on after each replacement.
void STR_replace_all(std::string& text, const std::string& search, const std::string& replacement);
// At the last '.'; without one the extension is empty.
void STR_split_extension(const std::string& name, std::string& out_base, std::string& out_extension);
// Pieces between occurrences of a non-empty separator; empty pieces are dropped.
std::vector<std::string> STR_split_on(const std::string& text, const std::string& separator);
// Pieces between runs of any of the delimiter characters; no empty pieces.
std::vector<std::string> STR_split_any(const std::string& text, const std::string& delimiters);
std::vector<std::string> STR_split_lines(const std::string& text);
// Items separated by the separator; an empty list gives "", one empty item gives the separator.
std::string STR_join(const std::vector<std::string>& items, const std::string& separator);

// ---- Tests ----------------------------------------------------------------------------------
bool STR_begins_with(const std::string& text, const std::string& prefix);
bool STR_has_any_prefix(const std::string& text, const std::vector<std::string>& prefixes);
bool STR_char_equal_no_case(char a, char b);
bool STR_equal_no_case(const std::string& a, const std::string& b);
bool STR_contains_no_case(const std::string& text, const std::string& searched);
// Not empty; digits, '-' and '+' only (anywhere).
bool STR_is_integer(const std::string& text);
// Not empty; digits, '-', '+' and at most one '.'.
bool STR_is_decimal_number(const std::string& text);
// Without leading and trailing blanks (the space character only).
std::string STR_trim_spaces(const std::string& text);

// ---- Line breaks, case, base64 --------------------------------------------------------------
// CR -> "\r", LF -> "\n" (backslash sequences), and back.
void STR_escape_line_breaks(std::string& text);
void STR_unescape_line_breaks(std::string& text);
// Upper case through the current language's locale (C.UTF-8 here).
std::string STR_to_upper(const std::string& utf8);
// Passes every UTF-16 unit of the text through the function (both halves of a pair separately).
std::string STR_map_chars_utf8(const std::string& utf8, char16_t (*fn)(char16_t));
std::string STR_base64_encode(const void* bytes, std::size_t length);
std::string STR_base64_encode(const std::string& bytes);
// Reads up to the first '=' or character outside the alphabet; a last short group is decoded.
std::string STR_base64_decode(const std::string& text);

// ---- Labels ---------------------------------------------------------------------------------
// "label | help tip {hint}" -> its three parts (blanks around "|" and before "{" removed);
// an absent part is empty.
void split_label_help_tip(const std::string& text, std::string& out_label, std::string& out_help_tip,
                          std::string& out_hint);

// Cuts the text to at most max_bytes without splitting a character.
void STR_cut_utf8(std::string& text, std::size_t max_bytes);
