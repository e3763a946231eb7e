/*
 * Measures text for a font whose characters all share one advance, stepping by whole UTF-8
 * characters, so a letter of two bytes counts once.
 */
#include "core/GUI/GUI_text_measure.h"

#include "core/GUI/GUI_text_utf8.h"

float gui_fixed_advance_measure::text_width(const char* begin, const char* end) const
{
    float width = 0;
    for (const char* p = begin; p < end; p = GUI_utf8_next_char(p, end)) width += m_advance;
    return width;
}

std::int32_t gui_fixed_advance_measure::fit_forward(const char* begin, const char* end, float width) const
{
    const char* p = begin;
    // used already includes the next character, so an exact fit is taken: with advance 10 and
    // width 20, characters pass at 10 and 20 and the loop stops at 30.
    for (float used = m_advance; p < end && used <= width; used += m_advance) p = GUI_utf8_next_char(p, end);
    return static_cast<std::int32_t>(p - begin);
}

std::int32_t gui_fixed_advance_measure::fit_backward(const char* begin, const char* end, float width) const
{
    const char* p = end;
    for (float used = m_advance; p > begin && used <= width; used += m_advance) {
        const std::int32_t prev = GUI_utf8_prev_char_pos(begin, p, static_cast<std::int32_t>(p - begin));
        p = begin + prev;
    }
    return static_cast<std::int32_t>(end - p);
}
