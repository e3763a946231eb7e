#pragma once
// The window manager: the ordered list of framework windows (the first is the main window), the
// desktop layout that puts them side by side in one layout space, the current window whose GL
// context is in use, the interface scale and the mapping of pointer positions into layout units.
// Main thread only.
#include "core/thread/UTL_app_sequence.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_prefs.h"

#include <string>
#include <vector>

class OGL_fbo;

// ---- Screen record ----

struct MACIBM_screen_state_t {
    float* ui_scale = &automatic_scale;  // the scale in use
    int dialog_id = 0;                   // the current framework dialog
    int screen_width = 0;                // the main window's client size (or the current window's while
    int screen_height = 0;               // a window is being drawn)
    float dialog_origin[2] = {0, 0};
    float dialog_width = 0, dialog_height = 0;
    float automatic_scale = 1.0f;
};
extern MACIBM_screen_state_t MACIBM_screen_state;

// Re-shows the current framework dialog (paint, scale changes). The dialogs install it; the
// default does nothing.
using wmgr_show_dialog_fn = void (*)(int dialog_id);
void wmgr_set_show_dialog_hook(wmgr_show_dialog_fn fn);
void wmgr_show_current_dialog();

// ---- Start and stop ----

// start 1: reads "--monitor_bounds" (a count not a multiple of four ends the program with
// exit 1), starts the window layer and creates the start-up windows. False when no display or
// no window could be had (the reason is in the log). Threads spawned with GL from then on get a
// context that shares the main window's objects. start 0: destroys every window (the main
// window last, after the graphics layer went down on it); the video layer itself stays up until
// its owner ends it (QORVIS_unregister_classes).
bool wmgr_init(int start);
// "--monitor_bounds" split at ","; false unless the count is a positive multiple of four.
bool wmgr_parse_monitor_bounds(const std::string& text, std::vector<int>& out);
// Creates the start-up windows from the window records.
void wmgr_start_windows();
// Tools (the gallery) ask for another client size of the start-up window; 0 x 0 = the records'.
// With full_screen the start-up window covers its monitor, switched to that resolution.
void wmgr_set_start_window_size(int width, int height, bool full_screen = false);
// "--window=WxH" or "--full=WxH" from the command line, read before the windows start ("--full"
// wins when both are given); a value that is not two positive numbers is logged and ignored.
void wmgr_read_window_size_options();
// Gives a record the size asked for above, centred on its monitor (monitor 0 when it has none);
// nothing while no size is asked for. Validation still judges the result.
void wmgr_apply_start_window_size(wmgr_window_settings& record);
// A windowed record whose frame edges fall outside every monitor becomes an 800 x 600 client
// area at the origin, or full screen when monitor 0 is too small for that.
void wmgr_validate_window_record(wmgr_window_settings& record);

// Raised when a medium holding the disc marker is mounted; the installer's screens clear it.
extern int wmgr_disc_inserted;
struct QORVIS_volume_record;
void wmgr_on_media_inserted(void* context, const QORVIS_volume_record* volume);
void wmgr_on_devices_changed(void* context);

// ---- Windows ----

// Makes a window; null (after the graphics alert) when the platform refuses. Restores the
// context that was current before.
talvor_window* wmgr_create_window(wmgr_mode mode, wmgr_usage usage, const int bounds[4], int monitor, void* owner,
                                  int detached, int min_width, int min_height, int max_width, int max_height,
                                  bool resizable, const std::string& title);
// The only way windows go. The main window hands its role to the first later attached window
// (or stays when there is none).
void wmgr_destroy_window(talvor_window* window);

const std::vector<talvor_window*>& wmgr_window_list();
int wmgr_count_windows();
talvor_window* wmgr_get_window(int index);
talvor_window* wmgr_get_main_window();
void wmgr_get_main_window_bounds(talvor_window* window, int out[4]);

talvor_window* wmgr_current_window();
QORVIS_window* wmgr_get_current_platform_window();
void wmgr_make_window_current(talvor_window* window, bool reset_first);
// The closing handler of the start-up windows: runs the quit command once. While a modal question
// is up, the question answers it as its cancel or close does, and the quit command waits for
// wmgr_deliver_waiting_close (unless the question was the page's own answer to a close).
void wmgr_quit_on_close(talvor_window* window, void* context);
// Runs a close that waited for a question, once no modal frame is drawing.
void wmgr_deliver_waiting_close();

// The view record of the current window (made with the defaults on first use); the static
// default record while no window exists.
wmgr_view_settings* wmgr_get_current_view_settings();
wmgr_view_settings& wmgr_view_of(talvor_window* window);

// ---- Offscreen (render-to-texture) windows ----

struct wmgr_offscreen_window {
    OGL_fbo* target = nullptr;  // made and freed by the two functions below
    int width = 0, height = 0;
    int layout_bounds[4] = {};
    unsigned char draw = 0;
    std::string name;
};
wmgr_offscreen_window* wmgr_create_offscreen_window(int width, int height, const std::string& name);
void wmgr_destroy_offscreen_window(wmgr_offscreen_window* window);
void wmgr_offscreen_window_get_bounds(const wmgr_offscreen_window* window, int out[4]);
void wmgr_offscreen_window_set_size(wmgr_offscreen_window* window, int width, int height);

// ---- Layout and geometry ----

void wmgr_layout_desktop();
// The layout itself: windows side by side from x = 0 (a window that overlaps one placed before
// moves to the right of everything), then the offscreen windows, all divided by the scale.
// rect: windows' screen rectangle in their mode (x0, y0, x1, y1); offscreen: width and height
// in rect[2] and rect[3].
struct wmgr_layout_item {
    wmgr_mode mode = wmgr_mode_window;
    int detached = 0;
    int rect[4] = {};
    int layout[4] = {};  // out: left, bottom, right, top
};
void wmgr_compute_layout(std::vector<wmgr_layout_item>& windows, std::vector<wmgr_layout_item>& offscreen, float scale);
float wmgr_get_ui_scale();
// Lowers the automatic scale for a new main-window size (2.0 from 1600 x 1200, 1.5 from
// 1200 x 900, else 1.0; never raises it) and re-shows the current dialog.
void wmgr_set_ui_scale_for_size(int width, int height);
// Sets the automatic scale outright and re-lays out when it changed.
void wmgr_set_automatic_ui_scale(float scale);

// Window pixels (origin top left) to layout units, in place; also stores the layout and scaled
// pointer positions.
void wmgr_window_to_layout(QORVIS_window* platform, talvor_window* window, int& x, int& y);
// The mapping alone: a point of a width x height client area into layout bounds (left, bottom,
// right, top), single precision, not truncated.
void wmgr_map_window_point(int width, int height, const int layout[4], int x, int y, float out[2]);
struct wmgr_pointer_state {
    float layout[2] = {0, 0};
    float scaled[2] = {0, 0};
};
wmgr_pointer_state& wmgr_get_pointer_state();

void wmgr_union_window_bounds(bool include_all, int out[4]);
void wmgr_get_desktop_bounds(int out[4]);
void wmgr_get_all_windows_bounds(int out[4]);
// The window, else the offscreen window, whose layout bounds hold the point; its bounds in out.
bool wmgr_find_window_at_point(float x, float y, talvor_window** window, wmgr_offscreen_window** offscreen, int out[4]);
bool wmgr_find_window_at_rect_center(const int rect[4], talvor_window** window, wmgr_offscreen_window** offscreen,
                                     int out[4]);
bool wmgr_find_window_for_rect(const int rect[4], talvor_window** window, wmgr_offscreen_window** offscreen,
                               int out[4]);
bool wmgr_get_fullscreen_bounds_on_monitor(int monitor, int out[4]);
// A layout rectangle (left, bottom, right, top) to screen pixels (x0, y0, x1, y1, y down).
bool wmgr_layout_rect_to_screen(const int rect[4], int out[4]);

// ---- End of frame ----

// The frame-capture step: reads a requested screenshot from the back buffer (the capture side
// installs it; none by default), then shows the main window's frame. This is the one buffer swap
// of a frame; nothing else in the frame swaps.
using wmgr_capture_hook_fn = void (*)();
wmgr_capture_hook_fn wmgr_set_capture_hook(wmgr_capture_hook_fn fn);
void wmgr_end_frame();
// The frame participant "capture" (UTL_FRAME_CAPTURE) that runs wmgr_end_frame.
UTL_frame_participant wmgr_end_frame_participant();
// OpenGL contexts made for threads so far, each sharing the main window's objects.
int wmgr_worker_context_count();
// Counts wmgr_end_frame calls (one a frame).
long wmgr_frames_ended();
