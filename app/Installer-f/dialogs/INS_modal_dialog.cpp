/*
 * Swaps a dialog in as the root controller, draws frames until it finishes, then puts the earlier
 * screen back. The scope does the swap and its undoing. The run loop holds one scope around
 * repeated passes.
 */
#include "app/Installer-f/dialogs/INS_modal_dialog.h"

#include "core/CLI/CLI_base.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"

INS_modal_scope::INS_modal_scope(gui_synchronous_widget_controller& dialog)
    : m_dialog(dialog), m_previous_id(MACIBM_screen_state.dialog_id), m_previous_root(GUI_get_root_controller())
{
    // The initialisers have already read the old root, which this call replaces.
    GUI_set_root_controller(&dialog, 1);
    // The page that asked stays in sight, dimmed, while the question waits.
    dialog.set_backdrop(m_previous_root, GUI_modal_veil_alpha);
    m_origin = MACIBM_save_dialog_position();
}

INS_modal_scope::~INS_modal_scope()
{
    m_dialog.set_backdrop(nullptr, 1.0f);
    MACIBM_restore_dialog(m_previous_id, m_origin, m_previous_root);
    // When the restore left this dialog as root, the root pointer would outlast it.
    if (GUI_get_root_controller() == &m_dialog) GUI_set_root_controller(m_previous_root, 2);
}

void INS_modal_pass()
{
    MACIBM_draw_modal_frame();
    // Scripts and telnet sessions press the dialog's buttons.
    if (CLI_allowed()) CLI_per_frame();
    GUI_run_deferred_calls();
}

void INS_run_modal_dialog(gui_synchronous_widget_controller& dialog)
{
    // Tested before the scope, so a finished dialog never becomes root.
    if (dialog.is_finished() || !wmgr_get_main_window()) return;
    INS_modal_scope scope(dialog);
    while (!dialog.is_finished() && !QORVIS_quit_requested() && wmgr_get_main_window()) INS_modal_pass();
}
