#include "platform/QORVIS_main_loop.h"

#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"

#include <SDL.h>

#include <csignal>

namespace {
// Written and read on the main thread only.
int s_quit_requested = 0;
volatile std::sig_atomic_t s_stop_signal = 0;
void on_stop_signal(int) { s_stop_signal = 1; }
constexpr int k_wait_ms_per_hint = 16;

void end_of_pass_services()
{
    QORVIS_handle_device_change();
    QORVIS_reap_children();
}
}  // namespace

void QORVIS_request_quit() { s_quit_requested = 1; }
bool QORVIS_quit_requested() { return s_quit_requested != 0; }
void QORVIS_reset_quit_flag()
{
    s_quit_requested = 0;
    s_stop_signal = 0;
}
bool QORVIS_stopped_by_signal() { return s_stop_signal != 0; }

void QORVIS_dispatch_pending_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) QORVIS_window_proc(event);
}

void QORVIS_run_loop(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context)
{
    while (!s_quit_requested) {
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
    struct sigaction stop{}, old_int{}, old_term{};
    stop.sa_handler = &on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);
    while (!s_quit_requested) {
        if (pre_frame) pre_frame(context);
        end_of_pass_services();
        if (per_frame) per_frame(context);
        if (s_stop_signal) s_quit_requested = 1;
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
}

int QORVIS_run_modal_step(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context)
{
    if (pre_frame) pre_frame(context);
    QORVIS_dispatch_pending_events();
    end_of_pass_services();
    return per_frame ? per_frame(context) : 0;
}
