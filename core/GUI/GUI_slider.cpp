/*
 * Draws two widgets that show a value and keep no copy of it: both read value and range from a
 * gui_controls_provider, by their id, when they draw. For the draggable slider, track_rect places
 * the track, ends turns it into the limits of the handle, handle_rect maps the value between them,
 * and set_from_position runs that map backwards for the mouse. A press that is taken opens a
 * change with the provider, drags set values inside it, and finish_gesture closes it on release or
 * cancel.
 */
#include "core/GUI/GUI_slider.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

int trunc_i(double v) { return static_cast<int>(v); }

int natural_width(const std::string& name) { return trunc_i(GUI_get_image(name).point_width()); }
int natural_height(const std::string& name) { return trunc_i(GUI_get_image(name).point_height()); }

bool contains(const gui_rect& r, float x, float y)
{
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
}

constexpr int k_tick_color = 35;

}  // namespace

float GUI_map_range_clamped(float a, float b, float c, float d, float e)
{
    // Maps e from the range a to c onto b to d: with a 0, b 10, c 100, d 110 and e 25 the result
    // is 35. An empty source range would divide by zero, so it gives the middle of the target.
    if (a == c) return (b + d) * 0.5f;
    const float v = (e - a) / (c - a) * (d - b) + b;
    return std::clamp(v, std::min(b, d), std::max(b, d));
}

// ---- gui_slider ---------------------------------------------------------------------------------

gui_slider::gui_slider(std::int32_t id, gui_controls_provider* provider, const std::string& handle_image,
                       const std::string& track_image, const std::string& track_image_hover,
                       const std::string& fill_image, const std::string& fill_image_hover,
                       const std::string& focus_image, bool vertical, float length, float overhang, gui_widget* parent,
                       bool owns_provider)
    : gui_widget(id, parent, 0), m_handle_image(handle_image), m_track_image(track_image),
      m_fill_image_hover(fill_image_hover), m_track_image_hover(track_image_hover), m_fill_image(fill_image),
      m_vertical(vertical), m_provider(provider), m_length(length), m_owns_provider(owns_provider), m_overhang(overhang)
{
    set_focus_image(focus_image);
}

gui_slider::~gui_slider()
{
    if (m_owns_provider) delete m_provider;
}

gui_slider::natural gui_slider::sizes() const
{
    // The handle image holds two rows, at rest and dragged, so hh is twice the height of the
    // handle on screen; the other methods halve it.
    return {natural_width(m_handle_image), natural_height(m_handle_image), natural_width(m_track_image),
            natural_height(m_track_image)};
}

gui_rect gui_slider::track_rect() const
{
    const gui_rect w = get_bounds();
    const natural n = sizes();
    gui_rect t;
    if (!m_vertical) {
        // The handle may stick out past the track by the m_overhang fraction of its length, so the
        // track is inset by that much. A widget from 0 to 220, a handle 20 wide and an overhang of
        // 0.5 give a track from 10 to 210.
        t.left = trunc_i(n.hw * m_overhang + w.left);
        t.right = trunc_i(w.right - n.hw * m_overhang);
        t.bottom = trunc_i(trunc_i(w.top - w.bottom - n.th) * 0.5 + w.bottom);
        t.top = trunc_i(t.bottom + n.th);
    } else {
        const float a = n.hh * 0.5f;
        t.left = trunc_i(trunc_i(w.right - w.left - n.tw) * 0.5 + w.left);
        t.right = trunc_i(t.left + n.tw);
        t.bottom = trunc_i(a * m_overhang + w.bottom);
        t.top = trunc_i(w.top - a * m_overhang);
    }
    return t;
}

void gui_slider::ends(float& lo, float& hi) const
{
    const gui_rect t = track_rect();
    const float a = extent(sizes());
    const float start = static_cast<float>(m_vertical ? t.bottom : t.left);
    const float end = static_cast<float>(m_vertical ? t.top : t.right);
    // These are limits for the handle's low edge, not its centre. For a track from 10 to 210, a of
    // 20 and an overhang of 0.5, lo is 0 and hi is 200, so the handle's centre runs from one track
    // end to the other.
    lo = start - m_overhang * a;
    hi = end - (1 - m_overhang) * a;
}

gui_rect gui_slider::handle_rect() const
{
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    const float v = m_provider->get_value(id());
    float lo, hi;
    ends(lo, hi);
    float p;
    // An empty range would divide by zero, so the handle is put midway. Otherwise, with lo 0, hi
    // 200 and a range of 0 to 100, the value 25 puts the low edge at 50; a value outside the range
    // stops at the nearer end.
    if (minimum == maximum) p = (lo + hi) * 0.5f;
    else p = std::clamp((hi - lo) / (maximum - minimum) * (v - minimum) + lo, std::min(lo, hi), std::max(lo, hi));
    const natural n = sizes();
    const gui_rect t = track_rect();
    gui_rect h;
    if (!m_vertical) {
        h.left = trunc_i(p);
        h.right = trunc_i(h.left + n.hw);
        h.bottom = trunc_i((t.bottom + t.top) * 0.5 - n.hh * 0.25);
        h.top = trunc_i(h.bottom + n.hh * 0.5);
    } else {
        h.bottom = trunc_i(p);
        h.top = trunc_i(h.bottom + n.hh * 0.5);
        h.left = trunc_i((t.left + t.right) * 0.5 - n.hw * 0.5);
        h.right = trunc_i(h.left + n.hw);
    }
    return h;
}

void gui_slider::set_from_position(float pos)
{
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    float lo, hi;
    ends(lo, hi);
    if (lo == hi) {
        m_provider->set_value(id(), (minimum + maximum) * 0.5f);
        return;
    }
    // The grab offset is taken off to get from the pointer to the handle's low edge. With lo 0, hi
    // 200 and a range of 0 to 100, a pointer at 70 held 10 into the handle gives 30.
    const float v = (maximum - minimum) / (hi - lo) * (pos - m_grab_offset - lo) + minimum;
    m_provider->set_value(id(), std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum)));
}

gui_mouse_result gui_slider::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    if (minimum == maximum) return GUI_DECLINED;
    const gui_rect h = handle_rect();
    // The handle is tested before the track it lies over. Keeping the distance from its low edge
    // means the handle does not jump when it is grabbed.
    if (contains(h, x, y)) {
        m_provider->begin_change(id());
        m_dragging = true;
        m_grab_offset = m_vertical ? y - h.bottom : x - h.left;
        return GUI_TAKEN;
    }
    if (contains(track_rect(), x, y)) {
        // One change gesture from the press to the release: the jump and any drag after it.
        m_provider->begin_change(id());
        m_dragging = true;
        // Half the handle's length, so the jump centres the handle on the pointer. It must be set
        // before set_from_position, which uses it.
        m_grab_offset = m_vertical ? h.height() * 0.5f : h.width() * 0.5f;
        set_from_position(m_vertical ? y : x);
        return GUI_TAKEN;
    }
    return GUI_DECLINED;
}

gui_mouse_result gui_slider::mouse_drag(float x, float y, std::int32_t)
{
    if (m_dragging) set_from_position(m_vertical ? y : x);
    return GUI_TAKEN;
}

void gui_slider::finish_gesture()
{
    // Sent only to match a begin_change, so a release after a declined press ends nothing. A
    // cancel keeps the last value set.
    if (m_dragging) m_provider->end_change(id());
    m_dragging = false;
    m_grab_offset = 0;
}

void gui_slider::mouse_up(float, float, std::int32_t) { finish_gesture(); }
void gui_slider::mouse_cancel(std::int32_t) { finish_gesture(); }

gui_mouse_result gui_slider::get_cursor(float x, float y, std::int32_t& cursor)
{
    if (is_hovered() && contains(handle_rect(), static_cast<float>(trunc_i(x)), static_cast<float>(trunc_i(y)))) {
        cursor = 19;
        return GUI_TAKEN;
    }
    return GUI_DECLINED;
}

void gui_slider::measure_width(std::int32_t& out)
{
    const natural n = sizes();
    if (!m_vertical) out = trunc_i(m_overhang * 2 * n.hw + std::max(m_length, static_cast<float>(n.hw)));
    else out = std::max(n.tw, n.hw);
}

void gui_slider::measure_height(std::int32_t, std::int32_t& out)
{
    const natural n = sizes();
    const float frame = n.hh * 0.5f;
    if (!m_vertical) out = trunc_i(std::max(static_cast<float>(n.th), frame));
    else out = trunc_i(m_overhang * 2 * frame + std::max(m_length, frame));
}

std::vector<int> gui_slider::tick_positions() const
{
    std::vector<int> out;
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    const float step = m_provider->get_step(id());
    if (step == 0 || minimum == maximum) return out;
    const gui_rect t = track_rect();
    const int start = m_vertical ? t.bottom : t.left, end = m_vertical ? t.top : t.right;
    const int n = trunc_i((maximum - minimum) / step);
    // No ticks when there would be fewer than four, or less than 10 points for each step: a track
    // of 200 takes at most 20 steps.
    if (n < 3 || n > (end - start) / 10) return out;
    // The ticks keep 4 points clear of both track ends. A track from 10 to 210, a range of 0 to
    // 100 and a step of 25 give 14, 62, 110, 158 and 206.
    const float a = start + 4.0f, b = end - 4.0f;
    // An integer index: adding a float step would drop or add the last tick by rounding.
    for (int i = 0; i <= n; ++i) {
        const float v = minimum + i * step;
        const float p = std::clamp((b - a) / (maximum - minimum) * (v - minimum) + a, a, b);
        out.push_back(static_cast<int>(std::lround(p)));
    }
    return out;
}

bool gui_slider::shows_fill() const
{
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    // In the provider's single precision, so that a value of 0.01 counts as 0.01.
    const float v = m_provider->get_value(id()), m = minimum;
    const float d = std::fabs(v - m);
    // Where either number is 0 the plain difference decides, so 0.005 over a minimum of 0 hides
    // the fill. Otherwise the difference is taken relative to both: over a minimum of 100, the
    // value 102 gives 2 / 202, just under 0.01 and hidden, while 103 gives 3 / 203 and shows.
    if (v == 0 || m == 0 || d < FLT_MIN) return d >= 0.01f;
    return d / (std::fabs(v) + std::fabs(m)) >= 0.01f;
}

void gui_slider::draw(OGL_draw_batcher* batcher, const gui_rect&, const gui_rect&)
{
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    const gui_rect t = track_rect(), h = handle_rect();
    const bool hot = is_hovered() || m_dragging || GUI_has_focus(this);
    const std::string& track = hot && !m_track_image_hover.empty() ? m_track_image_hover : m_track_image;
    const std::string& fill = hot && !m_fill_image_hover.empty() ? m_fill_image_hover : m_fill_image;
    const int h_mode = m_vertical ? 1 : 3, v_mode = m_vertical ? 3 : 1;

    const std::vector<int> ticks = tick_positions();
    if (!ticks.empty()) {
        if (batcher) batcher->flush_and_reset();
        const float d = 1.0f / GUI_env().ui_scale();
        // w does not fall below 0.7, and f shrinks as w grows so that w times f stays 0.7: a scale
        // of 1 gives 1 and 0.7, a scale of 2 gives 0.7 and 1.
        const float w = d > 0.7f ? d : 0.7f, f = d > 0.7f ? 0.7f / d : 1.0f;
        const gui_rect wr = get_bounds();
        for (int p : ticks) {
            // A stroke of width 2w across the widget: a plain fill, since the stroke is straight.
            const float fp = static_cast<float>(p);
            if (!m_vertical)
                OGL_fill_rect(k_tick_color, f, fp - w, static_cast<float>(wr.bottom), 2 * w,
                              static_cast<float>(wr.height()));
            else
                OGL_fill_rect(k_tick_color, f, static_cast<float>(wr.left), fp - w, static_cast<float>(wr.width()),
                              2 * w);
        }
        if (batcher) batcher->reset_color();
    }

    GUI_draw_nine_slice(track, t.left, t.bottom, t.right, t.top, 0, 0, 1, 1, h_mode, v_mode, 0, GUI_tint_entry, 1.0f);
    if (!fill.empty() && shows_fill()) {
        if (!m_vertical) {
            // The fill ends under the middle of the part of the handle that lies over the track: a
            // track from 10 and a handle from 0 to 20 give 15.
            const int x1 = std::max(t.left, h.left), x2 = std::min(t.right, h.right);
            GUI_draw_nine_slice(fill, t.left, t.bottom, static_cast<int>(std::floor((x1 + x2) * 0.5)), t.top, 0, 0, 1,
                                1, h_mode, v_mode, 0, GUI_tint_entry, 1.0f);
        } else {
            GUI_draw_nine_slice(fill, t.left, t.bottom, t.right, static_cast<int>(std::floor((h.bottom + h.top) * 0.5)),
                                0, 0, 1, 1, h_mode, v_mode, 0, GUI_tint_entry, 1.0f);
        }
    }
    // Over the track: near the ends the handle centres on the part of its rectangle above it.
    gui_rect drawn = h;
    if (!m_vertical) {
        drawn.left = std::max(t.left, h.left);
        drawn.right = std::min(t.right, h.right);
    } else {
        drawn.bottom = std::max(t.bottom, h.bottom);
        drawn.top = std::min(t.top, h.top);
    }
    if (minimum != maximum)
        GUI_draw_nine_slice(m_handle_image, drawn.left, drawn.bottom, drawn.right, drawn.top, 0, m_dragging ? 1 : 0, 1,
                            2, 1, 1, 0, GUI_tint_entry, 1.0f);
    if (!focus_image().empty() && GUI_shows_focus_ring(this))
        GUI_draw_nine_slice(focus_image(), drawn.left - 6, drawn.bottom - 6, drawn.right + 6, drawn.top + 6, 0, 0, 1, 1,
                            1, 1, 0, GUI_tint_entry, 1.0f);
}

// ---- gui_graph_slider ---------------------------------------------------------------------------

gui_graph_slider::gui_graph_slider(std::int32_t id, gui_controls_provider* provider,
                                   const std::string& background_image, const std::string& fill_image,
                                   gui_widget* parent, gui_controls_provider* centre_switch)
    : gui_widget(id, parent, 0), m_provider(provider), m_centre_switch(centre_switch),
      m_background_image(background_image), m_fill_image(fill_image)
{
}

void gui_graph_slider::fill_span(float& start, float& end) const
{
    const gui_rect w = get_bounds();
    const float l = static_cast<float>(w.left), r = static_cast<float>(w.right);
    const float v = m_provider->get_value(id());
    float minimum = 0, maximum = 0;
    m_provider->get_range(id(), minimum, maximum);
    const float fw = static_cast<float>(natural_width(m_fill_image));
    const float m = (l + r) * 0.5f;
    // With the switch on, the fill runs between the middle and the value, and reaches past the
    // middle by half the fill image's width fw. Across 0 to 200, with a range of -1 to 1 and fw
    // 10, the value -0.5 fills 50 to 105.
    if (m_centre_switch && m_centre_switch->get_value(id()) != 0) {
        const float c = (minimum + maximum) * 0.5f;
        if (v < c) {
            start = GUI_map_range_clamped(minimum, l, c, m, v);
            end = m + fw / 2;
        } else {
            start = m - fw / 2;
            end = GUI_map_range_clamped(c, m, maximum, r, v);
        }
        // Close to the centre the span is narrower than fw: in the same example the value 0 gives
        // 95 to 100, which is widened to 95 to 105.
        if (end - start < fw) {
            start = m - fw / 2;
            end = m + fw / 2;
        }
        return;
    }
    float e = m;
    if (minimum != maximum) e = std::clamp((r - l) / (maximum - minimum) * (v - minimum) + l, l, r);
    start = l;
    // The fill is at least fw wide, so a value at the minimum still shows a stub: with l 0 and fw
    // 10 it covers 0 to 10.
    end = e - l < fw ? l + fw : e;
}

void gui_graph_slider::draw(OGL_draw_batcher*, const gui_rect& rect, const gui_rect&)
{
    GUI_draw_nine_slice(m_background_image, rect.left, rect.bottom, rect.right, rect.top, 0, 0, 1, 1, 3, 1, 0,
                        GUI_tint_entry, 1.0f);
    float start = 0, end = 0;
    fill_span(start, end);
    GUI_draw_nine_slice(m_fill_image, trunc_i(start), rect.bottom, trunc_i(end), rect.top, 0, 0, 1, 1, 3, 1, 0,
                        GUI_tint_entry, 1.0f);
}

void gui_graph_slider::measure_width(std::int32_t& out)
{
    out = std::max(natural_width(m_background_image), natural_width(m_fill_image));
}

void gui_graph_slider::measure_height(std::int32_t, std::int32_t& out)
{
    out = std::max(natural_height(m_background_image), natural_height(m_fill_image));
}
