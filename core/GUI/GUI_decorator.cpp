#include "core/GUI/GUI_decorator.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/tman.h"

#include <algorithm>

std::int32_t gui_decorator_rounded_solid_bkgnd::drawn_radius(const gui_rect& rect) const
{
    if (m_radius < 0) return 0;
    const std::int32_t limit = std::max(0, std::min(rect.width(), rect.height()) / 2);
    return std::min(m_radius, limit);
}

void gui_decorator_solid_bkgnd::draw_behind(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect,
                                            const gui_rect&)
{
    if (!batcher) return;
    const float a = this->alpha() * alpha;
    // An opaque fill of the whole target (a screen's background) is a clear, cut by the same
    // scissor as the quad would be: the same pixels at a fraction of a blended quad's cost on a
    // software renderer, frame after frame.
    if (a >= 1.0f && OGL_current_target_kind() != 1 && GUI_covers_viewport(rect)) {
        batcher->flush_and_reset();
        float rgb[3];
        OGL_color_of_index(color_index(), rgb);
        OGL_clear_to_color(rgb[0], rgb[1], rgb[2]);
        return;
    }
    batcher->set_color_index(color_index(), a);
    batcher->set_texture(TEX_manager().white());
    // The whole widget rectangle: the traversal's clip cuts what lies out of view.
    GUI_queue_rect(batcher, rect);
}

void gui_decorator_rounded_solid_bkgnd::draw_behind(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect,
                                                    const gui_rect&)
{
    if (!batcher) return;
    batcher->fill_round_rect(rect.left, rect.bottom, rect.right, rect.top, static_cast<float>(drawn_radius(rect)),
                             color_index(), this->alpha() * alpha);
}

void gui_decorator_focus_ring::draw_in_front(OGL_draw_batcher* batcher, float, const gui_rect& rect, const gui_rect&)
{
    if (m_always) GUI_draw_focus_ring(batcher, rect, m_image, GUI_default_focus_margin);
    else GUI_draw_focus_ring_if_focused(batcher, widget(), m_image);
}

void GUI_draw_focus_ring(OGL_draw_batcher*, const gui_rect& rect, const std::string& image, int margin)
{
    if (image.empty()) return;
    if (margin < 1) margin = GUI_default_focus_margin;
    gui_rect r{rect.left - margin, rect.bottom - margin, rect.right + margin, rect.top + margin};
    gui_rect windows;
    if (GUI_env().all_windows_bounds(windows)) r = GUI_intersect(r, windows);
    GUI_draw_nine_slice(image, r.left, r.bottom, r.right, r.top, 0, 0, 1, 1, 3, 3, 0, GUI_tint_entry, 1.0f);
}

void GUI_draw_focus_ring_if_focused(OGL_draw_batcher* batcher, const gui_widget* widget, const std::string& image)
{
    if (widget && GUI_shows_focus_ring(widget)) GUI_draw_focus_ring(batcher, widget->get_bounds(), image, 0);
}
