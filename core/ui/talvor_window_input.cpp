/*
 * Turns a window's raw pointer and key events into toolkit input. Each platform slot except
 * on_activate first offers the raw values to the recorder, then converts pixels to layout units or
 * passes the key to wmgr_handle_key, and updates the shared mouse and UI state. The replay methods
 * at the end feed recorded values back into these handlers, so conversion and dispatch happen
 * afresh at playback.
 */
#include "core/ui/talvor_window_input.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_mouse.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"

namespace {

void (*s_unhandled_click)(int) = nullptr;

// Window pixels to layout units, also kept as the pointer position of the mouse record.
gui_mouse_event to_layout(talvor_window& w, int x, int y, int button)
{
    // x and y are this function's own copies and are converted in place, so the callers keep the
    // raw pixels.
    wmgr_window_to_layout(w.m_platform, &w, x, y);
    wmgr_mouse_state& mouse = wmgr_get_mouse_state();
    mouse.x = static_cast<float>(x);
    mouse.y = static_cast<float>(y);
    gui_mouse_event e;
    e.x = mouse.x;
    e.y = mouse.y;
    e.button = button;
    e.count = 1;
    e.time = xtim_class::get().elapsed();
    return e;
}

bool valid_button(int button) { return button == 0 || button == 1; }

}  // namespace

void wmgr_set_unhandled_click_hook(void (*hook)(int button)) { s_unhandled_click = hook; }
void wmgr_unhandled_click(int button)
{
    if (s_unhandled_click) s_unhandled_click(button);
}

// ---- Handlers of the platform's callback slots ----

void talvor_window::on_mouse_down(int x, int y, int button)
{
    // Recorded in raw window pixels and before the button check, so a recording also holds presses
    // of other buttons; replayed, they end at the same check.
    m_replay.record(interaction_mouse_down, {double(x), double(y), double(button)});
    if (!valid_button(button)) return;  // the per-button records hold left and right only
    const gui_mouse_event e = to_layout(*this, x, y, button);
    // A result of 0 ends the handling here. Anything else counts as a press no widget took: the
    // root controller gets the focus, the press is marked and the hook runs.
    if (GUI_mouse_down(e, 1) == 0) return;
    if (gui_widget_controller* root = GUI_get_root_controller()) GUI_take_focus(root);
    wmgr_get_mouse_state().button[button].pressed_this_frame = 1;
    MACIBM_get_ui_state().button_went_down[button] = 1;
    wmgr_unhandled_click(button);
}

void talvor_window::on_mouse_up(int x, int y, int button)
{
    m_replay.record(interaction_mouse_up, {double(x), double(y), double(button)});
    if (!valid_button(button)) return;
    if (GUI_mouse_up(to_layout(*this, x, y, button)) != 0)
        wmgr_get_mouse_state().button[button].released_this_frame = 1;
}

void talvor_window::on_mouse_move(int x, int y)
{
    m_replay.record(interaction_mouse_move, {double(x), double(y)});
    handle_mouse_move(x, y, false);
}

void talvor_window::handle_mouse_move(int x, int y, bool replayed)
{
    // During a replay the recorded pointer rules; the real one would fight it.
    if (!replayed && interaction_is_playing()) return;
    // Raw pixels are kept, not layout units, because recording_started writes them out as a move
    // that replay converts again.
    m_last_mouse[0] = x;
    m_last_mouse[1] = y;
    gui_mouse_event e = to_layout(*this, x, y, 0);
    GUI_mouse_move(e.x, e.y);
    // A move names no button, so the drag goes out twice, for button 0 and then for button 1.
    GUI_mouse_drag(e);
    e.button = 1;
    GUI_mouse_drag(e);
}

void talvor_window::on_mouse_wheel(int x, int y, int axis, int clicks)
{
    m_replay.record(interaction_mouse_wheel, {double(x), double(y), double(axis), double(clicks)});
    const gui_mouse_event e = to_layout(*this, x, y, 0);
    // The axis is recorded but plays no part here. Clicks add up: 2 and then -1 raise the wheel
    // value by 1.
    if (GUI_mouse_wheel(e.x, e.y, clicks) != 0) wmgr_get_mouse_state().wheel += static_cast<float>(clicks);
}

void talvor_window::on_key_down(int character, int key_code, int flags)
{
    m_replay.record(interaction_key_down, {double(character), double(key_code), double(flags)});
    wmgr_handle_key(wmgr_key_state::get(), character, key_code, flags);
    MACIBM_ui_state& ui = MACIBM_get_ui_state();
    ui.key_went_down = 1;
    ui.key_held = true;
}

void talvor_window::on_key_up(int character, int key_code, int flags)
{
    m_replay.record(interaction_key_up, {double(character), double(key_code), double(flags)});
    // The same call as for a press; the up bit in flags tells the two apart, so a recording must
    // keep the flags whole.
    wmgr_handle_key(wmgr_key_state::get(), character, key_code, flags);
    // One flag serves all keys: with two held, letting go of either clears it.
    MACIBM_get_ui_state().key_held = false;
}

void talvor_window::on_activate()
{
    // During a replay the recorded releases end the held commands, so a change of focus must not
    // end them early.
    if (interaction_is_playing()) return;
    // A key let go while another window had the focus never reports its release here.
    cmnd_mgr& commands = cmnd_mgr::get();
    for (wmgr_key_binding& b : wmgr_key_state::get().m_bindings) {
        if (commands.hold_count(b.command) <= 0) continue;
        // Cleared before the command ends, so a release that still arrives finds the binding idle
        // and does not end the command again.
        b.held = 0;
        commands.end_command(b.command);
    }
    MACIBM_get_ui_state().key_held = false;
}

// ---- Replay ----

void talvor_window_replay::recording_started()
{
    record(interaction_mouse_move, {double(m_window->m_last_mouse[0]), double(m_window->m_last_mouse[1])});
}

void talvor_window_replay::mouse_down(int x, int y, int button) { m_window->on_mouse_down(x, y, button); }
void talvor_window_replay::mouse_up(int x, int y, int button) { m_window->on_mouse_up(x, y, button); }
// Bypasses on_mouse_move, which would pass replayed as false and have the move dropped during
// playback. The move is therefore not recorded again either.
void talvor_window_replay::replayed_mouse_move(int x, int y) { m_window->handle_mouse_move(x, y, true); }
void talvor_window_replay::mouse_wheel(int x, int y, int axis, int clicks)
{
    m_window->on_mouse_wheel(x, y, axis, clicks);
}
void talvor_window_replay::key_down(int character, int key_code, int flags)
{
    m_window->on_key_down(character, key_code, flags);
}
void talvor_window_replay::key_up(int character, int key_code, int flags)
{
    m_window->on_key_up(character, key_code, flags);
}
