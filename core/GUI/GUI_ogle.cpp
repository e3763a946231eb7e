// Sections: the owner's callbacks; lines and selection; wrapping and layout; hit-testing, moves
// and scrolling; the operations of OGLE; drawing.
#include "core/GUI/GUI_ogle.h"

#include "core/GUI/GUI_text_utf8.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

// ---- The owner's callbacks ---------------------------------------------------------------------

namespace {
OGLE* owner(ogle_engine* e) { return e->m_owner; }

// The entries are positional: a new callback must stand at the same place here as in
// ogle_callbacks. Two with the same signature, such as fit_text and fit_text_backward, could be
// swapped without a compile error.
const ogle_callbacks k_owner_callbacks = {
    [](ogle_engine* e, ogle_rect* r) { owner(e)->view_rect(r); },
    [](ogle_engine* e, ogle_rect* r) { owner(e)->text_rect(r); },
    [](ogle_engine* e, float h) { owner(e)->set_text_height(h); },
    [](ogle_engine* e, float x, float y) { owner(e)->scroll_to(x, y); },
    [](ogle_engine* e, const char** b, const char** end) { owner(e)->get_text_range(b, end); },
    [](ogle_engine* e, std::int32_t from, std::int32_t to, const char* b, const char* end) {
        owner(e)->replace_text(from, to, b, end);
    },
    [](ogle_engine* e) { return owner(e)->line_height(); },
    [](ogle_engine* e, const char* b, const char* end) { return owner(e)->measure_text(b, end); },
    [](ogle_engine* e, const char* b, const char* end, float w) { return owner(e)->fit_text(b, end, w); },
    [](ogle_engine* e, const char* b, const char* end, float w) { return owner(e)->fit_text_backward(b, end, w); },
    [](ogle_engine* e, const char* b, const char* end, float x, float y) { owner(e)->draw_text(b, end, x, y); },
    [](ogle_engine* e, const ogle_rect& r) { owner(e)->draw_highlight(r); },
    [](ogle_engine* e, const char* b, const char* end) { return owner(e)->next_word_end(b, end); },
    [](ogle_engine* e, const char* p, const char* end) { return owner(e)->next_char(p, end); },
    [](ogle_engine* e, std::int32_t offset) { return owner(e)->next_char_pos(offset); },
    [](ogle_engine* e, std::int32_t offset) { return owner(e)->prev_char_pos(offset); },
};


// Bytes a key inserts: printable ASCII, tab and the two line breaks. NUL, other control bytes
// and lone bytes of multi-byte characters would corrupt the text.
bool is_text_key(std::uint8_t code)
{
    return code == '\t' || code == '\n' || code == '\r' || (code >= 32 && code < 127);
}

#ifndef NDEBUG
// The rule for line starts: the first is 0, they strictly increase, and none exceeds the text
// length. The last may equal it, which is the empty line after a closing break: "ab" plus a line
// feed gives 0 and 3 with length 3.
bool lines_are_sound(const std::vector<std::int32_t>& starts, std::int32_t length)
{
    if (starts.empty() || starts[0] != 0) return false;
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1] || starts[i] > length) return false;
    return true;
}
#endif
}  // namespace

// ---- Lines and selection -----------------------------------------------------------------------

const char* ogle_engine::text_begin()
{
    const char* b = nullptr;
    const char* e = nullptr;
    // Asked for anew by each method, because replace_text may move the owner's bytes. A pointer
    // obtained before an edit must not be used after it.
    m_callbacks.get_text_range(this, &b, &e);
    return b;
}

std::int32_t ogle_engine::text_length()
{
    const char* b = nullptr;
    const char* e = nullptr;
    m_callbacks.get_text_range(this, &b, &e);
    return static_cast<std::int32_t>(e - b);
}

std::int32_t ogle_engine::line_of(std::int32_t offset) const
{
    if (m_line_starts.empty() || offset <= 0) return 0;
    const auto it = std::lower_bound(m_line_starts.begin(), m_line_starts.end(), offset);
    const auto index = static_cast<std::int32_t>(it - m_line_starts.begin());
    if (it != m_line_starts.end() && *it == offset) return index;
    return index - 1;
}

std::int32_t ogle_engine::line_start(std::int32_t line, std::int32_t length) const
{
    if (line < 0) return 0;
    if (line < line_count()) return m_line_starts[static_cast<std::size_t>(line)];
    // A line past the last one answers the text length, so line_start(line + 1) is a valid end for
    // the last line too.
    return length;
}

std::int32_t ogle_engine::line_end_without_break(std::int32_t line)
{
    const char* b = text_begin();
    const std::int32_t length = text_length();
    const std::int32_t start = line_start(line, length);
    std::int32_t end = line_start(line + 1, length);
    // Removes at most one break, of either one or two bytes. For "ab" followed by CR LF the next
    // line starts at 4 and the answer is 2. A line that ends by wrapping has no break and keeps
    // its full length.
    if (end > start && b[end - 1] == '\n') {
        --end;
        if (end > start && b[end - 1] == '\r') --end;
    } else if (end > start && b[end - 1] == '\r') {
        --end;
    }
    return end;
}

void ogle_engine::normalize_selection()
{
    if (m_sel_end < m_sel_start) {
        std::swap(m_sel_start, m_sel_end);
        // The flag flips together with the swap, so the caret stays at its offset. A selection of
        // 8 to 3 with the caret at its end becomes 3 to 8 with the caret at its start.
        m_caret_at_end = m_caret_at_end ? 0 : 1;
    }
    const char* b = text_begin();
    const std::int32_t length = text_length();
    // Clamped, and never inside a character.
    for (std::int32_t* p : {&m_sel_start, &m_sel_end}) {
        *p = std::clamp(*p, 0, length);
        while (*p > 0 && *p < length && GUI_utf8_is_continuation(b[*p])) --*p;
    }
}

// ---- Wrapping and layout -----------------------------------------------------------------------

std::int32_t ogle_engine::wrap_length(const char* p, const char* e, float width)
{
    // Answers how many bytes of the range belong to one line. Each pass takes a run of white space
    // and the word after it; count holds the bytes accepted so far and total their width.
    std::int32_t count = 0;
    float total = 0;
    while (p != e) {
        const char* q = p;
        while (q != e && GUI_is_white_space(*q) && !GUI_is_line_break(*q)) q = m_callbacks.next_char(this, q, e);
        const float space = m_callbacks.measure_text(this, p, q);
        const auto result = count + static_cast<std::int32_t>(q - p);
        if (q == e) return result;
        if (GUI_is_line_break(*q)) {
            // The break belongs to its line; CR LF is one break.
            return result + ((*q == '\r' && q + 1 != e && q[1] == '\n') ? 2 : 1);
        }
        const char* d = m_callbacks.next_word_end(this, q, e);
        // Forces a step forward when the owner finds no word end past q; without it the loop could
        // stand still.
        if (d <= q) d = m_callbacks.next_char(this, q, e);
        total += space + m_callbacks.measure_text(this, q, d);
        count += static_cast<std::int32_t>(d - p);
        if (total > width) {
            // White space at the start of the line is enough to make result positive, so a word
            // too wide after it moves down before it is broken.
            if (result > 0) return result;  // the word that did not fit begins the next line
            // A word wider than the whole line is broken where the width ends, but every line
            // holds at least one character.
            const std::int32_t fit = std::clamp(m_callbacks.fit_text(this, q, d, width), 0,
                                                static_cast<std::int32_t>(d - q));
            const char* one = m_callbacks.next_char(this, q, e);
            return std::max(fit, static_cast<std::int32_t>(one - q));
        }
        p = d;
    }
    return count;
}

void ogle_engine::rebuild_lines() { layout_from(0, nullptr); }

// Wraps from first_line to the end of the text, or only until the old lines fit again when an edit
// is given. A null edit means that no old line after first_line is reused.
void ogle_engine::layout_from(std::int32_t first_line, const ogle_edit* edit)
{
    ogle_rect t;
    m_callbacks.text_rect(this, &t);
    const float width = t.right - t.left;
    const char* b = nullptr;
    const char* e = nullptr;
    m_callbacks.get_text_range(this, &b, &e);
    const auto length = static_cast<std::int32_t>(e - b);
    const float h = m_callbacks.line_height(this);

    // Lines up to first_line stay; the old lines after the edit are taken over, shifted, from the
    // first new line start that matches one of them: the text from there on is the same.
    if (width != m_wrap_width || m_line_starts.empty()) first_line = 0, edit = nullptr;
    // The length of the last layout plus the edit's change must give the present length: 100 bytes
    // and a change of +3 require 103. Otherwise the old starts describe some other text and
    // everything is wrapped again.
    if (edit && m_laid_out_length != length - edit->m_change) first_line = 0, edit = nullptr;  // changed unseen
    first_line = std::clamp(first_line, 0, std::max(0, line_count() - 1));
    std::vector<std::int32_t> old;
    old.swap(m_line_starts);
    // Keeps the start of first_line itself, which is where wrapping resumes.
    m_line_starts.assign(old.begin(), old.begin() + std::min<std::ptrdiff_t>(first_line + 1, std::ssize(old)));
    if (m_line_starts.empty()) m_line_starts.push_back(0);
    m_line_starts[0] = 0;
    std::size_t m = static_cast<std::size_t>(first_line) + 1;
    const char* p = b + m_line_starts.back();
    for (;;) {
        // With text left this moves forward by at least one character; for an empty text it adds 0
        // and the loop ends at once.
        p += wrap_length(p, e, width);
        if (p >= e) break;
        const auto pos = static_cast<std::int32_t>(p - b);
        if (edit && pos >= edit->m_new_end) {
            // Replacing 2 bytes at offset 10 by 5 gives a new end of 15 and a change of 3. A new
            // start at 40 is looked up as 37 among the old ones; if it is there, later starts 50
            // and 60 are taken over as 53 and 63 without measuring.
            const std::int32_t old_pos = pos - edit->m_change;
            while (m < old.size() && old[m] < old_pos) ++m;
            if (m < old.size() && old[m] == old_pos) {
                // A start equal to the text length is left out, because the closing line break
                // adds it below; taking it over here would enter it twice.
                for (; m < old.size() && old[m] + edit->m_change < length; ++m)
                    m_line_starts.push_back(old[m] + edit->m_change);
                break;
            }
        }
        m_line_starts.push_back(pos);
    }
    // A closing line break opens an empty last line.
    if (length > 0 && GUI_is_line_break(b[length - 1])) m_line_starts.push_back(length);
    // The next call compares its width and length with these to decide whether old lines can be
    // reused.
    m_wrap_width = width;
    m_laid_out_length = length;
    assert(lines_are_sound(m_line_starts, length));
    // Reported last, when the line starts are complete, so an owner that reacts to the new height
    // can already ask for lines.
    m_callbacks.set_text_height(this, static_cast<float>(line_count()) * h);
}

// Replaces bytes and wraps again, but leaves the selection to the caller, which has to adjust it
// and normalize it.
void ogle_engine::edit(std::int32_t from, std::int32_t to, const char* begin, const char* end)
{
    const auto new_length = static_cast<std::int32_t>(end - begin);
    // Only the text from the line before the edited word's line can wrap differently.
    std::int32_t first_line = 0;
    {
        const char* b = text_begin();
        std::int32_t word = from;
        while (word > 0 && !GUI_is_white_space(b[word - 1])) --word;
        // Must be found before the replacement, while line starts and text still agree. One line
        // earlier is needed because a shortened word at the start of a line may now fit at the end
        // of the line above.
        first_line = std::max(0, line_of(word) - 1);
    }
    m_callbacks.replace_text(this, from, to, begin, end);
    const ogle_edit change{from + new_length, new_length - (to - from)};
    layout_from(first_line, &change);
}

void ogle_engine::replace_selection(const char* begin, const char* end)
{
    const std::int32_t start = m_sel_start;
    edit(m_sel_start, m_sel_end, begin, end);
    // The selection collapses behind the inserted bytes: replacing 4 to 7 by two bytes leaves the
    // caret at 6.
    m_sel_start = m_sel_end = start + static_cast<std::int32_t>(end - begin);
    m_caret_at_end = 1;
    normalize_selection();
    // Comes after the layout, since it reads the text rectangle, whose height the layout has just
    // reported.
    ensure_caret_visible();
}

// ---- Hit-testing, moves and scrolling ----------------------------------------------------------

namespace {
// x clamped to [left, right] without assuming left <= right.
float clamp_x(float x, const ogle_rect& r) { return std::max(r.left, std::min(x, r.right)); }
}  // namespace

std::int32_t ogle_engine::fit_in_line(std::int32_t line, float width)
{
    const char* b = text_begin();
    const std::int32_t start = line_start(line, text_length());
    // Stops before the line break, so neither a click far to the right nor a vertical move can
    // land behind it.
    const std::int32_t end = line_end_without_break(line);
    return start + std::clamp(m_callbacks.fit_text(this, b + start, b + end, width), 0, end - start);
}

std::int32_t ogle_engine::position_at(float x, float y)
{
    ogle_rect t;
    m_callbacks.text_rect(this, &t);
    const float h = m_callbacks.line_height(this);
    // A font without a face has no line height: everything is on line 0.
    const double line = h > 0 ? std::floor((t.top - y) / h) : 0.0;
    if (line < 0) return 0;
    if (line >= line_count()) return text_length();
    return fit_in_line(static_cast<std::int32_t>(line), clamp_x(x, t) - t.left);
}

std::int32_t ogle_engine::move_vertical(std::int32_t offset, std::int32_t count)
{
    const std::int32_t line = line_of(offset);
    // A negative value means that no column is remembered. It is measured at the first Up or Down
    // and kept for those that follow, so passing through a short line does not lose the column.
    if (m_desired_x < 0) {
        const char* b = text_begin();
        m_desired_x = m_callbacks.measure_text(this, b + line_start(line, text_length()), b + offset);
    }
    const std::int32_t target = line + count;
    if (target < 0) return 0;
    if (target >= line_count()) return text_length();
    return fit_in_line(target, m_desired_x);
}

void ogle_engine::ensure_caret_visible()
{
    ogle_rect v, t;
    m_callbacks.view_rect(this, &v);
    m_callbacks.text_rect(this, &t);
    const float h = m_callbacks.line_height(this);
    const char* b = text_begin();
    const std::int32_t caret = caret_end();
    const std::int32_t line = line_of(caret);
    // The caret's whole line comes into view, not one end of it: a caret at its line's start
    // (the end of a selection) would otherwise sit on a line above the view after an Up.
    const float line_top = t.top - static_cast<float>(line) * h;
    const float line_bottom = line_top - h;
    const float caret_x = t.left + m_callbacks.measure_text(this, b + line_start(line, text_length()), b + caret);

    // Scroll positions are the view's lower left corner relative to that of the text.
    const float old_x = v.left - t.left;
    const float old_y = v.bottom - t.bottom;
    float x = old_x, y = old_y;
    // Scrolls just as far as needed. With the text at 0 and a view from 0 to 100, a caret at 130
    // gives 130 - 0 - 100 = 30, which puts it on the right edge.
    if (caret_x < v.left) x = caret_x - t.left;
    else if (caret_x > v.right) x = caret_x - t.left - (v.right - v.left);
    if (line_bottom < v.bottom) y = line_bottom - t.bottom;
    else if (line_top > v.top) y = line_top - t.bottom - (v.top - v.bottom);
    if (x != old_x || y != old_y) m_callbacks.scroll_to(this, x, y);
}

// ---- The operations of OGLE --------------------------------------------------------------------

OGLE::OGLE() : m_engine(std::make_unique<ogle_engine>())
{
    // Nothing is laid out yet; draw does that when it finds no line starts.
    m_engine->m_callbacks = k_owner_callbacks;
    m_engine->m_owner = this;
}

OGLE::~OGLE() = default;

void OGLE::relayout() { m_engine->rebuild_lines(); }

void OGLE::set_selection(std::int32_t start, std::int32_t end)
{
    // The two ends may come in either order. Normalizing swaps them if needed, and the view is not
    // scrolled.
    m_engine->m_sel_start = start;
    m_engine->m_sel_end = end;
    m_engine->normalize_selection();
}

void OGLE::get_selection(std::int32_t* start, std::int32_t* end) const
{
    if (start) *start = m_engine->m_sel_start;
    if (end) *end = m_engine->m_sel_end;
}

void OGLE::click(float x, float y, bool extend)
{
    ogle_engine& e = *m_engine;
    e.m_desired_x = -1.0f;
    const std::int32_t p = e.position_at(x, y);
    if (!extend) {
        e.m_sel_start = e.m_sel_end = p;
        // Extending moves the end, or the start if the click lies before it. From 4 to 9, a click
        // at 6 leaves 4 to 6, and one at 2 leaves 2 to 9.
        e.m_caret_at_end = 1;
    } else if (e.m_sel_start <= p) {
        e.m_sel_end = p;
        e.m_caret_at_end = 1;
    } else {
        e.m_sel_start = p;
        e.m_caret_at_end = 0;
    }
    e.normalize_selection();
    e.ensure_caret_visible();
}

void OGLE::drag_to(float x, float y)
{
    ogle_engine& e = *m_engine;
    e.m_desired_x = -1.0f;
    // Only the caret's end moves. Dragging from an anchor at 5 to offset 2 stores 5 and 2, which
    // normalizing turns into 2 to 5 with the caret at the start, so the next drag still keeps the
    // anchor.
    e.caret_end() = e.position_at(x, y);
    e.normalize_selection();
    e.ensure_caret_visible();
}

void OGLE::key(std::uint8_t code, bool extend)
{
    ogle_engine& e = *m_engine;
    // Up and Down alone keep the remembered column.
    if (code != OGLE_KEY_UP && code != OGLE_KEY_DOWN) e.m_desired_x = -1.0f;
    const bool selection = e.m_sel_start < e.m_sel_end;
    switch (code) {
    case OGLE_KEY_HOME:
    case OGLE_KEY_END: {
        // Home and End go to the limits of the whole text, not of the line.
        const std::int32_t to = code == OGLE_KEY_HOME ? 0 : e.text_length();
        if (extend) e.caret_end() = to;
        else e.m_sel_start = e.m_sel_end = to;
        break;
    }
    // Without extend, an arrow key first collapses a selection to the side it points to and moves
    // no further: Left and Up keep the start, Right and Down the end. Only an empty selection
    // moves by a character or a line.
    case OGLE_KEY_LEFT:
        if (extend) e.caret_end() = e.m_callbacks.prev_char_pos(&e, e.caret_end());
        else if (selection) e.m_sel_end = e.m_sel_start;
        else e.m_sel_start = e.m_sel_end = e.m_callbacks.prev_char_pos(&e, e.m_sel_start);
        break;
    case OGLE_KEY_RIGHT:
        if (extend) e.caret_end() = e.m_callbacks.next_char_pos(&e, e.caret_end());
        else if (selection) e.m_sel_start = e.m_sel_end;
        else e.m_sel_start = e.m_sel_end = e.m_callbacks.next_char_pos(&e, e.m_sel_end);
        break;
    case OGLE_KEY_UP:
        if (extend) e.caret_end() = e.move_vertical(e.caret_end(), -1);
        else if (selection) e.m_sel_end = e.m_sel_start;
        else e.m_sel_start = e.m_sel_end = e.move_vertical(e.m_sel_start, -1);
        break;
    case OGLE_KEY_DOWN:
        if (extend) e.caret_end() = e.move_vertical(e.caret_end(), +1);
        else if (selection) e.m_sel_start = e.m_sel_end;
        else e.m_sel_start = e.m_sel_end = e.move_vertical(e.m_sel_end, +1);
        break;
    case OGLE_KEY_BACKSPACE:
    case OGLE_KEY_DELETE: {
        e.m_caret_at_end = 1;
        std::int32_t from = e.m_sel_start, to = e.m_sel_end;
        // With nothing selected, the selection is widened by the neighbouring character and then
        // deleted like any other. At the start of the text Backspace returns without a change, as
        // Delete does at its end.
        if (!selection) {
            const std::int32_t length = e.text_length();
            if (code == OGLE_KEY_BACKSPACE) {
                if (from <= 0) return;
                // The clamp makes at least one byte go, whatever the owner answers: from offset 5
                // the result lies within 0 to 4.
                from = std::clamp(e.m_callbacks.prev_char_pos(&e, from), 0, from - 1);
            } else {
                if (to >= length) return;
                to = std::clamp(e.m_callbacks.next_char_pos(&e, to), to + 1, length);
            }
        }
        e.m_sel_start = from, e.m_sel_end = to;
        static const char nothing = 0;  // an empty range that is still a valid pointer for the owner
        e.replace_selection(&nothing, &nothing);
        // replace_selection has already normalized and scrolled, so the steps after the switch are
        // not needed.
        return;
    }
    default:
        if (!is_text_key(code)) return;
        {
            const char byte = static_cast<char>(code);
            e.replace_selection(&byte, &byte + 1);
        }
        return;
    }
    e.normalize_selection();
    e.ensure_caret_visible();
}

void OGLE::type_text(std::int32_t count, const char* bytes, bool extend)
{
    // A single byte may be a key code, so it goes through key; longer input is treated as text
    // only.
    if (count == 1) {
        key(static_cast<std::uint8_t>(bytes[0]), extend);
        return;
    }
    ogle_engine& e = *m_engine;
    e.m_desired_x = -1.0f;
    if (count <= 0) return;
    // Only whole, printable characters reach the text.
    const std::string text = GUI_filter_text({bytes, static_cast<std::size_t>(count)}, false);
    // Input that filters down to nothing leaves the selected text in place.
    if (text.empty()) return;
    e.replace_selection(text.data(), text.data() + text.size());
}

void OGLE::replace_range(std::int32_t from, std::int32_t to, const char* begin, const char* end)
{
    ogle_engine& e = *m_engine;
    const std::int32_t length = e.text_length();
    from = std::clamp(from, 0, length);
    // An end before the start is raised to it, which turns the call into a plain insertion.
    to = std::clamp(to, from, length);
    const std::int32_t inserted = static_cast<std::int32_t>(end - begin);
    const std::int32_t change = inserted - (to - from);
    std::int32_t& start = e.m_sel_start;
    std::int32_t& stop = e.m_sel_end;
    // The selection lies behind the replaced bytes and shifts whole: putting 5 bytes in place of 2
    // to 4 turns 10 to 12 into 13 to 15. A caret exactly at an insertion point moves behind the
    // new text.
    if (start >= to) {
        start += change;
        stop += change;
    } else if (start >= from) {
        stop += change;
        // The selection was swallowed by a shrinking range. Replacing 2 to 8 by one byte is a
        // change of -5; a selection of 4 to 6 gets the end 1, which is below 4, so both ends
        // become max(-1, 2) = 2.
        if (stop < start) start = stop = std::max(start + change, from);
    } else if (stop >= to) {
        // The selection encloses the replaced range, so only its end moves.
        stop += change;
    } else if (stop > from) {
        stop = std::min(stop, from + inserted);  // the end was inside the replaced bytes
    }
    e.edit(from, to, begin, end);
    // Clamps against the new text, so it has to follow the edit. The view stays where it is,
    // unlike after replace_selection.
    e.normalize_selection();
}

// ---- Drawing -----------------------------------------------------------------------------------

void OGLE::draw(bool draw_caret)
{
    ogle_engine& e = *m_engine;
    if (e.m_line_starts.empty()) e.rebuild_lines();
    ogle_rect v, t;
    e.m_callbacks.view_rect(&e, &v);
    e.m_callbacks.text_rect(&e, &t);
    const float h = e.m_callbacks.line_height(&e);
    // Written this way round so that a NaN height leaves as well; the divisions below need a
    // positive one.
    if (!(h > 0)) return;
    const char* b = e.text_begin();
    const std::int32_t length = e.text_length();
    const std::int32_t n = e.line_count();
    const auto first = static_cast<std::int32_t>(std::max(0.0f, std::floor((t.top - v.top) / h)));
    const auto last = static_cast<std::int32_t>(std::min<double>(std::ceil((t.top - v.bottom) / h), n));
    // Clamped, in case the owner changed the text without a relayout.
    const std::int32_t start = std::min(e.m_sel_start, length), end = std::min(e.m_sel_end, length);
    auto line_start = [&](std::int32_t i) { return std::min(e.line_start(i, length), length); };
    auto bottom_of = [&](std::int32_t i) { return t.top - static_cast<float>(i + 1) * h; };
    auto top_of = [&](std::int32_t i) { return t.top - static_cast<float>(i) * h; };
    auto x_at = [&](std::int32_t line_begin, std::int32_t offset) {
        return t.left + e.m_callbacks.measure_text(&e, b + line_begin, b + offset);
    };

    // The selection goes under the text.
    if (start < end) {
        for (std::int32_t i = first; i < last; ++i) {
            // For a line of bytes 10 to 20, a selection of 12 to 15 gives a box between those
            // offsets and 12 to 30 one that runs to the right edge. A selection of 5 to 30 fills
            // the whole width, and 5 to 15 reaches from the left edge to offset 15.
            const std::int32_t s0 = line_start(i), s1 = std::max(s0, line_start(i + 1));
            if (start >= s1) continue;
            if (s0 < start)
                e.m_callbacks.draw_highlight(
                    &e, {x_at(s0, start), bottom_of(i), end < s1 ? x_at(s0, end) : t.right, top_of(i)});
            else if (s1 < end) e.m_callbacks.draw_highlight(&e, {t.left, bottom_of(i), t.right, top_of(i)});
            else if (s0 < end) e.m_callbacks.draw_highlight(&e, {t.left, bottom_of(i), x_at(s0, end), top_of(i)});
            if (end <= s0) break;
        }
    }
    // Each range includes the line's own break, so draw_text has to cope with break characters.
    for (std::int32_t i = first; i < last; ++i)
        e.m_callbacks.draw_text(&e, b + line_start(i), b + std::max(line_start(i), line_start(i + 1)), t.left,
                                bottom_of(i));
    if (draw_caret && start == end) {
        for (std::int32_t i = first; i < last; ++i) {
            const std::int32_t s0 = line_start(i), s1 = std::max(s0, line_start(i + 1));
            if (start < s0) break;
            // An offset where one line ends and the next begins belongs to the next line. Only on
            // the last line does the end itself count, which is where a caret behind the final
            // character is found.
            if (start < s1 || (start == s1 && i == n - 1)) {
                const float x = x_at(s0, start);
                // The caret reaches the owner as a highlight of zero width, left equal to right.
                e.m_callbacks.draw_highlight(&e, {x, bottom_of(i), x, top_of(i)});
                break;
            }
        }
    }
}
