// Sections: the window controller; the frame (layout, timer, hit zones).
#include "core/GUI/GUI_floating_window.h"

#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_window_host.h"

#include <algorithm>
#include <cmath>

// ---- The window controller ----

gui_floating_window_controller::gui_floating_window_controller(gui_floating_window_mgr* manager,
                                                               gui_desktop_widget* desktop,
                                                               gui_widget_controller* content, std::int32_t layer,
                                                               std::int32_t frame_style)
    : gui_widget_controller("Floating window frame"), m_manager(manager), m_desktop(desktop), m_content(content),
      m_frame(nullptr), m_frame_style(frame_style), m_layer(layer)
{
    // The frame's constructor reads frame_style() from this half-built controller, so
    // m_frame_style has to be set in the initialiser list, before this line.
    m_frame = new gui_floating_window_frame(this);
    set_root_widget(m_frame);
    add_child(content, m_frame);
    m_frame->set_bounds({0, 0, 1, 1});
    m_frame->set_alpha(0.0f);
    if (gui_widget* root = content->root_widget()) {
        // The content's present bounds become the window rectangle; they are read before the root
        // moves under the frame.
        m_rect = root->get_bounds();
        root->set_parent(m_frame);
    }
}

gui_floating_window_controller::~gui_floating_window_controller()
{
    if (m_desktop) m_desktop->drop_window(this);
    if (m_popout) GUI_window_host().destroy_popout(m_popout);
    if (m_offscreen) GUI_window_host().destroy_offscreen(m_offscreen);
    m_popout = nullptr;
    m_offscreen = nullptr;
}

void gui_floating_window_controller::remove_child(gui_widget_controller* child)
{
    gui_widget_controller::remove_child(child);
    if (m_desktop) m_manager->close_window(child, false);
}

void gui_floating_window_controller::close_by_user()
{
    // destroy_later() only queues the content, so the pointer still serves for the visibility test
    // and the hide below.
    if ((m_flags & GUI_WINDOW_DELETE_ON_CLOSE) && m_content) m_content->destroy_later();
    if (m_content && m_manager->is_window_visible(m_content)) m_manager->set_window_visible(m_content, false, 0, 0);
}

void gui_floating_window_controller::set_rect_clamped(const gui_rect& r)
{
    // With lo above hi this still gives an answer, where std::clamp would be undefined: a value
    // below lo becomes lo, the others become hi. Left and bottom stay put, so left 10 with width
    // 100 and a minimum of 150 gives right 160.
    auto clamp = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    m_rect.left = r.left;
    m_rect.bottom = r.bottom;
    m_rect.right = r.left + clamp(r.width(), m_min_w, m_max_w);
    m_rect.top = r.bottom + clamp(r.height(), m_min_h, m_max_h);
}

void gui_floating_window_controller::set_limits(std::int32_t min_w, std::int32_t min_h, std::int32_t max_w,
                                                std::int32_t max_h)
{
    m_min_w = min_w;
    m_min_h = min_h;
    m_max_w = max_w;
    m_max_h = max_h;
}

void gui_floating_window_controller::decoration(std::int32_t out[4]) const
{
    // Style 4 alone adds decoration. A free window with the rectangle {100, 100, 300, 200} gets a
    // frame of {90, 90, 310, 240}; popped out, the top ends at 210. get_zone_rect() repeats these
    // amounts as literals, so change both together.
    const bool decorated = m_frame_style == 4;
    out[0] = out[1] = out[2] = decorated ? 10 : 0;
    out[3] = decorated ? (m_mode == GUI_MODE_POPPED_OUT ? 10 : 40) : 0;
}

// ---- The frame ----

gui_floating_window_frame::gui_floating_window_frame(gui_floating_window_controller* window)
    : gui_widget(nullptr, window->frame_style() != 0 ? (GUI_STYLE_FLUSH_CHILDREN | GUI_STYLE_BARRIER)
                                                     : GUI_STYLE_FLUSH_CHILDREN),
      gui_timer(0.0f), m_window(window)
{
}

void gui_floating_window_frame::mark_for_layout()
{
    invalidate(GUI_DIRTY_LAYOUT);
    if (gui_desktop_widget* d = m_window->desktop()) d->invalidate(GUI_DIRTY_LAYOUT);
}

void gui_floating_window_frame::layout_children()
{
    gui_floating_window_controller* w = m_window;
    gui_widget* root = w->content() ? w->content()->root_widget() : nullptr;
    // The size follows the content only while its root hangs under this frame. Left and top stay
    // fixed and the window grows right and down: with left 100, top 500 and a measured 240 by 80
    // inside the limits, right becomes 340 and bottom 420.
    if ((w->flags() & GUI_WINDOW_PREFERRED_SIZE) && root && root->parent() == this) {
        gui_rect r = w->rect();
        const std::int32_t pw = root->get_measured_width();
        const std::int32_t ph = root->get_measured_height(pw);
        r.right = r.left + std::clamp(pw, w->min_width(), std::max(w->min_width(), w->max_width()));
        r.bottom = r.top - std::clamp(ph, w->min_height(), std::max(w->min_height(), w->max_height()));
        w->set_rect_raw(r);
        if (w->offscreen_window())
            GUI_window_host().offscreen_set_size(w->offscreen_window(), std::max(4, r.width()),
                                                 std::max(4, r.height()));
    }
    std::int32_t d[4];
    w->decoration(d);
    const gui_rect& r = w->rect();
    // The frame takes the decorated rectangle and the content the bare one, both in the same
    // coordinates.
    set_bounds({r.left - d[0], r.bottom - d[1], r.right + d[2], r.top + d[3]});
    if (root && root->parent() == this) root->set_bounds(r);
}

void gui_floating_window_frame::tick()
{
    // Stopping first makes this a one-shot; otherwise GUI_run_timers() would move m_last_tick on
    // and tick again each period.
    stop();
    if (m_window->desktop() && m_window->content()) m_window->desktop()->finish_hide(m_window->content());
}

namespace {

// Shifts for the left, bottom, right and top edge. Zero means something different per side in
// get_zone_rect(): for dl and db it is the left or bottom edge itself, for dr and dt the right or
// top edge. A row of zeros therefore spans the whole rectangle instead of being empty.
struct zone_row {
    std::int32_t dl, db, dr, dt;
};
// Offsets from the decorated window rectangle; a negative offset counts from the far edge.
constexpr zone_row k_zones[11] = {
    {10, -21, 22, -9}, {-27, -23, -10, -6}, {0, 15, 15, -15}, {0, -15, 15, 0}, {15, -5, -15, 0}, {-15, -15, 0, 0},
    {-15, 15, 0, -15}, {-15, 0, 0, 15},     {15, 0, -15, 15}, {0, 0, 15, 15},  {0, 0, 0, 0},
};

bool holds(const gui_rect& r, float x, float y)
{
    // The four edges count as inside, so neighbouring zones share their border line and the order
    // of testing decides. A rectangle turned inside out holds nothing.
    return x >= static_cast<float>(r.left) && x <= static_cast<float>(r.right) && y >= static_cast<float>(r.bottom) &&
           y <= static_cast<float>(r.top);
}

}  // namespace

bool gui_floating_window_frame::zone_enabled(std::int32_t zone) const
{
    const std::int32_t style = m_window->frame_style(), flags = m_window->flags();
    if (zone == GUI_ZONE_OUTSIDE) return false;
    if (zone == GUI_ZONE_INSIDE) return true;
    if (style == 0) return false;
    if (zone == GUI_ZONE_MOVE) return (flags & GUI_WINDOW_MOVABLE) && m_window->mode() != GUI_MODE_POPPED_OUT;
    if (zone == GUI_ZONE_CLOSE) return style == 4 && (flags & GUI_WINDOW_CLOSE_BUTTON);
    if (zone == GUI_ZONE_POPOUT) return style == 4 && (flags & GUI_WINDOW_POPOUT_BUTTON);
    if (zone >= 2 && zone <= 9) return (style == 2 || style == 4) && (flags & GUI_WINDOW_RESIZABLE);
    return false;
}

bool gui_floating_window_frame::get_zone_rect(std::int32_t zone, const gui_rect& r, gui_rect& out) const
{
    if (!zone_enabled(zone)) return false;
    const std::int32_t style = m_window->frame_style();
    // GUI_ZONE_INSIDE is -1 and has to leave here, before it could index k_zones.
    if (zone < 0 || ((style == 1 || style == 3) && zone == GUI_ZONE_MOVE)) {
        out = r;
        return true;
    }
    gui_rect R = r;
    if (style == 4) {
        R = {r.left - 10, r.bottom - 10, r.right + 10, r.top + 10};
        if (m_window->mode() != GUI_MODE_POPPED_OUT) R.top += 30;
    }
    // For {100, 100, 300, 200} in style 4 and not popped out, R is {90, 90, 310, 240}. Zone 0 then
    // spans {100, 219, 112, 231}, and zone 5, with the offsets {-15, -15, 0, 0}, spans {295, 225,
    // 310, 240}, the top right corner.
    const zone_row& z = k_zones[zone];
    out.left = z.dl >= 0 ? R.left + z.dl : R.right + z.dl;
    out.bottom = z.db >= 0 ? R.bottom + z.db : R.top + z.db;
    out.right = z.dr > 0 ? R.left + z.dr : R.right + z.dr;
    out.top = z.dt > 0 ? R.bottom + z.dt : R.top + z.dt;
    return true;
}

std::int32_t gui_floating_window_frame::hit_zone(float x, float y, const gui_rect& r) const
{
    // The lowest zone wins where zones overlap, so the buttons come before the resize handles.
    // Zone 10 covers the whole decorated rectangle and must be last; while it is enabled it takes
    // in the content area too, and GUI_ZONE_INSIDE comes out only when it is not.
    for (std::int32_t zone = 0; zone <= GUI_ZONE_MOVE; ++zone) {
        gui_rect z;
        if (get_zone_rect(zone, r, z) && holds(z, x, y)) return zone;
    }
    return holds(r, x, y) ? GUI_ZONE_INSIDE : GUI_ZONE_OUTSIDE;
}

// ---- The frame's pointer handling ----

namespace {

// Cursor ids of the zone table.
constexpr std::int32_t k_cursor_button = 18;
constexpr std::int32_t k_cursor_handle = 19;

// Which edges a zone moves: left, bottom, right, top.
constexpr bool k_moves[11][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1},
    {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 1},
};

}  // namespace

bool gui_floating_window_frame::shields_contents() const
{
    // hit_test() and find_cursor() both ask here, so the press and the cursor are settled by the
    // same rule.
    if (m_window->frame_style() == 0 || m_window->mode() == GUI_MODE_POPPED_OUT) return false;
    gui_desktop_widget* d = m_window->desktop();
    return d && m_window->content() && !d->is_front_of_layer(m_window->content());
}

gui_mouse_result gui_floating_window_frame::get_help_text(float, float, std::string& out)
{
    if (m_window->frame_style() == 0) return GUI_DECLINED;
    out.clear();
    return GUI_TAKEN;
}

int gui_floating_window_frame::hit_test(float x, float y, std::int32_t button, std::int32_t click_count,
                                        std::vector<gui_widget*>& out)
{
    if (!shields_contents()) return gui_widget::hit_test(x, y, button, click_count, out);
    if (!(get_effective_alpha() > 0) || !holds(get_bounds(), x, y)) return 0;
    out.push_back(this);
    return 1;
}

gui_widget* gui_floating_window_frame::find_cursor(float x, float y, std::int32_t& cursor)
{
    if (!shields_contents()) return gui_widget::find_cursor(x, y, cursor);
    if (!(get_effective_alpha() > 0) || !holds(get_bounds(), x, y)) return nullptr;
    // The result can be ignored: get_cursor() declines only for style 0, which shields_contents()
    // has ruled out.
    get_cursor(x, y, cursor);
    return this;
}

gui_mouse_result gui_floating_window_frame::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    gui_floating_window_controller* w = m_window;
    if (w->frame_style() == 0 || w->mode() == GUI_MODE_POPPED_OUT) return GUI_DECLINED;
    // Raised before the zone test, so a press that is declined below still brings the window
    // forward.
    if (w->desktop() && w->content()) w->desktop()->raise_window(w->content());
    m_pressed_zone = hit_zone(x, y, w->rect());
    if (m_pressed_zone == GUI_ZONE_OUTSIDE || (w->offscreen_window() && m_pressed_zone != GUI_ZONE_CLOSE))
        return GUI_DECLINED;
    m_last_x = x;
    m_last_y = y;
    m_over_pressed_zone = 1;
    return GUI_TAKEN;
}

gui_mouse_result gui_floating_window_frame::mouse_drag(float x, float y, std::int32_t)
{
    gui_floating_window_controller* w = m_window;
    // Tested with the pointer before the clamp below and the rectangle before this move;
    // mouse_up() acts on a button only if this holds.
    m_over_pressed_zone = hit_zone(std::trunc(x), std::trunc(y), w->rect()) == m_pressed_zone;
    const gui_rect d = GUI_window_host().desktop_bounds();
    // The pointer is held 10 inside the left, right and bottom desktop edges, but may reach the
    // top one. On a desktop from 0 to 1920 an x of 1950 counts as 1910. The max keeps the bounds
    // in order on a very narrow desktop, as std::clamp requires.
    x = std::clamp(x, static_cast<float>(d.left + 10),
                   std::max(static_cast<float>(d.left + 10), static_cast<float>(d.right - 10)));
    y = std::clamp(y, static_cast<float>(d.bottom + 10),
                   std::max(static_cast<float>(d.bottom + 10), static_cast<float>(d.top)));
    const auto dx = static_cast<std::int32_t>(x - m_last_x), dy = static_cast<std::int32_t>(y - m_last_y);
    m_last_x = x;
    m_last_y = y;
    if (m_pressed_zone >= 0 && m_pressed_zone <= GUI_ZONE_MOVE) {
        // The two buttons have rows of zeros, so dragging off them shifts no edge; zone 3 shifts
        // left and top, zone 10 all four.
        const bool* mv = k_moves[m_pressed_zone];
        gui_rect r = w->rect();
        if (mv[0]) r.left += dx;
        if (mv[1]) r.bottom += dy;
        if (mv[2]) r.right += dx;
        if (mv[3]) r.top += dy;
        // A size past a limit takes the limit from the edge that does not move. With no minimum
        // set (-1) an edge dragged past the opposite one would turn the window inside out, so
        // the smallest size is one pixel.
        const std::int32_t min_w = std::max(1, w->min_width()), min_h = std::max(1, w->min_height());
        // -1 stands for a width within the limits. Dragging the left edge of 100..300 by 80 with a
        // minimum of 150 leaves 120, so wb is 150 and left goes back to 150 while right stays at
        // 300.
        const std::int32_t wb = r.width() < min_w ? min_w : (r.width() > w->max_width() ? w->max_width() : -1);
        if (wb >= 0) {
            if (mv[0]) r.left = r.right - wb;
            else r.right = r.left + wb;
        }
        const std::int32_t hb = r.height() < min_h ? min_h : (r.height() > w->max_height() ? w->max_height() : -1);
        if (hb >= 0) {
            if (mv[1]) r.bottom = r.top - hb;
            else r.top = r.bottom + hb;
        }
        // Stored as it is: the limits were applied above against the edge at rest, whereas
        // set_rect_clamped() measures from left and bottom.
        w->set_rect_raw(r);
    }
    if (!(w->flags() & GUI_WINDOW_OFF_SCREEN_OK)) w->keep_on_screen(false);
    mark_for_layout();
    return GUI_TAKEN;
}

void gui_floating_window_frame::mouse_up(float x, float y, std::int32_t button)
{
    // The release position goes through one last drag, which needs m_pressed_zone still set and
    // refreshes m_over_pressed_zone. Only then is the zone cleared, with a copy kept to choose the
    // action.
    mouse_drag(x, y, button);
    const std::int32_t zone = m_pressed_zone;
    m_pressed_zone = GUI_ZONE_OUTSIDE;
    if (!m_over_pressed_zone) return;
    if (zone == GUI_ZONE_CLOSE) m_window->close_by_user();
    else if (zone == GUI_ZONE_POPOUT) m_window->set_mode(GUI_MODE_POPPED_OUT, m_window->monitor());
}

gui_mouse_result gui_floating_window_frame::mouse_wheel(float, float, std::int32_t)
{
    return m_window->frame_style() == 0 ? GUI_DECLINED : GUI_TAKEN;
}

gui_mouse_result gui_floating_window_frame::get_cursor(float x, float y, std::int32_t& cursor)
{
    if (m_window->frame_style() == 0) return GUI_DECLINED;
    cursor = 0;
    if (m_window->mode() == GUI_MODE_POPPED_OUT) return GUI_TAKEN;
    static constexpr std::int32_t order[][2] = {
        {GUI_WINDOW_CLOSE_BUTTON, 0}, {GUI_WINDOW_POPOUT_BUTTON, 1}, {GUI_WINDOW_RESIZABLE, 2},
        {GUI_WINDOW_RESIZABLE, 6},    {GUI_WINDOW_RESIZABLE, 8},     {GUI_WINDOW_RESIZABLE, 4},
        {GUI_WINDOW_RESIZABLE, 7},    {GUI_WINDOW_RESIZABLE, 9},     {GUI_WINDOW_RESIZABLE, 5},
        {GUI_WINDOW_RESIZABLE, 3},
    };
    // Buttons have to precede handles because they overlap: with a decorated rectangle of {90, 90,
    // 310, 240} the point (102, 222) lies in zones 0 and 2 and gets the button cursor, matching
    // hit_zone(). The handles share one cursor, so their own order is free. The move zone is not
    // listed and leaves cursor at 0.
    for (const auto& [flag, zone] : order) {
        gui_rect z;
        if ((m_window->flags() & flag) && get_zone_rect(zone, m_window->rect(), z) && holds(z, x, y)) {
            cursor = zone <= GUI_ZONE_POPOUT ? k_cursor_button : k_cursor_handle;
            break;
        }
    }
    return GUI_TAKEN;
}
