#pragma once
// The floating window manager as the test shell's commands see it: a controller has a window
// when the manager holds one for it, and is shown, popped out, opened and closed through the
// manager. The active root controller, when the manager does not hold it (a screen that is
// the whole main window), counts as a window of its own, visible while its root widget is.

// Installs the table (CLI_install_ui_commands does, so every program with the shell has it).
void CLI_install_floating_windows();
