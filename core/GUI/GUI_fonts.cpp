// Font cache keyed by (type, scale), the style-id table and styled/fitted text drawing.
#include "core/GUI/GUI_fonts.h"

#include "core/GUI/GUI_env.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"

#include <map>
#include <memory>
#include <utility>

namespace {

// The fonts made so far by (type, scale).
struct font_cache {
    // The scale is compared exactly, and fonts of earlier scales stay until GUI_reset_fonts(). The
    // unique_ptr keeps each font at one address while the map grows, so pointers handed out hold
    // until then.
    std::map<std::pair<int, float>, std::unique_ptr<OGL_font>> fonts;
    // Counts the drops of the cache, so references made before one fetch their fonts again.
    unsigned generation = 1;
};

font_cache& cache()
{
    static font_cache s_font_cache;
    return s_font_cache;
}

struct style_row {
    int font, color, outline;
    float alpha;
};

// Main layer of style ids 0..50. 39, the closed dropdown field's text, takes the dark grey 44:
// the field is light, and the grey 35 of labels on dark panels does not read on it.
constexpr style_row k_styles[51] = {
    {0, 56, 33, 1.0f},  {0, 80, 56, 1.0f},  {5, 33, 56, 1.0f},  {5, 56, 33, 1.0f},   // 0-3
    {5, 46, 33, 1.0f},  {5, 56, 33, 1.0f},  {5, 35, 56, 1.0f},  {5, 35, 33, 1.0f},   // 4-7
    {3, 35, 33, 1.0f},  {3, 46, 33, 1.0f},  {3, 56, 33, 1.0f},  {6, 35, 33, 1.0f},   // 8-11
    {6, 35, 33, 1.0f},  {3, 56, 33, 1.0f},  {3, 35, 33, 1.0f},  {3, 35, 33, 1.0f},   // 12-15
    {3, 56, 33, 1.0f},  {11, 56, 33, 1.0f}, {10, 56, 33, 1.0f}, {13, 56, 33, 1.0f},  // 16-19
    {12, 56, 33, 1.0f}, {8, 56, 33, 1.0f},  {5, 35, 33, 1.0f},  {7, 56, 33, 1.0f},   // 20-23
    {3, 35, 33, 1.0f},  {15, 35, 33, 1.0f}, {15, 56, 33, 1.0f}, {15, 35, 33, 1.0f},  // 24-27
    {14, 35, 33, 1.0f}, {10, 56, 33, 1.0f}, {10, 35, 33, 1.0f}, {5, 56, 33, 1.0f},   // 28-31
    {5, 56, 33, 1.0f},  {5, 56, 33, 0.3f},  {7, 56, 33, 1.0f},  {5, 56, 33, 1.0f},   // 32-35
    {3, 56, 33, 1.0f},  {5, 35, 33, 1.0f},  {5, 56, 33, 1.0f},  {5, 44, 33, 1.0f},   // 36-39
    {5, 35, 33, 1.0f},  {5, 56, 33, 1.0f},  {4, 56, 33, 1.0f},  {6, 56, 33, 1.0f},   // 40-43
    {6, 33, 56, 1.0f},  {6, 56, 33, 1.0f},  {6, 33, 56, 1.0f},  {3, 33, 56, 1.0f},   // 44-47
    {5, 56, 33, 1.0f},  {7, 56, 33, 1.0f},  {2, 56, 80, 1.0f},                       // 48-50
};

bool wraps(float width) { return width > 0.0f && width < 9999.0f; }

}  // namespace

OGL_font* GUI_get_font(int type)
{
    if (type < 0 || type >= OGL_font_type_count) return nullptr;
    const float scale = GUI_env().ui_scale();
    // operator[] makes an empty slot for a new pair and the block below fills it, so a type is
    // built once per scale.
    auto& slot = cache().fonts[{type, scale}];
    if (!slot) {
        const OGL_font_type& t = OGL_font_types[type];
        slot = std::make_unique<OGL_font>(t.kind);
        slot->setup(t.face, t.effect, t.strength, 0.0f, t.size, scale);
        slot->add_face(OGL_fallback_face, t.size);
    }
    return slot.get();
}

void GUI_install_fonts() { OGL_set_gui_font_hook(&GUI_get_font); }

void GUI_reset_fonts()
{
    font_cache& c = cache();
    c.fonts.clear();
    // Without the new number a gui_font_ref at an unchanged scale would go on returning a font
    // freed above.
    ++c.generation;
}

OGL_font* gui_font_ref::get_font()
{
    const float scale = GUI_env().ui_scale();
    const unsigned generation = cache().generation;
    // font_type is not part of the test: whoever changes it after a fetch must also clear cached,
    // as GUI_text_style_for_id() does by resetting the whole style. For a type out of range cached
    // stays null, so each call asks again and gets null.
    if (!cached || cached_scale != scale || cached_generation != generation) {
        cached = GUI_get_font(font_type);
        cached_scale = scale;
        cached_generation = generation;
    }
    return cached;
}

void GUI_default_text_style(gui_text_style& s) { s = gui_text_style{}; }

void GUI_text_style_for_id(int id, gui_text_style& s)
{
    s = gui_text_style{};
    // Such a style keeps font type -1, for which GUI_get_font() gives null, so
    // GUI_draw_styled_text() draws nothing with it. Valid ids fill the main layer only: id 33
    // gives font 5, colour 56, outline 33 and alpha 0.3.
    if (id < 0 || id > 50) return;
    const style_row& r = k_styles[id];
    s.font.font_type = r.font;
    s.color_index = r.color;
    s.outline_color_index = r.outline;
    s.alpha_factor = r.alpha;
}

void GUI_draw_styled_text(OGL_draw_batcher* b, gui_text_style& s, float x, float y, const char* begin, const char* end,
                          float fixed_advance, float wrap_width, int alignment, float alpha)
{
    const float wrap = wraps(wrap_width) ? wrap_width : 0.0f;
    // A style straight from GUI_text_style_for_id() has no shadow font and skips this layer. The
    // caller's alpha multiplies the style's: 0.5 on id 33 draws the text at 0.15.
    if (OGL_font* shadow = s.shadow_font.get_font())
        b->add_text(0, shadow, s.shadow_color_index, s.shadow_outline_color_index, x + s.shadow_dx, y + s.shadow_dy,
                    begin, end, fixed_advance, wrap, alignment, alpha * s.shadow_alpha_factor);
    if (OGL_font* font = s.font.get_font())
        b->add_text(1, font, s.color_index, s.outline_color_index, x, y, begin, end, fixed_advance, wrap, alignment,
                    alpha * s.alpha_factor);
}

std::string GUI_fit_text(OGL_font* font, const std::string& text, float width)
{
    std::string copy = text;
    if (!font || font->string_width(copy) <= width) return copy;
    copy += "...";
    std::size_t cut = text.size();  // the dots start here
    // Each pass removes the character just before the dots. Bytes of the form 10xxxxxx continue a
    // UTF-8 character, so start steps back to its first byte: the pair C3 A9 goes as one, never
    // leaving half a character. When cut reaches 0 the bare "..." is returned, even if it is wider
    // than width.
    while (cut > 0 && font->string_width(copy) > width) {
        std::size_t start = cut - 1;
        while (start > 0 && (static_cast<unsigned char>(copy[start]) & 0xC0) == 0x80) --start;
        copy.erase(start, cut - start);
        cut = start;
    }
    return copy;
}

std::string GUI_fit_text_middle(OGL_font* font, const std::string& text, float width)
{
    if (!font || font->string_width(text) <= width) return text;
    // Whole characters go from the middle outwards, one from each side in turn.
    std::size_t head = text.size() / 2, tail = head;
    while ((static_cast<unsigned char>(text[head]) & 0xC0) == 0x80 && head > 0) --head;
    // Both sides meet on a character boundary, so the first attempt only inserts the dots and
    // loses no text.
    tail = head;
    bool from_head = true;
    std::string copy = text.substr(0, head) + "..." + text.substr(tail);
    // "abcdef" is tried as "abc...def", then "ab...def", then "ab...ef", until it fits. Once one
    // side is used up the other goes on alone, and at worst the bare "..." remains.
    while ((head > 0 || tail < text.size()) && font->string_width(copy) > width) {
        if ((from_head && head > 0) || tail >= text.size()) {
            do --head;
            while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80);
        } else {
            do ++tail;
            while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80);
        }
        from_head = !from_head;
        copy = text.substr(0, head) + "..." + text.substr(tail);
    }
    return copy;
}

void GUI_draw_text_fitted(OGL_draw_batcher* b, gui_text_style& s, float x, float y, const std::string& text,
                          float fixed_advance, float width, int alignment, float alpha)
{
    // Measured with the main font alone; the shadow gets the same shortened string. Without a main
    // font the text comes back whole.
    const std::string fitted = GUI_fit_text(s.font.get_font(), text, width);
    // One line: the fit width as a wrap width could break even "..." over lines.
    GUI_draw_styled_text(b, s, x, y, fitted.c_str(), fitted.c_str() + fitted.size(), fixed_advance, 0.0f, alignment,
                         alpha);
}
