// Sections: platform and cursor images; placement and the replay label; the manager (tip, cursor,
// replay overlay).
#include "core/ui/help_tip_mgr.h"

#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/TEX/TEX_image_file.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/wmgr_interactions.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_shell.h"

#include <algorithm>
#include <cmath>

namespace {
// Empty until the first get() and again after destroy(); a later get() builds a fresh manager with
// an empty cursor table.
std::unique_ptr<help_tip_mgr> s_manager;

constexpr int k_cursor_arrow = 0;
// update_cursor records this id but sets no image for it, so the pointer keeps the one it had.
constexpr int k_cursor_unchanged = 1;
constexpr int k_cursor_hidden = 2;
// The one id with a second image; its table key has true as the second part while the left button
// is held.
constexpr int k_cursor_handle = 19;
constexpr int k_tip_layer = 4;
constexpr float k_fade_seconds = 0.5f;
constexpr int k_entry_red = 76;    // (1, 0, 0)
constexpr int k_entry_green = 63;  // (0, 1, 0)
constexpr unsigned k_format_rgba = 6408;
}  // namespace

// ---- Platform and cursor images -----------------------------------------------------------------

help_tip_platform help_tip_default_platform()
{
    return {&QORVIS_set_arrow_cursor, &QORVIS_set_cursor,     &QORVIS_cursor_visible, &QORVIS_show_cursor,
            &QORVIS_hide_cursor,      &QORVIS_icon_from_rgba, &QORVIS_destroy_icon};
}

SDL_Cursor* help_tip_load_cursor(int id, bool dragging, const help_tip_platform& platform)
{
    const std::string name = std::string(GUI_cursor_name(id)) + (dragging ? "_dragging" : "");
    TEX_pixel_block block;
    TEX_image_desc desc;
    // A null result is still stored by load_cursors, so a missing image is not tried again every
    // frame.
    if (!TEX_load_image_file("RESOURCE:" + name + ".png", block, k_format_rgba, 0, 0, desc)) return nullptr;
    // The dragging image shares the hot spot of its id.
    const std::array<int, 2> hot = GUI_cursor_hotspot(id);
    return platform.icon_from_rgba(desc.width, desc.height, desc.row_extra, block.get(), hot[0], hot[1]);
}

// ---- Placement and the replay label ------------------------------------------------------------

help_tip_placement help_tip_place(const int frame[4], float w, float h, float mx, float my)
{
    const float left = static_cast<float>(frame[0]), bottom = static_cast<float>(frame[1]);
    const float right = static_cast<float>(frame[2]), top = static_cast<float>(frame[3]);
    // The tip goes above the pointer when it fits there with a margin of 10. In a frame 600 high a
    // tip 24 high fits up to my = 566; at my = 580 it goes below.
    const bool above = top - h - 10.0f >= my;
    // The margins at the left and bottom win over those at the right and top when the frame is
    // too small for the tip: its start stays on screen.
    const float x = std::max(left + 10.0f, std::min(right - w - 10.0f, mx - w / 2.0f));
    // The gap of 8 above the pointer leaves room for the anchor, which is 4 high. Below, the tip's
    // top edge lies 20 under the pointer: my = 580 and h = 24 give y0 = 536.
    const float y0 = above ? my + 8.0f : my - h - 20.0f;
    // The clamp moves the tip only after its side is chosen, so flipped still follows the first
    // test even when the margins shift the box.
    const float y = std::max(bottom + 10.0f, std::min(top - h - 10.0f, y0));
    help_tip_placement p{};
    // Each edge is truncated on its own, so a fractional height can gain a unit: y = 308.5 with h
    // = 24.5 gives 308 and 333, a box 25 high. The anchor is computed from these whole edges, so
    // it meets the box without a gap.
    p.tip[0] = static_cast<int>(x);
    p.tip[1] = static_cast<int>(y);
    p.tip[2] = static_cast<int>(x + w);
    p.tip[3] = static_cast<int>(y + h);
    const float X = static_cast<float>(p.tip[0]), R = static_cast<float>(p.tip[2]);
    // The anchor is 10 wide and centred on the pointer, but stays 4 inside the tip's ends. For a
    // tip from 100 to 200, mx = 150 gives 145 to 155, while mx = 198 gives 186 to 196.
    const float ax = X + 4.0f > mx - 5.0f ? X + 4.0f : std::min(R - 14.0f, mx - 5.0f);
    // The anchor fills the 4 units just under the tip's bottom edge, or just over its top edge
    // when the tip is below the pointer.
    const float ay = above ? static_cast<float>(p.tip[1] - 4) : static_cast<float>(p.tip[3]);
    p.anchor[0] = static_cast<int>(ax);
    p.anchor[1] = static_cast<int>(ay);
    p.anchor[2] = static_cast<int>(ax + 10.0f);
    p.anchor[3] = static_cast<int>(ay + 4.0f);
    p.flipped = !above;
    return p;
}

std::string help_tip_replay_label(int key_code, int modifiers)
{
    const std::string name = wmgr_key_code_to_name(key_code);
    if (name.empty()) return {};
    std::string prefix = wmgr_modifiers_to_display_text(modifiers) + " ";
    if (prefix == "<none> ") prefix.clear();
    return prefix + name;
}

// ---- The manager --------------------------------------------------------------------------------

const std::string help_tip_mgr::k_marker(9, '\n');


help_tip_mgr::help_tip_mgr()
    : m_tip(std::make_unique<help_tip_wc>()), m_anchor(std::make_unique<help_tip_anchor_wc>()),
      m_platform(help_tip_default_platform())
{
}

help_tip_mgr::~help_tip_mgr()
{
    // The window manager must still exist here. This body runs before the members are destroyed,
    // so both controllers are alive while their windows close.
    gui_floating_window_mgr* windows = GUI_window_mgr();
    for (gui_widget_controller* c :
         {static_cast<gui_widget_controller*>(m_anchor.get()), static_cast<gui_widget_controller*>(m_tip.get())})
        if (windows->has_window(c)) windows->close_window(c, false);
}

help_tip_mgr& help_tip_mgr::get()
{
    if (!s_manager) s_manager = std::make_unique<help_tip_mgr>();
    return *s_manager;
}

void help_tip_mgr::destroy()
{
    if (!s_manager) return;
    // The table holds raw handles that the destructor does not free, so they must go back to the
    // platform before the manager is deleted.
    s_manager->release_cursors();
    s_manager.reset();
}

SDL_Cursor* help_tip_mgr::cursor_handle(int id, bool dragging) const
{
    // Null means either an id outside the table or an image that failed to load; the platform's
    // set_cursor takes null as the arrow.
    const auto it = m_cursors.find({id, dragging});
    return it == m_cursors.end() ? nullptr : it->second;
}

void help_tip_mgr::load_cursors()
{
    // Ids 0 to 2 (arrow, unchanged, hidden) have no image of their own, so the table starts at 3.
    for (int id = 3; id < GUI_cursor_count; ++id) m_cursors[{id, false}] = help_tip_load_cursor(id, false, m_platform);
    m_cursors[{k_cursor_handle, true}] = help_tip_load_cursor(k_cursor_handle, true, m_platform);
}

void help_tip_mgr::release_cursors()
{
    for (auto& [key, handle] : m_cursors)
        if (handle) m_platform.destroy_icon(handle);
    // An empty table makes the next per_frame load the cursors again.
    m_cursors.clear();
}

void help_tip_mgr::per_frame()
{
    help_tip_frame f;
    f.now = xtim_class::get().elapsed();
    f.key_pressed = MACIBM_get_ui_state().key_went_down != 0;
    const wmgr_mouse_state& mouse = wmgr_get_mouse_state();
    f.last_activity = mouse.last_activity_time;
    f.mouse[0] = mouse.x;
    f.mouse[1] = mouse.y;
    // A widget that took the press holds the button without the framework's record knowing.
    f.left_down = mouse.button[0].down != 0 || GUI_mouse_capture(0) != nullptr;
    f.last_press = std::max(mouse.button[0].press_time, mouse.button[1].press_time);
    f.playing = interaction_is_playing();
    f.last_key = wmgr_key_state::get().m_last_key;
    f.last_modifiers = wmgr_key_state::get().m_last_flags;
    per_frame(f);
}

void help_tip_mgr::per_frame(const help_tip_frame& f)
{
    // Loading waits for the first frame rather than the constructor, so a platform given through
    // set_platform before then creates the handles. The same platform must still be set when they
    // are released.
    if (m_cursors.empty()) load_cursors();
    // Noted before update_tip runs, so a key press hides the tip in the same frame.
    if (f.key_pressed) m_last_key_time = static_cast<float>(f.now);
    update_tip(f);
    update_cursor(f);
    if (f.playing) draw_replay_overlay(f);
}

void help_tip_mgr::update_tip(const help_tip_frame& f)
{
    gui_floating_window_mgr* windows = GUI_window_mgr();
    // Both waits must have passed. With the last movement at 20.0 and the last key at 18.5, the
    // tip is wanted only after 21.5. The key time starts far in the past, so a session without
    // keys is not held back.
    const bool wanted = f.now - f.last_activity > k_rest_seconds && f.now - m_last_key_time > k_key_quiet_seconds;
    if (!wanted) {
        // Putting the marker back is what lets the next rest fetch a new text.
        m_shown_text = k_marker;
        if (windows->has_window(m_tip.get())) {
            windows->set_window_visible(m_tip.get(), false, GUI_TRANSITION_FADE, k_fade_seconds);
            windows->set_window_visible(m_anchor.get(), false, GUI_TRANSITION_FADE, k_fade_seconds);
        }
        return;
    }
    // The text is fetched once per rest: a widget that slides under a resting pointer later
    // brings no tip until the pointer moves and rests again.
    if (m_shown_text == k_marker) GUI_get_help_text(f.mouse[0], f.mouse[1], m_shown_text);
    // Still the marker after the fetch means there is no help text here. Empty differs from the
    // marker, so the lookup is not repeated during this rest.
    if (m_shown_text == k_marker) m_shown_text.clear();
    // Must precede place_tip, which measures the box from this text.
    m_tip->set_tip_text(m_shown_text);
    if (m_shown_text.empty()) return;
    // The windows are opened once and afterwards only shown or hidden. Both open together, so
    // testing the tip answers for the anchor too.
    if (!windows->has_window(m_tip.get())) {
        for (gui_widget_controller* c :
             {static_cast<gui_widget_controller*>(m_tip.get()), static_cast<gui_widget_controller*>(m_anchor.get())}) {
            windows->open_window(c, k_tip_layer, 1, false);
            windows->set_window_flags(c, GUI_WINDOW_OFF_SCREEN_OK);
        }
    }
    place_tip(f.mouse[0], f.mouse[1]);
    windows->set_window_visible(m_tip.get(), true, GUI_TRANSITION_FADE, k_fade_seconds);
    windows->set_window_visible(m_anchor.get(), true, GUI_TRANSITION_FADE, k_fade_seconds);
}

void help_tip_mgr::place_tip(float mx, float my)
{
    int frame[4];
    talvor_window* window = nullptr;
    wmgr_offscreen_window* offscreen = nullptr;
    // The tip is kept inside the window under the pointer, or inside the desktop when no window is
    // there.
    if (!wmgr_find_window_at_point(mx, my, &window, &offscreen, frame)) wmgr_get_desktop_bounds(frame);
    const float w = m_tip->preferred_width();
    // The height depends on how the text wraps, so the width has to be settled first.
    const float h = m_tip->height_for_width(w);
    const help_tip_placement p = help_tip_place(frame, w, h, mx, my);
    gui_floating_window_mgr* windows = GUI_window_mgr();
    windows->set_window_rect(m_tip.get(), {p.tip[0], p.tip[1], p.tip[2], p.tip[3]});
    m_anchor->set_anchor_state(p.flipped ? 1 : 0);
    windows->set_window_rect(m_anchor.get(), {p.anchor[0], p.anchor[1], p.anchor[2], p.anchor[3]});
}

void help_tip_mgr::update_cursor(const help_tip_frame& f)
{
    std::int32_t id = k_cursor_arrow;
    // The id starts as the arrow, which stands if the lookup leaves it untouched.
    GUI_get_cursor(std::trunc(f.mouse[0]), std::trunc(f.mouse[1]), id);
    // Visibility is checked before the early return below, so it is corrected even in frames where
    // the id has not changed.
    if (id == k_cursor_hidden) {
        if (m_platform.cursor_visible()) m_platform.hide_cursor();
    } else if (!m_platform.cursor_visible()) {
        m_platform.show_cursor();
    }
    const bool dragging = id == k_cursor_handle && f.left_down;
    // The platform is told only about changes. The stored id starts as the arrow, so a first frame
    // with the arrow sets nothing.
    if (id == m_cursor_id && dragging == m_cursor_dragging) return;
    m_cursor_id = id;
    m_cursor_dragging = dragging;
    // Unchanged and hidden were recorded above although they set no image, so going from id 5 to
    // unchanged and back to 5 sets the image again.
    if (id == k_cursor_arrow) m_platform.set_arrow_cursor();
    else if (id != k_cursor_unchanged && id != k_cursor_hidden) m_platform.set_cursor(cursor_handle(id, dragging));
}

void help_tip_mgr::draw_replay_overlay(const help_tip_frame& f)
{
    const float x = f.mouse[0], y = f.mouse[1];
    // Red just after a press, green otherwise.
    const int color = f.now - f.last_press < 0.5 ? k_entry_red : k_entry_green;
    // A cross 20 units wide and high, centred on the replayed pointer; it is drawn even when the
    // last key has no label.
    OGL_draw_line(color, 1.0f, x - 10, y, x + 10, y);
    OGL_draw_line(color, 1.0f, x, y - 10, x, y + 10);
    const std::string label = help_tip_replay_label(f.last_key, f.last_modifiers);
    if (label.empty()) return;
    OGL_fill_rect_corners(10, 5, 120, 30, 0.5f);
    OGL_gui_draw_string(10, 15, 12, label, 99999, 0, 0, 1.0f);
}
