/*
 * Keeps the installed window host in one holder built on first use, and passes a pop-out's closing
 * on to its owner unless the host reports a requested quit.
 */
#include "core/GUI/GUI_window_host.h"

#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_installable.h"

namespace {
gui_installable<gui_window_host>& hosts()
{
    static gui_installable<gui_window_host> s_window_hosts;
    return s_window_hosts;
}
}  // namespace

gui_window_host& GUI_window_host() { return hosts().get(); }
void GUI_set_window_host(gui_window_host* host) { hosts().install(host); }

void GUI_popout_closed(gui_floating_window_controller* owner)
{
    if (owner && !GUI_window_host().quit_requested()) owner->popout_closed();
}
