#pragma once
// Rounded cards the gallery's pages are made of (labels: gallery_label).
#include "core/GUI/GUI_widget.h"

#include <string>

namespace gallery {

// Colour-table entries of the page background and of a card on it.
constexpr int k_background = 41, k_panel = 42;

// A rounded card in a colour-table colour.
class card : public gui_widget {
public:
    card(gui_widget* parent, gui_rect r, int color = k_panel, std::uint32_t style = 0);
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override;

private:
    int m_color;
};

}  // namespace gallery
