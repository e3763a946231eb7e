#include "core/GUI/GUI_window_host.h"

#include "core/GUI/GUI_floating_window.h"

namespace {
gui_window_host g_default_host;
gui_window_host* g_host = &g_default_host;
}  // namespace

gui_window_host& GUI_window_host() { return *g_host; }
void GUI_set_window_host(gui_window_host* host) { g_host = host ? host : &g_default_host; }

void GUI_popout_closed(gui_floating_window_controller* owner)
{
    if (owner && !GUI_window_host().quit_requested()) owner->popout_closed();
}
