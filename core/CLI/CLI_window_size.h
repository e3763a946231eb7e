#pragma once
// "window size <int> <int>" [<float>]: the main window takes a new client size, as when its user
// drags its frame. The request goes to the display server, and the window learns its new size
// from the server's answer as it does a user's resize; the command is done once the window has
// the size and has drawn at it, or fails with the size it has after the bound (seconds, 20 by
// default). A tour checks each page at every window size in one start with it.

// Registers the command; CLI_install_ui_commands does.
void CLI_install_window_size_command();
