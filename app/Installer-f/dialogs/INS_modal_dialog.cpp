#include "app/Installer-f/dialogs/INS_modal_dialog.h"

#include "core/CLI/CLI_base.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"
#include "core/ui/MACIBM_dialogs.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"

namespace {

// How much of the centred frame's dark backdrop lies over the page behind a question.
constexpr float k_modal_veil_alpha = 0.72f;

}  // namespace

void INS_run_modal_dialog(gui_synchronous_widget_controller& dialog)
{
    if (dialog.is_finished() || !wmgr_get_main_window()) return;
    const int previous_id = MACIBM_screen_state.dialog_id;
    gui_widget_controller* previous_root = GUI_get_root_controller();
    GUI_set_root_controller(&dialog, 1);
    // The page that asked stays in sight, dimmed, while the question waits.
    dialog.set_backdrop(previous_root, k_modal_veil_alpha);
    const macibm_dialog_position origin = MACIBM_save_dialog_position();
    while (!dialog.is_finished() && !QORVIS_quit_requested() && wmgr_get_main_window()) {
        MACIBM_draw_modal_frame();
        // Scripts and telnet sessions press the dialog's buttons.
        if (CLI_allowed()) CLI_per_frame();
        GUI_run_deferred_calls();
    }
    dialog.set_backdrop(nullptr, 1.0f);
    MACIBM_restore_dialog(previous_id, origin, previous_root);
    if (GUI_get_root_controller() == &dialog) GUI_set_root_controller(previous_root, 2);
}
