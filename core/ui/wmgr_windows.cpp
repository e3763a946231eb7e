// The window manager.
//
// Sections: state and hooks; start and stop; creating and destroying windows; the current
// window and views; offscreen windows; layout and scale; pointer mapping; geometry queries;
// end of frame.
#include "core/ui/wmgr_windows.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/GUI/GUI_controller.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/wmgr_monitors.h"
#include "core/ui/wmgr_windows_internal.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

// ---- State and hooks ------------------------------------------------------------------------

MACIBM_screen_state_t MACIBM_screen_state;
// A flag and not a count: wmgr_on_media_inserted sets it to 1 however many discs arrive.
int wmgr_disc_inserted = 0;

namespace {

// Everything the window manager remembers between calls. It is emptied piece by piece in
// wmgr_init(0), in an order that matters, because GL objects have to go before their contexts.
struct wmgr_state {
    // In order of creation, and the front one is the main window. Windows enter and leave through
    // wmgr_internal_add_window and wmgr_internal_remove_window.
    std::vector<talvor_window*> windows;
    // The window whose context was last made current here; null before the first window and after
    // the current one is removed.
    talvor_window* current = nullptr;
    std::map<talvor_window*, wmgr_view_settings> views;
    // Owns the records, but their render targets are plain pointers that free_target must release
    // first.
    std::vector<std::unique_ptr<wmgr_offscreen_window>> offscreen;
    wmgr_pointer_state pointer;
    wmgr_capture_hook_fn capture_hook = nullptr;
    wmgr_show_dialog_fn show_dialog = nullptr;
    long frames_ended = 0;
    // 0 by 0 means that no start size was asked for.
    int start_size[2] = {0, 0};
    bool start_full = false;
    std::vector<QORVIS_window*> worker_contexts;  // freed with the windows
    // Makes a second stop do nothing, and must be set before a failed start can be unwound.
    bool started = false;
    bool close_waiting = false;  // a close that answered a question goes to the page behind it next
};
wmgr_state s;

// The largest interface scale whose smallest layout (800 x 600 units) a main window of that client
// size holds.
float ui_scale_fitting(int width, int height)
{
    // Both sides have to reach the limit, which is 800 x 600 times the scale: 1920 x 1080 misses
    // 1200 in height and gets 1.5.
    if (width >= 1600 && height >= 1200) return 2.0f;
    if (width >= 1200 && height >= 900) return 1.5f;
    return 1.0f;
}

// Runs the command through its whole life at once, as a key press and release would.
void run_quit_command()
{
    cmnd_mgr& m = cmnd_mgr::get();
    m.begin_command(cmnd_quit);
    m.continue_command(cmnd_quit);
    m.end_command(cmnd_quit);
}

// Static because wmgr_init hands over its address, which has to stay valid until the callbacks are
// taken back.
QORVIS_device_callbacks s_device_callbacks{nullptr, &wmgr_on_media_inserted, &wmgr_on_devices_changed};

// Worker contexts: made on the main thread beside the main window's, made current on the worker
// with a GL record of the worker's own, whose buffers go while that context is still current.
void* create_worker_context()
{
    talvor_window* main = wmgr_get_main_window();
    QORVIS_window* context = main ? QORVIS_create_shared_context(main->m_platform) : nullptr;
    // Kept here so that wmgr_init(0) can destroy it. A failure, including that of having no main
    // window, is reported and the caller gets null.
    if (context) s.worker_contexts.push_back(context);
    else OGL_report_worker_context_failure(g_ogl_caps);
    return context;
}

bool attach_worker_context(void* context)
{
    // A context means attach, null means detach; both run on the worker's own thread.
    if (context) {
        // The thread's GL record is made only once the context is current, so a failed switch
        // leaves nothing to undo.
        if (!QORVIS_make_current(static_cast<QORVIS_window*>(context))) return false;
        OGL_init_thread_context();
        return true;
    }
    OGL_destroy_thread_context();
    QORVIS_make_current(nullptr);
    QORVIS_thread_done();
    return true;
}

}  // namespace

int wmgr_worker_context_count() { return static_cast<int>(s.worker_contexts.size()); }

namespace {

void copy4(const int* from, int* to) { std::copy(from, from + 4, to); }

// Needs a current GL context. The pointer is cleared, so a second call for the same window does
// nothing.
void free_target(wmgr_offscreen_window& window)
{
    if (!window.target) return;
    window.target->release_textures();
    delete window.target;
    window.target = nullptr;
}

}  // namespace

void wmgr_set_show_dialog_hook(wmgr_show_dialog_fn fn) { s.show_dialog = fn; }
void wmgr_show_current_dialog()
{
    if (s.show_dialog) s.show_dialog(MACIBM_screen_state.dialog_id);
}

void wmgr_on_media_inserted(void*, const QORVIS_volume_record*) { wmgr_disc_inserted = 1; }
void wmgr_on_devices_changed(void*) {}

// ---- Start and stop -------------------------------------------------------------------------

bool wmgr_parse_monitor_bounds(const std::string& text, std::vector<int>& out)
{
    // Text that is not a number counts as 0, so only the number of values is checked:
    // "0,0,1920,1080" describes one monitor, while five values or an empty text are refused.
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return !out.empty() && out.size() % 4 == 0;
}

// Starts the window manager, or stops it when start is 0. A start returns false when the program
// has to run without a window, and by then it has undone what it set up; a stop returns true.
bool wmgr_init(int start)
{
    if (!start) {
        if (!s.started) return true;
        s.started = false;
        if (talvor_window* main = wmgr_get_main_window()) {
            // Render targets go while the main window's context is current.
            wmgr_make_window_current(main, false);
            for (auto& o : s.offscreen) free_target(*o);
            // Later windows first, each releasing its buffers under its own context.
            while (s.windows.size() > 1) delete s.windows.back();
            // Deleting the other windows can leave a different context current, so the main
            // window's is chosen again before the shared GL state is shut down.
            if (main->m_platform) QORVIS_make_current(main->m_platform);
            OGL_set_current_context(main->m_gl);
            OGL_shutdown();
            // OGL_shutdown ran with this record current, so the window lets go of it before it is
            // deleted.
            main->m_gl = nullptr;
            delete main;
        }
        // The records can go without a GL context now, as their targets were freed above.
        s.offscreen.clear();
        // The hooks go before the contexts, so that no worker asks for one while they are being
        // destroyed.
        UTL_set_worker_gl_hooks({});
        for (QORVIS_window* context : s.worker_contexts) QORVIS_destroy_window(context);
        s.worker_contexts.clear();
        s.views.clear();
        s.current = nullptr;
        // Drops the pointer to a function that would now have no window to answer with.
        OGL_set_window_source(nullptr);
        QORVIS_set_device_callbacks(nullptr);
        QORVIS_restore_mouse_trails();
        return true;
    }

    // The override is in place before the platform starts. Eight numbers describe two monitors; a
    // malformed list ends the program rather than starting on the wrong layout.
    if (g_command_line.has_option("--monitor_bounds")) {
        std::vector<int> bounds;
        if (!wmgr_parse_monitor_bounds(g_command_line.get_option("--monitor_bounds"), bounds)) {
            std::fputs("Error: --monitor_bounds needs to define 4 arguments per monitor.\n", stderr);
            std::exit(1);
        }
        QORVIS_set_monitor_bounds_override(static_cast<int>(bounds.size() / 4), bounds.data());
    }
    if (!QORVIS_init(0)) {
        UTL_log(UTL_LOG_WARNING, "WMG", "No display is available; running without a window.");
        return false;
    }
    // These drivers draw into memory that nobody sees.
    if (QORVIS_is_offscreen_driver()) {
        QORVIS_unregister_classes();
        UTL_log(UTL_LOG_WARNING, "WMG", "No display is available; running without a window.");
        return false;
    }
    UTL_log(UTL_LOG_INFO, "WMG", "Video driver: %s", QORVIS_video_driver().c_str());
    QORVIS_set_device_callbacks(&s_device_callbacks);
    // Hands the table back to itself, which changes nothing in it but installs the monitor source
    // that wmgr_load_window_records reads.
    wmgr_set_monitor_platform(wmgr_get_monitor_platform());
    OGL_set_window_source(&wmgr_get_current_platform_window);
    // Set before the windows are made: the unwinding below calls wmgr_init(0), which returns at
    // once when this is false.
    s.started = true;
    wmgr_start_windows();
    if (s.windows.empty()) {
        wmgr_init(0);
        QORVIS_unregister_classes();
        return false;
    }
    s.current = s.windows.front();
    // Comes last because a worker's context is shared with the main window's, which has to exist
    // by then.
    UTL_set_worker_gl_hooks({&create_worker_context, &attach_worker_context});
    return true;
}

// Makes sure that a window lands on the monitors, falling back to 800 x 600 near the origin, or to
// full screen if even that does not fit. Full-screen records pass unchanged.
void wmgr_validate_window_record(wmgr_window_settings& r)
{
    if (r.m_mode == wmgr_mode_fullscreen) return;
    // Each edge may lie on a different monitor, so a window that spans two of them passes: with
    // monitors at 0 to 1920 and 1920 to 3840, a frame from 1800 to 2200 is accepted. Right and
    // bottom edges may equal the monitor's end, being one past the last pixel.
    auto edges_inside = [](const QORVIS_rect& f) {
        bool in[4] = {false, false, false, false};
        for (int i = 0; i < wmgr_count_monitors(); ++i) {
            int m[4];
            if (!wmgr_get_monitor_rect(i, m)) continue;
            const int x = m[0], y = m[1], w = m[2], h = m[3];
            in[0] = in[0] || (f.left >= x && f.left < x + w);
            in[1] = in[1] || (f.top >= y && f.top < y + h);
            in[2] = in[2] || (f.right > x && f.right <= x + w);
            in[3] = in[3] || (f.bottom > y && f.bottom <= y + h);
        }
        return in[0] && in[1] && in[2] && in[3];
    };
    int* b = r.m_window_bounds;
    // The test uses the outer frame, borders and title bar included, because a client area that
    // just fits can still have its title bar off the screen. The second bound goes in as the
    // rectangle's top.
    QORVIS_rect frame = QORVIS_client_to_window_rect({b[0], b[1], b[2], b[3]}, QORVIS_STYLE_RESIZABLE);
    if (!edges_inside(frame)) {
        // Finds where the client area starts in a frame placed at the origin, then gives it
        // exactly 800 x 600; the frame computed from it thus keeps its title bar on the screen.
        QORVIS_rect client = QORVIS_window_to_client_rect({0, 0, 800, 600}, QORVIS_STYLE_RESIZABLE);
        client.right = client.left + 800;
        client.bottom = client.top + 600;
        frame = QORVIS_client_to_window_rect(client, QORVIS_STYLE_RESIZABLE);
        int m[4] = {0, 0, 0, 0};
        wmgr_get_monitor_rect(0, m);
        if (m[2] < frame.right - frame.left || m[3] < frame.bottom - frame.top) {
            r.m_mode = wmgr_mode_fullscreen;
            // The inner max keeps the upper limit from dropping below 0 when there are no
            // monitors, as std::clamp requires.
            r.m_monitor = std::clamp(r.m_monitor, 0, std::max(0, wmgr_count_monitors() - 1));
            if (m[2] < 800 || m[3] < 600) {
                r.m_x_res_full = 800;
                r.m_y_res_full = 600;
                wmgr_restore_screen_resolution(r, r.m_monitor);
            } else {
                r.m_x_res_full = r.m_y_res_full = 0;
            }
        }
    }
    // Back from frame to client area, since the record stores the latter.
    const QORVIS_rect client = QORVIS_window_to_client_rect(frame, QORVIS_STYLE_RESIZABLE);
    b[0] = client.left;
    b[1] = client.top;
    b[2] = client.right;
    b[3] = client.bottom;
}

// A full-screen request without a positive size is dropped, and wmgr_apply_start_window_size then
// changes nothing.
void wmgr_set_start_window_size(int width, int height, bool full_screen)
{
    s.start_size[0] = width;
    s.start_size[1] = height;
    s.start_full = full_screen && width > 0 && height > 0;
}

void wmgr_read_window_size_options()
{
    // Both options write the same setting, so with both present "--full", which comes second,
    // wins.
    for (const char* option : {"--window", "--full"}) {
        if (!g_command_line.has_option(option)) continue;
        const std::string value = g_command_line.get_option(option);
        int w = 0, h = 0;
        char end = 0;
        // The trailing %c catches leftovers: "1280x720" converts two items, "1280x720p" converts
        // three and is refused.
        if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
            UTL_log(UTL_LOG_WARNING, "WMG", "Ignoring %s=%s: the size must be <width>x<height>.", option,
                    value.c_str());
            continue;
        }
        // The third character tells "--full" from "--window".
        wmgr_set_start_window_size(w, h, option[2] == 'f');
    }
}

void wmgr_apply_start_window_size(wmgr_window_settings& r)
{
    const int w = s.start_size[0], h = s.start_size[1];
    if (w <= 0 || h <= 0) return;
    if (s.start_full) {
        r.m_mode = wmgr_mode_fullscreen;
        r.m_x_res_full = w;
        r.m_y_res_full = h;
        return;
    }
    // Centred on the record's monitor as the default window is: growing the default 800 x 600
    // rectangle from its centred corner pushed any larger size off the screen, and validation
    // then fell back to 800 x 600 although the size fitted.
    int m[4] = {0, 0, 0, 0};
    // A record may name a monitor that is gone; monitor 0 then serves instead. If that fails as
    // well, m stays zero and the window is centred on the origin.
    if (!wmgr_get_monitor_rect(r.m_monitor, m)) wmgr_get_monitor_rect(0, m);
    int* b = r.m_window_bounds;
    // On a 1920 x 1080 monitor at the origin, 1280 x 720 gives 320, 180, 1600, 900.
    b[0] = m[0] + (m[2] - w) / 2;
    b[1] = m[1] + (m[3] - h) / 2;
    b[2] = b[0] + w;
    b[3] = b[1] + h;
}

// Turns each record into a window. The order matters: a requested size can change the mode, the
// resolution is switched next, and validation then measures the monitors as they are after the
// switch.
void wmgr_start_windows()
{
    for (wmgr_window_record& rec : wmgr_load_window_records()) {
        wmgr_window_settings& st = rec.settings;
        wmgr_apply_start_window_size(st);
        if (st.m_monitor < 0 || st.m_monitor >= wmgr_count_monitors()) continue;
        wmgr_restore_screen_resolution(st, st.m_monitor);
        wmgr_validate_window_record(st);
        const int* bounds = st.m_mode == wmgr_mode_arbitrary ? st.m_arbitrary_bounds : st.m_window_bounds;
        talvor_window* w = wmgr_create_window(st.m_mode, st.m_usage, bounds, st.m_monitor, nullptr, 0, 800, 600, 0, 0,
                                              true, "");
        if (!w) continue;
        // The record's windowed bounds are kept beside the mode in use, so that a later return to
        // a window has a place to go.
        if (st.m_mode != wmgr_mode_window) copy4(st.m_window_bounds, w->m_window_bounds);
        if (st.m_mode != wmgr_mode_arbitrary) w->set_arbitrary_bounds(st.m_arbitrary_bounds);
        // Replaces the view that wmgr_create_window has just given the window.
        s.views[w] = rec.view;
        w->set_close_handler(&wmgr_quit_on_close, nullptr);
    }
    // Stays zero if the monitor cannot be read, which yields a scale of 1.
    int m[4] = {0, 0, 0, 0};
    wmgr_get_monitor_rect(0, m);
    // The desktop's density gives the scale for a window sized after it; a window whose size was
    // given ("--window", "--full", or 800 x 600 after validation) gets no more than a window its
    // user resizes to that size would, or a 2x layout is drawn in half the room it needs.
    float scale = wmgr_get_dpi_ui_scale(m[2], m[3]);
    if (const talvor_window* main = wmgr_get_main_window())
        scale = std::min(scale, ui_scale_fitting(main->m_width, main->m_height));
    wmgr_set_automatic_ui_scale(scale);
}

// ---- Creating and destroying windows --------------------------------------------------------

talvor_window* wmgr_create_window(wmgr_mode mode, wmgr_usage usage, const int bounds[4], int monitor, void* owner,
                                  int detached, int min_width, int min_height, int max_width, int max_height,
                                  bool resizable, const std::string& title)
{
    // Remembered because creating a window disturbs the current context, and the caller expects to
    // go on drawing where it was.
    talvor_window* previous = s.current;
    if (previous) OGL_reset_2d_state();
    // Looked up before the new window exists: without a main window yet, the new one gets index 0
    // and no window to share with; later ones get -1 and the main window.
    talvor_window* main = wmgr_get_main_window();
    auto* w = new talvor_window(main ? -1 : 0, bounds, monitor, mode, usage, min_width, min_height, max_width,
                                max_height, resizable, main, title);
    // On failure the window is deleted and the earlier one made current before the alert, so the
    // alert has a working context if there is one.
    if (!w->valid()) {
        delete w;
        if (previous) wmgr_make_window_current(previous, false);
        MACIBM_alert(TRN_translate("Talvor could not set up the graphics system. This could be because your monitor "
                                   "resolution is not at least 1280x768."),
                     TRN_translate("Or, it could be that your computer doesn't meet the system requirements, or you "
                                   "do not have OpenGL drivers, or you entered a bad resolution in Talvor."),
                     TRN_translate("You need at least 1GB of RAM, 256MB of VRAM, and OpenGL drivers for your video "
                                   "card."),
                     TRN_translate("You can try launching Talvor again, since it has now been set to default "
                                   "resolution."),
                     4, "core/ui/window_mgr", __LINE__);
        return nullptr;
    }
    w->m_owner = owner;
    w->m_detached = detached;
    // The owner and the detached flag must be set by now, because detached windows are laid out
    // far to the side.
    wmgr_layout_desktop();
    // A later window does not become current by being created; only the first one does, as nothing
    // else could be.
    if (previous) wmgr_make_window_current(previous, true);
    else wmgr_make_window_current(w, false);
    // A new window starts with a copy of the main window's view, and the very first one with the
    // defaults.
    if (!s.views.empty()) {
        talvor_window* first = wmgr_get_main_window();
        wmgr_view_settings copy = wmgr_view_of(first);
        s.views[w] = std::move(copy);
    } else {
        s.views[w] = wmgr_view_settings();
    }
    return w;
}

// The main window's object outlives such a request: it takes over the first other window that is
// not detached, and that window's object is deleted instead. Pointers to the main window stay
// valid while those to the heir do not. With no heir the request is ignored.
void wmgr_destroy_window(talvor_window* window)
{
    if (!window) return;
    if (window == wmgr_get_main_window()) {
        talvor_window* heir = nullptr;
        for (std::size_t i = 1; i < s.windows.size() && !heir; ++i)
            if (!s.windows[i]->m_detached) heir = s.windows[i];
        if (!heir) return;
        window->take_over(*heir);
        delete heir;
        return;
    }
    // Full-screen and arbitrary windows go back to window mode before they are deleted.
    if (window->m_mode != wmgr_mode_window) window->set_mode(wmgr_mode_window, false);
    delete window;
}

void wmgr_internal_add_window(talvor_window* window) { s.windows.push_back(window); }

// Forgets a window everywhere: list, view and current pointer, then lays out the rest. A window
// that is not listed changes nothing.
void wmgr_internal_remove_window(talvor_window* window)
{
    auto it = std::find(s.windows.begin(), s.windows.end(), window);
    if (it == s.windows.end()) return;
    s.windows.erase(it);
    s.views.erase(window);
    if (s.current == window) s.current = nullptr;
    wmgr_layout_desktop();
    // The main window goes on drawing: its context is current again.
    talvor_window* main = wmgr_get_main_window();
    // A third window that is current is left alone; only when the removed window or the main one
    // was current does the main window's context get bound again.
    if (main && main->m_platform && (!s.current || s.current == main)) wmgr_make_window_current(main, false);
}

const std::vector<talvor_window*>& wmgr_window_list() { return s.windows; }
int wmgr_count_windows() { return static_cast<int>(s.windows.size()); }
talvor_window* wmgr_get_window(int index)
{
    return index >= 0 && index < wmgr_count_windows() ? s.windows[static_cast<std::size_t>(index)] : nullptr;
}
talvor_window* wmgr_get_main_window() { return s.windows.empty() ? nullptr : s.windows.front(); }
// Gives the bounds of whichever window is passed, in layout units; a null window leaves out
// untouched.
void wmgr_get_main_window_bounds(talvor_window* window, int out[4])
{
    if (window) copy4(window->m_layout_bounds, out);
}

void wmgr_quit_on_close(talvor_window*, void*)
{
    // With no question open, the quit command runs straight away.
    if (!MACIBM_in_modal_frame()) {
        run_quit_command();
        return;
    }
    // A question is up, and the code that asked it waits inside its call: the question takes the
    // close as its own cancel or close, and the page gets the close once that call has returned.
    gui_widget_controller* top = GUI_get_root_controller();
    // Without a controller on top nobody can answer, which is treated like a question that has no
    // close answer.
    const gui_close_taken taken = top ? top->answer_close() : gui_close_taken::not_taken;
    UTL_log(UTL_LOG_INFO, "WMGR", "The window's close answers the question on top (%s).",
            taken == gui_close_taken::not_taken  ? "it has no close answer"
            : taken == gui_close_taken::answered ? "the page gets the close next"
                                                 : "nothing more to do");
    if (taken != gui_close_taken::settled) s.close_waiting = true;
}

void wmgr_deliver_waiting_close()
{
    if (!s.close_waiting || MACIBM_in_modal_frame()) return;
    // Cleared before the command runs, so that a close arriving during it is kept for the next
    // call instead of being wiped.
    s.close_waiting = false;
    run_quit_command();
}

// ---- The current window and views -----------------------------------------------------------

talvor_window* wmgr_current_window() { return s.current; }
// Changes only the pointer; the GL context stays as it is, unlike with wmgr_make_window_current.
void wmgr_internal_set_current(talvor_window* window) { s.current = window; }

QORVIS_window* wmgr_get_current_platform_window() { return s.current ? s.current->m_platform : nullptr; }

// Points all drawing at a window. The order counts: an optional reset while the old context is
// still bound, then the new context and its GL record, then the frame size, and the projection
// after that. A null window or one without a platform window changes nothing.
void wmgr_make_window_current(talvor_window* window, bool reset_first)
{
    if (!window || !window->m_platform) return;
    if (reset_first) OGL_reset_2d_state();
    QORVIS_make_current(window->m_platform);
    if (window->m_gl) window->m_gl->make_current();
    OGL_ui_frame.window_width = window->m_width;
    OGL_ui_frame.window_height = window->m_height;
    OGL_setup_ui_projection();
    OGL_reset_2d_state();
    // A detached window leaves the UI frame as it was, so the shared interface layout does not
    // follow its size.
    if (!window->m_detached) OGL_reset_ui_frame();
    s.current = window;
}

// Adds a default view when the window has none, so asking also stores. The reference stays valid
// until the window's entry is erased, even as other windows come and go.
wmgr_view_settings& wmgr_view_of(talvor_window* window) { return s.views[window]; }

wmgr_view_settings* wmgr_get_current_view_settings()
{
    // Settings can be read and written before a window exists; they then go to the shared default
    // record.
    if (!s.current) return &wmgr_default_view_settings;
    return &s.views[s.current];
}

// ---- Offscreen windows ----------------------------------------------------------------------

wmgr_offscreen_window* wmgr_create_offscreen_window(int width, int height, const std::string& name)
{
    // Needs a current GL context, since the render target is created at once.
    auto w = std::make_unique<wmgr_offscreen_window>();
    w->width = width;
    w->height = height;
    w->name = "vr-" + name;
    w->target = new OGL_fbo(OGL_fbo_offscreen_format, OGL_fbo_own_depth, width, height, 1, w->name);
    w->target->realize();
    // The target holds sRGB values that are shown as they are.
    const char* ext = g_ogl_caps.extensions;
    if (ext && std::strstr(ext, "GL_EXT_texture_sRGB_decode")) {
        // The parameter applies to the bound texture, so the target's colour texture is bound
        // first.
        w->target->bind_color_texture(0);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    }
    s.offscreen.push_back(std::move(w));
    wmgr_layout_desktop();
    // The list owns the window through a pointer, so this address holds while the list grows,
    // until wmgr_destroy_offscreen_window.
    return s.offscreen.back().get();
}

void wmgr_destroy_offscreen_window(wmgr_offscreen_window* window)
{
    // Compared by address only, so null or an already destroyed window is simply not found.
    auto it = std::find_if(s.offscreen.begin(), s.offscreen.end(), [&](const auto& p) { return p.get() == window; });
    if (it == s.offscreen.end()) return;
    free_target(**it);
    s.offscreen.erase(it);
    // The remaining offscreen windows move left to close the gap.
    wmgr_layout_desktop();
}

void wmgr_offscreen_window_get_bounds(const wmgr_offscreen_window* window, int out[4])
{
    if (window) copy4(window->layout_bounds, out);
}

void wmgr_offscreen_window_set_size(wmgr_offscreen_window* window, int width, int height)
{
    // An unchanged size returns early, which spares the target a resize and the desktop a new
    // layout.
    if (!window || (window->width == width && window->height == height)) return;
    window->width = width;
    window->height = height;
    if (window->target) window->target->set_size(width, height, 1);
    wmgr_layout_desktop();
}

// ---- Layout and scale -----------------------------------------------------------------------

void wmgr_compute_layout(std::vector<wmgr_layout_item>& windows, std::vector<wmgr_layout_item>& offscreen, float scale)
{
    // Right edge of everything placed so far, in pixels. A window moved here overlaps none of the
    // earlier ones, so a single move is enough.
    int x = 0;
    std::vector<const int*> placed;
    for (wmgr_layout_item& item : windows) {
        int r[4];
        // Ordinary windows are laid out from 0, 0 wherever they stand on the screen; the other
        // modes keep their screen rectangle.
        if (item.mode == wmgr_mode_window) {
            r[0] = 0;
            r[1] = 0;
            r[2] = item.rect[2] - item.rect[0];
            r[3] = item.rect[3] - item.rect[1];
            // Puts detached windows far to the right of the shared desktop, and whatever is placed
            // at x afterwards follows beyond them.
            if (item.detached) {
                r[0] += 100000;
                r[2] += 100000;
            }
        } else {
            copy4(item.rect, r);
        }
        for (const int* p : placed) {
            // Touching edges do not count as overlap. After a 1280 x 720 main window, an 800 x 600
            // one would also start at 0, so it moves to 1280 through 2080.
            if (r[0] < p[2] && p[0] < r[2] && r[1] < p[3] && p[1] < r[3]) {
                const int w = r[2] - r[0], h = r[3] - r[1];
                r[0] = x;
                r[1] = 0;
                r[2] = x + w;
                r[3] = h;
                break;
            }
        }
        x = std::max(x, r[2]);
        copy4(r, item.layout);
        // Keeps the address of the item's own layout, so the list must not be resized while this
        // loop runs.
        placed.push_back(item.layout);
    }
    for (wmgr_layout_item& item : offscreen) {
        // For offscreen items rect[2] and rect[3] are a width and a height, not edges.
        const int w = item.rect[2], h = item.rect[3];
        item.layout[0] = x;
        item.layout[1] = 0;
        item.layout[2] = x + w;
        item.layout[3] = h;
        x += w;
    }
    // Scaling comes after all placing, so the overlap tests work in pixels. At scale 2 the window
    // at 1280 through 2080 becomes 640 through 1040; fractions are cut off towards zero.
    if (scale <= 0) scale = 1.0f;
    for (auto* list : {&windows, &offscreen})
        for (wmgr_layout_item& item : *list)
            for (int& v : item.layout) v = static_cast<int>(static_cast<float>(v) / scale);
}

// Collects the sizes, has wmgr_compute_layout place them, and writes the results back by index. It
// must run after a change in the set of windows, their sizes or the scale, or the pointer mapping
// and the searches work with old bounds.
void wmgr_layout_desktop()
{
    std::vector<wmgr_layout_item> windows(s.windows.size()), offscreen(s.offscreen.size());
    for (std::size_t i = 0; i < s.windows.size(); ++i) {
        talvor_window* w = s.windows[i];
        windows[i].mode = w->m_mode;
        windows[i].detached = w->m_detached;
        if (w->m_mode == wmgr_mode_window) {
            copy4(w->m_window_bounds, windows[i].rect);
        } else if (w->m_mode == wmgr_mode_fullscreen && w->m_platform) {
            // A full-screen window is measured as it really is on the screen, not from its stored
            // bounds.
            const QORVIS_rect c = QORVIS_get_window_rect(w->m_platform);
            const int r[4] = {c.left, c.top, c.right, c.bottom};
            copy4(r, windows[i].rect);
        } else {
            w->screen_rect(windows[i].rect);
        }
    }
    for (std::size_t i = 0; i < s.offscreen.size(); ++i) {
        offscreen[i].rect[2] = s.offscreen[i]->width;
        offscreen[i].rect[3] = s.offscreen[i]->height;
    }
    wmgr_compute_layout(windows, offscreen, wmgr_get_ui_scale());
    for (std::size_t i = 0; i < s.windows.size(); ++i) copy4(windows[i].layout, s.windows[i]->m_layout_bounds);
    for (std::size_t i = 0; i < s.offscreen.size(); ++i) copy4(offscreen[i].layout, s.offscreen[i]->layout_bounds);
}

float wmgr_get_ui_scale()
{
    // A scale that has been set explicitly takes precedence over the automatic one.
    return MACIBM_screen_state.ui_scale ? *MACIBM_screen_state.ui_scale : MACIBM_screen_state.automatic_scale;
}

void wmgr_set_automatic_ui_scale(float scale)
{
    // An unchanged scale needs neither a log line nor a new layout.
    if (MACIBM_screen_state.automatic_scale == scale) return;
    MACIBM_screen_state.automatic_scale = scale;
    // Support reads from the log which interface size the desktop's density and the window gave.
    UTL_log(UTL_LOG_INFO, "WMG", "Interface scale: %g", static_cast<double>(scale));
    wmgr_layout_desktop();
}

void wmgr_set_ui_scale_for_size(int width, int height)
{
    // A window without an area, as when minimised, says nothing about the room it has, so the old
    // scale stays.
    if (width == 0 || height == 0) return;
    MACIBM_screen_state.screen_width = width;
    MACIBM_screen_state.screen_height = height;
    const float candidate = ui_scale_fitting(width, height);
    // Acts only when the scale in use is too large for the window. From scale 2, shrinking to 1280
    // x 950 gives 1.5, and enlarging the window again does not bring 2 back.
    if (wmgr_get_ui_scale() > candidate && MACIBM_screen_state.automatic_scale != candidate)
        wmgr_set_automatic_ui_scale(candidate);
    // The UI frame follows the main window only while it is the one being drawn.
    if (s.current && s.current == wmgr_get_main_window()) {
        OGL_ui_frame.window_width = width;
        OGL_ui_frame.window_height = height;
        OGL_reset_ui_frame();
    }
    // An open dialog is shown anew for the new size.
    wmgr_show_current_dialog();
}

// ---- Pointer mapping ------------------------------------------------------------------------

void wmgr_map_window_point(int width, int height, const int layout[4], int x, int y, float out[2])
{
    // Window y runs down from the top while layout y runs up, hence the start at T. For a 1280 x
    // 720 window with layout 0, 0, 640, 360 the point 320, 180 becomes 160, 270. A side of length
    // 0 yields the middle instead of a division by zero.
    const float L = static_cast<float>(layout[0]), B = static_cast<float>(layout[1]);
    const float R = static_cast<float>(layout[2]), T = static_cast<float>(layout[3]);
    out[0] = width == 0 ? (L + R) * 0.5f : L + (R - L) * static_cast<float>(x) / static_cast<float>(width);
    out[1] = height == 0 ? (B + T) * 0.5f : T + (B - T) * static_cast<float>(y) / static_cast<float>(height);
}

// Replaces x and y by layout units and records the pointer in two forms: whole layout units, and
// those units times the UI scale taken before rounding, so scaling does not enlarge the rounding
// error.
void wmgr_window_to_layout(QORVIS_window* platform, talvor_window* window, int& x, int& y)
{
    if (!window) return;
    float p[2];
    wmgr_map_window_point(window->m_width, window->m_height, window->m_layout_bounds, x, y, p);
    x = static_cast<int>(p[0]);
    y = static_cast<int>(p[1]);
    s.pointer.layout[0] = static_cast<float>(x);
    s.pointer.layout[1] = static_cast<float>(y);
    const float scale = wmgr_get_ui_scale();
    s.pointer.scaled[0] = p[0] * scale;
    s.pointer.scaled[1] = p[1] * scale;
    talvor_window* main = wmgr_get_main_window();
    // Only the main window's scaled position is taken relative to the dialog's origin.
    if (main && platform == main->m_platform) {
        s.pointer.scaled[0] -= MACIBM_screen_state.dialog_origin[0];
        s.pointer.scaled[1] -= MACIBM_screen_state.dialog_origin[1];
    }
}

wmgr_pointer_state& wmgr_get_pointer_state() { return s.pointer; }

// ---- Geometry queries -----------------------------------------------------------------------

void wmgr_union_window_bounds(bool include_all, int out[4])
{
    // The box starts from the main window's bounds rather than from zero, so the origin is not
    // drawn into it.
    talvor_window* main = wmgr_get_main_window();
    if (!main) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    copy4(main->m_layout_bounds, out);
    auto grow = [&](const int* b) {
        out[0] = std::min(out[0], b[0]);
        out[1] = std::min(out[1], b[1]);
        out[2] = std::max(out[2], b[2]);
        out[3] = std::max(out[3], b[3]);
    };
    // Detached windows sit 100000 pixels aside before scaling; counting them would stretch the
    // desktop across that gap, so they are added only on request.
    for (std::size_t i = 1; i < s.windows.size(); ++i)
        if (include_all || !s.windows[i]->m_detached) grow(s.windows[i]->m_layout_bounds);
    if (include_all)
        for (const auto& o : s.offscreen) grow(o->layout_bounds);
}

void wmgr_get_desktop_bounds(int out[4]) { wmgr_union_window_bounds(false, out); }
void wmgr_get_all_windows_bounds(int out[4]) { wmgr_union_window_bounds(true, out); }

bool wmgr_find_window_at_point(float x, float y, talvor_window** window, wmgr_offscreen_window** offscreen, int out[4])
{
    if (window) *window = nullptr;
    if (offscreen) *offscreen = nullptr;
    // The right and top edges belong to the neighbour, so a point on the border between two
    // windows is found in just one.
    auto holds = [&](const int* b) { return b[0] <= x && x < b[2] && b[1] <= y && y < b[3]; };
    // Windows are searched before offscreen windows. On a miss both pointers are null, while out
    // keeps its old content.
    for (talvor_window* w : s.windows) {
        if (!holds(w->m_layout_bounds)) continue;
        if (window) *window = w;
        if (out) copy4(w->m_layout_bounds, out);
        return true;
    }
    for (const auto& o : s.offscreen) {
        if (!holds(o->layout_bounds)) continue;
        if (offscreen) *offscreen = o.get();
        if (out) copy4(o->layout_bounds, out);
        return true;
    }
    return false;
}

bool wmgr_find_window_at_rect_center(const int rect[4], talvor_window** window, wmgr_offscreen_window** offscreen,
                                     int out[4])
{
    // Converted to float before adding, so that large coordinates cannot overflow an int.
    return wmgr_find_window_at_point((static_cast<float>(rect[0]) + static_cast<float>(rect[2])) * 0.5f,
                                     (static_cast<float>(rect[1]) + static_cast<float>(rect[3])) * 0.5f, window,
                                     offscreen, out);
}

bool wmgr_find_window_for_rect(const int rect[4], talvor_window** window, wmgr_offscreen_window** offscreen, int out[4])
{
    // The centre decides if it lies on a window, even when another window holds more of the
    // rectangle; the areas count only after a miss.
    if (wmgr_find_window_at_rect_center(rect, window, offscreen, out)) return true;
    // The corners may come in either order.
    const int x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
    const int y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
    auto area = [&](const int* b) {
        const long long w = std::max(0, std::min(x1, b[2]) - std::max(x0, b[0]));
        const long long h = std::max(0, std::min(y1, b[3]) - std::max(y0, b[1]));
        return w * h;
    };
    long long best = 0;
    for (talvor_window* w : s.windows) {
        const long long a = area(w->m_layout_bounds);
        // The best area carries over from the windows to the offscreen ones, so on a tie the
        // window found first stays. Starting at 0, a rectangle that touches nothing returns false.
        if (a <= best) continue;
        best = a;
        if (window) *window = w;
        if (offscreen) *offscreen = nullptr;
        if (out) copy4(w->m_layout_bounds, out);
    }
    for (const auto& o : s.offscreen) {
        const long long a = area(o->layout_bounds);
        if (a <= best) continue;
        best = a;
        if (window) *window = nullptr;
        if (offscreen) *offscreen = o.get();
        if (out) copy4(o->layout_bounds, out);
    }
    return best > 0;
}

bool wmgr_get_fullscreen_bounds_on_monitor(int monitor, int out[4])
{
    for (talvor_window* w : s.windows) {
        if (w->m_mode != wmgr_mode_fullscreen || w->m_monitor != monitor) continue;
        copy4(w->m_layout_bounds, out);
        return true;
    }
    return false;
}

// Picks the window that holds most of the rectangle and maps it linearly into that window's screen
// area. The corners must be in ascending order; a reversed rectangle overlaps nothing and returns
// false.
bool wmgr_layout_rect_to_screen(const int rect[4], int out[4])
{
    talvor_window* best = nullptr;
    long long best_area = 0;
    for (talvor_window* w : s.windows) {
        const int* b = w->m_layout_bounds;
        const long long iw = std::min(rect[2], b[2]) - std::max(rect[0], b[0]);
        const long long ih = std::min(rect[3], b[3]) - std::max(rect[1], b[1]);
        if (iw < 1 || ih < 1 || iw * ih <= best_area) continue;
        best_area = iw * ih;
        best = w;
    }
    if (!best) return false;
    int sr[4];
    best->screen_rect(sr);
    const int* b = best->m_layout_bounds;
    auto map = [](float v, float from0, float from1, float to0, float to1) {
        if (from1 == from0) return (to0 + to1) * 0.5f;
        const float t = to0 + (to1 - to0) * (v - from0) / (from1 - from0);
        // Parts that stick out of the chosen window are cut off at its edge.
        return std::clamp(t, std::min(to0, to1), std::max(to0, to1));
    };
    const float L = static_cast<float>(b[0]), B = static_cast<float>(b[1]);
    const float R = static_cast<float>(b[2]), T = static_cast<float>(b[3]);
    const float X0 = static_cast<float>(sr[0]), Y0 = static_cast<float>(sr[1]);
    const float X1 = static_cast<float>(sr[2]), Y1 = static_cast<float>(sr[3]);
    out[0] = static_cast<int>(map(static_cast<float>(rect[0]), L, R, X0, X1));
    // Layout y points up and screen y down, so the rectangle's upper layout edge gives the smaller
    // screen y. With layout 0, 0, 640, 360 on screen 100, 50, 1380, 770, the rectangle 160, 90,
    // 320, 270 becomes 420, 230, 740, 590.
    out[1] = static_cast<int>(map(static_cast<float>(rect[3]), B, T, Y1, Y0));
    out[2] = static_cast<int>(map(static_cast<float>(rect[2]), L, R, X0, X1));
    out[3] = static_cast<int>(map(static_cast<float>(rect[1]), B, T, Y1, Y0));
    return true;
}

// ---- End of frame ---------------------------------------------------------------------------

wmgr_capture_hook_fn wmgr_set_capture_hook(wmgr_capture_hook_fn fn)
{
    // The earlier hook is returned so that a caller can put it back when done.
    wmgr_capture_hook_fn previous = s.capture_hook;
    s.capture_hook = fn;
    return previous;
}

void wmgr_end_frame()
{
    talvor_window* main = wmgr_get_main_window();
    // Another window may have been drawn last; flushing, capture and swap all belong to the main
    // window's context.
    if (main && s.current != main) wmgr_make_window_current(main, true);
    // The frame's drawing ends here: queued geometry and text reach the picture before it is
    // captured, and the next frame starts with nothing recorded.
    if (main) OGL_batcher().flush_and_reset();
    // Runs before the swap, while the finished picture is still in the buffer being drawn, and
    // runs even without a window.
    if (s.capture_hook) s.capture_hook();
    if (main) {
        OGL_end_frame();
        // The clock's busy frame time leaves out what the frame spent waiting in the swap.
        xtim_class::get().m_swap_time += OGL_last_swap_seconds();
    }
    // Counted without a window too, so waiting for a number of frames also works there.
    ++s.frames_ended;
}

UTL_frame_participant wmgr_end_frame_participant()
{
    // Registers the end of the frame as the capture step of the frame loop; the lambda drops the
    // user pointer, as all state is kept here.
    return {"capture", UTL_FRAME_CAPTURE, [](void*) { wmgr_end_frame(); }, nullptr};
}

long wmgr_frames_ended() { return s.frames_ended; }
