#pragma once
// The language choice of a first start: when neither the preferences, the command line nor the
// system name a language, the user picks one in the language dialog before start-up goes on.
// Main thread.
#include <functional>

// Whether this run asks: no language chosen yet, a window to ask in, and somebody to answer
// (automated runs, which nobody watches, take English).
bool MACIBM_should_ask_language(int language, bool has_window, bool unattended);

// Shows the language dialog over the main window, a modal frame at a time, until "Set Language"
// is pressed or the program is asked to quit; the framework's dialog switching saves the dialog
// id, origin and root that were up and brings them back afterwards. English is selected when it opens. The choice is
// the run's language, its translation is loaded, and the installer's preferences are written so
// the next start does not ask again. Returns the language.
int MACIBM_run_language_dialog();

// Start-up asks through this (tests set their own; empty restores the default above).
void MACIBM_set_language_dialog_runner(std::function<int()> runner);

// The start-up's step: asks when MACIBM_should_ask_language says so (unattended: the caller's
// own reasons, such as "--exit_when_done", besides every automated run), else takes English when
// no language was chosen. Logs what it did.
void MACIBM_choose_startup_language(bool has_window, bool unattended);
