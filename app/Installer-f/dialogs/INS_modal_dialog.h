#pragma once
// Questions asked in the middle of work: the asking code waits inside its call while a nested
// loop keeps drawing frames, pumping window messages and running the test shell, until the
// dialog says it is finished. Main thread only.
class gui_synchronous_widget_controller;

// Runs the dialog as the modal root over the window and returns once it is finished, or at once
// when it is finished already. Without a window, or once the program is asked to quit, it
// returns unanswered: the caller keeps the dialog's default answer. The screen it was asked over
// stays drawn, dimmed, behind it.
void INS_run_modal_dialog(gui_synchronous_widget_controller& dialog);
