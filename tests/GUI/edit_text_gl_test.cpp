// The edit text box in a real window (fonts and images need a context): keys as the window layer
// delivers them, the provider exchange, the clipboard, the pointer, measuring and drawing.
// Sections: keys; clipboard; pointer; measuring, scrolling, drawing.
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/tman.h"
#include "tests/GUI/gui_live_screen.h"
#include "tests/GUI/gui_text_store.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Serves as the provider's rule in the commit test: "3x12" becomes "312". A text without digits
// becomes empty.
std::string digits_only(const std::string& t)
{
    std::string out;
    for (char c : t)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::string hex(const std::string& s)
{
    static const char k[] = "0123456789ABCDEF";
    std::string out;
    // The bytes have to be unsigned: where char is signed, 0xC3 would be negative and its shifted
    // value would index in front of the table.
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += k[c >> 4];
        out += k[c & 15];
    }
    return out;
}

// A key press and its release, as the window layer delivers them.
struct key_event {
    std::int32_t character, virtual_key, modifiers;
};
constexpr std::int32_t k_ctrl = zorm_ControlFlag, k_shift = zorm_ShiftFlag;
// A lower-case letter gets the virtual key of its capital, so 'a' (97) goes with 65. Other
// characters below 128 use their own code, and those above have no virtual key and send 0.
key_event ch(std::int32_t c) { return {c, c >= 'a' && c <= 'z' ? c - 32 : (c < 128 ? c : 0), 0}; }
key_event ctrl(char letter) { return {letter & 0x1F, letter & ~0x20, k_ctrl}; }  // Ctrl+V: 22, key 'V'
// Several of these carry a control character, as Left does 28 and Backspace 8, so the box must act
// on the virtual key and not type the character. F5's virtual key 116 is also the code of the
// letter t, which must not appear either.
const key_event k_f5{0, 116, 0}, k_page_up{0, ZORM_VK_PRIOR, 0}, k_left{28, ZORM_VK_LEFT, 0},
    k_backspace{8, ZORM_VK_BACK, 0}, k_delete{0, ZORM_VK_DELETE, 0}, k_home{0, ZORM_VK_HOME, 0},
    k_end{0, ZORM_VK_END, 0}, k_escape{27, ZORM_VK_ESCAPE, 0}, k_return{13, ZORM_VK_RETURN, 0},
    k_numpad_enter{13, ZORM_VK_NUMPAD_ENT, 0};

class edit_text_gl : public live_screen_fixture {
protected:
    // A box of id `id` at rect, laid out.
    gui_edit_text* box(std::int32_t id, std::int32_t mode, const gui_rect& r, bool commit_every_key = false,
                       std::int32_t inset = 3)
    {
        // The text width is the rectangle less 3 on each side, so a box 200 wide is made with 194
        // and measures 200 again. The box hangs on root; a test that makes boxes in a loop deletes
        // them itself.
        auto* b = new gui_edit_text(id, &provider, GUI_get_font(0), root, commit_every_key, mode, r.width() - 6, inset,
                                    "fill_box_text.png");
        b->set_focus_image("focus_res_major.png");
        b->layout(r);
        return b;
    }
    static void press(const key_event& k)
    {
        GUI_key(k.character, k.virtual_key, k.modifiers | GUI_KEY_DOWN);
        GUI_key(k.character, k.virtual_key, k.modifiers | GUI_KEY_UP);
    }
    static void type(const std::string& ascii)
    {
        // One key for each byte, so this is for ASCII only; characters beyond it go through ch()
        // with their code point.
        for (char c : ascii) press(ch(static_cast<unsigned char>(c)));
    }
    static std::pair<std::int32_t, std::int32_t> selection(const gui_edit_text* b)
    {
        std::int32_t s = 0, e = 0;
        // Both ends are byte offsets into the working copy, not character counts.
        b->get_selection(&s, &e);
        return {s, e};
    }
    static void draw(gui_edit_text* b)
    {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        // The color is reset so that a tint left by earlier drawing does not reach the box.
        OGL_batcher().reset_color();
        b->draw(&OGL_batcher(), b->get_bounds(), b->get_bounds());
        // Drawing is only queued until it is flushed. Both flushes have to come before
        // red_pixels() reads the buffer.
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
    }
    // Pixels of pure red in a rectangle of the back buffer.
    static int red_pixels(const gui_rect& r)
    {
        // Four bytes for each pixel, matching the RGBA read below.
        std::vector<unsigned char> px(static_cast<std::size_t>(r.width()) * r.height() * 4);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL counts rows from the bottom, as gui_rect does, so the rectangle is passed without
        // turning it over.
        g_gl.glReadPixels(r.left, r.bottom, r.width(), r.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        // The limits leave room for a red that is blended or rounded a little; each pixel that
        // passes adds 1.
        for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] > 200 && px[i + 1] < 80 && px[i + 2] < 80;
        return n;
    }

    // Shared by the boxes of a test, which reach their texts by id: text holds what is stored, and
    // sets lists what the boxes have committed.
    text_store provider;
};

// ---- Keys ---------------------------------------------------------------------------------------

TEST_F(edit_text_gl, typed_keys_arrive_as_utf8_and_keys_without_characters_type_nothing)
{
    struct step {
        const char* what;
        key_event key;
        const char* text_after;  // the working copy's bytes
    };
    // Each step works on what the one before left behind. Backspace removes the four bytes F0 9F
    // 98 80 at once. Left then goes back over the three bytes of the CJK character to offset 3,
    // where the hyphen goes in as 2D. Keys that type nothing repeat the bytes of the step before.
    const step steps[] = {
        {"a", ch('a'), "61"},
        {"typed \xC3\xBC arrives as C3 BC", ch(0xFC), "61 C3 BC"},
        {"a CJK character", ch(0x4E2D), "61 C3 BC E4 B8 AD"},
        {"a character beyond the basic plane", ch(0x1F600), "61 C3 BC E4 B8 AD F0 9F 98 80"},
        {"F5 inserts nothing", k_f5, "61 C3 BC E4 B8 AD F0 9F 98 80"},
        {"Page Up inserts nothing", k_page_up, "61 C3 BC E4 B8 AD F0 9F 98 80"},
        {"Ctrl+B (a control character) inserts nothing", ctrl('b'), "61 C3 BC E4 B8 AD F0 9F 98 80"},
        {"past U+10FFFF types nothing", ch(0x110000), "61 C3 BC E4 B8 AD F0 9F 98 80"},
        {"Backspace takes a whole character", k_backspace, "61 C3 BC E4 B8 AD"},
        {"Left steps over a whole character", k_left, "61 C3 BC E4 B8 AD"},
        {"typing there", ch('-'), "61 C3 BC 2D E4 B8 AD"},
        {"Home", k_home, "61 C3 BC 2D E4 B8 AD"},
        {"Delete at the start", k_delete, "C3 BC 2D E4 B8 AD"},
        {"End", k_end, "C3 BC 2D E4 B8 AD"},
        {"Delete at the end changes nothing", k_delete, "C3 BC 2D E4 B8 AD"},
    };
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120});
    ASSERT_TRUE(GUI_take_focus(b));
    for (const step& s : steps) {
        press(s.key);
        EXPECT_EQ(hex(b->working_text()), s.text_after) << s.what;
    }
    // Offsets count bytes: C3 BC, 2D and E4 B8 AD are three characters but six bytes, so the caret
    // at the end is at 6.
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{6, 6}));
    EXPECT_TRUE(provider.sets.empty());  // nothing committed while the box holds the focus
}

TEST_F(edit_text_gl, escape_restores_the_provider_text_and_leaves_the_box)
{
    provider.text[1] = "C:/Talvor";
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120});
    ASSERT_TRUE(GUI_take_focus(b));
    type("xyz");
    // The new letters land at the end, which shows that taking the focus this way leaves the caret
    // behind the text.
    EXPECT_EQ(b->working_text(), "C:/Talvorxyz");
    press(k_escape);
    EXPECT_EQ(b->working_text(), "C:/Talvor");
    EXPECT_FALSE(GUI_has_focus(b));
    EXPECT_EQ(provider.text[1], "C:/Talvor");
    // The caret stood at 12 after "xyz" and has to come back to 9, the length of "C:/Talvor".
    EXPECT_EQ(selection(b).second, 9);  // the caret stays inside the restored text
}

TEST_F(edit_text_gl, without_commit_on_every_key_the_provider_gets_the_text_when_the_focus_leaves)
{
    const struct {
        const char* how;
        std::function<void(gui_edit_text* self, gui_edit_text* other)> leave;
    } ways[] = {
        {"Return", [](gui_edit_text*, gui_edit_text*) { press(k_return); }},
        {"numpad Enter", [](gui_edit_text*, gui_edit_text*) { press(k_numpad_enter); }},
        {"a click on another box", [](gui_edit_text*, gui_edit_text* other) { other->mouse_down(150, 60, 0, 1); }},
        {"Tab", [this](gui_edit_text*, gui_edit_text*) { GUI_focus_next(false, root); }},
    };
    for (const auto& w : ways) {
        // Every round needs the stored texts as they were, because the round before has committed
        // "abcde".
        provider.text = {{1, "abc"}, {2, "other"}};
        provider.sets.clear();
        auto* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120});
        auto* other = box(2, GUI_EDIT_SINGLE_LINE, {20, 50, 300, 70});
        ASSERT_TRUE(GUI_take_focus(b));
        type("de");
        EXPECT_TRUE(provider.sets.empty()) << w.how;
        // The click goes to the other box at y 60, inside its 50 to 70. The Tab case calls
        // GUI_focus_next() itself instead of sending a key.
        w.leave(b, other);
        EXPECT_FALSE(GUI_has_focus(b)) << w.how;
        EXPECT_EQ(provider.text[1], "abcde") << w.how;
        // Exactly one entry: leaving the box must commit once, not once for the key and again for
        // the lost focus.
        EXPECT_EQ(provider.sets, std::vector<std::string>{"abcde"}) << w.how;
        // Both boxes are taken off root, so the next round's Tab does not find old ones.
        delete b;
        delete other;
    }
    // Return in a wrapped box is a line feed, and the box keeps the focus.
    provider.text[3] = "ab";
    // The same two keys that left the single-line box above add one line feed each here.
    gui_edit_text* w = box(3, GUI_EDIT_WRAPPED, {20, 100, 300, 160});
    ASSERT_TRUE(GUI_take_focus(w));
    press(k_return);
    press(k_numpad_enter);
    EXPECT_EQ(w->working_text(), "ab\n\n");
    EXPECT_TRUE(GUI_has_focus(w));
}

TEST_F(edit_text_gl, commit_on_every_key_shows_what_the_provider_made_of_the_text)
{
    provider.rule = digits_only;
    provider.text[1] = "12";
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120}, true);
    ASSERT_TRUE(GUI_take_focus(b));
    press(k_home);
    type("3x4");
    // The texts are listed as the box sent them, before the rule. Home changes nothing but still
    // commits "12". After "3" the box sends "312"; the "x" makes "3x12", which comes back as
    // "312", and the "4" then makes "3412".
    EXPECT_EQ(provider.sets, (std::vector<std::string>{"12", "312", "3x12", "3412"}));
    EXPECT_EQ(b->working_text(), "3412");
    // The rejected "x" went, and the caret stays after the "4" typed last.
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{2, 2}));
}

// ---- Clipboard ----------------------------------------------------------------------------------

TEST_F(edit_text_gl, paste_filters_outside_text_and_leaves_the_caret_after_it)
{
    // Strings that hold a NUL are given with their length, as the literal alone would end at it.
    // In the wrapped case a lone CR becomes a line feed too, so "Z\rW" gives "Z\nW". The invalid
    // text has a stray FF in front and a C3 at the end without its second byte, and both go.
    const struct {
        const char* what;
        std::int32_t mode;
        std::string clipboard;
        const char* text_after;  // pasted over "[bc]" of "abcd"
    } cases[] = {
        {"plain", GUI_EDIT_SINGLE_LINE, "XY", "aXYd"},
        {"line breaks and tabs leave a single line", GUI_EDIT_SINGLE_LINE, "X\r\nY\tZ\n", "aXYZd"},
        {"NUL and control characters go", GUI_EDIT_SINGLE_LINE, std::string("X\0\x01\x1B[Y\x7F", 7), "aX[Yd"},
        {"invalid UTF-8 goes, valid stays", GUI_EDIT_SINGLE_LINE, "\xFFZ\xC3\xBCrich\xC3", "aZ\xC3\xBCrichd"},
        {"a wrapped box keeps line feeds and tabs, CR LF becomes LF", GUI_EDIT_WRAPPED, "X\r\nY\tZ\rW", "aX\nY\tZ\nWd"},
        {"nothing left pastes nothing", GUI_EDIT_SINGLE_LINE, std::string("\0\n", 2), "abcd"},
    };
    for (const auto& c : cases) {
        provider.text[1] = "abcd";
        gui_edit_text* b = box(1, c.mode, {20, 100, 300, 160});
        ASSERT_TRUE(GUI_take_focus(b));
        // Selects "bc", so a paste shows both that the selection is replaced and that "a" and "d"
        // stay around the new text.
        b->set_selection(1, 3);
        env.set_clipboard_text(c.clipboard);
        press(ctrl('v'));
        EXPECT_EQ(b->working_text(), c.text_after) << c.what;
        // The "d" is the one byte after the pasted text, so the caret is expected at the length
        // less 1: "aXYd" has 4 bytes and the caret is at 3.
        const auto caret = static_cast<std::int32_t>(std::string(c.text_after).size()) - 1;
        // When nothing is left to paste the selection is not replaced, so there is no caret after
        // a paste to check.
        if (std::string(c.text_after) != "abcd") {
            EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{caret, caret})) << c.what;
        }
        delete b;
    }
}

TEST_F(edit_text_gl, copy_cut_and_select_all)
{
    provider.text[1] = "alpha beta";
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120});
    ASSERT_TRUE(GUI_take_focus(b));
    std::string clip;

    // Copy and cut with nothing selected copy nothing; the cut then acts as a plain key.
    env.set_clipboard_text("kept");
    press(ctrl('c'));
    press(ctrl('x'));
    ASSERT_TRUE(env.get_clipboard_text(clip));
    EXPECT_EQ(clip, "kept");
    EXPECT_EQ(b->working_text(), "alpha beta");

    // Bytes 6 to 10 are "beta".
    b->set_selection(6, 10);
    press(ctrl('c'));
    ASSERT_TRUE(env.get_clipboard_text(clip));
    EXPECT_EQ(clip, "beta");
    press(ctrl('x'));
    EXPECT_EQ(b->working_text(), "alpha ");
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{6, 6}));

    // Select all covers the provider's text, clamped to the working copy.
    press(ctrl('a'));
    // The cut has not been committed, so the provider still holds 10 bytes while the working copy
    // has 6, and the end comes down from 10 to 6.
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{0, 6}));
    // Typing over a selection replaces it, so one letter is all that remains.
    type("z");
    EXPECT_EQ(b->working_text(), "z");
}

// ---- Pointer ------------------------------------------------------------------------------------

TEST_F(edit_text_gl, clicks_place_the_caret_and_a_double_click_selects_everything)
{
    provider.text[1] = "one two three";
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 300, 120});
    OGL_font* f = GUI_get_font(0);
    // The text starts at the box's left edge plus the inset, 20 + 3, so this is where the "t" of
    // "two" begins. One pixel further is still nearer to its left side, which puts the caret at 4.
    const float x_of_two = 23 + f->string_width("one ");

    EXPECT_EQ(b->mouse_down(x_of_two + 1, 110, 0, 1), GUI_TAKEN);
    EXPECT_TRUE(GUI_has_focus(b));
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{4, 4}));
    env.shift = true;
    // The box learns of Shift from the environment, not from the press. An x of 299 is behind the
    // text, so the caret end goes to 13, the length of "one two three", and the start stays at 4.
    b->mouse_down(299, 110, 0, 1);
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{4, 13}));
    env.shift = false;
    b->mouse_down(2, 110, 0, 2);
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{0, 13}));
    b->mouse_drag(x_of_two + 1, 110, 0);  // the caret end follows, the start stays
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{0, 4}));

    std::int32_t cursor = -1;
    // The position is set in the environment as well as passed to get_cursor(), and the two are
    // kept equal.
    env.has_pointer = true, env.px = 50, env.py = 110;
    EXPECT_EQ(b->get_cursor(50, 110, cursor), GUI_TAKEN);
    EXPECT_EQ(cursor, GUI_CURSOR_TEXT);
    GUI_release_focus(b);
    EXPECT_EQ(b->get_cursor(50, 110, cursor), GUI_TAKEN);
    // Inside the box the question is taken with or without the focus; what changes is the cursor.
    // At x 10, left of the box, it is declined.
    EXPECT_EQ(cursor, GUI_CURSOR_DEFAULT);
    env.px = 10;
    EXPECT_EQ(b->get_cursor(10, 110, cursor), GUI_DECLINED);

    // A box the provider does not let edit never takes the focus.
    provider.editable = false;
    // The box gave up the focus above, so this press would give it back if editing were allowed.
    b->mouse_down(50, 110, 0, 1);
    EXPECT_FALSE(GUI_has_focus(b));
}

// ---- Measuring, scrolling, drawing ---------------------------------------------------------------

TEST_F(edit_text_gl, measuring_follows_the_mode)
{
    gui_edit_text* single = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 220, 120});
    // The text width of 194 plus 3 on each side.
    EXPECT_EQ(single->get_measured_width(), 200);
    EXPECT_EQ(single->get_measured_height(200), 20);  // half of the 40-pixel sheet

    provider.text[2] = "one two three four five six seven eight nine ten eleven twelve";
    gui_edit_text* wrapped = box(2, GUI_EDIT_WRAPPED, {20, 20, 120, 90});
    // Breaks the text into lines, which line_starts() and text_height() report below.
    wrapped->relayout();
    const float lh = GUI_get_font(0)->line_height();
    const auto lines = static_cast<std::int32_t>(wrapped->line_starts().size());
    EXPECT_GT(lines, 3);
    // The product is cut to a whole number after multiplying, not line by line, so fractions of
    // the line height do not add up to a lost pixel on each line.
    EXPECT_EQ(wrapped->text_height(), static_cast<std::int32_t>(static_cast<float>(lines) * lh));
    // The inset of 3 counts above and below the text.
    EXPECT_EQ(wrapped->get_measured_height(100), wrapped->text_height() + 6);
}

// A wrapped box breaks Japanese between its characters, at every width never before a full stop,
// comma or closing bracket, nor after an opening one; and the lines hold the whole text.
TEST_F(edit_text_gl, wrapped_japanese_keeps_its_punctuation_with_its_line)
{
    // The text holds closing marks in a row at its end: neither the bracket nor the full stop
    // after it may begin a line, so both have to move along with the character in front of them.
    const std::string text = "ダウンロードが完了しました。「続ける」を押すと、インストールが始まります（約十分）。";
    provider.text[2] = text;
    const std::string closing[] = {"。", "、", "」", "）"};
    const std::string opening[] = {"「", "（"};
    // Steps of 5 pixels move the breaks along the text, so that many different characters come to
    // stand at a line's edge.
    for (int width = 60; width <= 220; width += 5) {
        gui_edit_text* b = box(2, GUI_EDIT_WRAPPED, {20, 20, 20 + width, 200});
        b->relayout();
        std::vector<std::int32_t> starts = b->line_starts();
        ASSERT_FALSE(starts.empty());
        EXPECT_GT(starts.size(), 1u) << width;
        // The text's length is added as a last start, so each line, the final one too, is the
        // bytes from one start to the next.
        starts.push_back(static_cast<std::int32_t>(text.size()));
        for (std::size_t n = 0; n + 1 < starts.size(); ++n) {
            const std::string line = text.substr(static_cast<std::size_t>(starts[n]),
                                                 static_cast<std::size_t>(starts[n + 1] - starts[n]));
            // rfind() from position 0 can match only at the very start, so 0 means that the line
            // begins with the mark.
            for (const std::string& c : closing) EXPECT_NE(line.rfind(c, 0), 0u) << "at " << width << ": " << line;
            if (n + 2 < starts.size()) {
                for (const std::string& o : opening) EXPECT_FALSE(line.ends_with(o)) << "at " << width << ": " << line;
            }
        }
        delete b;
    }
}

// The layout builder makes boxes for the controller's texts.
TEST_F(edit_text_gl, the_builder_makes_boxes_for_the_controller_text)
{
    screen->text = [](std::int32_t id) { return id == 7 ? std::string("/opt/talvor") : std::string(); };
    gui_layout_builder b(screen.get(), &GUI_installer_style_table(), 2.0f);
    b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "boxes");
    b.add_text_box(7, 4, GUI_EDIT_SINGLE_LINE, 100, false, 3, true, "Folder");
    // The setters named after the last text box act on the widget added just before, so each has
    // to follow its own add_text_box().
    b.set_last_text_box_keys(1);
    b.add_text_box(8, 4, GUI_EDIT_WRAPPED, 100, true, 3, false, "");
    b.set_last_text_box_keys(0);
    EXPECT_NO_THROW(b.set_last_text_box_caret_color(3));
    b.add_label("not a box", 5);
    // The last widget is now a label, and the setter throws instead of reaching back to the box
    // before it.
    EXPECT_THROW(b.set_last_text_box_color(3), std::logic_error);
    // The root is not installed in the controller, so the test takes ownership, and the tree is
    // also freed when an ASSERT returns early.
    std::unique_ptr<gui_widget> column(b.root());
    b.end_container();
    ASSERT_EQ(column->children().size(), 3u);
    auto* spacious = dynamic_cast<gui_edit_text*>(column->children()[0]);
    auto* plain = dynamic_cast<gui_edit_text*>(column->children()[1]);
    ASSERT_TRUE(spacious && plain);
    EXPECT_EQ(spacious->working_text(), "/opt/talvor");
    EXPECT_EQ(spacious->describe(), "Folder: /opt/talvor");
    // 100 times the scale of 2 is 200, and 3 on each side makes 206.
    EXPECT_EQ(spacious->get_measured_width(), 206);     // the width scaled, plus the allowance
    EXPECT_EQ(spacious->get_measured_height(206), 32);  // half of the 64-pixel spacious sheet
    // The two masks differ in the single bit 0x200, which is missing after a setting of 1 and
    // present after 0.
    EXPECT_EQ(spacious->key_mask(), 0x1DFEu);
    EXPECT_EQ(plain->key_mask(), 0x1FFEu);
    // The caption is the label, else the second name; a label wins over a name.
    EXPECT_EQ(spacious->get_caption(), "Folder");
    EXPECT_EQ(plain->get_caption(), "");
    plain->set_name("Install path");
    EXPECT_EQ(plain->get_caption(), "Install path");
    EXPECT_EQ(plain->describe(), "Install path: ");
    spacious->set_name("ignored");
    EXPECT_EQ(spacious->get_caption(), "Folder");
}

TEST_F(edit_text_gl, a_single_line_shifts_to_keep_the_caret_inside)
{
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 120, 120});
    ASSERT_TRUE(GUI_take_focus(b));
    // 36 characters, far more than the 94 pixels of text width can show.
    type("abcdefghijklmnopqrstuvwxyz0123456789");
    ogle_rect v, t;
    b->view_rect(&v);
    b->text_rect(&t);
    // The left edge of the text already includes the shift, so adding the width of all 36
    // characters gives the caret's place in the window.
    const float caret_x = t.left + b->measure_text(b->working_text().data(), b->working_text().data() + 36);
    EXPECT_GT(b->horizontal_scroll(), 0);
    EXPECT_GE(caret_x, v.left);
    // One pixel of room is left for a caret that stands on the right edge.
    EXPECT_LE(caret_x, v.right + 1);
    press(k_home);
    EXPECT_EQ(b->horizontal_scroll(), 0);
}

// A clipping parent that scrolls as a scroller would: offset y counts from the top.
struct scroll_spy : probe {
    using probe::probe;
    std::vector<float> offsets;
    // Moves the child as a scroller would: at offset 0 its top is at the panel's top, and a larger
    // y lifts it so that lower lines come into view. With the panel's top at 140, an offset of 50
    // puts the child's top at 190. The box has to be a child already, since the first one is used
    // unchecked.
    void set_scroll_offset(float, float y) override
    {
        offsets.push_back(y);
        gui_widget* child = children().front();
        const gui_rect r = get_bounds();
        const std::int32_t h = child->get_bounds().height();
        child->set_bounds(
            {r.left, r.top + static_cast<std::int32_t>(y) - h, r.right, r.top + static_cast<std::int32_t>(y)});
    }
};

TEST_F(edit_text_gl, a_scrolled_box_asks_its_parent_to_show_the_caret_line)
{
    std::string text;
    // Each of the 30 lines ends in a line feed, so an empty 31st line follows, and that is where
    // End puts the caret.
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    provider.text[1] = text;
    auto* panel = new scroll_spy("panel", root);
    panel->fills_children = false;
    panel->layout({20, 40, 220, 140});
    gui_edit_text* b = box(1, GUI_EDIT_SCROLLED, {20, 40, 220, 140}, false, 3);
    // box() hangs it on root; from here on the spy is the parent that is asked to scroll.
    b->set_parent(panel);
    // The height of the text is known after this, and the bounds below are made from it. The
    // second relayout then works with the final bounds.
    b->relayout();
    const std::int32_t h = b->text_height() + 6;
    b->set_bounds({20, 140 - h, 220, 140});  // the top of the text at the top of the panel
    b->relayout();
    ASSERT_TRUE(GUI_take_focus(b));
    const float lh = GUI_get_font(0)->line_height();

    press(k_end);  // the empty line after the last line feed
    ASSERT_FALSE(panel->offsets.empty());
    // The panel is 100 high, so h - 100 is the offset at which the end of the box meets the
    // panel's bottom.
    EXPECT_NEAR(panel->offsets.back(), static_cast<float>(h - 100), 1.0f);  // scrolled to the bottom
    ogle_rect v, t;
    b->view_rect(&v);
    b->text_rect(&t);
    // The caret's line is the 31st, so its lower edge lies 31 line heights below the top of the
    // text.
    const float caret_bottom = t.top - 31 * lh;
    EXPECT_GE(caret_bottom, v.bottom - 1);

    press(k_home);
    EXPECT_NEAR(panel->offsets.back(), 0.0f, 1.0f);  // back at the top
}

// In a real scroll area the caret's line moves the view, whose offset counts from the top.
TEST_F(edit_text_gl, a_scrolled_box_in_a_scroll_area_follows_the_caret_and_the_wheel)
{
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    provider.text[1] = text;
    auto* area = new gui_scroll_controller(false, true, "", root, &GUI_installer_style_table());
    auto* b = new gui_edit_text(1, &provider, GUI_get_font(0), area->scroller(), false, GUI_EDIT_SCROLLED, 194, 3,
                                "fill_box_text.png");
    // Laid out twice on purpose: the first pass gives the box its place, relayout() breaks the
    // text and finds its height, and the second pass lets the scroll area use that height.
    area->layout({20, 40, 220, 140});
    b->relayout();
    area->layout({20, 40, 220, 140});
    gui_scroller* view = area->scroller();
    const float max = view->get_max_scroll(1);
    ASSERT_GT(max, 0.0f);
    EXPECT_EQ(b->get_bounds().top, view->get_bounds().top);  // the first line at the top
    ASSERT_TRUE(GUI_take_focus(b));

    press(k_end);
    // The key changes the offset; the bounds compared below follow with the layout, so it has to
    // run before they are read.
    area->layout({20, 40, 220, 140});
    EXPECT_FLOAT_EQ(view->offset_y(), max);
    EXPECT_EQ(b->get_bounds().bottom, view->get_bounds().bottom);  // the last line at the bottom

    press(k_home);
    area->layout({20, 40, 220, 140});
    EXPECT_FLOAT_EQ(view->offset_y(), 0.0f);

    // One click down moves the view down the text.
    view->mouse_wheel(100, 90, -1);
    area->layout({20, 40, 220, 140});
    // One click moves by the wheel step, or by less when there is not that much left to scroll.
    EXPECT_FLOAT_EQ(view->offset_y(), std::min(max, GUI_wheel_step));
    // y grows upwards, so moving down the text lifts the top of the box above the top of the view.
    EXPECT_GT(b->get_bounds().top, view->get_bounds().top);
}

TEST_F(edit_text_gl, an_unfocused_box_draws_the_provider_text_and_no_caret)
{
    provider.text[1] = "one two three four five six seven eight nine ten eleven twelve\nthirteen\n";
    gui_edit_text* b = box(1, GUI_EDIT_WRAPPED, {20, 60, 140, 200});
    b->set_caret_color(GUI_palette_entry);
    ASSERT_TRUE(GUI_take_focus(b));
    type("typed");
    // Both ends fit the old text, which is 77 bytes long with "typed", but lie at or past the 5
    // bytes of "short" that replaces it below.
    b->set_selection(5, 70);
    GUI_release_focus(b);
    // The provider shortens its text while the box is not focused: the new text is drawn, with
    // lines and a selection that fit it (out-of-range reads show under the address checker).
    provider.text[1] = "short";
    draw(b);
    EXPECT_EQ(b->working_text(), "short");
    EXPECT_EQ(b->line_starts(), std::vector<std::int32_t>{0});
    // The old range is dropped altogether and not cut to the new length.
    EXPECT_EQ(selection(b), (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST_F(edit_text_gl, the_caret_blinks_in_half_seconds_while_the_box_holds_the_focus)
{
    const struct {
        double now;
        float blink;
    } times[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {0.99, 1}, {1.0, 0}, {101.7, 1}};
    // The value follows the number of half seconds gone by: odd gives 1, even gives 0. At 101.7
    // there are 203 whole half seconds, so it is 1; at 1.0 there are 2, so it is 0.
    for (const auto& t : times) {
        env.now = t.now;
        EXPECT_EQ(GUI_caret_blink(), t.blink) << t.now;
    }

    // A pure red caret in an empty box: drawn when shown and focused only.
    OGL_set_color_entry(OGL_color_table, GUI_palette_entry, 1, 0, 0);
    gui_edit_text* b = box(1, GUI_EDIT_SINGLE_LINE, {20, 100, 120, 124});
    b->set_caret_color(GUI_palette_entry);
    // The caret of an empty box stands at the inset, x 20 + 3 = 23, and this strip from 22 to 27
    // surrounds it.
    const gui_rect caret_area{22, 104, 27, 120};
    // A blink value of 1 means that the caret shows, which is at 0.5. The last frame uses that
    // same time without the focus, so the focus alone makes the difference.
    const struct {
        bool focused;
        double now;
        bool red;
    } frames[] = {{true, 0.5, true}, {true, 1.0, false}, {false, 0.5, false}};
    for (const auto& f : frames) {
        if (f.focused) GUI_take_focus(b);
        else GUI_release_focus(b);
        env.now = f.now;
        draw(b);
        // A few stray reddish pixels are allowed; the caret has to cover more than 4.
        EXPECT_EQ(red_pixels(caret_area) > 4, f.red) << f.focused << " " << f.now;
    }
}

}  // namespace
