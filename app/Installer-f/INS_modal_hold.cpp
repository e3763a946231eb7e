// A plain modal screen held until quit, so that modal frames can be measured and watched.
#include "app/Installer-f/INS_window.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_frame.h"
#include "core/ui/MACIBM_modal.h"
#include "platform/QORVIS_main_loop.h"

namespace {

class plain_modal_screen : public gui_layout_widget_controller {
public:
    plain_modal_screen() : gui_layout_widget_controller("Plain modal screen")
    {
        set_root_widget(new gui_widget(nullptr, 0));
    }
    void clear_background() override { OGL_clear_to_color(0.1f, 0.12f, 0.16f); }
};

}  // namespace

void INS_hold_modal_frame()
{
    plain_modal_screen screen;
    gui_widget_controller* previous = GUI_get_root_controller();
    GUI_set_root_controller(&screen, 1);
    while (!QORVIS_quit_requested()) MACIBM_draw_modal_frame();
    GUI_set_root_controller(previous, 2);
}
