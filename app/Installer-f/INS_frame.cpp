// The main loop's two callbacks and the frame.
#include "app/Installer-f/INS_frame.h"
#include "core/installer/INS_engine_state.h"

#include "app/Installer-f/INS_alert.h"
#include "core/installer/INS_hooks.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "app/Installer-f/INS_startup.h"
#include "app/Installer-f/INS_window.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "translation/TRN_translate.h"
#include "core/types/UTL_hooks.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/thread/UTL_pool.h"
#include "core/types/UTL_string.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct frame_state {
    std::uint64_t start_usec = 0;
    std::uint64_t frame_start_usec = 0;
    std::uint64_t last_progress_log_usec = 0;
    bool exit_when_done = false;
    bool has_window = false;
    int exit_status = 0;
    std::unique_ptr<INS_network_update> update;
    bool update_reported = false;
};
frame_state* s_frame = nullptr;

volatile std::sig_atomic_t s_stop_signal = 0;
void on_stop_signal(int) { s_stop_signal = 1; }

// Keeps a locally modified file and logs it, until the program can ask: the frame must never
// wait for an answer.
int keep_modified_file(const std::string& full_path, int deleting)
{
    UTL_log(UTL_LOG_INFO, "INS", "Keeping the locally modified file %s (it would have been %s).", full_path.c_str(),
            deleting ? "deleted" : "overwritten");
    return 1;
}

const char* phase_text(INS_network_update::phase phase)
{
    switch (phase) {
    case INS_network_update::k_fetching: return "fetching the directory";
    case INS_network_update::k_checking: return "checking the installed files";
    case INS_network_update::k_preparing: return "preparing the folder";
    case INS_network_update::k_transferring: return "transferring files";
    case INS_network_update::k_finished: return "finished";
    }
    return "";
}

void report_update_end(frame_state& f)
{
    INS_network_update& u = *f.update;
    const bool ok = u.result_value() == INS_network_update::k_succeeded;
    if (ok)
        UTL_log(UTL_LOG_INFO, "INS", "The installation in %s is up to date.", INS_install_folder.c_str());
    else
        UTL_log(UTL_LOG_ERROR, "INS", "The installation in %s could not be updated: %s (error 0x%08X)",
                INS_install_folder.c_str(), u.error_text().c_str(), static_cast<unsigned>(u.error()));
    INS_set_window_title(std::string(INS_window_title) + " - " +
                         TRN_translate(ok ? "Update complete" : "Update failed"));
    f.update_reported = true;
    // Without a window nobody can give the program more work, nor see how the work ended.
    if (f.exit_when_done || !f.has_window) {
        if (!ok) f.exit_status = 1;
        QORVIS_request_quit();
    }
}

void drive_update(frame_state& f)
{
    if (!f.update) {
        // Without a window nobody can ever give the program work.
        if (!f.has_window && !f.exit_when_done) UTL_log(UTL_LOG_INFO, "INS", "Nothing to do without a window.");
        if (f.exit_when_done || !f.has_window) QORVIS_request_quit();
        return;
    }
    if (f.update_reported) return;
    if (f.update->poll() != INS_network_update::k_busy) {
        report_update_end(f);
        return;
    }
    const int percent = static_cast<int>(f.update->percent());
    INS_set_window_title(UTL_string_printf("%s - %d%%", INS_window_title, percent));
    const std::uint64_t now = UTL_usec_now();
    if (now - f.last_progress_log_usec >= 1000000) {
        f.last_progress_log_usec = now;
        UTL_log(UTL_LOG_INFO, "INS", "Update progress: %d%%, %s", percent, phase_text(f.update->current_phase()));
    }
}

int pre_frame() { return 1; }

int per_frame()
{
    frame_state& f = *s_frame;
    const std::uint64_t now = UTL_usec_now();
    UTL_set_frame_clock_seconds(static_cast<double>(now - f.start_usec) / 1e6);
    UTL_runloop_run_frame();
    if (!INS_drain_thread_errors()) {
        f.exit_status = 1;
        QORVIS_request_quit();
    }
    if (s_stop_signal) QORVIS_request_quit();
    drive_update(f);
    INS_window_present();

    const double took = static_cast<double>(UTL_usec_now() - f.frame_start_usec) / 1e6;
    const double sleep = INS_frame_sleep_seconds(took);
    if (sleep > 0) UTL_sleep_ms(static_cast<int>(sleep * 1000 + 0.5));
    f.frame_start_usec = UTL_usec_now();
    return 0;
}

}  // namespace

double INS_frame_sleep_seconds(double frame_seconds)
{
    return frame_seconds >= 0 && frame_seconds < 0.03 ? 0.033 - frame_seconds : 0;
}

int INS_run_main_loop(const INS_startup_result& startup)
{
    frame_state f;
    f.start_usec = f.frame_start_usec = UTL_usec_now();
    f.exit_when_done = startup.exit_when_done;
    f.has_window = startup.has_window;
    INS_set_file_modified_hook(&keep_modified_file);
    if (!startup.install_folder.empty()) f.update = std::make_unique<INS_network_update>(startup.install_folder);
    s_frame = &f;

    if (startup.has_window) {
        QORVIS_run_loop(&pre_frame, &per_frame);
    } else {
        // The window layer handles these signals itself; without it they end the loop here.
        std::signal(SIGINT, &on_stop_signal);
        std::signal(SIGTERM, &on_stop_signal);
        while (!QORVIS_quit_requested()) {
            pre_frame();
            QORVIS_handle_device_change();
            QORVIS_reap_children();
            per_frame();
        }
    }
    if (f.update && !f.update_reported) {
        UTL_log(UTL_LOG_INFO, "INS", "The update was stopped before it ended.");
        if (f.exit_when_done) f.exit_status = 1;
    }
    f.update.reset();
    s_frame = nullptr;
    return f.exit_status;
}
