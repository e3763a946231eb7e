/*
 * Turns a provider's scroll position, range and view size into a bar with two arrows that can be
 * drawn, pressed and dragged. One extent calculation splits the bar into arrows, track and thumb,
 * and drawing, hit testing, dragging and the cursor choice all start from it. A press records the
 * part and the pointer coordinate for later drags and draws, and each new position is clamped
 * before it goes back to the provider. Position 0 puts the thumb at the bottom or left end. The
 * thumb is painted as two end caps with whole middle tiles between them, and its length is rounded
 * in matching steps.
 */
#include "core/GUI/GUI_scrollbar.h"

#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gl.h"

#include <algorithm>
#include <cmath>

namespace {

std::int32_t trunc_i(float v) { return static_cast<std::int32_t>(v); }

OGL_draw_batcher& ready_batcher()
{
    OGL_draw_batcher& b = OGL_batcher();
    // Initialised on first need, so helpers that queue quads work even when nothing has drawn
    // through the batcher yet.
    if (!b.is_ready()) b.init(1048576, 16384);
    return b;
}

// Two triangles (0 1 2, 0 2 3) over corners counter-clockwise from the bottom left.
void queue_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    float* v = nullptr;
    std::uint32_t* index = nullptr;
    const int first = ready_batcher().reserve_indexed(GL_TRIANGLES, 4, 6, &v, &index);
    // A negative result means no room was reserved and the pointers must not be written; the quad
    // is dropped.
    if (first < 0) return;
    const float corners[16] = {x0, y0, s0, t0, x0, y1, s0, t1, x1, y1, s1, t1, x1, y0, s1, t0};
    std::copy(corners, corners + 16, v);
    const std::uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    // The batch is shared with other quads, so the local corner numbers are shifted by the first
    // reserved vertex.
    for (std::uint32_t i : order) *index++ = static_cast<std::uint32_t>(first) + i;
}

void draw_strip(const std::string& image, int left, int bottom, int right, int top, int col, int row, int cols,
                int rows, bool vertical)
{
    const gui_image_entry& e = GUI_get_image(image);
    if (!e.texture || cols <= 0 || rows <= 0 || e.tex_width <= 0 || e.tex_height <= 0) return;
    OGL_draw_batcher& b = ready_batcher();
    b.set_texture(e.texture);
    b.set_color(1, 1, 1, 1);
    const float scale = e.scale > 0 ? e.scale : 1.0f;
    // The image's length along the strip in points, taken from the whole image and not from one
    // cell.
    const int n = trunc_i(static_cast<float>(vertical ? e.height : e.width) / scale);
    const int cx = trunc_i(static_cast<float>(col) / static_cast<float>(cols) * static_cast<float>(e.width));
    const int cy = trunc_i(static_cast<float>(row) / static_cast<float>(rows) * static_cast<float>(e.height));
    const int tw = e.tex_width, th = e.tex_height;
    // Splits n into a low cap r, a repeating middle o and a high cap u, which always add up to n.
    // A length of 32 gives o 10, r 11 and u 11; when the rest is odd, the extra point goes to u.
    const int o = n / 3, r = (n - o) / 2, u = n - o - r;
    const int length = vertical ? top - bottom : right - left;
    if (o == 0 || length < r + u) {
        // Too small an image to cut in three, or a strip shorter than its caps: the cell squeezed
        // into the strip rather than caps spilling past its ends.
        const float cw = static_cast<float>(e.width) / static_cast<float>(cols);
        const float ch = static_cast<float>(e.height) / static_cast<float>(rows);
        queue_quad(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
                   static_cast<float>(top), static_cast<float>(cx) / static_cast<float>(tw),
                   static_cast<float>(cy) / static_cast<float>(th),
                   (static_cast<float>(cx) + cw) / static_cast<float>(tw),
                   (static_cast<float>(cy) + ch) / static_cast<float>(th));
        return;
    }
    // One part: `at` points from the low end, `len` long, sampled from `from` texels into the cell.
    auto part = [&](int at, int len, int from) {
        if (vertical) GUI_draw_textured_quad(left, bottom + at, right - left, len, cx, cy + from, tw, th);
        else GUI_draw_textured_quad(left + at, bottom, len, top - bottom, cx + from, cy, tw, th);
    };
    part(0, r, 0);
    // Only whole middle tiles are laid. With n 30, a strip of 60 takes four tiles between its caps
    // and is filled exactly, while one of 65 also takes four and leaves 5 points bare. Thumb
    // lengths are rounded in get_thumb_extent to avoid such a gap.
    const int k = (length - r - u) / o;
    for (int i = 0; i < k; ++i) part(r + i * o, o, r);
    // The high cap follows the last tile directly instead of being pinned to the strip's end, so
    // no hole opens between them.
    part(r + k * o, u, r + o);
}

}  // namespace

// ---- Sizes --------------------------------------------------------------------------------------

gui_scrollbar_sizes GUI_scrollbar_sizes_of(const gui_style_table& style, bool vertical)
{
    // Even image slots serve the vertical bar and odd ones the horizontal bar: 0 and 1 hold the
    // arrows, 2 and 3 the track.
    const gui_image_entry& arrows = GUI_get_image(style.images[vertical ? 0 : 1]);
    const float arrows_length = vertical ? arrows.point_height() : arrows.point_width();
    const gui_image_entry& track = GUI_get_image(style.images[vertical ? 2 : 3]);
    gui_scrollbar_sizes s;
    s.thickness = std::trunc(vertical ? track.point_width() : track.point_height());
    // The arrow image holds both arrows along the bar, so one button is half of it. The half is
    // kept as a float: 33 points give 16.5.
    s.button_length = std::trunc(arrows_length) / 2.0f;
    // The track image's length along the bar doubles as the smallest thumb length, and a third of
    // it is the step by which the thumb grows.
    s.min_thumb = trunc_i(vertical ? track.point_height() : track.point_width());
    // A track image under 3 points would make the step 0 and the thumb length undefined.
    s.thumb_step = std::max(1, s.min_thumb / 3);
    return s;
}

// ---- gui_scrollbar ------------------------------------------------------------------------------

gui_scrollbar::gui_scrollbar(bool vertical, gui_scrollbar_provider* provider, std::int32_t axis, gui_widget* parent,
                             const gui_style_table* style)
    : gui_scrollbar(vertical, provider, axis, parent, style,
                    style ? GUI_scrollbar_sizes_of(*style, vertical) : gui_scrollbar_sizes{})
{
}

// The provider is stored as a plain pointer and used without a null test, so it must be valid
// whenever the bar is drawn or handles the mouse. The style may be null; the bar then draws
// nothing.
gui_scrollbar::gui_scrollbar(bool vertical, gui_scrollbar_provider* provider, std::int32_t axis, gui_widget* parent,
                             const gui_style_table* style, const gui_scrollbar_sizes& sizes)
    : gui_widget(-1, parent, 0), m_provider(provider), m_style(style), m_axis(axis), m_vertical(vertical),
      m_sizes(sizes)
{
    // Sizes handed in directly bypass GUI_scrollbar_sizes_of, so the lower bound is applied again
    // here; get_thumb_extent divides by this step.
    m_sizes.thumb_step = std::max(1, m_sizes.thumb_step);
}

// Fills out with track start, thumb start, thumb end and track end, from bottom to top or left to
// right, in the coordinates of the bounds. Returns false when there is nothing to scroll, but the
// four values are set even then.
bool gui_scrollbar::get_thumb_extent(std::int32_t out[4])
{
    const gui_rect r = get_bounds();
    const float s = static_cast<float>(m_vertical ? r.bottom : r.left) + m_sizes.button_length;
    const float e = static_cast<float>(m_vertical ? r.top : r.right) - m_sizes.button_length;
    out[0] = trunc_i(s);
    out[3] = trunc_i(e);
    // With nothing to scroll the thumb collapses onto the track start, so a press or a drag never
    // reads an unset extent.
    out[1] = out[2] = out[0];
    const float m = m_provider->get_max_scroll(m_axis);
    if (m <= 0.0f) return false;
    const float view = m_provider->get_view_extent(m_axis);
    const float total = m + view;
    const float pos = m_provider->get_scroll_position(m_axis);
    // On a bar shorter than its two buttons s lies above e, and std::clamp needs its limits in
    // order.
    const float lo = std::min(s, e), hi = std::max(s, e);
    // This first pair only yields the proportional length. A track of 10..210 with range 300 and
    // view 100 gives 200 * 100 / 400 = 50 points; the final place is computed again below from the
    // rounded length.
    out[1] = trunc_i(std::clamp(s + (e - s) / total * pos, lo, hi));
    out[2] = trunc_i(std::clamp(s + (e - s) / total * (pos + view), lo, hi));
    const std::int32_t f = m_sizes.min_thumb, g = m_sizes.thumb_step;
    const std::int32_t len = std::max(out[2] - out[1], f);
    const std::int32_t track = std::max(0, out[3] - out[0]);
    // On a bar shorter than the smallest thumb the thumb takes the whole track rather than
    // reaching past the bar.
    const std::int32_t thumb = std::min(f + g * ((len - f) / g), track);
    const std::int32_t free = track - thumb;
    // Maps 0..m onto the space the thumb leaves free, so both ends of the range touch the track's
    // ends despite the rounding. With track 10..210, thumb 50, range 300 and position 150, the
    // thumb starts at 150 / 300 * 150 + 10 = 85.
    out[1] = trunc_i(pos / m * static_cast<float>(free) + static_cast<float>(out[0]));
    out[2] = out[1] + thumb;
    return true;
}

std::int32_t gui_scrollbar::part_at(float p)
{
    std::int32_t e[4];
    get_thumb_extent(e);
    // Each later test overrides the one before, so the extents are read in ascending order and a
    // point exactly on a border belongs to the lower part. With a collapsed thumb, a point inside
    // the track counts as the high track.
    std::int32_t part = GUI_BAR_LOW_ARROW;
    if (p > static_cast<float>(e[0])) part = GUI_BAR_LOW_TRACK;
    if (p > static_cast<float>(e[1])) part = GUI_BAR_THUMB;
    if (p > static_cast<float>(e[2])) part = GUI_BAR_HIGH_TRACK;
    if (p > static_cast<float>(e[3])) part = GUI_BAR_HIGH_ARROW;
    return part;
}

void gui_scrollbar::move_to(float position)
{
    const float m = m_provider->get_max_scroll(m_axis);
    // The inner max turns a negative range into 0, which keeps the clamp's limits in order and
    // sends the position to 0.
    m_provider->set_scroll_position(m_axis, std::clamp(position, 0.0f, std::max(0.0f, m)));
}

gui_mouse_result gui_scrollbar::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    // A hidden bar keeps an empty rectangle whose edge would still be hit.
    if (get_bounds().is_empty()) return GUI_DECLINED;
    const float p = along(x, y);
    // Kept after the press: mouse_drag acts only on the thumb, and draw picks the pressed arrow
    // image from it.
    m_pressed = part_at(p);
    m_last = p;
    const float view = m_provider->get_view_extent(m_axis);
    // An arrow moves a tenth of the view and the track a whole view: for a view of 200, 20 and
    // 200. Pressing the thumb moves nothing until it is dragged.
    const float step = 0.1f * view, page = view;
    const float pos = m_provider->get_scroll_position(m_axis);
    switch (m_pressed) {
    case GUI_BAR_LOW_ARROW: move_to(pos - step); break;
    case GUI_BAR_LOW_TRACK: move_to(pos - page); break;
    case GUI_BAR_HIGH_TRACK: move_to(pos + page); break;
    case GUI_BAR_HIGH_ARROW: move_to(pos + step); break;
    default: break;
    }
    return GUI_TAKEN;
}

gui_mouse_result gui_scrollbar::mouse_drag(float x, float y, std::int32_t)
{
    // A drag that began on an arrow or the track is still taken, but changes nothing.
    if (m_pressed != GUI_BAR_THUMB) return GUI_TAKEN;
    const float p = along(x, y);
    const float delta = p - m_last;
    m_last = p;
    std::int32_t e[4];
    get_thumb_extent(e);
    // Track length minus thumb length. Extents 10, 85, 135 and 210 give 150, so with a range of
    // 300 a drag of 15 points scrolls by 300 * 15 / 150 = 30.
    const std::int32_t free = e[3] + e[1] - e[2] - e[0];
    // A thumb that fills its track leaves nowhere to drag to, and the division would be by 0.
    if (free > 0) {
        const float m = m_provider->get_max_scroll(m_axis);
        move_to(m_provider->get_scroll_position(m_axis) + m * delta / static_cast<float>(free));
    }
    return GUI_TAKEN;
}

gui_mouse_result gui_scrollbar::get_cursor(float x, float y, std::int32_t& cursor)
{
    if (!is_hovered()) return GUI_DECLINED;
    std::int32_t e[4];
    if (!get_thumb_extent(e)) {
        cursor = GUI_cursor_default;
        return GUI_TAKEN;
    }
    const gui_rect r = get_bounds();
    const float across = m_vertical ? x : y, p = along(x, y);
    const float a0 = static_cast<float>(m_vertical ? r.left : r.bottom),
                a1 = static_cast<float>(m_vertical ? r.right : r.top);
    // Both edges count as inside. Elsewhere on a scrollable bar the request is still taken, with
    // the cursor left as the caller passed it.
    if (a0 <= across && across <= a1 && static_cast<float>(e[1]) <= p && p <= static_cast<float>(e[2]))
        cursor = GUI_cursor_handle;
    return GUI_TAKEN;
}

// Only the thickness comes from the images; along its length the bar asks for a fixed 40.
void gui_scrollbar::measure_width(std::int32_t& out) { out = m_vertical ? trunc_i(m_sizes.thickness) : 40; }

void gui_scrollbar::measure_height(std::int32_t, std::int32_t& out)
{
    out = m_vertical ? 40 : trunc_i(m_sizes.thickness);
}

void gui_scrollbar::draw(OGL_draw_batcher*, const gui_rect& r, const gui_rect&)
{
    std::int32_t e[4];
    // With nothing to scroll the whole bar stays undrawn, arrows and track included.
    if (!m_style || !get_thumb_extent(e)) return;
    const std::string* im = m_style->images;
    // Selects the pressed cell of the 2 by 2 arrow image. For a vertical bar this is the column
    // and the row tells the two ends apart; for a horizontal bar the roles are swapped.
    const int low = m_pressed == GUI_BAR_LOW_ARROW ? 1 : 0, high = m_pressed == GUI_BAR_HIGH_ARROW ? 1 : 0;
    if (m_vertical) {
        GUI_draw_nine_slice(im[0], r.left, r.bottom, r.right, e[0], low, 0, 2, 2, 1, 1, 0, GUI_tint_entry, 1.0f);
        GUI_draw_nine_slice(im[2], r.left, e[0], r.right, e[3], 0, 0, 1, 1, 1, 3, 0, GUI_tint_entry, 1.0f);
        GUI_draw_nine_slice(im[0], r.left, e[3], r.right, r.top, high, 1, 2, 2, 1, 1, 0, GUI_tint_entry, 1.0f);
        // Queued after the track, because the thumb lies on top of it.
        GUI_draw_tiled_strip_v(im[4], r.left, e[1], r.right, e[2], 0, 0, 1, 1);
    } else {
        GUI_draw_nine_slice(im[1], r.left, r.bottom, e[0], r.top, 0, low, 2, 2, 1, 1, 0, GUI_tint_entry, 1.0f);
        GUI_draw_nine_slice(im[3], e[0], r.bottom, e[3], r.top, 0, 0, 1, 1, 3, 1, 0, GUI_tint_entry, 1.0f);
        GUI_draw_nine_slice(im[1], e[3], r.bottom, r.right, r.top, 1, high, 2, 2, 1, 1, 0, GUI_tint_entry, 1.0f);
        GUI_draw_tiled_strip_h(im[5], e[1], r.bottom, e[2], r.top, 0, 0, 1, 1);
    }
}

// ---- Drawing helpers ----------------------------------------------------------------------------

void GUI_draw_textured_quad(int x, int y, int width, int height, int tx, int ty, int tw, int th)
{
    if (tw <= 0 || th <= 0) return;
    const float ftw = static_cast<float>(tw), fth = static_cast<float>(th);
    // Width and height serve as both screen size and texel count, so one point samples one texel:
    // tx 10 and width 20 on a texture 64 wide run from 10/64 to 30/64. Texture and colour are not
    // set here, so the caller sets them on the batcher first, as draw_strip does.
    queue_quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
               static_cast<float>(y + height), static_cast<float>(tx) / ftw, static_cast<float>(ty) / fth,
               static_cast<float>(tx + width) / ftw, static_cast<float>(ty + height) / fth);
}

void GUI_draw_tiled_strip_v(const std::string& image, int left, int bottom, int right, int top, int col, int row,
                            int cols, int rows)
{
    draw_strip(image, left, bottom, right, top, col, row, cols, rows, true);
}

void GUI_draw_tiled_strip_h(const std::string& image, int left, int bottom, int right, int top, int col, int row,
                            int cols, int rows)
{
    draw_strip(image, left, bottom, right, top, col, row, cols, rows, false);
}
