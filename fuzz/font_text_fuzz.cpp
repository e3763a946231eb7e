// Text measuring over arbitrary bytes: decoding, stepping back, widths, fitting and line counts
// of a font with a fallback face. The bytes sit in an exact-size heap block, so AddressSanitizer
// sees any read past the range. The first byte chooses the width.
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_utf8.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

OGL_font& font()
{
    static OGL_font* f = [] {
        auto* made = new OGL_font(2);
        made->setup("RESOURCE:DejaVuSans.ttf", 0, 0, 0, 13, 1);
        made->add_face(OGL_fallback_face, 13);
        return made;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const float width = static_cast<float>(data[0]) * 2.0f;
    std::unique_ptr<char[]> buf(new char[size - 1 ? size - 1 : 1]);
    std::memcpy(buf.get(), data + 1, size - 1);
    const char* begin = buf.get();
    const char* end = begin + (size - 1);

    for (const char* p = begin; p < end;) OGL_utf8_decode(p, end);
    for (const char* p = end; p > begin;) p = OGL_utf8_prev_char(begin, p);
    OGL_font& f = font();
    f.text_width(begin, end);
    f.fit_forward(begin, end, width, true);
    f.fit_forward(begin, end, width, false);
    f.fit_backward(begin, end, width);
    f.count_lines(begin, end, width);
    return 0;
}
