/*
 * Moves one content widget under a fixed view and sets out the optional scroll bars around it.
 * Wheel, keys, bar requests and focus changes alter the offsets m_x and m_y and mark the layout
 * dirty; the next layout turns them into the content's rectangle in child_rect. Content or view
 * may change size in between, so child_rect and the position getter clamp the offsets again. Sizes
 * are worked out width first, because the height of wrapped content depends on the width it gets.
 */
#include "core/GUI/GUI_scroller.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_scrollbar.h"

#include <algorithm>
#include <cmath>

namespace {

// Into 0..max; a value that is not a number becomes 0, so no offset ever reaches a conversion
// to integer points out of range.
float clamp_offset(float v, float max) { return v > 0.0f ? std::min(v, max) : 0.0f; }

std::int32_t trunc_i(float v) { return static_cast<std::int32_t>(v); }

}  // namespace

// ---- gui_container ------------------------------------------------------------------------------

void gui_container::layout_children()
{
    const gui_rect own = get_bounds();
    // Copy: set_bounds never changes the list, but a child must not be skipped if it does.
    const std::vector<gui_widget*> kids = children();
    for (int i = 0; i < static_cast<int>(kids.size()); ++i) {
        gui_rect r;
        child_rect(own, i, r);
        kids[static_cast<std::size_t>(i)]->set_bounds(r);
    }
}

// ---- gui_scroller -------------------------------------------------------------------------------

gui_scroller::gui_scroller(const std::string& background, std::int32_t fit, bool horizontal, bool vertical,
                           gui_scroll_controller* owner)
    : gui_container(-1, owner, GUI_STYLE_CLIP | GUI_STYLE_CHILD_DRAW_MODE | GUI_STYLE_TAKES_OVER_DRAG),
      m_horizontal(horizontal), m_vertical(vertical), m_background(background), m_fit(fit), m_owner(owner)
{
}

std::int32_t gui_scroller::content_width(std::int32_t view_width)
{
    gui_widget* c = content();
    if (!m_horizontal || !c) return view_width;
    return std::max(c->get_measured_width(), view_width);
}

std::int32_t gui_scroller::content_height(std::int32_t width, std::int32_t view_height)
{
    gui_widget* c = content();
    if (!m_vertical || !c) return view_height;
    return std::max(c->get_measured_height(width), view_height);
}

float gui_scroller::get_view_extent(int axis)
{
    const gui_rect r = get_bounds();
    return static_cast<float>(axis == 0 ? r.width() : r.height());
}

float gui_scroller::get_max_scroll(int axis)
{
    const gui_rect r = get_bounds();
    if (axis == 0) {
        if (!m_horizontal) return 0.0f;
        return static_cast<float>(std::max(0, content_width(r.width()) - r.width()));
    }
    if (!m_vertical) return 0.0f;
    // The height is measured at the width the content really gets, which may exceed the view's.
    // Content 450 tall in a view 200 tall gives a maximum of 250.
    return static_cast<float>(std::max(0, content_height(content_width(r.width()), r.height()) - r.height()));
}

bool gui_scroller::clamp_offsets()
{
    const float x = clamp_offset(m_x, get_max_scroll(0));
    const float y = clamp_offset(m_y, get_max_scroll(1));
    const bool changed = x != m_x || y != m_y;
    m_x = x;
    m_y = y;
    return changed;
}

float gui_scroller::get_scroll_position(int axis)
{
    // Clamping comes first, so a bar is not given a position beyond the maximum. Axis 1 is then
    // flipped: with a maximum of 300 and an offset of 100 from the top, the position is 200.
    if (clamp_offsets()) mark_for_layout();
    return axis == 0 ? m_x : get_max_scroll(1) - m_y;
}

void gui_scroller::set_scroll_position(int axis, float position)
{
    // Stored unclamped; the next layout or position query brings it into range. Axis 1 undoes the
    // getter's flip: maximum 300 and position 200 give offset 100.
    if (axis == 0) m_x = position;
    else m_y = get_max_scroll(1) - position;
    mark_for_layout();
}

void gui_scroller::set_id(std::int32_t id)
{
    if (m_owner) m_owner->set_id(id);
    else gui_container::set_id(id);
}

// dy is subtracted because it counts upwards while m_y grows downwards: from an offset of 100, a
// dy of 50 gives 50.
void gui_scroller::scroll_by(float dx, float dy) { set_scroll_offset(m_x + dx, m_y - dy); }

void gui_scroller::set_scroll_offset(float x, float y)
{
    m_x = x;
    m_y = y;
    clamp_offsets();
    mark_for_layout();
}

bool gui_scroller::scroll_rect_into_view(const gui_rect& r, float f)
{
    const gui_rect v = get_bounds();
    // Shrinks the view on each side by f times the rectangle's own size, then finds the shift that
    // brings the rectangle inside. In a view from 0 to 200, a rectangle from -30 to -10 with f 0.5
    // has a margin of 10, so dy is -40, m_y grows by 40 and the rectangle lands on 10 to 30.
    const std::int32_t mx = trunc_i(static_cast<float>(r.right - r.left) * f);
    const std::int32_t my = trunc_i(static_cast<float>(r.top - r.bottom) * f);
    const std::int32_t vl = v.left + mx, vr = v.right - mx, vb = v.bottom + my, vt = v.top - my;
    std::int32_t dx = 0, dy = 0;
    if (r.left < vl) dx = r.left - vl;
    if (r.right > vr) dx = r.right - vr;  // the right edge wins
    if (r.bottom < vb) dy = r.bottom - vb;
    if (r.top > vt) dy = r.top - vt;  // the top edge wins
    if (dx == 0 && dy == 0) return false;
    const float nx = clamp_offset(m_x + static_cast<float>(dx), get_max_scroll(0));
    const float ny = clamp_offset(m_y - static_cast<float>(dy), get_max_scroll(1));
    const bool changed = nx != m_x || ny != m_y;
    set_scroll_offset(nx, ny);
    return changed;
}

void gui_scroller::follow_focus()
{
    if (!on_active_chain()) return;
    const gui_widget* found = nullptr;
    // Walks up from the focus holder to the nearest commander that is also a widget. Reaching this
    // scroller first means no widget below it was found, so there is nothing to follow.
    for (gui_commander* c = GUI_focus_holder(); c; c = c->commander_parent()) {
        if (c == this) break;
        if (const auto* w = dynamic_cast<const gui_widget*>(c)) {
            found = w;
            break;
        }
    }
    // Without the test against m_followed, each draw would pull the view back to the focused
    // widget and undo the user's own scrolling.
    if (!found || found == m_followed) return;
    scroll_rect_into_view(found->get_bounds(), 0.5f);
    m_followed = found;
}

void gui_scroller::draw(OGL_draw_batcher*, const gui_rect& rect, const gui_rect&)
{
    follow_focus();
    if (!m_background.empty())
        GUI_draw_image(m_background, m_fit, rect.left, rect.bottom, rect.right, rect.top, get_effective_alpha());
}

gui_mouse_result gui_scroller::mouse_wheel(float, float, std::int32_t clicks)
{
    // Compared with whole points, since layout drops fractions: going from 0.4 to 0 does not count
    // as a move, and the wheel is declined.
    const float old_x = std::trunc(m_x), old_y = std::trunc(m_y);
    const float before = m_y;
    m_y = clamp_offset(m_y - static_cast<float>(clicks) * GUI_wheel_step, get_max_scroll(1));
    if (m_y == old_y && m_x == old_x) {
        // A fraction of a point taken off on the way to an end still has to show.
        if (m_y != before) mark_for_layout();
        return GUI_DECLINED;
    }
    mark_for_layout();
    return GUI_TAKEN;
}

void gui_scroller::measure_width(std::int32_t& out)
{
    gui_widget* c = content();
    out = c ? c->get_measured_width() : 0;
}

void gui_scroller::set_view_height(std::int32_t height)
{
    if (height == m_view_height) return;
    m_view_height = height;
    invalidate(GUI_DIRTY_HEIGHT | GUI_DIRTY_LAYOUT);
}

void gui_scroller::measure_height(std::int32_t width, std::int32_t& out)
{
    if (m_view_height > 0) {
        out = m_view_height;
        return;
    }
    gui_widget* c = content();
    if (!c) {
        out = 0;
        return;
    }
    out = c->get_measured_height(m_horizontal ? std::max(width, c->get_measured_width()) : width);
}

void gui_scroller::child_rect(const gui_rect& v, int, gui_rect& out)
{
    const std::int32_t cw = content_width(v.width());
    const std::int32_t ch = content_height(cw, v.height());
    m_y = clamp_offset(m_y, static_cast<float>(std::max(0, ch - v.height())));
    m_x = clamp_offset(m_x, static_cast<float>(std::max(0, cw - v.width())));
    out.left = trunc_i(static_cast<float>(v.left) - m_x);
    out.right = out.left + cw;
    // The top moves up by the offset, and the bottom follows from the truncated top, so the height
    // stays exactly ch. A view with top 500 and height 200, content 450 tall and offset 100 give
    // top 600 and bottom 150.
    out.top = trunc_i(static_cast<float>(v.top) + m_y);
    out.bottom = out.top - ch;
}

// ---- gui_scroll_controller ----------------------------------------------------------------------

gui_scroll_controller::gui_scroll_controller(bool horizontal, bool vertical, const std::string& background,
                                             gui_widget* parent, const gui_style_table* style,
                                             const gui_scrollbar_sizes* sizes)
    : gui_container(-1, parent, 0), m_style(style), m_horizontal(horizontal), m_vertical(vertical)
{
    // With no bar at all the area still scrolls both ways (wheel, requests, focus).
    const bool neither = !horizontal && !vertical;
    // The scroller, the horizontal bar and the vertical bar must be created in this order, because
    // child_rect relies on them being children 0, 1 and 2. Both bars exist even when their flags
    // are off.
    m_scroller = new gui_scroller(background, 2, neither || horizontal, neither || vertical, this);
    if (sizes) {
        m_horizontal_bar = new gui_scrollbar(false, m_scroller, 0, this, style, *sizes);
        m_vertical_bar = new gui_scrollbar(true, m_scroller, 1, this, style, *sizes);
    } else {
        m_horizontal_bar = new gui_scrollbar(false, m_scroller, 0, this, style);
        m_vertical_bar = new gui_scrollbar(true, m_scroller, 1, this, style);
    }
}

void gui_scroll_controller::draw(OGL_draw_batcher*, const gui_rect& rect, const gui_rect&)
{
    if (!m_horizontal || !m_vertical || !m_style) return;
    GUI_draw_nine_slice(m_style->images[6], rect.left, rect.bottom, rect.right, rect.top, 0, 0, 1, 1, 2, 0, 0,
                        GUI_tint_entry, 1.0f);
}

void gui_scroll_controller::measure_width(std::int32_t& out)
{
    out = m_scroller->get_measured_width() + (m_vertical ? m_vertical_bar->get_measured_width() : 0);
}

void gui_scroll_controller::measure_height(std::int32_t width, std::int32_t& out)
{
    // Wrapped text is as tall as it wraps at the width the area is given, not at its narrowest.
    out = m_scroller->get_measured_height(m_horizontal ? m_scroller->get_measured_width() : width);
    if (m_horizontal) out += m_horizontal_bar->get_measured_height(m_horizontal_bar->get_measured_width());
}

bool gui_scroll_controller::needs_vertical_bar(const gui_rect& r)
{
    // The bar's width comes off first, because narrower text can wrap to more lines: the question
    // is whether the content fits with the bar in place.
    const std::int32_t w = r.width() - (m_vertical ? m_vertical_bar->get_measured_width() : 0);
    return m_scroller->get_measured_height(w) > r.height();
}

void gui_scroll_controller::child_rect(const gui_rect& r, int index, gui_rect& out)
{
    std::int32_t hh = m_horizontal_bar->get_measured_height(m_horizontal_bar->get_measured_width());
    std::int32_t vw = m_vertical_bar->get_measured_width();
    if (!(m_horizontal && m_scroller->get_measured_width() > r.width())) hh = 0;
    if (!(m_vertical && needs_vertical_bar(r))) vw = 0;
    // In an area 300 by 200 from 0, with both bars shown and 16 thick, the view gets 0 to 284
    // across and 16 to 200 up, the horizontal bar 0 to 284 by 0 to 16, the vertical bar 284 to 300
    // by 16 to 200. A hidden bar has size 0, so the view takes its room.
    out = r;
    switch (index) {
    case 0:
        out.bottom += hh;
        out.right -= vw;
        break;
    case 1:
        out.top = r.bottom + hh;
        out.right -= vw;
        break;
    case 2:
        out.left = r.right - vw;
        out.bottom += hh;
        break;
    default: break;
    }
    // A hidden bar gets an empty rectangle, which the traversal does not draw.
    out.right = std::max(out.left, out.right);
    out.top = std::max(out.bottom, out.top);
}

// ---- Scrolling by the keyboard ------------------------------------------------------------------

bool gui_scroll_controller::accepts_focus() const
{
    return !focus_image().empty() && m_vertical && m_scroller->get_max_scroll(1) > 0.0f;
}

bool gui_scroll_controller::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    const float view = m_scroller->get_view_extent(1);
    // A line, and a view less a line, so a page never skips text unseen.
    const float line = std::min(GUI_wheel_step, view / 2);
    // In a view 400 tall a line is 50 and a page 350; in one 60 tall both are 30.
    float up = 0.0f;
    switch (virtual_key) {
    case ZORM_VK_UP: up = line; break;
    case ZORM_VK_DOWN: up = -line; break;
    case ZORM_VK_PRIOR: up = std::max(line, view - line); break;
    case ZORM_VK_NEXT: up = -std::max(line, view - line); break;
    case ZORM_VK_HOME: up = m_scroller->get_max_scroll(1); break;
    case ZORM_VK_END: up = -m_scroller->get_max_scroll(1); break;
    default: return false;
    }
    // A release is also reported as handled but does not scroll, so a press is not counted twice.
    if (flags & GUI_KEY_DOWN) m_scroller->scroll_by(0.0f, up);
    return true;
}
