// The main window. All of it runs on the main thread.
#include "app/Installer-f/INS_window.h"

#include "core/OGL/OGL_frame.h"
#include "core/ui/MACIBM_widget_frame.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_window.h"

namespace {

std::string s_title;

}  // namespace

QORVIS_window* INS_main_window()
{
    talvor_window* main = wmgr_get_main_window();
    return main ? main->m_platform : nullptr;
}

void INS_set_window_title(const std::string& title)
{
    QORVIS_window* window = INS_main_window();
    if (!window || title == s_title) return;
    s_title = title;
    QORVIS_set_window_title(window, title);
}

void INS_window_draw()
{
    talvor_window* main = wmgr_get_main_window();
    if (!main) return;
    wmgr_make_window_current(main, false);
    OGL_clear_to_color(0.1f, 0.12f, 0.16f);
    // The active screen's widget tree: updated, drawn and idled like every framework window's.
    MACIBM_draw_widget_frame(main);
}
