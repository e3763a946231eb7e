#include "platform/QORVIS_main_loop.h"

#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"

#include "platform/QORVIS_sdl.h"
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {
// Whether the program is to stop, and why. Constant-initialised: the signal handler writes it.
struct run_state {
    // Written and read on the main thread only.
    int quit_requested = 0;
    // The number of the signal that asked the program to stop (0: none); the handler's only write.
    volatile std::sig_atomic_t stop_signal = 0;
    // A headless loop ended because of it.
    bool headless_stopped = false;
};
constinit run_state s_run;
void on_stop_signal(int signal) { s_run.stop_signal = signal; }

// The program's stop for a lost display, which whichever thread notices calls.
struct display_lost_handler {
    std::atomic<void (*)(void*)> stop{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<bool> entered{false};  // one thread is stopping the program
    std::thread::id main_thread;       // the one that set the handler
};
display_lost_handler s_display_lost;

// Xlib calls this when the connection to the X server breaks, on whichever thread noticed, and
// ends the process itself when it returns: after the program's own stop, end it here, without
// static destructors that other threads may still be using.
int on_display_lost(Display*)
{
    if (std::this_thread::get_id() != s_display_lost.main_thread) {
        // The main thread notices too on its next pass through the events, and the program's work
        // belongs to it: stopping here could race with its frame. Only a main thread that never
        // comes leaves the stop to this one.
        for (int i = 0; i < 300 && !s_display_lost.entered.load(); ++i) usleep(10000);
    }
    if (s_display_lost.entered.exchange(true)) {
        // Another thread is already stopping the program.
        for (;;) pause();
    }
    if (void (*stop)(void*) = s_display_lost.stop.load()) stop(s_display_lost.context.load());
    _exit(1);
}
constexpr int k_wait_ms_per_hint = 16;

void end_of_pass_services()
{
    QORVIS_handle_device_change();
    QORVIS_reap_children();
}
}  // namespace

void QORVIS_request_quit() { s_run.quit_requested = 1; }
bool QORVIS_quit_requested() { return s_run.quit_requested != 0 || s_run.stop_signal != 0; }
void QORVIS_reset_quit_flag() { s_run = {}; }
bool QORVIS_stopped_by_signal() { return s_run.headless_stopped; }
int QORVIS_stop_signal() { return s_run.stop_signal; }

const char* QORVIS_signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

void QORVIS_install_stop_signals()
{
    // The window layer would turn SIGINT and SIGTERM into a quit event of its own, which cannot
    // say which signal it was and misses SIGHUP.
    QORVIS_sdl_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction stop {};
    stop.sa_handler = &on_stop_signal;
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
}

void QORVIS_set_display_lost_handler(void (*stop)(void* context), void* context)
{
    s_display_lost.main_thread = std::this_thread::get_id();
    s_display_lost.context.store(context);
    s_display_lost.stop.store(stop);
    QORVIS_apply_display_lost_handler();
}

void QORVIS_apply_display_lost_handler()
{
    // Only a started window layer has a display to lose; its start applies the handler. The X
    // library comes with the window layer, so it is looked up rather than linked.
    if (!s_display_lost.stop.load() || !QORVIS_sdl_loaded()) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;  // a window layer without X has no X display to lose
    if (auto set = reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler")))
        set(&on_display_lost);
    dlclose(x11);
}

void QORVIS_dispatch_pending_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) QORVIS_window_proc(event);
}

void QORVIS_run_loop(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context)
{
    while (!QORVIS_quit_requested()) {
        int hint = pre_frame ? pre_frame(context) : 0;
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            QORVIS_window_proc(event);
            QORVIS_dispatch_pending_events();
        } else if (hint > 0 && SDL_WaitEventTimeout(&event, hint * k_wait_ms_per_hint)) {
            QORVIS_window_proc(event);
            QORVIS_dispatch_pending_events();
        }
        end_of_pass_services();
        if (per_frame) per_frame(context);
    }
}

void QORVIS_run_headless_loop(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context)
{
    struct sigaction stop {
    }, old_int{}, old_term{}, old_hup{};
    stop.sa_handler = &on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);
    sigaction(SIGHUP, &stop, &old_hup);
    while (!s_run.quit_requested) {
        if (pre_frame) pre_frame(context);
        end_of_pass_services();
        if (per_frame) per_frame(context);
        if (s_run.stop_signal) {
            s_run.quit_requested = 1;
            s_run.headless_stopped = true;
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
}

int QORVIS_run_modal_step(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context)
{
    if (pre_frame) pre_frame(context);
    QORVIS_dispatch_pending_events();
    end_of_pass_services();
    return per_frame ? per_frame(context) : 0;
}
