/*
 * Hands out fonts by type number and measures, fits and draws strings with them. Each standard
 * font is built at its first request from its row in the table and then kept until a reset. The
 * text functions get their font through the hook when one is set, so a hook redirects them all at
 * once, while direct requests for a standard font bypass it.
 */
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_font.h"

#include <array>
#include <memory>

// The row number is the font type, so the order matters: without a hook, string drawing takes row
// 0 for regular and row 1 for bold text.
const OGL_font_type OGL_font_types[OGL_font_type_count] = {
    {"RESOURCE:DejaVuSans.ttf", 10.5f, 2, 0, 0},
    {"RESOURCE:DejaVuSansBold.ttf", 10.5f, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 42, 1, 1, 0.01f},
    {"RESOURCE:Roboto-Regular.ttf", 12, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 13, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 14, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 16, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 18, 2, 0, 0},
    {"RESOURCE:Roboto-Regular.ttf", 24, 2, 0, 0},
    {"RESOURCE:RobotoCondensed-Regular.ttf", 13, 2, 0, 0},
    {"RESOURCE:RobotoCondensed-Regular.ttf", 18, 2, 0, 0},
    {"RESOURCE:RobotoCondensed-Regular.ttf", 24, 2, 0, 0},
    {"RESOURCE:Roboto-Light.ttf", 12, 2, 0, 0},
    {"RESOURCE:Roboto-Light.ttf", 24, 2, 0, 0},
    {"RESOURCE:Roboto-Bold.ttf", 13, 2, 0, 0},
    {"RESOURCE:Roboto-Bold.ttf", 14, 2, 0, 0},
};
const char* const OGL_fallback_face = "RESOURCE:NotoSansCJK-SC-Regular.otf";

namespace {

struct standard_fonts {
    std::array<std::unique_ptr<OGL_font>, OGL_font_type_count> fonts;
    float scale = 1.0f;
};
standard_fonts& fonts()
{
    static standard_fonts f;
    return f;
}
OGL_gui_font_fn s_hook = nullptr;

}  // namespace

OGL_font* OGL_standard_font(int type)
{
    if (type < 0 || type >= OGL_font_type_count) return nullptr;
    standard_fonts& f = fonts();
    auto& slot = f.fonts[static_cast<std::size_t>(type)];
    // The scale is read only here, so a font already built keeps the scale it was built with.
    if (!slot) {
        const OGL_font_type& t = OGL_font_types[type];
        slot = std::make_unique<OGL_font>(t.kind);
        slot->setup(t.face, t.effect, t.strength, 0.0f, t.size, f.scale);
        slot->add_face(OGL_fallback_face, t.size);
    }
    return slot.get();
}

// Destroys the fonts, so pointers handed out earlier dangle and must be fetched again; the next
// request builds with the new scale.
void OGL_reset_standard_fonts(float scale)
{
    for (auto& slot : fonts().fonts) slot.reset();
    fonts().scale = scale;
}

OGL_gui_font_fn OGL_set_gui_font_hook(OGL_gui_font_fn fn)
{
    const OGL_gui_font_fn old = s_hook;
    s_hook = fn;
    return old;
}

OGL_font* OGL_gui_font(int type) { return s_hook ? s_hook(type) : OGL_standard_font(type); }

const char* OGL_gui_text_fit(const char* begin, const char* end, float width)
{
    return OGL_gui_font(0)->fit_forward(begin, end, width, false);
}

const char* OGL_gui_text_fit_backward(const char* begin, const char* end, float width)
{
    return OGL_gui_font(0)->fit_backward(begin, end, width);
}

float OGL_gui_text_width(const char* begin, const char* end) { return OGL_gui_font(0)->text_width(begin, end); }

float OGL_gui_draw_string(int color_index, float x, float y, const std::string& text, float wrap_width, int style,
                          int alignment, float alpha)
{
    if (text.empty()) return y;
    // Styles 1 to 4 are bold and pass an advance of 0, 6, 8 and 10; any other style is regular
    // with 0.
    const bool bold = style >= 1 && style <= 4;
    const float advance = style == 2 ? 6.0f : style == 3 ? 8.0f : style == 4 ? 10.0f : 0.0f;
    OGL_font* font = OGL_gui_font(bold ? 1 : 0);
    return font->draw_string(color_index, x, y, text.data(), text.data() + text.size(), advance, wrap_width, alignment,
                             alpha, 0, 0, 0);
}
