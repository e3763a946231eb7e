#pragma once
// The framework's start-up, its frame and its end, for the program's entry:
//
//   MACIBM_framework fw(argc, argv);   (or a program object derived from it)
//   fw.m_upper_steps.push_back(...);   steps of the layers above, run after the framework's
//   fw.m_frame.add(...);               their frame participants (the driver orders them)
//   MACIBM_init(fw);                   command line, log, window, threads, shell, network, ...
//   QORVIS_run_loop(&MACIBM_pre_frame, &MACIBM_per_frame, &fw);
//   MACIBM_shutdown(fw);
//
// Main thread. The framework never includes the layers above: they come in as steps and
// participants.
#include "core/files/FILE_lock.h"
#include "core/thread/UTL_app_sequence.h"

#include <cstdint>
#include <string>
#include <vector>

// Holds frames near 30 per second by sleeping out the rest of a short frame.
class MACIBM_frame_limiter {
public:
    using clock_fn = std::uint64_t (*)();
    using sleep_fn = void (*)(std::uint64_t usec);
    MACIBM_frame_limiter();
    MACIBM_frame_limiter(clock_fn clock, sleep_fn sleep) : m_clock(clock), m_sleep(sleep) {}

    // The frame starts now.
    void start();
    // Ends the frame: sleeps what the frame left over and starts the next one. Returns the
    // microseconds it slept.
    std::uint64_t end_frame();
    // Seconds to sleep after a frame that took frame_seconds: a frame under 30 ms is padded to
    // 33 ms; a longer one (or a clock that went back) waits nothing.
    static double sleep_seconds(double frame_seconds);
    // The frame that ends next sleeps at most usec (the shortest asked for wins), then frames are
    // held as before: for a run without a window whose own work waits on the next poll.
    void hurry(std::uint64_t usec);
    // Frames ended since the first start, and the seconds they spanned.
    int frames() const { return m_frames; }
    // Frames that slept out the frame rate's padding: no hurry cut their wait short.
    int held_frames() const { return m_held; }
    double seconds() const;

private:
    clock_fn m_clock;
    sleep_fn m_sleep;
    std::uint64_t m_frame_start = 0;
    std::uint64_t m_first_start = 0;
    std::uint64_t m_hurry_usec = UINT64_MAX;
    int m_frames = 0;
    int m_held = 0;
};

struct MACIBM_framework {
    MACIBM_framework(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    MACIBM_framework(const MACIBM_framework&) = delete;
    MACIBM_framework& operator=(const MACIBM_framework&) = delete;

    int m_argc;
    char** m_argv;
    UTL_startup_sequence m_startup;
    UTL_frame_driver m_frame;
    // Run after the framework's own steps, in this order.
    std::vector<UTL_startup_step> m_upper_steps;
    // Run right after the shell's step (the preferences) and before the first-start language
    // question: the test shell, whose scripts may answer that question.
    std::vector<UTL_startup_step> m_scripting_steps;

    bool m_crash_report_run = false;
    bool m_has_window = false;  // false: headless
    bool m_exit_when_done = false;
    // Nobody watches the run: it ends by itself, a script drives it, or it has no display. Known
    // before the preferences are read; such a run shows no box and leaves the preferences as
    // they were.
    bool m_unattended = false;
    // False: no loading frames, and a first start takes English instead of asking (tools that
    // draw pages rather than start for people).
    bool m_startup_screens = true;
    int m_exit_status = 0;
    // The socket layer or the network library could not start: an alert says so once the
    // dialogs can show it.
    bool m_network_unavailable = false;
    // Stops the program's work at once when the display is lost (any thread; no window or GL call
    // may run): what a shutdown on SIGTERM does to it, without saving anything.
    void (*m_abort_work)(MACIBM_framework& fw) = nullptr;
    // The non-option arguments of the command line, joined by blanks ("" when none).
    std::string m_installation_argument;
    // The log file this run writes (the desktop's or --log_path); empty when it could not be opened.
    std::string m_log_path;
    // Held on the desktop's log for the whole run: another run at once writes a log of its own.
    FILE_lock m_log_lock;
    MACIBM_frame_limiter m_limiter;
};

// Whether nobody watches the running framework's run (false without one).
bool MACIBM_run_unattended();

// Adds the framework's steps and frame participants, then the upper steps, and runs them all.
// False (exit status 1) when a step stopped the start-up; MACIBM_shutdown then undoes what ran.
bool MACIBM_init(MACIBM_framework& fw);
// The main loop's two callbacks; context is the framework.
int MACIBM_pre_frame(void* context);
int MACIBM_per_frame(void* context);
// Undoes every step that ran, in reverse: the program's, the test shell, the network, the shell,
// the threads (every thread that logs has stopped), the window, and last the log. Runs once.
void MACIBM_shutdown(MACIBM_framework& fw);

// The order the program runs in, for its log: "Start-up: core, window, ..." (shutdown runs the
// steps that ran in reverse) and, on a second line, "Frame: ..." with the participants in order.
std::string MACIBM_describe_order(const MACIBM_framework& fw);

// The participant "run loop" (UTL_FRAME_RUN_LOOP): drains the run loop within its budgets, except
// while the alert dialog (994) is current; tasks posted meanwhile wait for it to close.
UTL_frame_participant MACIBM_run_loop_participant();
// The participant "frame limit" (UTL_FRAME_LIMIT): the framework's limiter ends the frame.
UTL_frame_participant MACIBM_frame_limit_participant(MACIBM_framework& fw);

// The installation argument: every argument from argv[1] on that is not an option, joined by
// one blank, so a folder with blanks survives whether or not it was quoted.
std::string MACIBM_installation_argument(int argc, const char* const* argv);
