#pragma once
// The two small floating screens of a help tip: the box with the text and the anchor that joins
// it to the pointer. The help tip manager owns both and writes their state.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_fonts.h"

#include <string>

class help_tip_wc : public gui_layout_widget_controller {
public:
    help_tip_wc();

    const std::string& tip_text() const { return m_tip_text; }
    void set_tip_text(const std::string& text) { m_tip_text = text; }

    // Width and height of the box for the tip text, in the font of its text style.
    float preferred_width();
    float height_for_width(float width);

    // The same from measured values: a text narrower than 300 gets its width plus 16 (the
    // padding); a wider one 316, or 416 when wrapped at 300 it needs more than three lines.
    static float width_for(float text_width, int lines_at_300);
    // Lines of the text wrapped at width - 16, times the line height, plus 8.
    static float height_for(float line_height, int lines);

private:
    gui_text_style m_text_style;
    std::string m_tip_text;
};

class help_tip_anchor_wc : public gui_layout_widget_controller {
public:
    help_tip_anchor_wc();

    // 0: the anchor points down to a tip above the pointer; 1: the inverted image, for a tip
    // below it.
    int anchor_state() const { return m_anchor_state; }
    void set_anchor_state(int state) { m_anchor_state = state; }
    float get_value(std::int32_t) override { return static_cast<float>(m_anchor_state); }

private:
    int m_anchor_state = 0;
};
