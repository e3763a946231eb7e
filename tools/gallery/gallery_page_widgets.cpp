/*
 * Gives a card its bounds when it is made and fills them with corners of radius 8, using the
 * widget's effective alpha so that a fade reaches it.
 */
#include "tools/gallery/gallery_page_widgets.h"

#include "core/OGL/OGL_draw_batcher.h"

namespace gallery {

card::card(gui_widget* parent, gui_rect r, int color, std::uint32_t style) : gui_widget(parent, style), m_color(color)
{
    set_bounds(r);
}

void card::draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&)
{
    b->fill_round_rect(r.left, r.bottom, r.right, r.top, 8, m_color, get_effective_alpha());
}

}  // namespace gallery
