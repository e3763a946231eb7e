#pragma once
// An owner of the text-editing engine for headless tests: the text in a string, one point per
// character, and a view that follows every scroll request. It records what the engine asks.
#include "core/GUI/GUI_ogle.h"
#include "core/GUI/GUI_text_measure.h"
#include "core/GUI/GUI_text_utf8.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ogle_test {

class fake_owner : public OGLE {
public:
    // The text laid out from (0, 0) downwards, wrap width `width`; the view shows it all.
    explicit fake_owner(std::string initial = {}, float width = 100, float view_height = 100)
        : m_text(std::move(initial)), m_text_rect{0, -1000, width, 0}, m_view_rect{0, -view_height, width, 0}
    {
        relayout();
    }

    void view_rect(ogle_rect* out) override { *out = m_view_rect; }
    void text_rect(ogle_rect* out) override { *out = m_text_rect; }
    void set_text_height(float height) override { m_text_height = height; }
    void scroll_to(float x, float y) override
    {
        m_scrolls.push_back({x, y});
        const float w = m_view_rect.right - m_view_rect.left, h = m_view_rect.top - m_view_rect.bottom;
        m_view_rect = {m_text_rect.left + x, m_text_rect.bottom + y, m_text_rect.left + x + w,
                       m_text_rect.bottom + y + h};
    }
    void get_text_range(const char** begin, const char** end) override
    {
        *begin = m_text.data();
        *end = m_text.data() + m_text.size();
    }
    void replace_text(std::int32_t from, std::int32_t to, const char* begin, const char* end) override
    {
        m_text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), begin,
                       static_cast<std::size_t>(end - begin));
    }
    float line_height() override { return m_measure.line_height(); }
    float measure_text(const char* begin, const char* end) override { return m_measure.text_width(begin, end); }
    std::int32_t fit_text(const char* begin, const char* end, float width) override
    {
        return m_measure.fit_forward(begin, end, width);
    }
    std::int32_t fit_text_backward(const char* begin, const char* end, float width) override
    {
        return m_measure.fit_backward(begin, end, width);
    }
    void draw_text(const char* begin, const char* end, float x, float y) override
    {
        m_drawn.push_back("text '" + std::string(begin, end) + "' " + num(x) + "," + num(y));
    }
    void draw_highlight(const ogle_rect& r) override
    {
        m_drawn.push_back((r.left == r.right ? "caret " : "rect ") + num(r.left) + "," + num(r.bottom) + " " +
                          num(r.right) + "," + num(r.top));
    }
    const char* next_word_end(const char* begin, const char* end) override { return GUI_next_word_end(begin, end); }
    const char* next_char(const char* p, const char* end) override { return GUI_utf8_next_char(p, end); }
    std::int32_t next_char_pos(std::int32_t offset) override
    {
        return GUI_utf8_next_char_pos(m_text.data(), m_text.data() + m_text.size(), offset);
    }
    std::int32_t prev_char_pos(std::int32_t offset) override
    {
        return GUI_utf8_prev_char_pos(m_text.data(), m_text.data() + m_text.size(), offset);
    }

    // Changes the wrap width as an owner would: then relayout.
    void set_width(float width)
    {
        m_text_rect.right = m_text_rect.left + width;
        m_view_rect.right = m_view_rect.left + width;
        relayout();
    }
    std::pair<std::int32_t, std::int32_t> selection() const
    {
        std::int32_t s = 0, e = 0;
        get_selection(&s, &e);
        return {s, e};
    }
    // The lines as text, joined with "|".
    std::string lines() const
    {
        std::string out;
        const auto& starts = line_starts();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : m_text.size();
            if (i) out += '|';
            out += m_text.substr(static_cast<std::size_t>(starts[i]), end - static_cast<std::size_t>(starts[i]));
        }
        return out;
    }
    static std::string num(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    }

    std::string m_text;
    gui_fixed_advance_measure m_measure;
    ogle_rect m_text_rect;
    ogle_rect m_view_rect;
    float m_text_height = -1;
    std::vector<std::pair<float, float>> m_scrolls;
    std::vector<std::string> m_drawn;
};

// Empty when the engine's invariants hold for the owner's text: line starts begin at 0, ascend
// within [0, length] and equal a fresh layout of the same text; the selection is ordered, in range
// and on character starts; the text height is told. Otherwise what is wrong.
inline std::string check_invariants(fake_owner& o)
{
    const auto& starts = o.line_starts();
    const auto length = static_cast<std::int32_t>(o.m_text.size());
    if (starts.empty() || starts[0] != 0) return "line 0 does not start at 0";
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1] || starts[i] > length)
            return "line start " + std::to_string(i) + " out of order";
    if (o.m_text_height != static_cast<float>(starts.size()) * o.line_height()) return "stale text height";
    fake_owner fresh(o.m_text, o.m_text_rect.right - o.m_text_rect.left);
    if (fresh.line_starts() != starts) return "lines differ from a fresh layout: " + o.lines() + " vs " + fresh.lines();
    const auto [s, e] = o.selection();
    if (s < 0 || s > e || e > length) return "selection out of range";
    for (std::int32_t p : {s, e})
        if (p < length && GUI_utf8_is_continuation(o.m_text[static_cast<std::size_t>(p)]))
            return "selection inside a character";
    return {};
}

}  // namespace ogle_test
