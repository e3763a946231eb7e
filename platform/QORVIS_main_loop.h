#pragma once
// The program's main loop, the quit flag and device (removable media) notifications.
#include <string>

// Both get the context given to the loop. Pre-frame returns the wait hint: up to hint x 16 ms of
// sleep when no input is waiting.
using QORVIS_pre_frame_fn = int (*)(void* context);
using QORVIS_per_frame_fn = int (*)(void* context);

// Runs pre-frame, event dispatch (or a wait for input) and per-frame until the quit flag is set.
void QORVIS_run_loop(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context = nullptr);
// The same loop for a run without a window: no events, and SIGINT or SIGTERM set the quit flag
// (a window's own loop gets them as quit events). The previous signal handlers come back after.
void QORVIS_run_headless_loop(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context = nullptr);
// True once a headless loop was stopped by a signal (until the quit flag is reset).
bool QORVIS_stopped_by_signal();
// SIGINT, SIGTERM and SIGHUP set the quit flag from now on, in every loop; the window layer's own
// handlers stay off. Call before the window layer starts.
void QORVIS_install_stop_signals();
// The signal that asked the program to stop (0: none), and its name ("SIGTERM").
int QORVIS_stop_signal();
const char* QORVIS_signal_name(int signal);
// When the connection to the display breaks, stop(context) runs once, on the main thread (the one
// that installs it) unless only another thread notices within 3 seconds; other threads that notice
// wait. Then the process ends with status 1 without running static destructors. stop must not
// call the window layer or OpenGL.
void QORVIS_set_display_lost_handler(void (*stop)(void* context), void* context);
// Puts that handler back in place (the video layer sets one of its own when it starts).
void QORVIS_apply_display_lost_handler();
// One pass without waiting; returns the per-frame callback's result.
int QORVIS_run_modal_step(QORVIS_pre_frame_fn pre_frame, QORVIS_per_frame_fn per_frame, void* context = nullptr);
// Hands every waiting event to the window procedure.
void QORVIS_dispatch_pending_events();

void QORVIS_request_quit();
bool QORVIS_quit_requested();
// The flag is set once per run; only tests that run several loops in one process clear it.
void QORVIS_reset_quit_flag();

// What a media arrival names: the mount point of the new medium, ending in "/".
struct QORVIS_volume_record {
    std::string mount_point;
};

// Three slots: a context passed back first, media inserted, devices changed.
struct QORVIS_device_callbacks {
    void* context;
    void (*media_inserted)(void* context, const QORVIS_volume_record* volume);
    void (*devices_changed)(void* context);
};
static_assert(sizeof(QORVIS_device_callbacks) == 3 * sizeof(void*), "three pointer-sized slots");

// Installs the table (null removes it); the table belongs to the caller.
void QORVIS_set_device_callbacks(QORVIS_device_callbacks* callbacks);

// The mount table that is watched for new media; "/proc/self/mountinfo" unless replaced
// (tests point it at a file of their own). Re-reads the baseline without notifying.
void QORVIS_set_mounts_file(const std::string& path);
// Compares the mount table with the last one read and calls the device callbacks: media
// inserted for a new mount holding the disc marker, devices changed for any other change.
// True when the table changed. The loops call it once per pass.
bool QORVIS_handle_device_change();
