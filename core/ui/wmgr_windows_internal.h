#pragma once
// What the window object asks of the window manager; not for other callers.
class talvor_window;

void wmgr_internal_add_window(talvor_window* window);
// Takes the window out of the list and the view map; the main window becomes current again.
void wmgr_internal_remove_window(talvor_window* window);
void wmgr_internal_set_current(talvor_window* window);
