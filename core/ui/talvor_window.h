#pragma once
// One operating-system window of the framework: its platform window and GL context, its GL state
// record, its placement (windowed, full screen, arbitrary) and its place in the desktop layout.
// The platform layer reaches the window only through the callback table it fills; every slot
// ends in one of the on_* handlers below. Main thread only.
//
// Where the handlers live:
//   talvor_window.cpp        construction, destruction, placement, swap, on_reshape, on_paint,
//                            on_close, on_maximize
//   talvor_window_input.cpp  on_mouse_*, on_key_*, on_activate (pointer and key input and the
//                            interaction replay hang off these)
#include "core/ui/talvor_window_input.h"
#include "core/ui/wmgr_prefs.h"
#include "platform/QORVIS_window.h"

#include <memory>
#include <string>

struct OGL_context;
class talvor_window;

// Called by the close slot with the window and the context given with it.
using wmgr_close_handler = void (*)(talvor_window* window, void* context);

class talvor_window {
public:
    // bounds: left, top, right, bottom of the client area in screen pixels (y down); they set
    // both the windowed and the arbitrary bounds. share: the window whose GL objects the new
    // context shares (the main window), null for the first window. max 0 = no limit.
    // The caller checks valid() afterwards (wmgr_create_window raises the alert).
    talvor_window(int first_window, const int bounds[4], int monitor, wmgr_mode mode, wmgr_usage usage, int min_width,
                  int min_height, int max_width, int max_height, bool resizable, talvor_window* share,
                  const std::string& name);
    virtual ~talvor_window();
    talvor_window(const talvor_window&) = delete;
    talvor_window& operator=(const talvor_window&) = delete;

    // False when the platform window could not be made.
    bool valid() const { return m_platform != nullptr; }
    bool is_main() const { return m_first_window == 0; }

    // ---- Placement (each re-lays out the desktop when it changes something) ----
    void set_mode(wmgr_mode mode, bool force);
    void set_window_bounds(const int rect[4]);
    void set_arbitrary_bounds(const int rect[4]);
    // -1 keeps the stored index (a full-screen window is moved onto it again).
    void set_monitor(int index);
    // Platform style 0 caption, 1 resizable frame, 2 borderless; keeps the windowed bounds.
    void set_style(int style);
    // Takes usage, owner, placement, close handler, view and pending replay of another window.
    void take_over(talvor_window& other);
    void set_close_handler(wmgr_close_handler handler, void* context);
    void get_owner(void** owner, int* detached) const;
    wmgr_usage get_usage() const { return m_usage; }

    // Ends the pass over this window: shows its back buffer and recycles its allocators. With
    // last set the main window becomes current again, otherwise no window is current.
    void swap_buffers(bool last);

    // The screen rectangle this window occupies in its mode (x0, y0, x1, y1, y down).
    void screen_rect(int out[4]) const;

    // ---- Callback handlers (slots 1..12) ----
    void on_mouse_down(int x, int y, int button);
    void on_mouse_up(int x, int y, int button);
    void on_mouse_move(int x, int y);
    void on_mouse_wheel(int x, int y, int axis, int clicks);
    void on_paint();
    void on_reshape(int screen_x, int screen_y, int width, int height);
    void on_activate();  // the platform's "deactivated" slot
    void on_key_down(int character, int key_code, int flags);
    void on_key_up(int character, int key_code, int flags);
    void on_close();
    void on_maximize();
    // Real moves are ignored while a replay runs; replayed ones are not.
    void handle_mouse_move(int x, int y, bool replayed);

    // ---- Fields ----
    QORVIS_window_callbacks m_callbacks{};
    int m_first_window = 0;       // 0 for the main window, -1 for every later one
    int m_window_bounds[4] = {};  // left, top, right, bottom (screen, y down)
    int m_monitor = 0;
    int m_arbitrary_bounds[4] = {};
    wmgr_mode m_mode = wmgr_mode_window;
    wmgr_usage m_usage = wmgr_usage_normal_visuals;
    int m_width = 0, m_height = 0;  // client size in pixels
    int m_layout_bounds[4] = {};    // left, bottom, right, top (layout units, y up)
    void* m_owner = nullptr;        // the controller that owns a pop-out
    int m_detached = 0;             // pop-outs stay out of the desktop
    wmgr_close_handler m_close_handler = nullptr;
    void* m_close_context = nullptr;
    QORVIS_window* m_platform = nullptr;
    OGL_context* m_gl = nullptr;          // the main thread's record for the main window
    int m_last_mouse[2] = {0, 0};         // last raw pointer position (window pixels)
    talvor_window_replay m_replay{this};  // recorded input of this window, and its replay

private:
    void destroy();
    std::unique_ptr<OGL_context> m_own_gl;  // later windows own theirs
};
