#pragma once
// The main loop and the frame: the clock, the run loop, the workers' errors, the engine's work
// and the frame limit.
struct INS_startup_result;

// Runs frames until the quit flag is set (in a window, or headless) and returns the exit status:
// 0, or 1 when a worker reported a fatal error or, with "--exit_when_done" or without a window,
// the work failed.
int INS_run_main_loop(const INS_startup_result& startup);

// Seconds to sleep after a frame that took `frame_seconds`, so that frames come no faster than
// about 30 per second.
double INS_frame_sleep_seconds(double frame_seconds);
