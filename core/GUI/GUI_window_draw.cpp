// Drawing the floating windows: the desktop composites a window in transition (fade, zoom, blur)
// from its off-screen picture and blurs what lies under a style-3 window; a style-4 frame draws
// its title bar, border and buttons around the content.
#include "core/GUI/GUI_desktop.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_blur.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/tman.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_backdrop_radius = 45.1f;
constexpr int k_blur_target_size = 128;
constexpr int k_colour_title = 42;
constexpr int k_colour_border = 43;
constexpr int k_colour_image_tint = 56;
constexpr int k_title_text_style = 12;
constexpr char k_frame_image[] = "floating_window.png";

// Blurs source_rect of source (null: the screen) into r with a radius in layout units, through
// two small targets of the pool that go back at once.
void blur_into(OGL_fbo* source, const int source_rect[4], const gui_rect& r, float radius, bool premultiplied,
               float alpha)
{
    OGL_draw_batcher& b = OGL_batcher();
    b.flush_and_reset();
    OGL_fbo* a = GUI_fbo_library_acquire(k_blur_target_size, k_blur_target_size, 1);
    OGL_fbo* c = GUI_fbo_library_acquire(k_blur_target_size, k_blur_target_size, 2);
    if (a && c) {
        int dest[4];
        GUI_layout_to_pixels(r, dest);
        const int* from = source_rect ? source_rect : dest;
        OGL_blur_region(source, from, dest, radius * GUI_env().ui_scale(), a, c, premultiplied ? 1 : 0, alpha);
    }
    if (a) GUI_fbo_library_release(a);
    if (c) GUI_fbo_library_release(c);
    b.reset_color();
}

void blur_screen_under(const gui_rect& r, float radius, float alpha)
{
    blur_into(nullptr, nullptr, r, radius, false, alpha);
}

}  // namespace

// ---- The desktop's children ----

void gui_desktop_widget::draw_child_backdrop(OGL_draw_batcher*, int, gui_widget*, const gui_rect& r)
{
    blur_screen_under(r, k_backdrop_radius, 1.0f);
}

void gui_desktop_widget::composite_child(int, gui_widget* child, OGL_fbo* target, const gui_rect&,
                                         const gui_rect& child_rect)
{
    auto* frame = dynamic_cast<gui_floating_window_frame*>(child);
    if (!frame || !target) return;
    std::int32_t kind = 0;
    const float l = get_window_level(frame, kind);
    const bool backdrop = frame->window()->frame_style() == 3;
    OGL_draw_batcher& b = OGL_batcher();
    switch (kind) {
    case GUI_TRANSITION_BLUR: {
        if (backdrop) blur_screen_under(child_rect, l * 45.0f + 0.1f, 1.0f);
        const int source[4] = {0, 0, target->m_width, target->m_height};
        blur_into(target, source, child_rect, (1 - l) * 45.0f + 0.1f, true, l);
        break;
    }
    case GUI_TRANSITION_FADE:
    case GUI_TRANSITION_ZOOM: {
        const gui_rect z = kind == GUI_TRANSITION_ZOOM ? GUI_zoom_rect(child_rect, l) : child_rect;
        if (backdrop) blur_screen_under(z, k_backdrop_radius, l);
        GUI_draw_target(&b, target, z, l);
        b.flush_and_reset();
        break;
    }
    default: break;
    }
}

// ---- The frame's decoration ----

void gui_floating_window_frame::draw(OGL_draw_batcher* b, const gui_rect& F, const gui_rect&)
{
    gui_floating_window_controller* w = m_window;
    if (w->frame_style() != 4) return;
    const gui_rect& W = w->rect();
    const bool popped = w->mode() == GUI_MODE_POPPED_OUT;
    // A window in transition is composited at its level; its decoration is drawn fully opaque
    // into the picture so the level applies once.
    const float l = get_effective_alpha();
    b->set_texture(TEX_manager().white());
    if (!popped) {
        b->fill_round_rect(F.left, W.top, F.right, F.top, 8.0f, k_colour_title, l);
        b->set_texture(TEX_manager().white());
        b->set_color_index(k_colour_border, l);
        GUI_queue_rect(b, {F.left, F.bottom, F.right, W.top + 10});
    } else {
        b->set_color_index(k_colour_border, 1.0f);
        GUI_queue_rect(b, F);
    }
    b->flush_and_reset();
    b->reset_color();
    if (popped) return;

    const bool held = m_pressed_zone >= 0 && m_over_pressed_zone;
    auto button_alpha = [&](std::int32_t zone) { return held && m_pressed_zone == zone ? l / 2 : l; };
    if (w->flags() & GUI_WINDOW_CLOSE_BUTTON)
        GUI_draw_nine_slice(k_frame_image, W.left, W.top + 19, W.left + 12, W.top + 31, 0, 1, 3, 2, 1, 1, 0,
                            k_colour_image_tint, button_alpha(GUI_ZONE_CLOSE));
    if (w->flags() & GUI_WINDOW_POPOUT_BUTTON)
        GUI_draw_nine_slice(k_frame_image, W.right - 17, W.top + 17, W.right, W.top + 34, 1, 0, 3, 2, 1, 1, 0,
                            k_colour_image_tint, button_alpha(GUI_ZONE_POPOUT));
    if (!w->title().empty()) {
        gui_text_style style;
        GUI_text_style_for_id(k_title_text_style, style);
        if (OGL_font* font = style.font.get_font()) {
            const float y = font->centered_baseline(static_cast<float>(W.top + 10), static_cast<float>(F.top));
            const std::string& t = w->title();
            GUI_draw_styled_text(b, style, static_cast<float>((F.left + F.right) / 2), y, t.data(), t.data() + t.size(),
                                 0.0f, static_cast<float>(F.width()), 1, l);
        }
    }
}

// ---- Clearing ----

void GUI_clear_window_area(gui_clear_kind kind)
{
    OGL_batcher().flush_and_reset();
    OGL_disable_scissor();
    // Depth writes must be on for the depth buffer to clear; the interface itself draws without
    // a depth test, so the 2D state comes back afterwards.
    OGL_context* gl = OGL_current_context();
    OGL_set_depth_state(gl, 0, 0);
    // Stencil goes with depth: nothing draws with it, and a depth clear that must keep the
    // stencil bits of a packed depth-stencil buffer is a slow masked write on some drivers (most
    // of an idle frame's cost on the software renderer).
    if (kind == GUI_CLEAR_DEPTH) {
        g_gl.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        g_gl.glClearColor(0, 0, 0, kind == GUI_CLEAR_OPAQUE ? 1.0f : 0.0f);
        g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    OGL_set_depth_state(gl, 1, 1);
}
