// The "text" scene: every font type, a wrapped paragraph, Chinese and Japanese lines and wrapped
// paragraphs, the outlined heading and rounded rectangles, all through the 2D batcher.
#include "tools/gallery/gallery_scenes.h"

#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <cstdio>
#include <string>

namespace {

// These are indices into the shared colour table, not RGB values, and are passed as they are to
// the batcher and the immediate draw calls.
constexpr int k_background = 41, k_panel = 42, k_text = 56, k_secondary = 62, k_blue = 34, k_outline = 38;

}  // namespace

// The name table below has a fixed size and is indexed by font type, so a new type stops the build
// here. Raise the number and add the name together: a size without a name leaves a null entry,
// which the sample loop would turn into a std::string.
static_assert(OGL_font_type_count == 16);
const char* const gallery_font_type_names[16] = {"DejaVu Sans 10.5",    "DejaVu Sans Bold 10.5",
                                                 "Roboto 42",           "Roboto 12",
                                                 "Roboto 13",           "Roboto 14",
                                                 "Roboto 16",           "Roboto 18",
                                                 "Roboto 24",           "Roboto Condensed 13",
                                                 "Roboto Condensed 18", "Roboto Condensed 24",
                                                 "Roboto Light 12",     "Roboto Light 24",
                                                 "Roboto Bold 13",      "Roboto Bold 14"};

// Draws the whole scene from the top down, with y pointing up. The running positions y and py fall
// by each font's own metrics, so everything lower in a panel moves when a font or text above it
// changes.
void gallery_draw_text(int width, int height)
{
    OGL_draw_batcher& b = OGL_batcher();
    // The text page makes the same check on the same batcher, so whichever runs first sets it up;
    // keep the two sizes equal.
    if (!b.is_ready()) b.init(1048576, 16384);
    b.reset_color();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    OGL_fill_rect(k_background, 1.0f, 0, 0, w, h);
    b.reset_color();

    const int m = 24;
    // The outlined heading.
    OGL_font* heading = OGL_gui_font(2);
    // Text is placed by its baseline, so the ascent is taken off to keep the glyph tops at the
    // margin. The 9999 is the wrap width, large enough to keep a text on one line.
    b.add_text(1, heading, k_text, k_outline, m, h - m - heading->ascent(), "Fonts and text", nullptr, 0, 9999, 0, 1);

    // Left panel: one sample line per font type.
    const int top = height - 96;
    const int split = width / 2;
    // The left panel ends m / 2 before the split and the right one starts m / 2 after it. At a
    // width of 1280 that is 628 and 652, a gap of 24.
    b.fill_round_rect(m, m, split - m / 2, top, 6, k_panel, 1);
    float y = static_cast<float>(top) - 14;
    for (int t = 0; t < OGL_font_type_count; ++t) {
        // Type 2 is already on show as the heading font.
        if (t == 2) continue;
        OGL_font* f = OGL_gui_font(t);
        // The ascent leads from the top of the row to its baseline, and the descent plus 8 leads
        // on to the next row, so each row is as high as its own font needs.
        y -= f->ascent();
        char label[16];
        std::snprintf(label, sizeof label, "%d", t);
        b.add_text(1, OGL_gui_font(4), k_secondary, k_secondary, m + 14, y, label, nullptr, 0, 9999, 0, 1);
        // The space after the escaped bytes has to stay: a hex escape takes in every hex digit
        // that follows, so the 4 would become part of it.
        b.add_text(1, f, k_text, k_text, m + 44, y,
                   std::string(gallery_font_type_names[t]) + " \xE2\x80\x94 4.12 (98%)", 0, 9999, 0, 1);
        y -= f->descent() + 8;
    }

    // Right panel: a wrapped paragraph, CJK lines and a button-like rounded rectangle.
    const int rx = split + m / 2, rw = width - m - rx;
    b.fill_round_rect(rx, m, width - m, top, 6, k_panel, 1);
    OGL_font* body = OGL_gui_font(4);
    const float px = static_cast<float>(rx + 18);
    float py = static_cast<float>(top) - 18 - body->ascent();
    const char* paragraph =
        "The installer checks every file of your installation against the release, downloads only what "
        "changed and keeps your own scenery folders where they are. Paths such as "
        "/home/pilot/Talvor/Custom Scenery/Global Airports wrap after their slashes.";
    // The result is added to py, so the paragraph keeps its place only while an empty text returns
    // 0.
    py = body->draw_string(k_text, 0, 0, "", nullptr, 0, 0, 0, 1, 0, 0, 0) + py;  // an empty text draws nothing
    b.add_text(1, body, k_text, k_text, px, py, paragraph, nullptr, 0, static_cast<float>(rw - 36), 0, 1);
    // The lines are counted at the same width the paragraph is wrapped at, rw - 36, which leaves
    // 18 on both sides. If the two widths differ, the lines below overlap the paragraph or leave a
    // gap.
    py -= body->line_height() *
              static_cast<float>(body->count_lines(paragraph, paragraph + std::string(paragraph).size(),
                                                   static_cast<float>(rw - 36))) +
          18;
    OGL_font* cjk = OGL_gui_font(6);
    b.add_text(1, cjk, k_text, k_text, px, py,
               "\xE6\x9B\xB4\xE6\x96\xB0\xE5\xAE\x8C\xE6\x88\x90 \xC2\xB7 "
               "\xE5\xAE\x89\xE8\xA3\x85\xE4\xBD\x8D\xE7\xBD\xAE: /home/pilot/Talvor",
               nullptr, 0, 9999, 0, 1);
    py -= cjk->line_height() + 6;
    b.add_text(1, cjk, k_text, k_text, px, py,
               "\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97\xE3\x83\x87\xE3\x83\xBC\xE3\x83\x88"
               "\xE3\x81\x8C\xE5\xAE\x8C\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F \xC2\xB7 "
               "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE5\x85\x88",
               nullptr, 0, 9999, 0, 1);
    py -= cjk->line_height() + 24;

    // A primary button: a rounded rectangle with a centred label.
    OGL_font* label = OGL_gui_font(14);
    // Here py stops being a baseline and becomes the button's top edge, cut to a whole number:
    // 312.6 gives a button from 272 to 312.
    const int bw = 180, bh = 40, bx = rx + 18, by = static_cast<int>(py) - bh;
    b.fill_round_rect(bx, by, bx + bw, by + bh, 5, k_blue, 1);
    // With the alignment argument at 1, x is the middle of the text instead of its left end.
    b.add_text(1, label, k_text, k_text, bx + bw / 2.0f, label->centered_baseline(by, by + bh), "Install", nullptr, 0,
               9999, 1, 1);
    b.fill_round_rect(bx + bw + 16, by, bx + 2 * bw + 16, by + bh, 5, 44, 1);
    // The second button runs from bx + 196 to bx + 376, so its middle is bx + 286, which is 1.5 *
    // 180 + 16.
    b.add_text(1, label, k_text, k_text, bx + 1.5f * bw + 16, label->centered_baseline(by, by + bh), "Cancel", nullptr,
               0, 9999, 1, 1);

    // The other glyph effects, on fonts of the scene's own.
    static OGL_font glow(2), two_tone(2), bold(2);
    if (glow.face_count() == 0) {
        glow.setup("RESOURCE:Roboto-Bold.ttf", 2, 0.08f, 0, 28, 1);
        two_tone.setup("RESOURCE:Roboto-Bold.ttf", 3, 0.3f, 0, 28, 1);
        bold.setup("RESOURCE:Roboto-Bold.ttf", 0, 0, 0, 28, 1);
    }
    const float ey = static_cast<float>(by) - 40 - glow.ascent();
    // The glow drawn under the same text in a plain face.
    b.add_text(0, &glow, 51, 51, px, ey, "Glow effect", nullptr, 0, 9999, 0, 1);
    // Same position and same text as the glow, and a font from the same file, so the letters cover
    // their own glow.
    b.add_text(1, &bold, k_text, k_text, px, ey, "Glow effect", nullptr, 0, 9999, 0, 1);
    b.add_text(1, &two_tone, k_text, 37, px + 240, ey, "Split effect", nullptr, 0, 9999, 0, 1);

    // Japanese and Chinese wrapped in narrow boxes: lines break between characters, closing
    // brackets and full stops stay at the end of their line, opening brackets go with their word.
    const char* const cjk_paragraphs[2][2] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x8C\xE5\xAE\x8C"
         "\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE3\x80\x8C\xE7\xB6\x9A"
         "\xE3\x81\x91\xE3\x82\x8B\xE3\x80\x8D\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x99\xE3\x81\xA8\xE3\x80\x81"
         "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB\xE3\x81\x8C\xE5\xA7\x8B"
         "\xE3\x81\xBE\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xEF\xBC\x88\xE7\xB4\x84\xE5\x8D\x81\xE5\x88\x86"
         "\xEF\xBC\x89\xE3\x80\x82\xE3\x82\xB7\xE3\x83\xBC\xE3\x83\x8A\xE3\x83\xAA\xE3\x83\xBC\xE3\x81\xAF"
         "\xE3\x81\x82\xE3\x81\xA8\xE3\x81\x8B\xE3\x82\x89\xE8\xBF\xBD\xE5\x8A\xA0\xE3\x81\xA7\xE3\x81\x8D"
         "\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"},
        {"\xE4\xB8\xAD\xE6\x96\x87",
         "\xE4\xB8\x8B\xE8\xBD\xBD\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90\xE3\x80\x82\xE8\xAF\xB7\xE7\x82\xB9"
         "\xE5\x87\xBB\xE3\x80\x8C\xE7\xBB\xA7\xE7\xBB\xAD\xE3\x80\x8D\xE5\xBC\x80\xE5\xA7\x8B\xE5\xAE\x89"
         "\xE8\xA3\x85\xEF\xBC\x88\xE7\xBA\xA6\xE9\x9C\x80\xE5\x8D\x81\xE5\x88\x86\xE9\x92\x9F\xEF\xBC\x89"
         "\xE3\x80\x82\xE5\x9C\xBA\xE6\x99\xAF\xE5\x8F\xAF\xE4\xBB\xA5\xE7\xA8\x8D\xE5\x90\x8E\xE5\x9C\xA8"
         "\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD\xE6\xB7\xBB\xE5\x8A\xA0\xEF\xBC\x8C\xE5\xB7\xB2\xE5\xAE\x89"
         "\xE8\xA3\x85\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\x8D\xE4\xBC\x9A\xE8\xA2\xAB\xE6\x9B\xB4"
         "\xE6\x94\xB9\xE3\x80\x82"},
    };
    // The text wraps at 236 - 2 * 14 = 208, and the second box starts 260 to the right of the
    // first.
    const float box_w = 236, pad = 14;
    const float box_top = ey - glow.descent() - 28;
    for (int k = 0; k < 2; ++k) {
        const float bx0 = px + static_cast<float>(k) * (box_w + 24);
        const char* text = cjk_paragraphs[k][1];
        const float inner = box_w - 2 * pad;
        // Measured before anything is drawn, because the box goes in ahead of its text and needs
        // its final height. With 5 lines of 20 and a caption of 22, the box is 28 + 22 + 100 = 150
        // high.
        const float text_h = cjk->line_height() *
                             static_cast<float>(cjk->count_lines(text, text + std::string(text).size(), inner));
        const float caption_h = body->line_height() + 6;
        b.fill_round_rect(static_cast<int>(bx0), static_cast<int>(box_top - 2 * pad - caption_h - text_h),
                          static_cast<int>(bx0 + box_w), static_cast<int>(box_top), 6, 43, 1);
        const float cy = box_top - pad - body->ascent();
        b.add_text(1, body, k_secondary, k_secondary, bx0 + pad, cy, cjk_paragraphs[k][0], nullptr, 0, 9999, 0, 1);
        b.add_text(1, cjk, k_text, k_text, bx0 + pad, cy - caption_h, text, nullptr, 0, inner, 0, 1);
    }
    // Stays last, so that all the text and rectangles queued above are included.
    b.flush_and_reset();
}
