#pragma once
// The toolkit's sixteen font types and its text styles: widgets name a style id (0..50) or a
// font type (0..15), never a face or a size, and draw through the two routines below.
#include <string>

class OGL_draw_batcher;
class OGL_font;

// The font of a type from 0 to 15, made on first request at the interface scale of that moment;
// null for any other type. A later scale gets fonts of its own, so text stays crisp after the
// window changes scale.
OGL_font* GUI_get_font(int type);
// Routes the graphics layer's interface text through this table.
void GUI_install_fonts();
// Drops every font (with a current context); the next request makes them again.
void GUI_reset_fonts();

// A font type with the font it last gave; asked again after the scale changed or the fonts
// were dropped, it fetches the font anew instead of keeping a stale or freed one.
struct gui_font_ref {
    int font_type = -1;
    OGL_font* cached = nullptr;
    float cached_scale = 0.0f;
    unsigned cached_generation = 0;
    OGL_font* get_font();
};

struct gui_text_style {
    gui_font_ref font;
    int color_index = 56;
    int outline_color_index = 56;
    float alpha_factor = 1.0f;
    gui_font_ref shadow_font;
    int shadow_color_index = 56;
    int shadow_outline_color_index = 56;
    float shadow_alpha_factor = 0.0f;
    float shadow_dx = 0.0f;
    float shadow_dy = 0.0f;
};

void GUI_default_text_style(gui_text_style& style);
// Ids outside 0..50 (negative ones included) give the default main layer.
void GUI_text_style_for_id(int id, gui_text_style& style);

// Shadow in batcher layer 0, text in layer 1. Alignment 0 left, 1 centre, 2 right; a wrap width
// of 0 or less, or 9999 or more, does not wrap.
void GUI_draw_styled_text(OGL_draw_batcher* batcher, gui_text_style& style, float x, float y, const char* begin,
                          const char* end, float fixed_advance, float wrap_width, int alignment, float alpha);
// The text shortened by whole characters and ended with "..." when wider than width; drawn on
// one line.
void GUI_draw_text_fitted(OGL_draw_batcher* batcher, gui_text_style& style, float x, float y, const std::string& text,
                          float fixed_advance, float width, int alignment, float alpha);
// The shortened text itself (measured in font).
std::string GUI_fit_text(OGL_font* font, const std::string& text, float width);
// The same with the "..." in the middle: a path keeps its start and the folder it ends in.
std::string GUI_fit_text_middle(OGL_font* font, const std::string& text, float width);
