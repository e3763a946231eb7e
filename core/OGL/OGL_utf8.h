#pragma once
// UTF-8 decoding for text drawing and measuring. Every step is bounded by the range it is given:
// a sequence cut short by the end of the range, or by a byte that does not continue it, decodes
// to U+FFFD, and nothing at or past the end is ever read.
#include <cstdint>

constexpr std::uint32_t OGL_replacement_char = 0xFFFD;

// The character at p (p < end) and p moved past it. A stray continuation byte or a byte of 0xF8
// and above decodes to 0 and takes one byte.
std::uint32_t OGL_utf8_decode(const char*& p, const char* end);
// The start of the character after the one at p, never past end.
const char* OGL_utf8_next_char(const char* p, const char* end);
// The start of the character before p, never before begin.
const char* OGL_utf8_prev_char(const char* begin, const char* p);
