// Fonts on the CPU: UTF-8 decoding within its range, glyph effects, atlas sizes and bounds,
// measuring and wrapping, and the embedded fonts and shaders the code asks for. No display.
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_font_effects.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_utf8.h"
#include "core/TEX/TEX_obj.h"
#include "core/files/UTL_resource.h"
#include "core/files/UTL_resource_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- UTF-8 ---------------------------------------------------------------------------------------

struct utf8_case {
    std::string bytes;
    std::vector<std::uint32_t> codes;
};

TEST(ogl_utf8, decodes_within_the_range)
{
    const utf8_case cases[] = {
        {"a\xC3\xA9", {'a', 0xE9}},
        {"\xE4\xB8\xAD", {0x4E2D}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE4\xB8", {OGL_replacement_char}},  // cut short by the end
        {"\xF0\x9F", {OGL_replacement_char}},
        {"\xC3", {OGL_replacement_char}},
        {"\xE4"
         "a",
         {OGL_replacement_char, 'a'}},  // not continued
        {"\x80"
         "a",
         {0, 'a'}},  // stray continuation byte
        {"\xFF", {0}},
    };
    for (const utf8_case& c : cases) {
        // An exact-size heap copy: a read past it is caught by the address sanitizer.
        std::unique_ptr<char[]> buf(new char[c.bytes.size()]);
        std::memcpy(buf.get(), c.bytes.data(), c.bytes.size());
        const char* p = buf.get();
        const char* end = p + c.bytes.size();
        std::vector<std::uint32_t> got;
        while (p < end) got.push_back(OGL_utf8_decode(p, end));
        EXPECT_EQ(got, c.codes) << c.bytes;
        EXPECT_EQ(p, end);
    }
}

TEST(ogl_utf8, steps_back_no_further_than_begin)
{
    const std::string s =
        "a\xE4\xB8\xAD"
        "b";
    const char* b = s.data();
    EXPECT_EQ(OGL_utf8_prev_char(b, b + 5), b + 4);
    EXPECT_EQ(OGL_utf8_prev_char(b, b + 4), b + 1);
    EXPECT_EQ(OGL_utf8_prev_char(b, b + 1), b);
    EXPECT_EQ(OGL_utf8_prev_char(b, b), b);
    // A range that starts inside a character: the continuation bytes stand alone.
    EXPECT_EQ(OGL_utf8_prev_char(b + 2, b + 4), b + 3);
    EXPECT_EQ(OGL_utf8_next_char(b + 1, b + 3), b + 3);
}

// ---- Effects -------------------------------------------------------------------------------------

TEST(ogl_font_effects, init_and_metrics)
{
    OGL_font_effect outline = g_font_effects[1];
    outline.init(outline, 0.01f, 42);
    EXPECT_EQ(outline.margin_px, 1);
    EXPECT_EQ(outline.overhang_px, 1);
    EXPECT_EQ(static_cast<int>(42 * 64 * outline.stroke_factor), 26);

    OGL_font_effect glow = g_font_effects[2];
    glow.init(glow, 0.1f, 20);
    EXPECT_FLOAT_EQ(glow.amount, 2.0f);
    OGL_glyph_box cell;
    glow.metric(glow, {0, 0, 10, 12}, {}, cell);
    EXPECT_EQ(cell.x0, -4);
    EXPECT_EQ(cell.y1, 16);

    OGL_font_effect split = g_font_effects[3];
    split.init(split, 0.1f, 20);
    EXPECT_FLOAT_EQ(split.amount, 2.55f);
}

TEST(ogl_font_effects, render_into_cells)
{
    // Split: a 1 x 20 column of full coverage; the bottom row loses 25, the middle row nothing.
    std::vector<unsigned char> full(20, 255), cell(40, 0);
    OGL_font_effect split = g_font_effects[3];
    split.init(split, 0.1f, 20);
    split.render(split, {20, 1, full.data()}, 0, 0, nullptr, 0, 0, cell.data(), 2, 2, 1, 20);
    EXPECT_EQ(cell[0], 230);
    EXPECT_EQ(cell[1], 25);
    EXPECT_EQ(cell[20], 255);
    EXPECT_EQ(cell[21], 0);

    // Outline: the stroke removes the inside coverage where it lies.
    const unsigned char glyph[1] = {200}, stroke[1] = {255};
    unsigned char two[2] = {};
    OGL_font_effect outline = g_font_effects[1];
    outline.render(outline, {1, 1, glyph}, 0, 0, nullptr, 0, 0, two, 2, 2, 1, 1);
    EXPECT_EQ(two[0], 200);
    const OGL_glyph_bitmap s{1, 1, stroke};
    two[0] = two[1] = 0;
    outline.render(outline, {1, 1, glyph}, 0, 0, &s, 0, 0, two, 2, 2, 1, 1);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 255);

    // Glow spreads coverage around a dot; strength 0 leaves the glyph as it is (no kernel).
    OGL_font_effect glow = g_font_effects[2];
    glow.init(glow, 0.1f, 20);
    std::vector<unsigned char> g(9 * 9, 0);
    glow.render(glow, {1, 1, glyph}, 4, 4, nullptr, 0, 0, g.data(), 1, 9, 9, 9);
    EXPECT_GT(g[4 * 9 + 3], 0);
    EXPECT_LT(g[4 * 9 + 4], 200);
    OGL_font_effect flat = g_font_effects[2];
    flat.init(flat, 0.0f, 20);
    std::fill(g.begin(), g.end(), 0);
    flat.render(flat, {1, 1, glyph}, 4, 4, nullptr, 0, 0, g.data(), 1, 9, 9, 9);
    EXPECT_EQ(g[4 * 9 + 4], 200);
    EXPECT_EQ(g[4 * 9 + 3], 0);
}

// ---- Fonts ---------------------------------------------------------------------------------------

class ogl_font_cpu : public ::testing::Test {
protected:
    ogl_font_cpu() { OGL_reset_caps(g_ogl_caps); }
    static std::unique_ptr<OGL_font> make(int kind, float size, const char* face = "RESOURCE:DejaVuSans.ttf",
                                          int effect = 0, float strength = 0)
    {
        auto f = std::make_unique<OGL_font>(kind);
        f->setup(face, effect, strength, 0, size, 1);
        return f;
    }
    talvor_test::alert_recorder m_alerts;
};

TEST_F(ogl_font_cpu, atlas_widths_by_kind_and_size)
{
    const struct {
        int kind;
        float size;
        int width;
    } cases[] = {{0, 13, 256}, {1, 13, 1024}, {2, 13, 1024}, {0, 0.05f, 64}, {0, 5, 64}, {0, 7, 128}, {7, 13, 1024}};
    for (const auto& c : cases) EXPECT_EQ(make(c.kind, c.size)->atlas_width(), c.width) << c.kind << " " << c.size;
}

TEST_F(ogl_font_cpu, prerenders_its_kind_and_falls_back)
{
    auto digits = make(0, 13);
    EXPECT_NE(digits->find_glyph('7'), nullptr);
    EXPECT_NE(digits->find_glyph('.'), nullptr);
    EXPECT_EQ(digits->find_glyph('a'), nullptr);
    auto f = make(2, 13);
    EXPECT_NE(f->find_glyph('a'), nullptr);
    EXPECT_FLOAT_EQ(f->get_glyph('\t'), 4 * f->get_glyph(' '));
    EXPECT_EQ(f->find_glyph('\t'), nullptr);
    // CJK from the fallback face; a code no face has measures as U+FFFD and is not cached.
    f->add_face(OGL_fallback_face, 13);
    ASSERT_EQ(f->face_count(), 2u);
    EXPECT_GT(f->get_glyph(0x4E2D), 0);
    ASSERT_NE(f->find_glyph(0x4E2D), nullptr);
    EXPECT_NE(f->find_glyph(0x4E2D)->face, f->find_glyph('a')->face);
    EXPECT_FLOAT_EQ(f->get_glyph(0xE000), f->get_glyph(OGL_replacement_char));
    EXPECT_EQ(f->find_glyph(0xE000), nullptr);
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(ogl_font_cpu, measures_lines_and_wraps)
{
    auto f = make(2, 13);
    const auto w = [&](const char* s) { return f->text_width(s, s + std::strlen(s)); };
    EXPECT_FLOAT_EQ(w("ab\ncdef"), w("cdef"));
    EXPECT_FLOAT_EQ(w(""), 0);
    const float word = w("word");
    const struct {
        const char* text;
        float width;
        int lines;
    } cases[] = {{"a\n\nb", 1000, 3},
                 {"a\r\nb", 1000, 3},
                 {"", 1000, 1},
                 {"a\n", 1000, 1},
                 {"word word", word + 1, 2},
                 {"word word word", 1000, 1},
                 {"wwww", 1, 4},
                 {"word word word\nword word", word + 1, 5},  // each paragraph wraps on its own
                 {"ab cd-efgh", w("ab cd-") + 1, 2}};         // after the hyphen, not only at the space
    for (const auto& c : cases)
        EXPECT_EQ(f->count_lines(c.text, c.text + std::strlen(c.text), c.width), c.lines) << c.text;
    EXPECT_EQ(f->count_lines(nullptr, nullptr, 10), 0);

    const std::string s = "word word";
    const char* b = s.data();
    const char* e = b + s.size();
    EXPECT_EQ(f->fit_forward(b, e, word + 1, true), b + 5);   // after the space
    EXPECT_EQ(f->fit_forward(b, e, word + 1, false), b + 4);  // at the space that overflows
    EXPECT_EQ(f->fit_forward(b, e, word - 1, true), b + 3);
    EXPECT_EQ(f->fit_forward(b, e, 1000, true), e);
    EXPECT_EQ(f->fit_backward(b, e, word), b + 5);
    EXPECT_EQ(f->fit_backward(b, e, 1), e);  // not even the last letter fits
    EXPECT_EQ(f->fit_backward(b, b, 10), b);
}

TEST_F(ogl_font_cpu, metrics_and_effect_terms)
{
    auto plain = make(2, 13);
    EXPECT_GT(plain->ascent(), plain->descent());
    EXPECT_FLOAT_EQ(plain->box_height(), std::ceil(plain->ascent() + plain->descent()) + std::ceil(plain->descent()));
    EXPECT_FLOAT_EQ(plain->overhang(), 0);
    EXPECT_EQ(plain->channels(), 1);
    auto heading = make(1, 42, "RESOURCE:Roboto-Regular.ttf", 1, 0.01f);
    EXPECT_FLOAT_EQ(heading->overhang(), 1);
    EXPECT_FLOAT_EQ(heading->effect_margin(), 1);
    EXPECT_GE(heading->channels(), 2);
    // The outline band lands in the second channel of the cell.
    const OGL_glyph* o = heading->find_glyph('O');
    int band = 0;
    for (int y = o->y0; y < o->y1; ++y)
        for (int x = o->x0; x < o->x1; ++x)
            band += heading->atlas_pixels()[(y * heading->atlas_width() + x) * heading->channels() + 1] > 0;
    EXPECT_GT(band, 2 * (o->y1 - o->y0));
    OGL_font empty(2);
    EXPECT_FLOAT_EQ(empty.line_height(), -1);
    EXPECT_FLOAT_EQ(empty.box_height(), 0);
    EXPECT_FLOAT_EQ(empty.centered_baseline(0, 9), 5);
}

TEST_F(ogl_font_cpu, atlas_stays_within_the_texture_limit)
{
    // A driver limit of 64 rows: glyphs that do not fit measure as U+FFFD instead of overflowing.
    g_ogl_caps.max_texture_size = 64;
    auto f = make(3, 24, "RESOURCE:Roboto-Regular.ttf");
    f->add_face(OGL_fallback_face, 24);
    const float fallback = f->get_glyph(OGL_replacement_char);
    for (std::uint32_t c = 0x4E00; c < 0x4E00 + 200; ++c) f->get_glyph(c);
    EXPECT_LE(f->atlas_height(), 64);
    EXPECT_EQ(f->atlas_pixels() != nullptr, true);
    EXPECT_FLOAT_EQ(f->get_glyph(0x4E00 + 199), fallback);
    g_ogl_caps.max_texture_size = 0;
    // The scratch block bounds the rows too.
    EXPECT_LE(static_cast<std::size_t>(f->max_atlas_rows()) * f->atlas_width() * f->channels(), TEX_scratch_bytes);
}

TEST_F(ogl_font_cpu, gui_text_helpers_use_the_body_font)
{
    const std::string s = "Install Location";
    const char* b = s.data();
    const char* e = b + s.size();
    OGL_font* body = OGL_gui_font(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(OGL_gui_font(0), body);
    EXPECT_EQ(OGL_gui_font(16), nullptr);
    EXPECT_EQ(OGL_gui_font(-1), nullptr);
    EXPECT_FLOAT_EQ(OGL_gui_text_width(b, e), body->text_width(b, e));
    const float half = body->text_width(b, e) / 2;
    EXPECT_EQ(OGL_gui_text_fit(b, e, half), body->fit_forward(b, e, half, false));
    EXPECT_EQ(OGL_gui_text_fit_backward(b, e, half), body->fit_backward(b, e, half));
    EXPECT_FLOAT_EQ(OGL_gui_draw_string(56, 10, 42, "", 9999, 0, 0, 1), 42);
}

// ---- Resources -----------------------------------------------------------------------------------

TEST(ogl_resources, every_font_and_shader_asked_for_is_embedded)
{
    std::set<std::string> names = {OGL_fallback_face, "font.glsl", "legacy.glsl", "prefix.glsl",     "srgb.glsl",
                                   "tone_map.glsl",   "white.png", "black.png",   "black_opaque.png"};
    for (const OGL_font_type& t : OGL_font_types) names.insert(t.face);
    for (std::string n : names) {
        FILE_strip_resource_prefix(n);
        EXPECT_TRUE(FILE_resource_exists(n)) << n;
    }
}

TEST(ogl_resources, cjk_face_covers_the_translations)
{
    talvor_test::alert_recorder alerts;
    OGL_font f(99);
    f.setup(OGL_fallback_face, 0, 0, 0, 10.5f, 1);
    ASSERT_EQ(f.face_count(), 1u);
    for (const char* lang : {"Chinese.txt", "Japanese.txt"}) {
        std::size_t size = 0;
        const char* text = reinterpret_cast<const char*>(FILE_load_resource(lang, size));
        ASSERT_NE(text, nullptr) << lang;
        std::set<std::uint32_t> missing;
        for (const char* p = text; p < text + size;) {
            const std::uint32_t c = OGL_utf8_decode(p, text + size);
            if (c < 0x2E80) continue;
            f.get_glyph(c);
            if (!f.find_glyph(c)) missing.insert(c);
        }
        EXPECT_TRUE(missing.empty()) << lang << ": " << missing.size() << " characters without a glyph";
    }
}

}  // namespace
