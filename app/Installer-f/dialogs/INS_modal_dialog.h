#pragma once
// Questions asked in the middle of work: the asking code waits inside its call while a nested
// loop keeps drawing frames, pumping window messages and running the test shell, until the
// dialog says it is finished. Main thread only.
#include "core/ui/MACIBM_dialogs.h"

class gui_synchronous_widget_controller;
class gui_widget_controller;

// Runs the dialog as the modal root over the window and returns once it is finished, or at once
// when it is finished already. Without a window, or once the program is asked to quit, it
// returns unanswered: the caller keeps the dialog's default answer. The screen it was asked over
// stays drawn, dimmed, behind it.
void INS_run_modal_dialog(gui_synchronous_widget_controller& dialog);

// The dialog is the modal root, over the dimmed screen behind it, for the scope's lifetime; a
// caller that waits on something else (a picker program) draws its frames with INS_modal_pass.
class INS_modal_scope {
public:
    explicit INS_modal_scope(gui_synchronous_widget_controller& dialog);
    ~INS_modal_scope();
    INS_modal_scope(const INS_modal_scope&) = delete;
    INS_modal_scope& operator=(const INS_modal_scope&) = delete;

private:
    gui_synchronous_widget_controller& m_dialog;
    int m_previous_id;
    gui_widget_controller* m_previous_root;
    macibm_dialog_position m_origin;
};

// One frame of the modal root: drawn and presented, then the test shell and deferred calls run.
void INS_modal_pass();
