#include "core/OGL/OGL_utf8.h"

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::uint32_t OGL_utf8_decode(const char*& p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80) return lead;
    int more;
    std::uint32_t code;
    if ((lead & 0xE0) == 0xC0) more = 1, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) more = 2, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) more = 3, code = lead & 0x07;
    else return 0;
    for (; more > 0; --more) {
        if (p >= end || !is_continuation(static_cast<unsigned char>(*p))) return OGL_replacement_char;
        code = (code << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    }
    return code;
}

const char* OGL_utf8_next_char(const char* p, const char* end)
{
    if (p >= end) return end;
    OGL_utf8_decode(p, end);
    return p;
}

const char* OGL_utf8_prev_char(const char* begin, const char* p)
{
    if (p <= begin) return begin;
    // Back over at most three continuation bytes to the lead byte.
    const char* q = p - 1;
    for (int k = 0; k < 3 && q > begin && is_continuation(static_cast<unsigned char>(*q)); ++k) --q;
    // A lead byte whose sequence does not reach p is not p's character: p - 1 stands alone.
    const char* after = q;
    OGL_utf8_decode(after, p);
    return after == p ? q : p - 1;
}
