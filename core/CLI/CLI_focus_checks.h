#pragma once
// Where the keyboard focus is and whether the screen shows it: "expect focus ring" checks that the
// last drawn frame showed the focus holder's ring; "expect focus ring at every tab stop" presses
// Tab through the screen's whole Tab order (one press and release a frame, as "press" sends
// them) and checks the ring at each stop, until the focus is back where it started; with a number
// after it, the Tab order must also have exactly that many stops.

// Registers the commands; CLI_install_ui_commands does.
void CLI_install_focus_checks();
