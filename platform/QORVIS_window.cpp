/*
 * Starts SDL's video layer, makes windows with OpenGL contexts, and turns SDL events into calls on
 * a window's callbacks. QORVIS_init records the wanted multisampling level and starts the layer;
 * window creation then tries weaker and weaker context settings until one works, and keeps what
 * worked for shared contexts made later. A window made by QORVIS_create_gl_window carries a
 * pointer to its record, which QORVIS_window_proc looks up from an event's window id to reach the
 * callbacks. The file-wide state also holds the frame edges used to convert between client and
 * outer rectangles, and the guard against nested reshapes.
 */
#include "platform/QORVIS_window.h"

#include "platform/QORVIS_identity.h"
#include "platform/QORVIS_keyboard.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "core/types/UTL_log.h"

#include "platform/QORVIS_sdl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Key under which SDL keeps the record pointer of a window. Setting, looking up and clearing must
// use the same key, or events no longer find their record.
constexpr const char* k_window_data = "qorvis";

// The video layer's state. Main thread only.
struct video_state {
    // True while this code holds one counted start of SDL's video part, which
    // QORVIS_unregister_classes gives back.
    bool started = false;
    bool held_to_exit = false;  // a start of its own that is never ended (QORVIS_hold_video_to_exit)
    // Wish and result are kept apart: a window that had to settle for level 1 does not lower what
    // the next one asks for.
    int requested_fsaa = 0;
    int obtained_fsaa = 0;
    int obtained_form = 0;  // index into k_forms of the last window made
    int reshape_depth = 0;  // reshape callbacks under way: one never runs inside another
    // Frame edges per style, learnt from live windows (zero without a window manager).
    QORVIS_rect frame_edges[3];
};
video_state s_video;

// Context forms tried in order: the wanted one first, then what an older driver can give.
struct context_form {
    bool version_45;
    bool srgb;
};
// The second form gives up the version request, the third also gives up sRGB.
// QORVIS_create_gl_window stores the index of the one that worked, so the order is also the
// meaning of obtained_form.
constexpr context_form k_forms[] = {{true, true}, {false, true}, {false, false}};
// Indexed by multisampling level: level 3 asks for 8 samples, level 0 for none. A level must
// therefore lie within 0 to 4.
constexpr int k_samples_of_level[] = {0, 2, 4, 8, 16};

// Describes the next window and context to SDL. SDL reads most of these values while it makes the
// window, so this has to run before SDL_CreateWindow and not merely before the context is made.
void set_attributes(const context_form& form, int level, bool share)
{
    // Clears what an earlier try left behind. Without it the 4.5 request of the first form would
    // still stand when the forms without a version are tried.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, form.srgb ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, level > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, k_samples_of_level[level]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    if (form.version_45) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    }
    // Sharing is with whichever context is current when the new one is made, so the caller must
    // make the right one current first.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
}

Uint32 flags_of_style(int style)
{
    switch (style) {
    case QORVIS_STYLE_RESIZABLE: return SDL_WINDOW_RESIZABLE;
    case QORVIS_STYLE_POPUP: return SDL_WINDOW_BORDERLESS;
    default: return 0;
    }
}

// Records the frame thickness for the window's style. Pop-up windows have no frame and are
// skipped, so their edges stay zero; when SDL cannot tell, the values learnt earlier remain.
void learn_frame_edges(QORVIS_window* rec)
{
    if (rec->style == QORVIS_STYLE_POPUP) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL answers in the order top, left, bottom, right, while the rectangle is filled as left,
    // top, right, bottom.
    if (SDL_GetWindowBordersSize(rec->window, &top, &left, &bottom, &right) == 0)
        s_video.frame_edges[rec->style] = {left, top, right, bottom};
}

// Keeps a mouse position inside the window before it is narrowed to 16 bits. With an extent of
// 800, -5 becomes 0 and 900 becomes 799; unclamped, -5 would wrap to 65531. An extent of 0 gives
// 0.
std::uint16_t clamp_coordinate(int value, int extent)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, std::clamp(extent - 1, 0, 65535)));
}

// Passes position and size to the reshape callback. A reshape that arrives while another is under
// way, for whichever window, is dropped and not queued; so is one after a quit request.
void deliver_reshape(QORVIS_window* rec, int width, int height)
{
    if (QORVIS_quit_requested() || s_video.reshape_depth > 0 || !rec->callbacks || !rec->callbacks->reshape) return;
    // A minimized or empty window has no usable drawing area, so the owner keeps the last size it
    // was told.
    if (width <= 0 || height <= 0 || (SDL_GetWindowFlags(rec->window) & SDL_WINDOW_MINIMIZED)) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(rec->window, &x, &y);
    ++s_video.reshape_depth;
    // The record is not read again after this call; only the file-wide depth is put back.
    rec->callbacks->reshape(rec->callbacks->context, x, y, width, height);
    --s_video.reshape_depth;
}

void handle_window_event(QORVIS_window* rec, const SDL_WindowEvent& ev)
{
    QORVIS_window_callbacks* cb = rec->callbacks;
    switch (ev.event) {
    // A move event carries only the new position, so the unchanged size is asked for to make a
    // full reshape call.
    case SDL_WINDOWEVENT_MOVED: {
        int w = 0, h = 0;
        SDL_GetWindowSize(rec->window, &w, &h);
        deliver_reshape(rec, w, h);
        break;
    }
    // SDL sends this for size changes by the user and by the program alike.
    // SDL_WINDOWEVENT_RESIZED comes in addition to it for the user's, so handling both would
    // reshape twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED: deliver_reshape(rec, ev.data1, ev.data2); break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (cb && cb->paint) cb->paint(cb->context);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (cb && cb->deactivate) cb->deactivate(cb->context);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The title-bar button goes to the owner; without one the program ends.
        if (cb && cb->close) cb->close(cb->context);
        else QORVIS_request_quit();
        break;
    default: break;
    }
}

}  // namespace

// Starts the video layer once; later calls return true at once until QORVIS_unregister_classes.
// False means no window can be made. QORVIS_create_gl_window calls it too, so a start that failed
// is tried again there.
bool QORVIS_register_classes()
{
    if (s_video.started) return true;
    // Without any device to show a window on, the start would fail; loading the window layer's
    // library (and all it brings) to learn that is most of a headless run's start-up.
    if (!QORVIS_sdl_loaded() && !QORVIS_video_device_may_exist()) {
        // Not an error: a run without a display is a supported, unattended mode, which the
        // window manager reports once.
        UTL_log(UTL_LOG_DEBUG, "QORVIS", "No video device to start the video layer on.");
        return false;
    }
    // Closing the last window must reach the close callback, not end the program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The library takes the windows' class from the environment as its video part starts, and
    // only then: the variables are there for that moment only, so that no program this one
    // starts (the simulator) inherits the class.
    const std::string& window_class = QORVIS_window_class();
    static constexpr const char* k_class_variables[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
    // Copies of the old values, since the setenv below may invalidate the pointer getenv returned.
    // An empty optional means the variable was not set and has to be removed again, not set to an
    // empty text.
    std::optional<std::string> before[2];
    if (!window_class.empty()) {
        for (int i = 0; i < 2; ++i) {
            if (const char* value = std::getenv(k_class_variables[i])) before[i] = value;
            setenv(k_class_variables[i], window_class.c_str(), 1);
        }
    }
    const int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The environment is put back before the result is looked at, so a failed start restores it as
    // well.
    if (!window_class.empty()) {
        for (int i = 0; i < 2; ++i) {
            if (before[i]) setenv(k_class_variables[i], before[i]->c_str(), 1);
            else unsetenv(k_class_variables[i]);
        }
    }
    if (video != 0) {
        UTL_log(UTL_LOG_WARNING, "QORVIS", "Could not start the video layer (%s); running without a window.",
                SDL_GetError());
        return false;
    }
    s_video.started = true;
    QORVIS_apply_display_lost_handler();
    // Characters come from text events, which must stay on for every window.
    SDL_StartTextInput();
    return true;
}

// Gives back one start only. SDL counts starts per subsystem, so the video part stays up if
// QORVIS_hold_video_to_exit took another.
void QORVIS_unregister_classes()
{
    if (!s_video.started) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_video.started = false;
}

// Takes a second counted start, at most once, so that QORVIS_unregister_classes no longer shuts
// the video part down. It does nothing before the layer has started; a failed attempt leaves the
// flag false and can be repeated.
void QORVIS_hold_video_to_exit()
{
    if (s_video.held_to_exit || !s_video.started) return;
    s_video.held_to_exit = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void QORVIS_set_window_title(QORVIS_window* window, const std::string& title)
{
    if (window && window->window) SDL_SetWindowTitle(window->window, title.c_str());
}

// Expects tightly packed rows of width x 4 bytes in the order red, green, blue, alpha, top row
// first. The pixels need to last only for the duration of the call.
void QORVIS_set_window_icon(QORVIS_window* window, const unsigned char* rgba, int width, int height)
{
    if (!window || !window->window || !rgba || width <= 0 || height <= 0) return;
    // SDL copies the pixels into the window's property; the surface only lends them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window->window, surface);
    SDL_FreeSurface(surface);
}

// Empty while no video driver is running, which also makes QORVIS_is_offscreen_driver answer false
// at that time.
std::string QORVIS_video_driver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "";
}

bool QORVIS_is_offscreen_driver()
{
    const std::string driver = QORVIS_video_driver();
    return driver == "offscreen" || driver == "dummy";
}

void* QORVIS_gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

// The level is clamped to the range of k_samples_of_level: 7 becomes 4, -1 becomes 0. It is stored
// even when the layer cannot start and false is returned.
bool QORVIS_init(int fsaa_level)
{
    s_video.requested_fsaa = std::clamp(fsaa_level, 0, 4);
    QORVIS_save_mouse_trails();
    return QORVIS_register_classes();
}

// Returns a shown window whose context is current on the calling thread, or null. The caller owns
// the record and ends it with QORVIS_destroy_window.
QORVIS_window* QORVIS_create_gl_window(int x, int y, int width, int height, int min_width, int min_height,
                                       int max_width, int max_height, int style, QORVIS_window* share_with,
                                       const char* title)
{
    if (!QORVIS_register_classes()) return nullptr;
    auto rec = std::make_unique<QORVIS_window>();
    // The style indexes frame_edges, which has three entries, so an outside value is pulled to the
    // nearest valid one.
    rec->style = std::clamp(style, 0, 2);
    rec->min_width = min_width;
    rec->min_height = min_height;
    rec->max_width = max_width;
    rec->max_height = max_height;
    const char* name = (title && *title) ? title : QORVIS_application_name().c_str();
    bool share = share_with && share_with->window && share_with->gl_context;

    // On X11 the visual is fixed when the window is made, so every try makes a new window.
    for (const context_form& form : k_forms) {
        // All levels of one form are tried before the next form. With level 2 requested, the 4.5
        // form runs through levels 2, 1 and 0 first, so losing multisampling is preferred to
        // losing the version. That makes nine tries at most.
        for (int level = s_video.requested_fsaa; level >= 0 && !rec->gl_context; --level) {
            // Repeated for each try, because the share attribute refers to the context current at
            // that moment.
            if (share) SDL_GL_MakeCurrent(share_with->window, share_with->gl_context);
            else SDL_GL_MakeCurrent(nullptr, nullptr);
            set_attributes(form, level, share);
            SDL_Window* win = SDL_CreateWindow(name, x, y, width, height,
                                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | flags_of_style(rec->style));
            if (!win) continue;
            SDL_GLContext ctx = SDL_GL_CreateContext(win);
            if (!ctx) {
                SDL_DestroyWindow(win);
                continue;
            }
            rec->window = win;
            rec->gl_context = ctx;
            s_video.obtained_fsaa = level;
            // The loop variable is a reference into k_forms, so the pointer difference is the
            // index. Iterating by value would break this.
            s_video.obtained_form = static_cast<int>(&form - k_forms);
            UTL_log(UTL_LOG_INFO, "QORVIS", "OpenGL window: multisampling level %d, %s, %s", level,
                    form.version_45 ? "version 4.5 requested" : "no version requested",
                    form.srgb ? "sRGB-capable" : "without sRGB");
        }
        if (rec->gl_context) break;
    }
    // Keeps these settings from leaking into the next window made elsewhere.
    SDL_GL_ResetAttributes();
    if (!rec->gl_context) {
        UTL_log(UTL_LOG_ERROR, "QORVIS", "Could not create an OpenGL window: %s", SDL_GetError());
        if (share) SDL_GL_MakeCurrent(share_with->window, share_with->gl_context);
        return nullptr;
    }

    // One positive minimum is enough; the missing one becomes 1, because SDL rejects sizes below
    // 1. A minimum of 640 by 0 is set as 640 by 1. The maximum below needs both values.
    if (min_width > 0 || min_height > 0)
        SDL_SetWindowMinimumSize(rec->window, std::max(min_width, 1), std::max(min_height, 1));
    if (max_width >= 1 && max_height > 0) SDL_SetWindowMaximumSize(rec->window, max_width, max_height);
    // SDL keeps the bare address, so the record must stay where it is on the heap until
    // QORVIS_destroy_window clears the entry.
    SDL_SetWindowData(rec->window, k_window_data, rec.get());
    SDL_ShowWindow(rec->window);
    if (SDL_GL_MakeCurrent(rec->window, rec->gl_context) != 0) {
        UTL_log(UTL_LOG_ERROR, "QORVIS", "Could not make the OpenGL context current: %s", SDL_GetError());
        SDL_GL_DeleteContext(rec->gl_context);
        SDL_DestroyWindow(rec->window);
        return nullptr;
    }
    // Asked only after the window is shown, since a hidden window need not have a frame yet.
    learn_frame_edges(rec.get());
    QORVIS_update_popup_list(rec.get(), rec->style);
    return rec.release();
}

// Makes a context that shares objects with the given window's, on a hidden 1 x 1 window of its
// own. It asks once for the recorded form and level, with no weaker fallback. The window gets no
// record pointer, so QORVIS_window_proc drops its events.
QORVIS_window* QORVIS_create_shared_context(QORVIS_window* share_with)
{
    if (!share_with || !share_with->window || !share_with->gl_context) return nullptr;
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    // The share flag shares with the context current at creation.
    SDL_GL_MakeCurrent(share_with->window, share_with->gl_context);
    set_attributes(k_forms[s_video.obtained_form], s_video.obtained_fsaa, true);
    SDL_Window* win = SDL_CreateWindow("worker", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    SDL_GL_ResetAttributes();
    // Creating a context makes it current here. Putting the previous one back lets the caller go
    // on drawing and leaves the new context free for another thread, as a context can be current
    // on only one thread at a time.
    SDL_GL_MakeCurrent(previous_window, previous_context);
    if (!ctx) {
        UTL_log(UTL_LOG_ERROR, "QORVIS", "Could not create a shared OpenGL context: %s", SDL_GetError());
        if (win) SDL_DestroyWindow(win);
        return nullptr;
    }
    auto* rec = new QORVIS_window;
    rec->window = win;
    rec->gl_context = ctx;
    return rec;
}

bool QORVIS_create_worker_window(void*)
{
    std::printf("Failed to make worker window: %d\n", 0);
    return false;
}

// Takes the window off the pop-up list, then ends the context, the window and the record, in that
// order. Null is ignored.
void QORVIS_destroy_window(QORVIS_window* window)
{
    if (!window) return;
    QORVIS_forget_popup_window(window);
    // This sees only the calling thread's current context. One that is current on another thread
    // has to be released there first.
    if (window->gl_context && SDL_GL_GetCurrentContext() == window->gl_context) SDL_GL_MakeCurrent(nullptr, nullptr);
    if (window->gl_context) SDL_GL_DeleteContext(window->gl_context);
    if (window->window) {
        // Cleared before the record is deleted, so that no lookup by id can return a freed record.
        SDL_SetWindowData(window->window, k_window_data, nullptr);
        SDL_DestroyWindow(window->window);
    }
    delete window;
}

// Stores the pointer, not a copy: the callbacks must outlive the window or be replaced, with null
// if need be, before they go.
void QORVIS_window_set_callbacks(QORVIS_window* window, QORVIS_window_callbacks* callbacks)
{
    if (window) window->callbacks = callbacks;
}

// Null releases the calling thread's current context.
bool QORVIS_make_current(QORVIS_window* window)
{
    if (!window) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    return SDL_GL_MakeCurrent(window->window, window->gl_context) == 0;
}

void QORVIS_thread_done()
{
    // A thread of a process that never loaded the window layer holds nothing of it.
    if (QORVIS_sdl_loaded()) SDL_TLSCleanup();
}

// Grows a client rectangle by the edges learnt for the style. With edges of 4 left, 30 top, 4
// right and 4 bottom, (100, 100, 900, 700) becomes (96, 70, 904, 704). Until a window of that
// style has been shown the edges are zero and nothing changes; an unknown style also returns its
// input.
QORVIS_rect QORVIS_client_to_window_rect(const QORVIS_rect& client, int style)
{
    if (style < 0 || style > 2) return client;
    const QORVIS_rect& e = s_video.frame_edges[style];
    return {client.left - e.left, client.top - e.top, client.right + e.right, client.bottom + e.bottom};
}

QORVIS_rect QORVIS_window_to_client_rect(const QORVIS_rect& window, int style)
{
    if (style < 0 || style > 2) return window;
    const QORVIS_rect& e = s_video.frame_edges[style];
    return {window.left + e.left, window.top + e.top, window.right - e.right, window.bottom - e.bottom};
}

// Gives the client area, without the frame, as SDL does; right and bottom lie one past the last
// pixel. The window must not be null.
QORVIS_rect QORVIS_get_window_rect(QORVIS_window* window)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    return {x, y, x + w, y + h};
}

void QORVIS_set_window_rect(QORVIS_window* window, const QORVIS_rect& client)
{
    SDL_SetWindowPosition(window->window, client.left, client.top);
    SDL_SetWindowSize(window->window, client.right - client.left, client.bottom - client.top);
}

// Changes the frame of a live window. An unknown style or the one it already has is ignored, so
// the pop-up list is touched only on a real change.
void QORVIS_set_window_style(QORVIS_window* window, int style)
{
    if (!window || style == window->style || style < 0 || style > 2) return;
    QORVIS_update_popup_list(window, style);
    SDL_SetWindowBordered(window->window, style != QORVIS_STYLE_POPUP ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->window, style == QORVIS_STYLE_RESIZABLE ? SDL_TRUE : SDL_FALSE);
    SDL_ShowWindow(window->window);
    // Has to be set before the edges are learnt, which are filed under the record's style.
    window->style = style;
    learn_frame_edges(window);
}

void QORVIS_set_swap_interval(QORVIS_window* window, int interval)
{
    // SDL applies the interval to the current context, so a call for a window that is not current
    // would change another window's setting.
    if (!window || SDL_GL_GetCurrentContext() != window->gl_context) return;
    SDL_GL_SetSwapInterval(interval);  // -1 when the driver has no swap control: nothing to do
}

void QORVIS_window_swap_buffers(QORVIS_window* window)
{
    if (window) SDL_GL_SwapWindow(window->window);
}

int QORVIS_get_fsaa_level() { return s_video.obtained_fsaa; }
// Replaces the recorded number only; existing windows keep their samples.
// QORVIS_create_shared_context uses it as an index, so it must stay within 0 to 4.
void QORVIS_set_fsaa_level(int level) { s_video.obtained_fsaa = level; }

// Null for an id SDL does not know and for a window without a record pointer, such as a shared
// context's.
QORVIS_window* QORVIS_window_from_id(std::uint32_t window_id)
{
    SDL_Window* win = SDL_GetWindowFromID(window_id);
    return win ? static_cast<QORVIS_window*>(SDL_GetWindowData(win, k_window_data)) : nullptr;
}

void QORVIS_window_proc(const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {  // SIGINT, SIGTERM, the session ending
        QORVIS_request_quit();
        return;
    }
    // The window id sits in a different member of the event for each kind, so the type decides
    // which one may be read.
    QORVIS_window* rec = nullptr;
    switch (event.type) {
    case SDL_WINDOWEVENT: rec = QORVIS_window_from_id(event.window.windowID); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: rec = QORVIS_window_from_id(event.key.windowID); break;
    case SDL_TEXTINPUT: rec = QORVIS_window_from_id(event.text.windowID); break;
    case SDL_MOUSEMOTION: rec = QORVIS_window_from_id(event.motion.windowID); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: rec = QORVIS_window_from_id(event.button.windowID); break;
    case SDL_MOUSEWHEEL: rec = QORVIS_window_from_id(event.wheel.windowID); break;
    default: return;
    }
    if (!rec) return;
    // Handled before the test for callbacks, because closing a window that has none must still
    // request a quit.
    if (event.type == SDL_WINDOWEVENT) {
        handle_window_event(rec, event.window);
        return;
    }
    QORVIS_window_callbacks* cb = rec->callbacks;
    if (!cb) return;
    // The size is read afresh so that mouse positions are clamped to the window as it is now.
    int w = 0, h = 0;
    SDL_GetWindowSize(rec->window, &w, &h);
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: QORVIS_handle_key_message(event, cb); break;
    case SDL_TEXTINPUT: QORVIS_handle_text_input(event, cb); break;
    case SDL_MOUSEMOTION:
        if (cb->mouse_move)
            cb->mouse_move(cb->context, clamp_coordinate(event.motion.x, w), clamp_coordinate(event.motion.y, h));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = event.button;
        // Other buttons are dropped; the callback's last argument is 1 for right and 0 for left.
        if (b.button != SDL_BUTTON_LEFT && b.button != SDL_BUTTON_RIGHT) break;
        auto fn = event.type == SDL_MOUSEBUTTONDOWN ? cb->mouse_down : cb->mouse_up;
        if (fn)
            fn(cb->context, clamp_coordinate(b.x, w), clamp_coordinate(b.y, h), b.button == SDL_BUTTON_RIGHT ? 1 : 0);
        break;
    }
    case SDL_MOUSEWHEEL: {
        const SDL_MouseWheelEvent& wh = event.wheel;
        // With reversed scrolling SDL delivers negated values, so -2 flipped counts as 2. A purely
        // sideways movement gives 0 and is not passed on.
        int clicks = wh.direction == SDL_MOUSEWHEEL_FLIPPED ? -wh.y : wh.y;
        if (cb->wheel && clicks != 0) cb->wheel(cb->context, wh.mouseX, wh.mouseY, 0, clicks);
        break;
    }
    default: break;
    }
}
