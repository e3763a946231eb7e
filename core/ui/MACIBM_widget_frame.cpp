#include "core/ui/MACIBM_widget_frame.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_frame.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_transform.h"
#include "core/ui/MACIBM_window_host.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_windows.h"

namespace {

bool has_popout_windows()
{
    for (talvor_window* w : wmgr_window_list())
        if (w->get_usage() == wmgr_usage_misc_popout) return true;
    return false;
}

}  // namespace

void MACIBM_draw_widget_frame(talvor_window* window)
{
    if (!window) return;
    int b[4] = {};  // left, bottom, right, top in layout units
    wmgr_get_main_window_bounds(window, b);
    const gui_rect bounds{b[0], b[1], b[2], b[3]};
    // Pop-out windows show parts of the same tree: it is laid out over every window, and each
    // pop-out is drawn (and shown) before this window, so that their content lives and takes
    // the clicks that land in them.
    const bool popouts = window == wmgr_get_main_window() && has_popout_windows();
    if (popouts) {
        int all[4] = {};
        wmgr_get_all_windows_bounds(all);
        GUI_update_frame({all[0], all[1], all[2], all[3]});
        MACIBM_draw_popout_windows();
        wmgr_make_window_current(window, false);
    } else {
        GUI_update_frame(bounds);
    }
    OGL_push_both_matrices();
    OGL_set_ortho_projection(static_cast<float>(b[0]), static_cast<float>(b[2]), static_cast<float>(b[1]),
                             static_cast<float>(b[3]), -1, 1);
    OGL_LoadIdentity();
    // Widgets draw blended, unlit and without depth, whatever the last drawing left.
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    GUI_draw(bounds, bounds);
    OGL_pop_both_matrices();
    GUI_idle();
}
