// The installer's frame participant and the main loop's run.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_startup.h"
#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/dialogs/INS_install_alerts.h"
#include "app/Installer-f/dialogs/file_modified_dialog.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/wizards/INS_cmdline_folder.h"
#include "app/Installer-f/wizards/INS_gpu_driver_check.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/CLI/CLI_base.h"
#include "core/installer/INS_hooks.h"
#include "core/installer/INS_known_installs.h"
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

// The wait between polls of a run without a window while its update runs.
constexpr std::uint64_t k_headless_poll_usec = 1000;

// Keeps a locally modified file and logs it, until the program can ask: the frame must never
// wait for an answer.
int keep_modified_file(const std::string& full_path, int deleting)
{
    UTL_log(UTL_LOG_INFO, "INS", "Keeping the locally modified file %s (it would have been %s).", full_path.c_str(),
            deleting ? "deleted" : "overwritten");
    return 1;
}

void drive_wizard(INS_app& f)
{
    if (!f.m_update || (!f.m_update->is_update() && !f.m_has_window)) {
        // The test shell's scripts and clients end the run with "quit".
        if (CLI_allowed()) return;
        // Without a window nobody can ever give the program work.
        if (!f.m_has_window && !f.m_exit_when_done) UTL_log(UTL_LOG_INFO, "INS", "Nothing to do without a window.");
        if (f.m_exit_when_done || !f.m_has_window) QORVIS_request_quit();
        return;
    }
    f.m_update->per_frame();
    // Without a window a frame draws nothing: the update goes on at the next poll a few
    // milliseconds on, rather than a whole frame later. Each step of the way waits on a poll, and
    // the transfer cuts new tickets only at a poll, as finished ones free the in-flight budget.
    if (!f.m_has_window && f.m_update->working()) f.m_limiter.hurry(k_headless_poll_usec);
    // A window without an update to run has nothing to wait for when asked to end by itself.
    if (!f.m_update->is_update() && f.m_exit_when_done && !CLI_allowed()) QORVIS_request_quit();
}

// What a run nobody answers lacks to have work: "" when it has work (an installation folder to
// update).
std::string missing_work(const INS_app& app)
{
    if (!app.unattended()) return {};
    if (app.m_install_folder.empty()) {
        if (!app.m_has_window) UTL_log(UTL_LOG_INFO, "INS", "Nothing to do without a window.");
        return TRN_translate(
            "Nothing to do: a run without a window or with --exit_when_done updates the "
            "installation folder named on the command line (talvor_installer FOLDER).");
    }
    if (app.m_state.installer.scenery_mode != 0)
        return TRN_translate(
            "Nothing to do: scenery is added or removed only in the installer's window; a run "
            "without a window or with --exit_when_done updates the installation folder named on "
            "the command line.");
    return {};
}

void refuse_cmdline_folder(const std::string& message, void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    app.m_console.error(message);
    if (app.m_has_window && !app.m_exit_when_done) MACIBM_alert(message, "", "", "", 1, __FILE__, __LINE__);
}

void installer_frame(void* context)
{
    // A modal frame runs inside a step of the update (an alert it raised): that step must not run
    // again underneath itself.
    if (MACIBM_in_modal_frame()) return;
    drive_wizard(*static_cast<INS_app*>(context));
}

}  // namespace

bool INS_app::unattended() const { return !m_has_window || (m_exit_when_done && !CLI_allowed()); }

void INS_add_installer_frame(INS_app& app)
{
    app.m_frame.add({"installer", UTL_FRAME_APPLICATION, &installer_frame, &app});
}

int INS_run(INS_app& app)
{
    if (app.m_crash_report_run) return 0;  // a crash-report run only reports; nothing to report yet
    // The order written down beside this code, as this run has it.
    for (const std::string& line : STR_split_lines(MACIBM_describe_order(app)))
        UTL_log(UTL_LOG_INFO, "INS", "%s", line.c_str());
    app.m_limiter.start();
    // Without a window, or in a run that must end by itself, nobody answers a question about a
    // changed file: it is kept. A UI script answers the dialog.
    if (!app.unattended())
        INS_set_file_modified_hook(
            [&all = app.m_state.installer.modified_all_in_folder](const std::string& path, int deleting) {
                return INS_ask_with_file_modified_dialog(all, path, deleting);
            });
    else INS_set_file_modified_hook(&keep_modified_file);
    if (app.m_has_window) INS_set_installer_too_old_hook(&INS_show_installer_too_old_alert);
    // A test's disk of any size ("--disk_space=TOTAL_MIB,FREE_MIB").
    INS_use_disk_space_option();
    INS_apply_installation_argument(app.m_state.installer,
                                    INS_parse_installation_argument(app.m_installation_argument));
    app.m_install_folder = app.m_state.installer.cmdline_install_path;
    INS_read_known_installs_again(app.m_state.engine);
    // A run nobody can give work to, or told to end with work it cannot do alone, says what it
    // needs; a folder that no installation may use is refused before anything is written.
    if (!CLI_allowed()) {
        if (const std::string need = missing_work(app); !need.empty()) {
            UTL_log(UTL_LOG_ERROR, "INS", "%s", need.c_str());
            app.m_console.error(need);
            app.m_exit_status = 1;
            return app.m_exit_status;
        }
    }
    if (!app.m_install_folder.empty() &&
        !INS_accept_cmdline_folder(app.m_install_folder, app.unattended(), &refuse_cmdline_folder, &app)) {
        app.m_exit_status = 1;
        return app.m_exit_status;
    }
    if (!app.m_crash_report_run && (app.m_has_window || !app.m_install_folder.empty()))
        app.m_update = std::make_unique<INS_wizard_run>(app);
    // The frame limit runs before the installer in each frame, so the installer's wish to hurry
    // only shortens the frame after it: without this the first frame of a run without a window
    // would sleep a whole frame before its update takes its first step.
    if (!app.m_has_window && app.m_update && app.m_update->working()) app.m_limiter.hurry(k_headless_poll_usec);
    // Once the main window shows; the installer carries on after the warning.
    if (app.m_has_window) (void)INS_check_intel_gpu_driver(INS_read_gpu_facts());

    if (app.m_has_window && g_command_line.has_option("--hold_modal_frame")) INS_hold_modal_frame();
    else if (app.m_has_window && g_command_line.has_option("--hold_alert"))
        // For measurements: the alert dialog's modal frames until the program is told to quit.
        MACIBM_alert(TRN_translate("This alert stays open until the program quits."), "", "", "", 2, __FILE__,
                     __LINE__);
    else if (app.m_has_window)
        QORVIS_run_loop(&MACIBM_pre_frame, &MACIBM_per_frame, static_cast<MACIBM_framework*>(&app));
    else QORVIS_run_headless_loop(&MACIBM_pre_frame, &MACIBM_per_frame, static_cast<MACIBM_framework*>(&app));

    // A stopped run is a failed one for whoever started it, with a window or without: one text
    // for each kind of stop.
    const char* stopped = nullptr;
    switch (app.m_update ? app.m_update->stopped() : INS_wizard_run::stop::none) {
    case INS_wizard_run::stop::update_unchanged:
        // Whoever stopped it need not look for damage: the installation is as it was.
        stopped = "The update was stopped before it changed anything.";
        break;
    case INS_wizard_run::stop::update: stopped = "The update was stopped before it ended."; break;
    case INS_wizard_run::stop::installation: stopped = "The installation was stopped before it ended."; break;
    case INS_wizard_run::stop::none: break;
    }
    if (stopped) {
        UTL_log(UTL_LOG_INFO, "INS", "%s", stopped);
        app.m_console.error(TRN_translate(stopped));
        app.m_exit_status = 1;
    } else if (QORVIS_stopped_by_signal()) {
        app.m_exit_status = 1;  // the shutdown logs which signal it was
    }
    app.m_update.reset();
    return app.m_exit_status;
}
