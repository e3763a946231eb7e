#pragma once
// A rounded panel in a colour-table colour, the cards and backgrounds of the gallery's pages.
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"

class gallery_panel : public gui_widget {
public:
    gallery_panel(gui_widget* parent, gui_rect r, int color, float radius = 8)
        : gui_widget(parent, 0), m_color(color), m_radius(radius)
    {
        set_bounds(r);
    }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, m_radius, m_color, get_effective_alpha());
    }

private:
    int m_color;
    float m_radius;
};
