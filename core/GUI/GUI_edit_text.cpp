// Sections: construction and the provider; keys and the clipboard; pointer and measuring;
// drawing; the engine's owner operations.
#include "core/GUI/GUI_edit_text.h"

#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_text_utf8.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_line_break.h"
#include "core/OGL/OGL_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Room the box keeps around its text for the background's frame.
constexpr std::int32_t k_allowance = 6;

// Three key codes count as Return, so the main and keypad keys act alike in handle_key.
bool is_return(std::int32_t virtual_key)
{
    return virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER || virtual_key == ZORM_VK_NUMPAD_ENT;
}

// Control characters that act as the engine's keys (the arrows as the window layer delivers
// them, Home, End, Backspace, Delete); every other one types nothing.
bool is_engine_key(std::int32_t c)
{
    // The arrows are tested as one range, which relies on OGLE_KEY_LEFT being the lowest and
    // OGLE_KEY_DOWN the highest of the arrow codes.
    return c == OGLE_KEY_HOME || c == OGLE_KEY_END || c == OGLE_KEY_BACKSPACE ||
           (c >= OGLE_KEY_LEFT && c <= OGLE_KEY_DOWN) || c == OGLE_KEY_DELETE;
}

}  // namespace

float GUI_caret_blink()
{
    // Whole half-seconds are counted and their parity decides: 1.3 s gives trunc(2.6) = 2, even,
    // so 0.0; 1.7 s gives 3, odd, so 1.0.
    const double half_seconds = std::trunc(2.0 * GUI_env().elapsed_real_time());
    return static_cast<long long>(half_seconds) % 2 != 0 ? 1.0f : 0.0f;
}

// ---- Construction and the provider -------------------------------------------------------------

gui_edit_text::gui_edit_text(std::int32_t id, gui_text_provider* provider, OGL_font* font, gui_widget* parent,
                             bool commit_every_key, std::int32_t line_mode, std::int32_t width, std::int32_t inset,
                             const std::string& background_image)
    : gui_widget(id, parent, 0), m_provider(provider), m_background_image(background_image), m_line_mode(line_mode),
      m_font(font), m_width(width), m_commit_every_key(commit_every_key), m_inset(inset)
{
    // The first text goes in through the engine, as a replacement of the empty range 0..0, instead
    // of straight into m_text, so that the engine's caret and lines match the copy.
    const std::string text = provider_text();
    if (!text.empty()) replace_range(0, 0, text.data(), text.data() + text.size());  // the caret at its end
    if (m_provider) m_provider->add_text_listener(id, this, 0, 0);
    set_key_mask(GUI_KEYS_EDIT);
}

gui_edit_text::~gui_edit_text() = default;

std::string gui_edit_text::provider_text() const
{
    // Without a provider the text is empty, which lets callers skip the null check.
    std::string out;
    if (m_provider) m_provider->get_text(id(), out);
    return out;
}

void gui_edit_text::take_text(const std::string& text)
{
    // draw calls this on every unfocused frame, so equal text must cost nothing and must leave the
    // selection and the layout alone.
    if (text == m_text) return;
    replace_range(0, static_cast<std::int32_t>(m_text.size()), text.data(), text.data() + text.size());
}

// A box without a provider is read-only, since its edits would have nowhere to go.
bool gui_edit_text::accepts_focus() const { return m_provider && m_provider->is_editable(id()); }

void gui_edit_text::focus_lost()
{
    // With commit_every_key the provider already got the copy after the last key, so only the
    // other kind of box writes here.
    if (!m_commit_every_key && m_provider) m_provider->set_text(id(), m_text);
}

// This answers with the provider's text, not the working copy: edits still waiting for the focus
// to leave do not show in it.
std::string gui_edit_text::get_text() const { return provider_text(); }

std::string gui_edit_text::describe() const
{
    const std::string text = provider_text();
    return get_caption().empty() ? text : get_caption() + ": " + text;
}

// The changed text is not fetched here. An unfocused box takes it at its next draw, and a focused
// one keeps the user's copy.
void gui_edit_text::receive(std::uint64_t, std::uint64_t) { relayout(); }

// ---- Keys and the clipboard --------------------------------------------------------------------

void gui_edit_text::copy_selection()
{
    // Offsets are bytes into m_text. A bare caret gives s == e and leaves the clipboard as it was.
    std::int32_t s = 0, e = 0;
    get_selection(&s, &e);
    if (s < e)
        GUI_env().set_clipboard_text(m_text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
}

void gui_edit_text::paste()
{
    std::string clip;
    if (!GUI_env().get_clipboard_text(clip)) return;
    // Outside text: no NUL or control characters, and one line in a single-line box.
    const std::string text = GUI_filter_text(clip, m_line_mode == GUI_EDIT_SINGLE_LINE);
    if (text.empty()) return;
    // Typed as a whole: the selection is replaced, the lines laid out and the caret, right after
    // the pasted text, kept in view.
    type_text(static_cast<std::int32_t>(text.size()), text.data(), false);
}

bool gui_edit_text::handle_key(std::int32_t c, std::int32_t k, std::int32_t flags)
{
    // Releases are taken but do nothing; acting on them too would run each key twice.
    if (flags & GUI_KEY_UP) return true;
    const bool shift = (flags & zorm_ShiftFlag) != 0;
    std::int32_t s = 0, e = 0;
    get_selection(&s, &e);

    bool done = false;
    // A Ctrl combination that matches nothing here clears done and goes on to the plain keys
    // below, so Ctrl with Home or Delete still works.
    if (flags & zorm_ControlFlag) {
        done = true;
        if (k == 'X' && s < e) {
            // The copy must come first, because the Backspace removes the selected text.
            copy_selection();
            key(OGLE_KEY_BACKSPACE, false);
        } else if (k == 'C') {
            copy_selection();
        } else if (k == 'V') {
            paste();
        } else if (k == 'A') {
            const auto length = static_cast<std::int32_t>(std::min(provider_text().size(), m_text.size()));
            set_selection(0, length);
        } else {
            done = false;
        }
    }
    if (!done) {
        if (k == ZORM_VK_ESCAPE) {
            // The provider's text must be back in the copy before the focus goes: focus_lost
            // writes m_text to the provider and would otherwise commit the edits being dropped.
            take_text(provider_text());  // the edits are dropped
            GUI_release_focus(this);
            return true;
        }
        // In a single-line box Return ends the editing, and focus_lost does any commit still due.
        // The other line modes fall through and insert a line break.
        if (is_return(k) && m_line_mode == GUI_EDIT_SINGLE_LINE) {
            GUI_release_focus(this);
            return true;
        }
        if (is_return(k)) key('\n', false);  // line feeds, as every text file of the program has them
        else if (k == ZORM_VK_DELETE) key(OGLE_KEY_DELETE, shift);
        else if (k == ZORM_VK_BACK) key(OGLE_KEY_BACKSPACE, shift);
        else if (k == ZORM_VK_HOME) key(OGLE_KEY_HOME, shift);
        else if (k == ZORM_VK_END) key(OGLE_KEY_END, shift);
        else if (c >= 32 && c != 127) {
            std::string bytes;
            // The engine counts bytes, not characters: U+00E9 becomes two bytes and is typed with
            // a length of 2.
            GUI_append_utf8(bytes, c);  // nothing past U+10FFFF
            if (!bytes.empty()) type_text(static_cast<std::int32_t>(bytes.size()), bytes.data(), shift);
        } else if (is_engine_key(c)) {
            key(static_cast<std::uint8_t>(c), shift);
        }
        // Keys without a character (function keys, Page Up) and other control characters type nothing.
    }

    // This runs after every key press that gets this far, even one that only moved the caret. The
    // provider may refuse or alter the text, so it is read back at once.
    if (m_commit_every_key && m_provider) {
        m_provider->set_text(id(), m_text);
        take_text(provider_text());  // what the provider made of it, the selection following
    }
    // Every path returns true, so the box takes all keys while it has the focus, including those
    // that did nothing.
    return true;
}

// ---- Pointer and measuring ---------------------------------------------------------------------

gui_mouse_result gui_edit_text::mouse_down(float x, float y, std::int32_t, std::int32_t click_count)
{
    // The bounds lie far outside the text to ask for all of it. Only a count of exactly 2 does
    // this; a third click places the caret again.
    if (click_count == 2) set_selection(-99999, 99999);
    else click(x, y, GUI_env().shift_key_down());
    GUI_take_focus(this);
    return GUI_TAKEN;
}

gui_mouse_result gui_edit_text::mouse_drag(float x, float y, std::int32_t)
{
    drag_to(x, y);
    return GUI_TAKEN;
}

gui_mouse_result gui_edit_text::get_cursor(float, float, std::int32_t& cursor)
{
    // The text cursor appears only once the box has the focus; hovering over an unfocused box
    // gives the default one.
    if (!is_hovered()) return GUI_DECLINED;
    cursor = GUI_has_focus(this) ? GUI_CURSOR_TEXT : GUI_CURSOR_DEFAULT;
    return GUI_TAKEN;
}

void gui_edit_text::measure_width(std::int32_t& out) { out = m_width + k_allowance; }

void gui_edit_text::measure_height(std::int32_t, std::int32_t& out)
{
    // With an image 60 points high, half is 30: a text height of 18 needs 18 + 6 = 24 and the box
    // stays at 30, while 40 needs 46 and the box grows. The scrolled mode uses the parent's height
    // as the minimum instead, so that a short text still fills the scroller.
    const gui_image_entry& image = GUI_get_image(m_background_image);
    const std::int32_t half = static_cast<std::int32_t>(image.point_height()) / 2;  // one cell of the sheet
    if (m_line_mode == GUI_EDIT_SINGLE_LINE) out = half;
    else if (m_line_mode == GUI_EDIT_WRAPPED) out = std::max(m_text_height + k_allowance, half);
    else out = std::max(m_text_height + k_allowance, parent() ? parent()->get_bounds().height() : 0);
}

// ---- Drawing -----------------------------------------------------------------------------------

void gui_edit_text::relayout_if_resized()
{
    // m_laid_out_width starts at -1, so the first draw lays the lines out. In a single-line box
    // this width is 9999 - inset + scroll, so it follows the scroll and not the size of the box.
    ogle_rect t;
    text_rect(&t);
    const float width = t.right - t.left;
    if (width == m_laid_out_width) return;
    m_laid_out_width = width;
    relayout();
}

void gui_edit_text::draw_background(OGL_draw_batcher*, const gui_rect& r)
{
    GUI_draw_nine_slice(m_background_image, r.left, r.bottom, r.right, r.top, 0, 0, 1, 2, 3, 3, 0, 56, 1.0f);
}

void gui_edit_text::draw(OGL_draw_batcher* batcher, const gui_rect& r, const gui_rect&)
{
    // The focus is read once, so that the text, after_text and the ring agree within one frame.
    const bool focused = GUI_has_focus(this);
    // The provider's text goes in before the lines are laid out: lines and a selection of the
    // old text would reach past the end of a shorter new one.
    if (!focused) take_text(provider_text());
    relayout_if_resized();
    draw_background(batcher, r);

    // Clipped to the box's inside: the allowance, or the inset when that is wider, on each side.
    const std::int32_t side = std::max(m_inset, k_allowance / 2);
    // A 200-point box with inset 8 leaves 184 for the text; with inset 0 the allowance still takes
    // 3 on each side and leaves 194.
    const std::int32_t w = r.width() - 2 * side;
    const float box = m_font ? m_font->box_height() : 0.0f;
    // The clip is never lower than the font's box height, so a low box does not cut its glyphs: 20
    // high leaves 14, but a font box of 15.2 raises it to 16.
    const auto h = static_cast<std::int32_t>(std::ceil(std::max(static_cast<float>(r.height() - k_allowance), box)));
    if (w > 0 && h > 0 && m_font) {
        // Whatever the batcher holds must be drawn before the scissor is set, or it would be
        // clipped and could land on top of the text.
        if (batcher) batcher->flush_and_reset();
        OGL_scissor_state saved;
        OGL_push_scissor(saved, static_cast<float>(r.left + side), static_cast<float>(r.bottom + k_allowance / 2),
                         static_cast<float>(w), static_cast<float>(h));
        // The engine calls draw_text and draw_highlight from inside OGLE::draw without telling
        // them the focus, so they read it from this member.
        m_drawing_focused = focused;
        OGLE::draw(focused);
        // Immediate drawing is queued, so it must be flushed while the scissor still holds; after
        // the pop a caret or selection could show outside the box.
        OGL_flush_immediate();
        if (batcher) batcher->reset_color();
        OGL_pop_scissor(saved);
    }
    // From here on drawing is no longer clipped to the text area, which the ring around the box
    // needs. This part also runs when the text was skipped for want of room or a font.
    after_text(batcher, r, focused);
    if (focused && GUI_shows_focus_ring(this)) GUI_draw_focus_ring(batcher, r, focus_image(), GUI_default_focus_margin);
}

void gui_edit_text::draw_text(const char* begin, const char* end, float x, float y)
{
    if (!m_font) return;
    const std::int32_t color = m_drawing_focused ? m_focused_text_color : m_text_color;
    const float ascent = m_font->ascent(), descent = m_font->descent();
    // The spare height of the line is split evenly above and below the glyphs: line height 18,
    // ascent 11 and descent 3 leave 4, so the baseline is 3 + 2 = 5 above y. Rounding down keeps
    // the offset whole.
    const float baseline = std::floor(descent + (m_font->line_height() - ascent - descent) * 0.5f);
    OGL_flush_immediate();  // the selection lies under the text
    m_font->draw_string(color, x, y + baseline, begin, end, 0.0f, 9999.0f, 0, 1.0f, 0.0f, 0.0f, 0.0f);
}

void gui_edit_text::draw_highlight(const ogle_rect& r)
{
    // An unfocused single-line box shows neither caret nor selection; the multi-line modes go on
    // drawing theirs.
    if (!m_drawing_focused && m_line_mode == GUI_EDIT_SINGLE_LINE) return;
    // A rectangle without width is the caret, drawn as a line with the blink value where a
    // selection passes 1.0.
    if (r.left == r.right) OGL_draw_line(m_caret_color, GUI_caret_blink(), r.left, r.bottom, r.left, r.top);
    else OGL_fill_rect(m_selection_color, 1.0f, r.left, r.bottom, r.right - r.left, r.top - r.bottom);
}

// ---- The engine's owner operations -------------------------------------------------------------

void gui_edit_text::view_rect(ogle_rect* out)
{
    // When no part of the box is visible, the view starts from a zero rectangle instead of an
    // unset one.
    gui_rect v;
    if (!get_visible_rect(v)) v = {};
    const auto i = static_cast<float>(m_inset);
    *out = {static_cast<float>(v.left) + i, static_cast<float>(v.bottom) + i, static_cast<float>(v.right) - i,
            static_cast<float>(v.top) - i};
}

void gui_edit_text::text_rect(ogle_rect* out)
{
    const gui_rect r = get_bounds();
    const auto i = static_cast<float>(m_inset);
    if (m_line_mode == GUI_EDIT_SINGLE_LINE) {
        // The top is set so that the line sits vertically centred. The left edge moves against the
        // scroll: left 100, inset 4 and scroll 30 give 74. The right edge lies 9999 away, which
        // leaves the line room to run past the box without wrapping.
        const float top = m_font ? m_font->centered_baseline(static_cast<float>(r.bottom), static_cast<float>(r.top)) +
                                       m_font->ascent()
                                 : static_cast<float>(r.top);
        *out = {static_cast<float>(r.left) + i - static_cast<float>(m_horizontal_scroll),
                static_cast<float>(r.bottom) + i, static_cast<float>(r.left) + 9999.0f, top};
    } else if (m_line_mode == GUI_EDIT_WRAPPED) {
        // Text and view are the same rectangle in this mode, as the box grows with its text and
        // scroll_to has nothing to do.
        view_rect(out);
    } else {
        *out = {static_cast<float>(r.left) + i, static_cast<float>(r.bottom) + i, static_cast<float>(r.right) - i,
                static_cast<float>(r.top) - i};
    }
}

void gui_edit_text::set_text_height(float height)
{
    // Fractions are cut off, so 36.8 counts as 36. The early return matters: the invalidation
    // leads to a new layout, which reports its height here again and would otherwise never settle.
    const auto h = static_cast<std::int32_t>(height);
    if (h == m_text_height) return;
    m_text_height = h;
    invalidate(GUI_DIRTY_HEIGHT | GUI_DIRTY_LAYOUT);
}

void gui_edit_text::scroll_to(float x, float y)
{
    if (m_line_mode == GUI_EDIT_SINGLE_LINE) {
        m_horizontal_scroll = static_cast<std::int32_t>(x);
    } else if (m_line_mode == GUI_EDIT_SCROLLED) {
        // For text 500 high in a view of 200, the engine's y = 300 gives offset 0, the top, and y
        // = 0 gives 300, the bottom.
        ogle_rect t, v;
        text_rect(&t);
        view_rect(&v);
        // The scroller counts from the top, the engine from the bottom.
        set_scroll_offset(x, (t.top - t.bottom) - (v.top - v.bottom) - y);
    }
}

// The pointers go straight into m_text and hold only until it next changes.
void gui_edit_text::get_text_range(const char** begin, const char** end)
{
    *begin = m_text.data();
    *end = m_text.data() + m_text.size();
}

void gui_edit_text::replace_text(std::int32_t from, std::int32_t to, const char* begin, const char* end)
{
    const auto length = static_cast<std::int32_t>(m_text.size());
    // from is clamped first and to is then kept at or above it, so the length is never negative.
    // In a text of 5 bytes, 3..99 becomes 3..5, and 4..2 becomes an insertion at 4.
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    m_text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), begin,
                   static_cast<std::size_t>(end - begin));
}

float gui_edit_text::line_height() { return m_font ? m_font->line_height() : 0.0f; }

float gui_edit_text::measure_text(const char* begin, const char* end)
{
    return m_font ? m_font->text_width(begin, end) : 0.0f;
}

std::int32_t gui_edit_text::fit_text(const char* begin, const char* end, float width)
{
    // The engine wants a byte count, not a position. Without a font everything counts as fitting.
    if (!m_font) return static_cast<std::int32_t>(end - begin);
    return static_cast<std::int32_t>(m_font->fit_forward(begin, end, width, false) - begin);
}

std::int32_t gui_edit_text::fit_text_backward(const char* begin, const char* end, float width)
{
    if (!m_font) return static_cast<std::int32_t>(end - begin);
    // Counted back from the end: if the part that fits starts at byte 6 of 10, the result is 4.
    return static_cast<std::int32_t>(end - m_font->fit_backward(begin, end, width));
}

// Wrapping goes run by run: Japanese and Chinese break between their characters, not only at spaces.
const char* gui_edit_text::next_word_end(const char* begin, const char* end)
{
    return OGL_next_unbreakable_end(begin, end);
}

const char* gui_edit_text::next_char(const char* p, const char* end) { return GUI_utf8_next_char(p, end); }

// Offsets are bytes, but the caret moves by whole UTF-8 characters, so it passes a two-byte
// character in one step and never stops inside it.
std::int32_t gui_edit_text::next_char_pos(std::int32_t offset)
{
    return GUI_utf8_next_char_pos(m_text.data(), m_text.data() + m_text.size(), offset);
}

std::int32_t gui_edit_text::prev_char_pos(std::int32_t offset)
{
    return GUI_utf8_prev_char_pos(m_text.data(), m_text.data() + m_text.size(), offset);
}
