#pragma once
// The shell's part of the program's start-up, frame and end, for the program to call:
//
//   MACIBM_shell_init()             once, on the main thread, after the command line is parsed
//                                   and the log is open (before the worker threads start);
//   pref_apply_installer_values()   after it, to apply the installer's preferences;
//   MACIBM_shell_pre_frame()        at the start of every pass of the main loop, before input
//                                   (clears the per-frame input flags);
//   MACIBM_shell_per_frame()        once a frame, after the test shell and before drawing;
//   MACIBM_shell_shutdown(save)     after the main loop (save on), or from the fatal path (off),
//                                   before the thread services stop.
#include "core/thread/UTL_app_sequence.h"
#include "core/ui/xtim_class.h"

void MACIBM_shell_init();

// The same as ready-made entries of the program's start-up sequence and frame driver:
// the step "shell" runs MACIBM_shell_init and applies the installer's preferences, and its
// shutdown is MACIBM_shell_shutdown (saving unless a fatal report is ending the program); the
// participant "shell" runs MACIBM_shell_per_frame after the test shell and before the run loop.
UTL_startup_step MACIBM_shell_startup_step();
UTL_frame_participant MACIBM_shell_frame_participant();
void MACIBM_shell_pre_frame();
// Shows what worker threads reported, continues held key commands, advances the clock.
void MACIBM_shell_per_frame();
// Logs what is left in the worker queues (the thread services free them next); with save on
// writes the installer's preferences when the run may (pref_run_saves_installer_prefs: not in
// runs that nobody watches or that scripts drive). Removes the preference source.
void MACIBM_shell_shutdown(bool save);

// The window manager's mouse record, fed by the window input handlers.
wmgr_mouse_state& wmgr_get_mouse_state();

// The framework's per-frame input flags and display switches (main thread).
struct MACIBM_ui_state {
    int button_went_down[2] = {0, 0};  // pressed this frame on no widget
    int key_went_down = 0;             // some key was pressed this frame
    bool enter_pressed = false;
    bool escape_pressed = false;
    bool key_held = false;  // set by a press, cleared by a release or activation
    int cursor_hidden = 0;  // the help tips draw their own cursor
    int hitch_logging = 0;
    int dump_untranslated = 0;
};
MACIBM_ui_state& MACIBM_get_ui_state();
