#pragma once
// The program as one object: its start-up steps, its frame participants and what they share.
// main reads as init, application init, run, shutdown.
#include "app/Installer-f/INS_console.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "core/thread/UTL_app_sequence.h"

#include <cstdint>
#include <memory>
#include <string>

struct INS_app {
    INS_app(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    int m_argc;
    char** m_argv;
    UTL_startup_sequence m_startup;
    UTL_frame_driver m_frame;

    bool m_crash_report_run = false;
    bool m_has_window = false;  // false: headless
    bool m_exit_when_done = false;
    int m_exit_status = 0;
    std::uint64_t m_frame_start_usec = 0;

    // The installer's own work: the folder named on the command line (absolute, ending in '/';
    // empty when none) and its network update.
    std::string m_install_folder;
    std::unique_ptr<INS_network_update> m_update;
    bool m_update_reported = false;
    std::uint64_t m_last_progress_log_usec = 0;
    std::uint64_t m_last_console_usec = 0;
    INS_console m_console;
};

// The framework: command line, log, memory reserve, reporter, language, main window, thread
// services, worker pool, network services, translations; and the frame's clock, run loop,
// workers' errors, drawing and frame limit. False when the program must end at once.
bool INS_init(INS_app& app);
// The installer's own steps and frame participant.
bool INS_application_init(INS_app& app);
// Runs frames until the quit flag is set and returns the exit status.
int INS_run(INS_app& app);
// Shuts down every step that ran, in reverse order.
void INS_shutdown(INS_app& app);
