// Fonts, text styles, labels, placards and image widgets, and the off-screen pool's choices,
// with a live context (fonts upload atlases; targets are GL objects).
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_state.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_font.h"
#include "core/TEX/tman.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Shared by the whole suite and still null when no window could be opened, so SetUp and both suite
// functions check it before touching GL.
QORVIS_window* s_text_window = nullptr;

// A fake environment whose UI scale a test can change halfway through. The fixture holds it by
// value, so each test starts again at scale 1.
struct scaled_env : gui_test::fake_env {
    float scale = 1.0f;
    float ui_scale() override { return scale; }
};

class gui_text_gl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_text_window = ogl_test::open_live_window(160, 120, "text widgets test");
        if (s_text_window) TEX_manager().init();
    }
    static void TearDownTestSuite()
    {
        // Without a window nothing was set up, so nothing is torn down. Otherwise the fonts,
        // pooled targets and images go first and the window last, because releasing GL objects
        // needs the context that made them.
        if (!s_text_window) return;
        GUI_reset_fonts();
        GUI_fbo_library_reset();
        GUI_reset_resources();
        ogl_test::close_live_window(s_text_window);
    }
    void SetUp() override
    {
        if (!s_text_window) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(s_text_window);
        GUI_reset_state();
        // The GUI is handed a pointer to a fixture member, so TearDown has to detach it before the
        // fixture is destroyed.
        GUI_set_env(&env);
    }
    void TearDown() override
    {
        // Emptying the pool here keeps targets that a test acquired and never released from using
        // up slots in the next one.
        GUI_fbo_library_reset();
        GUI_set_env(nullptr);
    }
    scaled_env env;
};

TEST_F(gui_text_gl, style_table_and_defaults)
{
    struct row {
        int id, font, color, outline;
        float alpha;
    };
    // The last two rows lie just outside the table, whose ids run from 0 to 50: they get the
    // defaults, font -1 with colour 56 for both text and outline.
    const row rows[] = {{0, 0, 56, 33, 1.0f},   {1, 0, 80, 56, 1.0f},   {2, 5, 33, 56, 1.0f},  {17, 11, 56, 33, 1.0f},
                        {19, 13, 56, 33, 1.0f}, {26, 15, 56, 33, 1.0f}, {33, 5, 56, 33, 0.3f}, {47, 3, 33, 56, 1.0f},
                        {50, 2, 56, 80, 1.0f},  {51, -1, 56, 56, 1.0f}, {-1, -1, 56, 56, 1.0f}};
    for (const row& r : rows) {
        gui_text_style s;
        // The value 1 merely stands for "not null" and must never be dereferenced; the check below
        // expects the fill to have cleared it.
        s.font.cached = reinterpret_cast<OGL_font*>(1);  // filling from an id forgets cached fonts
        GUI_text_style_for_id(r.id, s);
        EXPECT_EQ(s.font.font_type, r.font) << r.id;
        EXPECT_EQ(s.color_index, r.color) << r.id;
        EXPECT_EQ(s.outline_color_index, r.outline) << r.id;
        EXPECT_FLOAT_EQ(s.alpha_factor, r.alpha) << r.id;
        EXPECT_EQ(s.font.cached, nullptr);
        EXPECT_EQ(s.shadow_font.font_type, -1);
        EXPECT_FLOAT_EQ(s.shadow_alpha_factor, 0.0f);
    }
    for (int id = 0; id <= 50; ++id) {
        gui_text_style s;
        GUI_text_style_for_id(id, s);
        EXPECT_GE(s.font.font_type, 0) << id;
        // Font types run from 0 to 15. GUI_get_font returns null for 16, so a style with a larger
        // type would have no font to draw with.
        EXPECT_LT(s.font.font_type, 16) << id;
    }
}

TEST_F(gui_text_gl, fonts_are_cached_per_type_and_scale)
{
    EXPECT_EQ(GUI_get_font(-1), nullptr);
    EXPECT_EQ(GUI_get_font(16), nullptr);
    OGL_font* f = GUI_get_font(5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GUI_get_font(5), f);
    // A later scale gets its own raster; the metrics stay in points.
    env.scale = 2.0f;
    OGL_font* big = GUI_get_font(5);
    EXPECT_NE(big, f);
    EXPECT_NEAR(big->string_width("Install"), f->string_width("Install"), 1.0f);
    GUI_install_fonts();
    EXPECT_EQ(OGL_gui_font(5), big);
    // The hook is global and would otherwise stay installed for the tests that follow.
    OGL_set_gui_font_hook(nullptr);

    // A style's font follows the scale, and a dropped cache is never read through it.
    gui_font_ref ref;
    ref.font_type = 5;
    EXPECT_EQ(ref.get_font(), big);
    env.scale = 1.0f;
    EXPECT_EQ(ref.get_font(), f);
    GUI_reset_fonts();
    // The reference still remembers a font from before the reset, so this call must notice that
    // the cache is gone. The result is compared with a fresh lookup and not with f, since a new
    // font may happen to land at the old address.
    OGL_font* again = ref.get_font();
    EXPECT_EQ(again, GUI_get_font(5));
}

TEST_F(gui_text_gl, fitted_text_cuts_whole_characters)
{
    OGL_font* f = GUI_get_font(5);
    EXPECT_EQ(GUI_fit_text(f, "Disk", 500), "Disk");
    // The dots are the least that comes back, even where they are wider than the space given, so a
    // caller can't count on the result fitting a very narrow width.
    EXPECT_EQ(GUI_fit_text(f, "Disk", 1), "...");
    // The three texts use mainly one-, two- and three-byte characters, so a cut made by counting
    // bytes would show up in the later ones.
    const std::string texts[] = {
        "Installation folder on the second disk", "Папка установки на втором диске",
        "\xE5\xAE\x89\xE8\xA3\x85\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90\xE8\xAF\xB7\xE9\x87\x8D"};
    for (const std::string& t : texts) {
        // Sixty percent of the full width forces a cut while leaving room for the dots and some
        // text.
        const float width = f->string_width(t) * 0.6f;
        const std::string fitted = GUI_fit_text(f, t, width);
        ASSERT_GE(fitted.size(), 3u);
        EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
        const std::string kept = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(t.compare(0, kept.size(), kept), 0) << fitted;
        // The cut lands before a lead byte, never inside a character.
        EXPECT_NE(static_cast<unsigned char>(t[kept.size()]) & 0xC0, 0x80) << fitted;
        EXPECT_LE(f->string_width(fitted), width);
    }
}

// A path too long for its label keeps its start and its last folder, the whole of it in the tip.
TEST_F(gui_text_gl, middle_fitted_path_keeps_both_ends_and_tells_the_whole_in_its_tip)
{
    OGL_font* f = GUI_get_font(5);
    EXPECT_EQ(GUI_fit_text_middle(f, "/home/", 500), "/home/");
    const std::string texts[] = {"/home/pilot/Simulator_installations_kept_together_with_their_scenery/Talvor 11/",
                                 "/home/пилот/Папка_установки_на_втором_диске/Talvor 11/"};
    for (const std::string& t : texts) {
        const float width = f->string_width(t) * 0.5f;
        const std::string fitted = GUI_fit_text_middle(f, t, width);
        // None of the source paths contains three dots, so the first match is the mark put in by
        // the fit, and the text on either side can be compared with the start and end of the path.
        const std::size_t dots = fitted.find("...");
        ASSERT_NE(dots, std::string::npos) << fitted;
        const std::string head = fitted.substr(0, dots), tail = fitted.substr(dots + 3);
        EXPECT_EQ(t.compare(0, head.size(), head), 0) << fitted;
        EXPECT_EQ(t.compare(t.size() - tail.size(), tail.size(), tail), 0) << fitted;
        EXPECT_NE(tail.find("Talvor 11/"), std::string::npos) << "the folder it ends in stays: " << fitted;
        // Whole characters only: both cuts land before a lead byte.
        EXPECT_NE(static_cast<unsigned char>(t[head.size()]) & 0xC0, 0x80) << fitted;
        EXPECT_NE(static_cast<unsigned char>(t[t.size() - tail.size()]) & 0xC0, 0x80) << fitted;
        EXPECT_LE(f->string_width(fitted), width);
        // Fitting alone would also be met by cutting far too much; the slack of two wide letters
        // catches that.
        EXPECT_GT(f->string_width(fitted), width - 2 * f->string_width("W")) << "no more is cut than needed";
    }

    gui_text label(-1, new gui_simple_text_provider(texts[0]), 5, nullptr, true);
    label.set_elide_middle(true);
    EXPECT_LT(label.get_measured_width(), 40) << "a long path asks for no width of its own";
    std::string tip;
    // The tip depends on the current bounds: at 2000 wide the path fits and the call declines, at
    // 200 it is shortened and the call hands out the full path.
    label.set_bounds({0, 0, 2000, 20});
    EXPECT_EQ(label.get_help_text(1, 1, tip), GUI_DECLINED) << "a path shown whole needs no tip";
    label.set_bounds({0, 0, 200, 20});
    ASSERT_EQ(label.get_help_text(1, 1, tip), GUI_TAKEN);
    EXPECT_EQ(tip, texts[0]);
}

TEST_F(gui_text_gl, label_measures_in_whole_pixels)
{
    const std::string text = "Centred text.";
    gui_text centred(-1, new gui_simple_text_provider(text), 5, nullptr, true);
    centred.set_wrap(false);
    centred.set_alignment(1);
    OGL_font* f = centred.text_style().font.get_font();
    const float w = f->string_width(text);
    const int hm = centred.horizontal_margin(), vm = centred.vertical_margin();
    // A centred line is measured by halves, each rounded up, so its text width is always even:
    // 60.4 gives 2 x 31 = 62, where left alignment gives 61.
    EXPECT_EQ(centred.get_measured_width(), 2 * static_cast<int>(std::ceil(w / 2)) + 2 * hm);
    centred.set_alignment(0);
    // Marking the width as dirty makes the next call measure again under the new alignment instead
    // of answering with the earlier result.
    centred.invalidate(GUI_DIRTY_WIDTH);
    EXPECT_EQ(centred.get_measured_width(), static_cast<int>(std::ceil(w)) + 2 * hm);
    const int one_line = static_cast<int>(std::ceil(f->ascent() + f->descent())) + 2 * vm;
    EXPECT_EQ(centred.get_measured_height(300), one_line);

    auto* provider = new gui_simple_text_provider("");
    gui_text wrapping(-1, provider, 5, nullptr, true);
    // An empty label still asks for ten pixels between its margins. The margins were read from the
    // centred label, so this counts on both labels having the same ones.
    EXPECT_EQ(wrapping.get_measured_width(), 10 + 2 * hm);
    EXPECT_EQ(wrapping.get_measured_height(200), one_line);  // empty: still one line
    const std::string para = "A wrapping label grows downwards, line by line, as its container narrows it.";
    gui_text wrapped(-1, new gui_simple_text_provider(para), 5, nullptr, true);
    // The lines are counted at the full 120, with no margins taken off, and must be more than one
    // or the check below would prove nothing about wrapping. Several lines are measured by
    // line_height, while a single one is ascent plus descent.
    const int n = f->count_lines_of_string(para, 120);
    ASSERT_GT(n, 1);
    EXPECT_EQ(wrapped.get_measured_height(120),
              static_cast<int>(std::ceil(static_cast<float>(n) * f->line_height())) + 2 * vm);
}

// Describes one cell, at column 0 and row 0, of a grid laid over a fixed image, so that the
// expected sizes follow from cols and rows alone.
struct grid_provider : gui_image_provider {
    int cols, rows;
    grid_provider(int c, int r) : cols(c), rows(r) {}
    void get_image_name(std::int32_t, std::string& out) override { out = "dg_checkbox.png"; }  // 16 x 96
    void get_image_rect(std::int32_t, std::int32_t& c, std::int32_t& r, std::int32_t& cs, std::int32_t& rs) override
    {
        c = 0, r = 0, cs = cols, rs = rows;
    }
};

TEST_F(gui_text_gl, image_widget_measures_its_cell)
{
    struct row {
        int cols, rows, aspect;
        float scale;
        int width, height_at_10;
    };
    // With aspect 0 the height is that of the natural cell times the scale, whatever width is
    // offered: 96 / 6 = 16, and 24 at 1.5. With aspect 1 the height follows the offered width, yet
    // the scale still counts for the measured width, which stays 7 in the third row.
    const row rows[] = {
        {4, 6, 0, 1.0f, 4, 16},   // a quarter of the natural width
        {3, 6, 0, 1.5f, 7, 24},   // round(5.33) = 5, times 1.5 truncated
        {3, 6, 1, 1.5f, 7, 30},   // aspect: 16 x 10 / (16 / 3), scale ignored
        {0, 0, 1, 1.0f, 16, 60},  // an empty grid counts as one cell instead of dividing by zero
    };
    for (const row& r : rows) {
        gui_image img(nullptr, 0, new grid_provider(r.cols, r.rows), 3, 3, r.aspect);
        img.set_scale(r.scale);
        EXPECT_EQ(img.get_measured_width(), r.width) << r.cols << "x" << r.rows;
        EXPECT_EQ(img.get_measured_height(10), r.height_at_10) << r.cols << "x" << r.rows;
    }
}

TEST_F(gui_text_gl, placard_sizes_and_caption)
{
    OGL_font* f = GUI_get_font(0);
    // With fit 3 or 4 the placard asks for no room of its own, although its image is 16 x 96.
    for (int fit : {3, 4}) {
        gui_placard p(0, nullptr, "dg_checkbox.png", fit, nullptr, f);
        EXPECT_EQ(p.get_measured_width(), 0);
        EXPECT_EQ(p.get_measured_height(100), 0);
    }
    gui_placard plain(0, nullptr, "dg_checkbox.png", 2, nullptr, f);
    EXPECT_EQ(plain.get_measured_width(), 16);
    EXPECT_EQ(plain.get_measured_height(100), 96);

    // Declared before the placards that point to it, so it is destroyed after them.
    gui_simple_text_provider caption("A fairly long caption");
    // The 3 is added before the cut to a whole number: a text width of 120.7 gives 123.
    const int cw = static_cast<int>(f->string_width("A fairly long caption") + 3);
    gui_placard captioned(0, &caption, "separator_hor_tight.png", 0, nullptr, f);
    EXPECT_EQ(captioned.get_measured_width(),
              std::max(cw, static_cast<int>(GUI_get_image("separator_hor_tight.png").point_width())));
    // The caption sets a lower limit of 17, which a taller image may exceed; the upright placard
    // below has no image name and gets exactly 17.
    EXPECT_GE(captioned.get_measured_height(100), 17);
    gui_placard upright(0, &caption, "", 1, nullptr, f);
    EXPECT_EQ(upright.get_measured_width(), 0);  // fit 1 keeps its width
    EXPECT_EQ(upright.get_measured_height(100), 17);

    // Drawing sets the caption colour to palette colour 3, caption or not.
    OGL_set_color_entry(OGL_color_table, GUI_palette_entry, 0, 0, 0);
    plain.set_bounds({0, 0, 16, 96});
    plain.draw(&OGL_batcher(), {0, 0, 16, 96}, {0, 0, 16, 96});
    OGL_batcher().flush_and_reset();
    // The entry was set to black before the draw, so a colour left over from earlier can't pass
    // for palette colour 3.
    float rgb[3];
    OGL_color_of_index(GUI_palette_entry, rgb);
    const auto p3 = GUI_palette_color(3);
    EXPECT_FLOAT_EQ(rgb[0], p3[0]);
    EXPECT_FLOAT_EQ(rgb[2], p3[2]);
}

TEST_F(gui_text_gl, pool_prefers_its_key_then_the_smallest_fit_and_purges_after_five_seconds)
{
    OGL_fbo* a = GUI_fbo_library_acquire(100, 100, 3);
    ASSERT_NE(a, nullptr);
    // The test sizes each target itself after acquiring it, which gives the pool known sizes to
    // choose from once they are released.
    a->set_size(100, 100, 1);
    OGL_fbo* b = GUI_fbo_library_acquire(300, 300, 5);
    b->set_size(300, 300, 1);
    OGL_fbo* c = GUI_fbo_library_acquire(50, 50, 5);
    c->set_size(50, 50, 1);
    GUI_fbo_library_release(a);
    GUI_fbo_library_release(b);
    GUI_fbo_library_release(c);
    // The target returned is still 100 x 100 though 200 x 200 was asked for, so a caller can't
    // take the size for granted and has to set it.
    EXPECT_EQ(GUI_fbo_library_acquire(200, 200, 3), a);  // the key wins over the size
    EXPECT_EQ(GUI_fbo_library_acquire(40, 40, 5), c);    // smallest that fits
    EXPECT_EQ(GUI_fbo_library_acquire(200, 200, 5), b);
    // Three targets are held again at this point; four more make seven, and the next request gets
    // null.
    for (int i = 0; i < 4; ++i) EXPECT_NE(GUI_fbo_library_acquire(10, 10, 1), nullptr);
    EXPECT_EQ(GUI_fbo_library_acquire(10, 10, 1), nullptr);  // all seven held
    EXPECT_EQ(GUI_fbo_library_in_use(), 7u);

    GUI_fbo_library_release(b);
    // The pool's idle time is read from the fake clock, so no real waiting is needed. The limit is
    // exclusive: 5.0 seconds keeps the target, 5.5 empties it. The object itself outlives the
    // purge, with width 0 and no colour texture, so b can still be read.
    env.now += 5.0;
    GUI_fbo_library_purge();
    EXPECT_EQ(b->m_width, 300);  // not more than five seconds yet
    env.now += 0.5;
    GUI_fbo_library_purge();
    EXPECT_EQ(b->m_width, 0);
    EXPECT_EQ(b->m_color, nullptr);
}

}  // namespace
