#pragma once
// Who the program is to the desktop: the name users see where the window layer speaks for the
// program (an untitled window, a message box and its line on standard error) and the window class
// that a launcher entry's StartupWMClass names. Main thread; set before the first window opens.
#include <string>

// name: "" keeps the executable's file name. window_class: "" keeps the window library's choice
// (the executable's file name); otherwise every window carries it (X11's WM_CLASS, Wayland's
// application id) once the video layer starts after this call.
void QORVIS_set_identity(const std::string& name, const std::string& window_class);
const std::string& QORVIS_application_name();
const std::string& QORVIS_window_class();
