// Placing floating windows by their modes at every desktop layout, changing a window's mode,
// keeping free windows reachable, and the clearing before each window's area is drawn.
#include "core/GUI/GUI_desktop.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_window_host.h"

#include <algorithm>
#include <cmath>

namespace {

// Equal edges still count as valid; only crossed ones fail, and then follow_host_windows moves
// nothing.
bool valid(const gui_rect& r) { return r.right >= r.left && r.top >= r.bottom; }

gui_rect ordered(const gui_rect& r)
{
    return {std::min(r.left, r.right), std::min(r.bottom, r.top), std::max(r.left, r.right), std::max(r.bottom, r.top)};
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t round_away(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// Keeps the size; integer division truncates.
void center_in(gui_rect& r, const gui_rect& b)
{
    // A rectangle 101 wide in one 200 wide starts 49 in, leaving 50 on the right. One that is
    // larger overhangs on both sides.
    const std::int32_t w = r.width(), h = r.height();
    r.left = b.left + (b.width() - w) / 2;
    r.bottom = b.bottom + (b.height() - h) / 2;
    r.right = r.left + w;
    r.top = r.bottom + h;
}

}  // namespace

// ---- The desktop's layout ----

std::int32_t gui_desktop_widget::find_previous_window_for_rect(const gui_rect& rect) const
{
    // The overlap is computed in doubles so that a product of large coordinates cannot overflow.
    // Touching edges are no overlap, a tie keeps the lower index, and -1 means that no remembered
    // window was hit.
    const gui_rect a = ordered(rect);
    std::int32_t best = -1;
    double best_area = 0;
    for (size_t i = 0; i < m_previous_bounds.size(); ++i) {
        const gui_rect b = ordered(m_previous_bounds[i]);
        const double w = static_cast<double>(std::min(a.right, b.right)) - std::max(a.left, b.left);
        const double h = static_cast<double>(std::min(a.top, b.top)) - std::max(a.bottom, b.bottom);
        if (w <= 0 || h <= 0) continue;
        if (w * h > best_area) {
            best_area = w * h;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

void gui_desktop_widget::follow_host_windows()
{
    // m_previous_bounds must still hold the bounds of the last layout here, since a window's
    // movement is the difference between them and the host's answer now.
    if (!valid(m_previous_rect)) return;
    gui_window_host& host = GUI_window_host();
    for (gui_floating_window_controller* w : m_windows) {
        if (w->mode() != GUI_MODE_FREE) continue;
        const std::int32_t i = find_previous_window_for_rect(w->rect());
        gui_rect now;
        if (i < 0 || !host.window_bounds(i, now)) continue;
        const gui_rect& p = m_previous_bounds[static_cast<size_t>(i)];
        // Each edge takes the host window's shift plus its anchor's share of the growth. If the
        // host goes from left 0, width 1000 to left 100, width 1200, then dw is 200 and dx 100: a
        // left anchor of 0 moves that edge by 100, and a right anchor of 1 moves its edge by 300.
        const double dw = now.width() - p.width(), dx = now.left - p.left;
        const double dh = now.height() - p.height(), dy = now.bottom - p.bottom;
        const float* a = w->anchors();
        gui_rect r = w->rect();
        r.left += round_away(dw * a[0] + dx);
        r.bottom += round_away(dh * a[1] + dy);
        r.right += round_away(dw * a[2] + dx);
        r.top += round_away(dh * a[3] + dy);
        if (r == w->rect()) continue;
        w->set_rect_raw(r);
        if (!(w->flags() & GUI_WINDOW_OFF_SCREEN_OK)) w->keep_on_screen(true);
        w->frame()->mark_for_layout();
    }
}

// Recomputes the rectangle from the host at every layout. A free window takes the default branch
// and keeps what follow_host_windows gave it.
void gui_desktop_widget::place_by_mode(gui_floating_window_controller* w)
{
    gui_window_host& host = GUI_window_host();
    gui_rect r = w->rect();
    gui_rect b;
    switch (w->mode()) {
    case GUI_MODE_CENTERED:
        if (!host.fullscreen_bounds_on_monitor(w->monitor(), b)) host.main_window_bounds(b);
        center_in(r, b);
        break;
    case GUI_MODE_FILL: {
        // Monitor -1 asks for the main window. Monitor 0 falls back to it when it has no
        // full-screen window, while a higher number without one collapses to an empty rectangle.
        bool found = w->monitor() == -1 ? host.main_window_bounds(b)
                                        : host.fullscreen_bounds_on_monitor(w->monitor(), b);
        if (!found && w->monitor() == 0) found = host.main_window_bounds(b);
        if (!found) {
            r = {0, 0, 0, 0};
            break;
        }
        // The size is limited first and centred afterwards. In bounds 1000 wide, a maximum of 800
        // gives 100 to 900, and a minimum of 1200 overhangs by 100 on each side.
        r = b;
        if (r.width() < w->min_width()) r.right = r.left + w->min_width();
        else if (r.width() > w->max_width()) r.right = r.left + w->max_width();
        if (r.height() < w->min_height()) r.top = r.bottom + w->min_height();
        else if (r.height() > w->max_height()) r.top = r.bottom + w->max_height();
        center_in(r, b);
        break;
    }
    case GUI_MODE_ALL_WINDOWS: r = host.all_windows_bounds(); break;
    case GUI_MODE_POPPED_OUT:
        if (w->popout_window()) r = host.popout_bounds(w->popout_window());
        // The host's bounds include the style-4 border, so the content rectangle is 10 smaller on
        // each side, the reverse of the extra that set_mode adds.
        if (w->frame_style() == 4) r = {r.left + 10, r.bottom + 10, r.right - 10, r.top - 10};
        break;
    case GUI_MODE_OFFSCREEN:
        if (w->offscreen_window()) r = host.offscreen_bounds(w->offscreen_window());
        // The 10 below and 40 above undo the 50 that set_mode adds to the height: content 300 high
        // lives in an off-screen window 350 high.
        if (w->frame_style() == 4) r = {r.left + 10, r.bottom + 10, r.right - 10, r.top - 40};
        break;
    default: return;
    }
    w->set_rect_raw(r);
    w->frame()->mark_for_layout();
}

void gui_desktop_widget::remember_host_windows()
{
    gui_window_host& host = GUI_window_host();
    m_previous_rect = get_bounds();
    const int n = host.count_windows();
    // The list only grows. An entry whose window is gone keeps its old bounds, and
    // follow_host_windows skips it once window_bounds fails for that index.
    if (m_previous_bounds.size() < static_cast<size_t>(std::max(n, 0)))
        m_previous_bounds.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (host.window_is_popout(i)) continue;
        host.window_bounds(i, m_previous_bounds[static_cast<size_t>(i)]);
    }
}

void gui_desktop_widget::layout_children()
{
    // The order matters: following compares against the old bounds, so they may be overwritten
    // only after the windows have been placed.
    follow_host_windows();
    for (gui_floating_window_controller* w : m_windows) place_by_mode(w);
    remember_host_windows();
    if (m_barrier) m_barrier->set_bounds(get_bounds());
}

// ---- Changing a window's mode ----

void gui_floating_window_controller::set_mode(std::int32_t mode, std::int32_t monitor)
{
    // Every negative monitor becomes -1, so going from -1 to -2 counts as no change.
    if (monitor < 0) monitor = -1;
    if (mode == m_mode && monitor == m_monitor) return;
    gui_window_host& host = GUI_window_host();
    if (m_mode == GUI_MODE_OFFSCREEN && mode != GUI_MODE_OFFSCREEN && m_offscreen) {
        host.destroy_offscreen(m_offscreen);
        m_offscreen = nullptr;
    }
    const std::int32_t extra = m_frame_style == 4 ? 10 : 0;
    if (mode == GUI_MODE_POPPED_OUT) {
        // Already popped out: only the monitor number changes, never a second OS window.
        if (!m_popout) {
            if (m_rect.width() < m_min_w) m_rect.right = m_rect.left + m_min_w;
            if (m_rect.height() < m_min_h) m_rect.top = m_rect.bottom + m_min_h;
            // Reads m_rect at each call, so the second mapping attempt below sees the moved
            // rectangle.
            auto grown = [&] {
                return gui_rect{m_rect.left - extra, m_rect.bottom - extra, m_rect.right + extra, m_rect.top + extra};
            };
            int screen[4];
            bool mapped = host.layout_rect_to_screen(grown(), screen);
            gui_rect m;
            if (!mapped && host.main_window_bounds(m)) {
                // The window lies on no OS window, so it is pulled until 200 units reach into the
                // main window on each axis, and mapped again. With a main window from 0 to 1000, a
                // window 300 wide at 1500 moves to 800. The size is saved first because only one
                // edge per axis is set before the other is rebuilt from it.
                const std::int32_t w = m_rect.width(), h = m_rect.height();
                if (m_rect.left > m.right - 200) m_rect.left = m.right - 200;
                else if (m_rect.right < m.left + 200) m_rect.left = m.left + 200 - w;
                if (m_rect.top < m.bottom + 200) m_rect.bottom = m.bottom + 200 - h;
                else if (m_rect.bottom > m.top - 200) m_rect.bottom = m.top - 200;
                m_rect.right = m_rect.left + w;
                m_rect.top = m_rect.bottom + h;
                mapped = host.layout_rect_to_screen(grown(), screen);
            }
            // The limits apply to the content, so both borders are added: a minimum width of 200
            // becomes 220 for style 4.
            if (mapped)
                m_popout = host.create_popout(this, screen, m_min_w + 2 * extra, m_min_h + 2 * extra,
                                              m_max_w + 2 * extra, m_max_h + 2 * extra,
                                              (m_flags & GUI_WINDOW_POPOUT_RESIZABLE) != 0, m_title);
            // Mode 4 places the window by its OS window: without one it stays where it was.
            if (!m_popout) return;
            // This is the whole pop-out, border included; place_by_mode takes the border off at
            // the next layout.
            m_rect = host.popout_bounds(m_popout);
        }
    } else {
        if (m_mode == GUI_MODE_POPPED_OUT) {
            if (m_popout) host.destroy_popout(m_popout);
            m_popout = nullptr;
            // Back among the desktop's windows, it keeps its size and starts at (10, 10).
            m_rect = {10, 10, 10 + m_rect.width(), 10 + m_rect.height()};
            m_frame->layout_children();
        }
        if (mode == GUI_MODE_OFFSCREEN && !m_offscreen) {
            const std::string name = m_content ? m_content->get_debug_name() : std::string();
            m_offscreen = host.create_offscreen(m_rect.width() + 2 * extra, m_rect.height() + (extra ? 50 : 0), name);
            // Like mode 4, mode 5 is placed by its window: without one the mode stays.
            if (!m_offscreen) {
                // The pop-out was already destroyed above, so mode 4 cannot stay and the window
                // becomes free.
                if (m_mode == GUI_MODE_POPPED_OUT) m_mode = GUI_MODE_FREE;
                m_frame->mark_for_layout();
                return;
            }
            const gui_rect b = host.offscreen_bounds(m_offscreen);
            m_rect = extra ? gui_rect{b.left + 10, b.bottom + 10, b.right - 10, b.top - 40} : b;
        }
    }
    m_mode = mode;
    m_monitor = monitor;
    m_frame->mark_for_layout();
}

void gui_floating_window_controller::popout_closed()
{
    // Leaving mode 4 comes first, so the pop-out is destroyed and its pointer cleared before the
    // window is closed.
    set_mode(GUI_MODE_FREE, m_monitor);
    close_by_user();
}

void gui_floating_window_controller::keep_on_screen(bool force)
{
    // Only free windows are corrected, against the window that holds the frame or else the main
    // window. With neither, nothing changes.
    if (m_mode != GUI_MODE_FREE) return;
    gui_window_host& host = GUI_window_host();
    gui_window_host::found_window found;
    gui_rect m;
    if (host.find_window_for_rect(m_frame->get_bounds(), found)) m = found.bounds;
    else if (!host.main_window_bounds(m)) return;
    const gui_rect before = m_rect;
    const std::int32_t w = m_rect.width(), h = m_rect.height();
    const bool decorated = m_frame_style == 4;
    // The far edge moves first, because the shift is measured from the near edge's old value.
    auto move_x = [&](std::int32_t left) { m_rect.right += left - m_rect.left, m_rect.left = left; };
    auto move_y = [&](std::int32_t bottom) { m_rect.top += bottom - m_rect.bottom, m_rect.bottom = bottom; };
    if (m_flags & GUI_WINDOW_RESIZABLE) {
        // An oversized window shrinks from the right and from the bottom, so its top left corner
        // stays. Style 4 leaves room for its decoration: in a host 600 high the content becomes
        // 550.
        const bool too_wide = w > m.width(), too_high = h > m.height();
        if (too_wide) m_rect.right = m_rect.left + m.width() - (decorated ? 20 : 0);
        if (too_high) m_rect.bottom = m_rect.top - m.height() + (decorated ? 50 : 0);
        // A window that fits is moved down instead, until the 40 units above its content are under
        // the host's top edge.
        if (!too_wide && !too_high && m_rect.top + (decorated ? 40 : 0) > m.top)
            move_y(m.top - (decorated ? 40 : 0) - m_rect.height());
    }
    if (force) {
        // At least g units stay inside on each axis. With the host's right edge at 1000, a window
        // 300 by 200 at 980 moves back to 950; one only 30 wide has g at 30 and so comes fully
        // inside.
        const std::int32_t g = std::min({w, h, 50});
        if (m_rect.left > m.right - g) move_x(m.right - g);
        else if (m_rect.right < m.left + g) move_x(m.left + g - m_rect.width());
        if (m_rect.top < m.bottom + g) move_y(m.bottom + g - m_rect.height());
        else if (m_rect.bottom > m.top - g) move_y(m.top - g);
    }
    if (!(m_rect == before)) m_frame->mark_for_layout();
}

// ---- Clearing ----

gui_clear_kind gui_floating_window_mgr::clear_kind(const gui_rect& r) const
{
    gui_window_host& host = GUI_window_host();
    gui_window_host::found_window found;
    const bool has = host.find_window_for_rect(r, found);
    const bool offscreen = has && found.offscreen;
    // The host's plain flag counts only when r is exactly an OS window's bounds. A rectangle
    // merely lying inside a window stays plain and gets a depth-only clear, which keeps the colour
    // already drawn around it.
    bool plain = true;
    if (has && !found.offscreen && found.bounds == r) plain = found.plain;
    if (!offscreen && (plain || host.offscreen_ui())) return GUI_CLEAR_DEPTH;
    return offscreen ? GUI_CLEAR_TRANSPARENT : GUI_CLEAR_OPAQUE;
}

void gui_floating_window_mgr::clear_background(const gui_rect& r)
{
    GUI_window_host().clear_window_area(clear_kind(r));
}

void gui_floating_window_mgr::clear_background()
{
    gui_rect r;
    // Without a window being drawn there is no area to choose a clear for, so nothing happens.
    if (GUI_window_host().drawing_area(r)) clear_background(r);
}
