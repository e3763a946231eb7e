// The "materials" page, drawn as a widget tree through the toolkit's traversal: nine-slices at
// several sizes, the palette, the sixteen font types and the text styles (with Chinese and
// Japanese lines), labels, placards and images in every fit.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_page_widgets.h"
#include "tools/gallery/gallery_scenes.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <cstdio>
#include <string>

namespace {

using gallery::card;
using gallery::k_background;

// A palette swatch: palette colour n copied into the palette entry, then filled.
class swatch : public gui_widget {
public:
    swatch(gui_widget* parent, gui_rect r, int n) : gui_widget(parent, 0), m_n(n) { set_bounds(r); }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        // Every swatch shares the one palette entry, so the copy belongs here, directly before
        // this swatch's own fill. Done in the constructor, it would leave the entry holding
        // whichever colour was set last.
        GUI_set_palette_color(m_n);
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, 6, GUI_palette_entry, 1);
    }

private:
    int m_n;
};

// Shows one row of an image strip stretched over r. Rows count from the bottom, so row 0 of 3 is
// the lowest third of the picture, and r may have a size unrelated to the strip's.
gui_image* cell(gui_widget* parent, gui_rect r, const std::string& name, int row, int rows)
{
    auto* img = new gui_image(parent, 0, new gallery_strip_cell(name, row, rows), 3, 3, 0);
    img->set_bounds(r);
    return img;
}

gui_text* label(gui_widget* parent, gui_rect r, const std::string& text, int style, int align = 0, bool wrap = false)
{
    return gallery_label(parent, r, text, style, align, wrap);
}

// Builds the line in text style 3 and then replaces just the font, so lines of different types
// differ in nothing else.
gui_text* font_line(gui_widget* parent, gui_rect r, int type, const std::string& text)
{
    gui_text* t = label(parent, r, text, 3);
    t->text_style().font = gui_font_ref{type, nullptr};
    return t;
}

}  // namespace

void gallery_build_materials(gui_widget* page, int width, int height)
{
    // Fonts come first: the font column below asks for each font's ascent and descent while the
    // page is still being built.
    GUI_install_fonts();
    OGL_draw_batcher& b = OGL_batcher();
    if (!b.is_ready()) b.init(1048576, 16384);
    const int W = width, H = height, m = 20;
    // Widgets are made with new and hang from their parent, so nothing here deletes them.
    // Rectangles are in page coordinates with the origin at the bottom left, even for widgets
    // inside a card, which is why each one is worked out from c1 or c2 and top.
    card& root = *new card(page, {0, 0, W, H}, k_background);

    // Header.
    label(&root, {m, H - 64, W - m, H - m}, "Materials", 21);
    label(&root, {m + 170, H - 58, W - m, H - 30}, "Images, colours and type the interface is built from", 10);

    // Column 1: nine-slices at several sizes, palette, fit modes.
    const int c1 = m, c1w = W / 2 - m - m / 2;
    // The running top edge of the next card. It moves down by a card's height plus m after each
    // card, so the height in the card's rectangle and the one subtracted later must change
    // together.
    int top = H - 76;
    auto* slices = new card(&root, {c1, top - 160, c1 + c1w, top});
    label(slices, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Nine-slices keep their corners at every size", 28);
    // The last width takes what is left of the row: 56 + 96 + 128 and three gaps of 10 make the
    // 310. A column of 610 gives it 268.
    const int sizes[4][2] = {{56, 24}, {96, 32}, {128, 40}, {c1w - 32 - 310, 56}};
    int x = c1 + 16;
    for (const auto& s : sizes) {
        cell(slices, {x, top - 52 - s[1], x + s[0], top - 52}, "button_minor.png", 0, 3);
        x += s[0] + 10;
    }
    const char* rows_name[3] = {"button_tertiary.png", "button_tertiary.png", "button_tertiary.png"};
    x = c1 + 16;
    for (int r = 0; r < 3; ++r) {
        cell(slices, {x, top - 146, x + 90, top - 114}, rows_name[r], r, 3);
        x += 100;
    }
    // x now stands 300 past the first button, so this box takes the rest of the card's width.
    cell(slices, {x, top - 150, c1 + c1w - 16, top - 110}, "fill_box_text.png", 0, 2);
    top -= 160 + m;
    auto* palette = new card(&root, {c1, top - 110, c1 + c1w, top});
    label(palette, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Palette", 28);
    // Eight swatches with seven gaps of 8 between paddings of 16. A column of 610 gives (610 - 32
    // - 56) / 8 = 65, and the 2 pixels lost to rounding stay at the right.
    const int sw = (c1w - 32 - 7 * 8) / 8;
    for (int n = 0; n < 8; ++n) {
        const int sx = c1 + 16 + n * (sw + 8);
        new swatch(palette, {sx, top - 82, sx + sw, top - 42}, n);
        const auto rgb = GUI_palette_color(n);
        char hex[16];
        // Adding 0.5 before the cast rounds to the nearest step: a component of 0.5 becomes 128
        // and prints as 80.
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<int>(rgb[0] * 255 + 0.5f),
                      static_cast<int>(rgb[1] * 255 + 0.5f), static_cast<int>(rgb[2] * 255 + 0.5f));
        // Four pixels wider than the swatch on both sides, which uses up the gap of 8 so that
        // neighbouring labels meet without overlapping.
        label(palette, {sx - 4, top - 104, sx + sw + 4, top - 86}, hex, 36, 1);
    }

    top -= 110 + m;
    auto* fits = new card(&root, {c1, top - 196, c1 + c1w, top});
    label(fits, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Placards in each fit", 28);
    const char* fit_names[5] = {"0 across", "1 upright", "2 both ways", "3 fill", "4 cover"};
    const int fw = (c1w - 32 - 4 * 10) / 5;
    // f is passed to the placard as its fit, so the order of fit_names has to follow the fit
    // values.
    for (int f = 0; f < 5; ++f) {
        const int fx = c1 + 16 + f * (fw + 10);
        auto* frame = new card(fits, {fx, top - 160, fx + fw, top - 44}, 41, GUI_STYLE_CLIP);
        const std::string image = f < 3 ? "separator_hor_tight.png" : "image_background_screenshot_ins.png";
        auto* p = new gui_placard(0, nullptr, image, f, frame, OGL_gui_font(0));
        p->set_bounds({fx + 8, top - 152, fx + fw - 8, top - 52});
        label(fits, {fx, top - 186, fx + fw, top - 166}, fit_names[f], 36, 1);
    }

    top -= 196 + m;
    // This card takes whatever height remains above the bottom margin. The cards above bring top
    // to H - 602, and the last label ends 142 below that, so the window must be at least 764 high
    // to hold it.
    auto* labels = new card(&root, {c1, m, c1 + c1w, top});
    label(labels, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Labels", 28);
    label(labels, {c1 + 16, top - 94, c1 + c1w - 16, top - 38},
          "A wrapping label takes the width its container gives it and grows downwards, line by line, so long "
          "explanations stay readable at any window size.",
          5, 0, true);
    label(labels, {c1 + 16, top - 118, c1 + 200, top - 98}, "A label that does not wrap ends in dots when too long", 5);
    // This label and the next share one rectangle; only the alignment keeps their texts apart.
    label(labels, {c1 + 210, top - 118, c1 + c1w - 16, top - 98}, "Centred", 5, 1);
    label(labels, {c1 + 210, top - 118, c1 + c1w - 16, top - 98}, "Right", 5, 2);
    label(labels, {c1 + 16, top - 142, c1 + c1w - 16, top - 122}, "Secondary text at a third of full strength", 33);

    // Column 2: the sixteen font types and some text styles.
    const int c2 = W / 2 + m / 2, c2w = W - m - c2;
    top = H - 76;
    auto* fonts = new card(&root, {c2, m, c2 + c2w, top});
    label(fonts, {c2 + 16, top - 34, c2 + c2w, top - 12}, "Font types", 28);
    int y = top - 44;
    for (int t = 0; t < 16; ++t) {
        // Type 2 is left out of the rows and gets a taller line of its own, 54 high, after the
        // loop.
        if (t == 2) continue;
        OGL_font* f = GUI_get_font(t);
        // Each row is as high as its own font needs. An ascent of 12.6 and a descent of 3.2 are
        // cut to 15 and give 19, and y then drops by 21.
        const int h = static_cast<int>(f->ascent() + f->descent()) + 4;
        char n[8];
        std::snprintf(n, sizeof n, "%d", t);
        label(fonts, {c2 + 16, y - h, c2 + 40, y}, n, 36);
        // The blanks after the last escape matter: a hex digit directly behind it would be read as
        // part of the escape.
        font_line(fonts, {c2 + 44, y - h, c2 + c2w - 16, y}, t,
                  std::string(gallery_font_type_names[t]) + "  \xE2\x80\x94  4.12 GB (98%)");
        y -= h + 2;
    }
    y -= 6;
    label(fonts, {c2 + 16, y - 40, c2 + 40, y - 20}, "2", 36);
    label(fonts, {c2 + 44, y - 54, c2 + c2w - 16, y}, "Talvor", 50);
    y -= 62;
    // The text is UTF-8 written as byte escapes, so it does not depend on the encoding the
    // compiler assumes for the source.
    label(fonts, {c2 + 16, y - 22, c2 + c2w - 16, y},
          "\xE5\xAE\x89\xE8\xA3\x85\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x8C"
          "\xE8\xAF\xB7\xE9\x87\x8D\xE6\x96\xB0\xE5\x90\xAF\xE5\x8A\xA8\xE3\x80\x82",
          43);
    y -= 26;
    label(fonts, {c2 + 16, y - 22, c2 + c2w - 16, y},
          "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC"
          "\xE3\x83\xAB\xE3\x81\x8C\xE5\xAE\x8C\xE4\xBA\x86\xE3\x81\x97"
          "\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82",
          43);
    y -= 28;
    label(fonts, {c2 + 16, y - 20, c2 + c2w / 2, y}, "Style 7: accent", 7);
    label(fonts, {c2 + c2w / 2, y - 20, c2 + c2w - 16, y}, "Style 9: warning", 9);
}
