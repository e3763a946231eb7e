/*
 * Adapts the test shell's window hooks to the floating window manager: six small functions fill
 * one constant table, and installing it replaces the table the hooks held before. The queries
 * answer false for a null controller, and popping out or closing null does nothing. A root
 * controller outside the manager can count as an existing, visible window, but pop_out and
 * close_window leave it alone.
 */
#include "core/CLI/CLI_floating_windows.h"

#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_widget.h"

namespace {

// The root controller standing for the whole main window (not a window of the manager).
bool is_plain_root(gui_widget_controller* c)
{
    // The manager can itself be the root controller; it is then the container of windows, not one
    // of them.
    return c && c == GUI_get_root_controller() && c != GUI_window_mgr() && !GUI_window_mgr()->has_window(c);
}

bool has_window(gui_widget_controller* c) { return c && (GUI_window_mgr()->has_window(c) || is_plain_root(c)); }

bool is_visible(gui_widget_controller* c)
{
    if (!c) return false;
    if (GUI_window_mgr()->has_window(c)) return GUI_window_mgr()->is_window_visible(c);
    gui_rect r;
    return is_plain_root(c) && c->root_widget() && c->root_widget()->get_visible_rect(r);
}

bool is_popped_out(gui_widget_controller* c) { return c && GUI_window_mgr()->is_window_popped_out(c); }

void pop_out(gui_widget_controller* c)
{
    if (c && GUI_window_mgr()->has_window(c)) GUI_window_mgr()->set_window_mode_of(c, GUI_MODE_POPPED_OUT, -1);
}

bool open_window(gui_widget_controller* c, int left, int bottom, int right, int top)
{
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    mgr->open_window(c, 0, 0, true);
    mgr->set_window_rect(c, {left, bottom, right, top});
    mgr->set_window_mode_of(c, GUI_MODE_FILL, -1);
    GUI_raise_window(c);
    // The answer comes from the manager, so the caller learns whether the window is really held
    // after all the steps above.
    return mgr->has_window(c);
}

void close_window(gui_widget_controller* c)
{
    if (c && GUI_window_mgr()->has_window(c)) GUI_window_mgr()->close_window(c, true);
}

const CLI_window_hooks k_manager = {&has_window, &is_visible, &is_popped_out, &pop_out, &open_window, &close_window};

}  // namespace

void CLI_install_floating_windows() { CLI_set_window_hooks(&k_manager); }
