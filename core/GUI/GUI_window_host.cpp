#include "core/GUI/GUI_window_host.h"

#include "core/GUI/GUI_floating_window.h"

namespace {
// The host that the shell installs, and the one that answers until it does.
struct window_host_slot {
    gui_window_host fallback;
    gui_window_host* installed = nullptr;
};

window_host_slot& slot()
{
    static window_host_slot s_window_hosts;
    return s_window_hosts;
}
}  // namespace

gui_window_host& GUI_window_host()
{
    window_host_slot& s = slot();
    return s.installed ? *s.installed : s.fallback;
}
void GUI_set_window_host(gui_window_host* host) { slot().installed = host; }

void GUI_popout_closed(gui_floating_window_controller* owner)
{
    if (owner && !GUI_window_host().quit_requested()) owner->popout_closed();
}
