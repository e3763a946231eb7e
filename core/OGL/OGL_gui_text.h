#pragma once
// The interface's font types and the text helpers the widgets draw and measure with. The
// widget toolkit owns the font table; until it installs its own, this layer's table stands in.
#include <string>

class OGL_font;

struct OGL_font_type {
    const char* face;  // "RESOURCE:" name of the first face
    float size;        // points
    int kind;
    int effect;
    float strength;
};
constexpr int OGL_font_type_count = 16;
extern const OGL_font_type OGL_font_types[OGL_font_type_count];
extern const char* const OGL_fallback_face;  // every font type's second face

// The font of a type from 0 to 15, made on first request; null for any other type.
using OGL_gui_font_fn = OGL_font* (*)(int type);
// Installs the toolkit's font table (null restores this layer's); returns the previous one.
OGL_gui_font_fn OGL_set_gui_font_hook(OGL_gui_font_fn fn);
OGL_font* OGL_gui_font(int type);
// This layer's table: the fonts made at the given scale on first request; reset drops them.
OGL_font* OGL_standard_font(int type);
void OGL_reset_standard_fonts(float scale);

const char* OGL_gui_text_fit(const char* begin, const char* end, float width);
const char* OGL_gui_text_fit_backward(const char* begin, const char* end, float width);
float OGL_gui_text_width(const char* begin, const char* end);
// Styles 1 to 4 draw in the bold type, 2 to 4 with fixed advances of 6, 8 and 10.
float OGL_gui_draw_string(int color_index, float x, float y, const std::string& text, float wrap_width, int style,
                          int alignment, float alpha);
