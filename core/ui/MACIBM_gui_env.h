#pragma once
// What the widget toolkit reads of the shell: the clock, the pointer, the double-click time,
// modal frames, the interface scale, the window being drawn, the windows' bounds, the clipboard
// and the Shift key.
class gui_env;

gui_env& MACIBM_gui_env();
// Makes the toolkit read the shell (done by the shell's start-up).
void MACIBM_install_gui_env();
