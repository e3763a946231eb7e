#pragma once
// The toolkit's frame on a framework window: the one path by which a window's widget tree is
// updated, laid out, drawn and given its idle pass. The program's draw step and every other
// host of a widget tree (the gallery) call it, so input, focus, timers and drawing meet the
// tree the same way everywhere. Main thread, with the window's context current.
class talvor_window;

// Runs GUI_update_frame over the window's layout bounds (the root widget is laid out to them),
// draws the root controller's tree under a projection of those bounds, then runs GUI_idle. On
// the main window while pop-out windows exist, the tree is laid out over every window's bounds
// and each pop-out is drawn and shown first; the main window is current again afterwards.
// Nothing is drawn without a root controller; the timers and the idle pass still run.
void MACIBM_draw_widget_frame(talvor_window* window);
