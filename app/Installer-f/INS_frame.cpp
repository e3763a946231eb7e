// The installer's frame participant and the main loop's run.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_startup.h"
#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "core/CLI/CLI_base.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_hooks.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"
#include "core/ui/MACIBM_modal.h"
#include "core/thread/UTL_clock.h"
#include "analytics/INS_analytics.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_translate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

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

void report_update_end(INS_app& f)
{
    INS_network_update& u = *f.m_update;
    const bool ok = u.result_value() == INS_network_update::k_succeeded;
    if (ok)
        UTL_log(UTL_LOG_INFO, "INS", "The installation in %s is up to date.", INS_install_folder.c_str());
    else
        UTL_log(UTL_LOG_ERROR, "INS", "The installation in %s could not be updated: %s (error 0x%08X)",
                INS_install_folder.c_str(), u.error_text().c_str(), static_cast<unsigned>(u.error()));
    INS_download_stats stats;
    INS_get_download_stats(stats);
    INS_analytics_download_ended(stats, 1, ok, ok ? 0 : 1, 1);  // a network update
    const std::string outcome = TRN_translate(ok ? "Update complete" : "Update failed");
    INS_set_window_title(std::string(INS_window_title) + " - " + outcome);
    if (ok) {
        f.m_console.note(outcome);
    } else {
        f.m_console.error(u.error_text());
        // A failed run ends non-zero in every mode, also when the user closes the window later.
        f.m_exit_status = 1;
    }
    f.m_update_reported = true;
    // Without a window nobody can give the program more work, nor see how the work ended.
    if (f.m_exit_when_done || !f.m_has_window) QORVIS_request_quit();
}

void drive_update(INS_app& f)
{
    if (!f.m_update) {
        // The test shell's scripts and clients end the run with "quit".
        if (CLI_allowed()) return;
        // Without a window nobody can ever give the program work.
        if (!f.m_has_window && !f.m_exit_when_done) UTL_log(UTL_LOG_INFO, "INS", "Nothing to do without a window.");
        if (f.m_exit_when_done || !f.m_has_window) QORVIS_request_quit();
        return;
    }
    if (f.m_update_reported) return;
    if (f.m_update->poll() != INS_network_update::k_busy) {
        report_update_end(f);
        return;
    }
    const int percent = static_cast<int>(f.m_update->percent());
    INS_set_window_title(UTL_string_printf("%s - %d%%", INS_window_title, percent));
    const std::uint64_t now = UTL_usec_now();
    if (f.m_console.shows_progress() && now - f.m_last_console_usec >= 250000) {
        f.m_last_console_usec = now;
        INS_transfer_progress transfer;
        INS_get_transfer_progress(transfer);
        f.m_console.progress(INS_progress_line(f.m_update->current_phase(), f.m_update->percent(), transfer));
    }
    if (now - f.m_last_progress_log_usec >= 1000000) {
        f.m_last_progress_log_usec = now;
        UTL_log(UTL_LOG_INFO, "INS", "Update progress: %d%%, %s", percent, phase_text(f.m_update->current_phase()));
    }
}

void installer_frame(void* context)
{
    // A modal frame runs inside a step of the update (an alert it raised): that step must not run
    // again underneath itself.
    if (MACIBM_in_modal_frame()) return;
    drive_update(*static_cast<INS_app*>(context));
}

}  // namespace

void INS_add_installer_frame(INS_app& app)
{
    app.m_frame.add({"installer", UTL_FRAME_APPLICATION, &installer_frame, &app});
}

int INS_run(INS_app& app)
{
    if (app.m_crash_report_run) return 0;  // a crash-report run only reports; nothing to report yet
    app.m_limiter.start();
    INS_set_file_modified_hook(&keep_modified_file);
    if (!app.m_install_folder.empty()) app.m_update = std::make_unique<INS_network_update>(app.m_install_folder);

    if (app.m_has_window && g_command_line.has_option("--hold_modal_frame"))
        INS_hold_modal_frame();
    else if (app.m_has_window && g_command_line.has_option("--hold_alert"))
        // For measurements: the alert dialog's modal frames until the program is told to quit.
        MACIBM_alert(TRN_translate("This alert stays open until the program quits."), "", "", "", 2, __FILE__, __LINE__);
    else if (app.m_has_window)
        QORVIS_run_loop(&MACIBM_pre_frame, &MACIBM_per_frame, static_cast<MACIBM_framework*>(&app));
    else
        QORVIS_run_headless_loop(&MACIBM_pre_frame, &MACIBM_per_frame, static_cast<MACIBM_framework*>(&app));

    // A stopped run is a failed one for whoever started it, with a window or without.
    if (app.m_update && !app.m_update_reported) {
        UTL_log(UTL_LOG_INFO, "INS", "The update was stopped before it ended.");
        app.m_console.error(TRN_translate("The update was stopped before it ended."));
        app.m_exit_status = 1;
    } else if (QORVIS_stopped_by_signal()) {
        UTL_log(UTL_LOG_INFO, "INS", "Stopped by a signal.");
        app.m_exit_status = 1;
    }
    app.m_update.reset();
    return app.m_exit_status;
}
