#pragma once
// Operating-system windows with an OpenGL context, and the table of plain callbacks through
// which every window event reaches the window's owner. Main thread only (except make-current).
#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

// False only when the window library could find no device to show a window on: no display server
// named or listening (X, Wayland), no graphics card device, and no video driver asked for by name.
// Then a start of the video layer is known to fail, and the library need not be loaded to learn
// it (nor is it loaded to answer).
bool QORVIS_video_device_may_exist();

// The per-window callback table: 13 pointer-sized slots, slot 0 a context handed back first.
struct QORVIS_window_callbacks {
    void* context;                                                                      // 0
    void (*mouse_down)(void* context, std::uint16_t x, std::uint16_t y, int right);     // 1
    void (*mouse_up)(void* context, std::uint16_t x, std::uint16_t y, int right);       // 2
    void (*mouse_move)(void* context, std::uint16_t x, std::uint16_t y);                // 3
    void (*wheel)(void* context, int x, int y, int axis, int clicks);                   // 4
    void (*paint)(void* context);                                                       // 5
    void (*reshape)(void* context, int screen_x, int screen_y, int width, int height);  // 6
    void (*unused_7)(void* context);                                                    // 7 (never called)
    void (*deactivate)(void* context);                                                  // 8
    void (*key_down)(void* context, int character, int key_code, int flags);            // 9
    void (*key_up)(void* context, int character, int key_code, int flags);              // 10
    void (*close)(void* context);                                                       // 11
    void (*unused_12)(void* context);                                                   // 12 (never called)
};
static_assert(sizeof(QORVIS_window_callbacks) == 13 * sizeof(void*), "13 pointer-sized slots");

enum QORVIS_window_style : int {
    QORVIS_STYLE_CAPTION = 0,    // caption frame, fixed size
    QORVIS_STYLE_RESIZABLE = 1,  // overlapped, resizable
    QORVIS_STYLE_POPUP = 2,      // borderless pop-up
};

struct QORVIS_rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct QORVIS_window {
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;  // SDL_GLContext
    QORVIS_window_callbacks* callbacks = nullptr;
    int style = 0;
    int min_width = 0, min_height = 0;
    int max_width = 0, max_height = 0;  // used only when both are positive
};

// Starts the video layer once and stores the requested multisampling level
// (0 none, 1 two samples, 2 four, 3 eight, 4 sixteen). False when no display could be opened.
bool QORVIS_init(int fsaa_level);
bool QORVIS_register_classes();
// Ends the video layer; every window must have been destroyed.
void QORVIS_unregister_classes();
// Keeps the video layer, and the GL driver it loaded, to the end of the process whatever
// QORVIS_unregister_classes does: unloading the driver turns its kept allocations into leaks the
// leak checker cannot name. For tools that run under the sanitizers.
void QORVIS_hold_video_to_exit();

// A window whose client area is (x, y, width, height) with a compatibility-profile context,
// multisampled at the requested level or the next lower one that works; sharing GL objects
// with `share_with` when given. Null on failure (nothing is left behind).
QORVIS_window* QORVIS_create_gl_window(int x, int y, int width, int height, int min_width, int min_height,
                                       int max_width, int max_height, int style, QORVIS_window* share_with,
                                       const char* title);
// Worker threads get no GL context on this platform: always false, with the reason on stdout.
bool QORVIS_create_worker_window(void* share_context);
// A hidden window with a context that shares the GL objects of `share_with`, for another thread
// to make current (QORVIS_make_current). Made on the main thread, where the context that was
// current stays current; destroyed there too (QORVIS_destroy_window). Null on failure.
QORVIS_window* QORVIS_create_shared_context(QORVIS_window* share_with);
void QORVIS_destroy_window(QORVIS_window* window);

void QORVIS_window_set_callbacks(QORVIS_window* window, QORVIS_window_callbacks* callbacks);
// Null makes no context current on the calling thread.
bool QORVIS_make_current(QORVIS_window* window);
// A thread the window layer did not start, ending after it made a context current: frees what
// the layer keeps for the thread.
void QORVIS_thread_done();

QORVIS_rect QORVIS_client_to_window_rect(const QORVIS_rect& client, int style);
QORVIS_rect QORVIS_window_to_client_rect(const QORVIS_rect& window, int style);
// The client rectangle in screen coordinates.
QORVIS_rect QORVIS_get_window_rect(QORVIS_window* window);
void QORVIS_set_window_rect(QORVIS_window* window, const QORVIS_rect& client);
void QORVIS_set_window_style(QORVIS_window* window, int style);

void QORVIS_set_swap_interval(QORVIS_window* window, int interval);
void QORVIS_window_swap_buffers(QORVIS_window* window);

void QORVIS_set_window_title(QORVIS_window* window, const std::string& title);
// The window's icon (what the desktop shows in its task bar and switcher): 8-bit RGBA pixels,
// the top row first, rows packed.
void QORVIS_set_window_icon(QORVIS_window* window, const unsigned char* rgba, int width, int height);

// The video driver in use ("x11", "wayland", "offscreen", ...); "" before QORVIS_init.
std::string QORVIS_video_driver();
// True when windows are shown to nobody (an off-screen or dummy driver).
bool QORVIS_is_offscreen_driver();
// A GL entry point of the current context by name. Non-null for almost any name on this platform,
// so callers must know from the version and extensions whether it really exists.
void* QORVIS_gl_get_proc_address(const char* name);

int QORVIS_get_fsaa_level();
void QORVIS_set_fsaa_level(int level);

// The window procedure: hands one event to the callbacks of the window it belongs to.
void QORVIS_window_proc(const SDL_Event& event);
// The record of an SDL window created here, or null.
QORVIS_window* QORVIS_window_from_id(std::uint32_t window_id);
