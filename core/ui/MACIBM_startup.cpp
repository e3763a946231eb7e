// The framework's start-up steps with their shutdowns, and its frame participants.
#include "core/ui/MACIBM_startup.h"

#include "core/files/FILE_ofstream.h"
#include "core/files/FILE_paths.h"
#include "core/sockets/UTL_http.h"
#include "core/thread/UTL_clock.h"
#include "core/thread/UTL_pool.h"
#include "core/thread/UTL_runloop.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"
#include "core/types/UTL_settings.h"
#include "core/types/UTL_tunable.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/UTL_timeline.h"
#include "core/TEX/tman.h"
#include "messaging/exce_class.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_colors.h"
#include "core/ui/MACIBM_language.h"
#include "core/ui/MACIBM_loading.h"
#include "core/ui/MACIBM_dialogs.h"
#include "core/ui/MACIBM_log_header.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/cmnd_handler.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/help_tip_mgr.h"
#include "core/ui/pref_groups.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"
#include "platform/SOCK_socket.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The main window's answer to the quit command (its close box and Alt+F4 run it).
class quit_handler : public cmnd_handler {
public:
    void command_begin(int) override { QORVIS_request_quit(); }
};
quit_handler s_quit_handler;

MACIBM_framework& framework_of(void* context) { return *static_cast<MACIBM_framework*>(context); }

// The desktop's log that no other run writes: "Talvor Installer Log.txt", or while another run
// holds that one, "Talvor Installer Log 2.txt" and on, with the first in in_use. The lock is held
// until the run ends; a log whose lock cannot be had at all is written as it is.
std::string unshared_desktop_log(FILE_lock& lock, std::string& in_use)
{
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_DESKTOP);
    const std::string first = folder + MACIBM_log_file_name;
    const std::string name(MACIBM_log_file_name);
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string ending = name.substr(stem.size());
    constexpr int k_most_logs = 50;
    for (int n = 1; n <= k_most_logs; ++n) {
        const std::string path = n == 1 ? first : folder + stem + " " + std::to_string(n) + ending;
        switch (lock.take(path, false)) {
        case FILE_lock_result::taken:
            if (n > 1) in_use = first;
            return path;
        case FILE_lock_result::busy: continue;
        case FILE_lock_result::failed: return path;
        }
    }
    return first;
}

// Opens the log file (the desktop's, or --log_path) and writes its header. Answers the file's
// path, or nothing when it could not be opened; in_use names the desktop's log when another run
// holds it.
std::string open_log(bool crash_report_run, FILE_lock& lock, std::string& in_use)
{
    std::string path;
    if (g_command_line.has_option("--log_path")) {
        path = g_command_line.get_option("--log_path");
        std::printf("Log path changed to: %s\n", path.c_str());
    }
    if (crash_report_run) return std::string();
    // Emptied only once this run holds it: another run's log is never cut.
    if (path.empty()) path = unshared_desktop_log(lock, in_use);
    g_log_file.open(path, std::ios_base::out | std::ios_base::trunc);
    if (!g_log_file.is_open()) {
        const int saved = errno;
        std::fprintf(stderr, "%s\n",
                     TRN_format2(TRN_translate("The log file %1:path% cannot be written: %2:reason%"), path,
                                 FILE_get_error_text(UTL_err_from_errno_readable(saved)))
                         .c_str());
    }
    g_log_file.setf(std::ios_base::fixed, std::ios_base::floatfield);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char started[64];
    asctime_r(&local, started);
    g_log_file << MACIBM_log_intro_text(sim_product_info::installer_name(), __DATE__, __TIME__, started);
    // File names differ in case here, whatever the product says on other systems.
    g_log_file << MACIBM_machine_header_text(MACIBM_read_system_facts(), sim_product_info::get().m_root_folder, true);
    g_log_file << MACIBM_command_line_dump(g_command_line.options());
    g_log_file.flush();
    return g_log_file.is_open() ? path : std::string();
}

// The X server went away: no window or GL call can run any more. The program's work stops as on
// SIGTERM, the log says why and is closed; the window layer then ends the process with status 1.
void display_lost(void* context)
{
    MACIBM_framework& fw = framework_of(context);
    UTL_log(UTL_LOG_ERROR, "INS", "The connection to the display was lost; stopping.");
    std::fprintf(stderr, "%s\n", TRN_translate("The connection to the display was lost; stopping.").c_str());
    if (fw.m_abort_work) fw.m_abort_work(fw);
    UTL_log(UTL_LOG_INFO, "INS", "Stopped after losing the display.");
    UTL_log_close();
}

// ---- Start-up steps -------------------------------------------------------------------------

bool init_core(void* context)
{
    MACIBM_framework& fw = framework_of(context);
    // One text, as the option parser takes it; an argument holding blanks goes in quoted.
    g_command_line.parse(command_line_options::join_arguments(fw.m_argc, fw.m_argv));
    fw.m_installation_argument = MACIBM_installation_argument(fw.m_argc, fw.m_argv);
    fw.m_crash_report_run = UTL_is_crash_report_run();
    if (!fw.m_crash_report_run) {
        UTL_log_init();
        UTL_reserve_memory();
    }
    sim_product_info::get().m_root_folder.clear();
    std::string log_in_use;
    fw.m_log_path = open_log(fw.m_crash_report_run, fw.m_log_lock, log_in_use);
    fw.m_exit_when_done = g_command_line.has_option("--exit_when_done");
    // A fatal report ends the program in order. The reporter comes before the window: a report
    // that setting up the graphics raises still reaches the platform's message box.
    MACIBM_set_fatal_shutdown([](void* c) { MACIBM_shutdown(framework_of(c)); }, &fw);
    MACIBM_install_alert_reporter();
    // SIGINT, SIGTERM and SIGHUP end the run in order, whichever loop runs.
    QORVIS_install_stop_signals();
    UTL_runtime_build_platform_text();
    // Nobody is there to click a box away: decided before the preferences are read, whose reader
    // may report. A display that turns out not to open makes the run unattended later.
    fw.m_unattended = fw.m_exit_when_done || MACIBM_alerts_unattended(1) || !QORVIS_video_device_may_exist();
    if (fw.m_unattended) QORVIS_suppress_message_boxes(true);
    // A box that comes before the window speaks the run's language: reading the preferences may
    // show one, in the language of "--lang" or else the system's (the stored one is what is being
    // read); after it, the stored language is the user's answer of an earlier start.
    TRN_set_shell_language(TRN_default_language());
    TRN_reload();
    pref_read_installer_values();
    const int chosen = TRN_choose_language();
    if (chosen != TRN_shell_language()) {
        TRN_set_shell_language(chosen);
        TRN_reload();
    }
    // Said once the run's language is known: the log was chosen before.
    if (!log_in_use.empty() && !fw.m_log_path.empty())
        std::fprintf(stderr, "%s\n",
                     TRN_format2(TRN_translate("The log %1:path% is in use by another run of the installer; this run "
                                               "writes its log to %2:path%."),
                                 log_in_use, fw.m_log_path)
                         .c_str());
    return true;
}

// The last step to end: every thread that logs has stopped by now.
void shutdown_core(void*) { UTL_log_close(); }

bool init_window(void* context)
{
    MACIBM_framework& fw = framework_of(context);
    MACIBM_set_startup_colors(OGL_color_table);
    if (fw.m_crash_report_run) return true;
    cmnd_mgr::get().set_command_handler(cmnd_quit, &s_quit_handler);
    QORVIS_set_display_lost_handler(&display_lost, &fw);
    wmgr_read_window_size_options();
    fw.m_has_window = wmgr_init(1);
    if (!fw.m_has_window) {
        fw.m_unattended = true;
        QORVIS_suppress_message_boxes(true);
    }
    // From here on the start-up's status lines show in the window.
    MACIBM_set_loading_drawable(fw.m_has_window && fw.m_startup_screens);
    // Images loaded while the program starts name themselves on the loading screen; a load on a
    // worker thread cannot draw a frame, so only the main thread's loads show.
    tman_class::set_loading_progress([](const std::string& text) {
        if (MACIBM_is_main_thread()) MACIBM_show_loading_progress(text);
    });
    return true;
}

void shutdown_window(void*)
{
    tman_class::set_loading_progress(nullptr);
    // Cursor handles belong to the window layer: they go before it does.
    help_tip_mgr::destroy();
    MACIBM_loading_reset();
    wmgr_init(0);
    QORVIS_unregister_classes();
    cmnd_mgr::get().set_command_handler(cmnd_quit, nullptr);
}

bool init_threads(void*)
{
    UTL_set_thread_name("Main Thread");
    MACIBM_threads_init();
    UTL_error_queues_create();
    MACIBM_start_worker_pool();
    if (const UTL_thread_pool* pool = MACIBM_worker_pool())
        UTL_log(UTL_LOG_INFO, "INS", "Worker pool: %d threads, %d with a shared OpenGL context.", pool->worker_count(),
                wmgr_worker_context_count());
    const auto seed = static_cast<std::uint32_t>(UTL_usec_now());
    std::srand(seed);
    for (std::uint32_t i = 0; i < seed % 1000; ++i) static_cast<void>(std::rand());
    return true;
}

void shutdown_threads(void*)
{
    MACIBM_threads_shutdown();
    UTL_error_queues_destroy();
}

bool init_network(void* context)
{
    MACIBM_framework& fw = framework_of(context);
    // A first start asks for the language; runs that nobody watches take English.
    MACIBM_choose_startup_language(fw.m_has_window, fw.m_exit_when_done || !fw.m_startup_screens);
    const bool sockets = SOCK_startup();
    UTL_http_init();
    // Told once the alert dialog and the translation are there; the installer runs on, and every
    // request fails with its own error.
    fw.m_network_unavailable = !sockets || !UTL_http_is_initialized();
    const std::string proxy = UTL_get_pref("_proxy_host");
    if (!proxy.empty()) {
        UTL_http_set_proxy(proxy);
        UTL_log(UTL_LOG_INFO, "INS", "Using the proxy from the preferences.");
    }
    return true;
}

void shutdown_network(void*) { SOCK_cleanup(); }

bool init_registries(void*)
{
    TRN_reload();
    MACIBM_show_loading_progress(TRN_translate("Will initialize plugins."));
    UTL_tunable::finish_registration();
    UTL_debug_command::finish_registration();
    // Every named setting is registered now: "--pref:<name>=<number>" sets it for this run.
    UTL_apply_named_setting_overrides();
    MACIBM_show_loading_progress(TRN_translate("Starting application."));
    UTL_log(UTL_LOG_INFO, "INS", "%s started on %s", sim_product_info::installer_name(),
            g_runtime_info.m_platform.c_str());
    return true;
}

// The alert and language dialogs need the window and the translations; until they exist every
// interactive report is a message box.
void report_network_unavailable(const MACIBM_framework& fw)
{
    if (!fw.m_network_unavailable) return;
    MACIBM_alert(TRN_translate("Talvor could not initialize network services, probably because you are not connected "
                               "to any network."),
                 TRN_translate("You can still fly, but you will not be able to use multiplayer or other network "
                               "features."),
                 "", "", 3, "hl_init", 1533);
}

bool init_dialogs(void* context)
{
    const MACIBM_framework& fw = framework_of(context);
    if (!fw.m_has_window) {
        report_network_unavailable(fw);
        return true;
    }
    MACIBM_show_dialog_by_id(-1, 0);
    // A run that ends by itself has nobody to answer a dialog: its reports stay in the log.
    if (!fw.m_exit_when_done) MACIBM_create_dialog_controllers();
    // The installer's desktop: its floating windows under the window manager as the root, unless
    // a later step puts a screen of its own there.
    MACIBM_show_dialog_by_id(0, 0);
    report_network_unavailable(fw);
    return true;
}

void shutdown_dialogs(void*) { MACIBM_destroy_dialog_controllers(); }

// ---- Frame participants ---------------------------------------------------------------------

// Tasks posted while the alert is up wait for it to close: one of them could raise another
// report or re-enter the code that raised the alert.
void frame_run_loop(void*)
{
    if (MACIBM_screen_state.dialog_id != 994) UTL_runloop_run_frame();
}

// Texture names other threads queued for deletion, and textures nobody uses any more, go once a
// frame, modal frames included, after the swap while the main window's context is current.
void frame_textures(void* context)
{
    if (!framework_of(context).m_has_window) return;
    TEX_manager().collect_garbage();
}

void frame_limit(void* context)
{
    MACIBM_frame_limiter& limiter = framework_of(context).m_limiter;
    // The loop ends after this frame: nothing comes that the wait would pace.
    if (QORVIS_quit_requested()) limiter.hurry(0);
    limiter.end_frame();
}

// Tips and cursor images belong to the installer's desktop: no framework dialog (991 to 1007)
// and no modal screen shows them.
void frame_help_tips(void* context)
{
    if (!framework_of(context).m_has_window || MACIBM_in_modal_frame()) return;
    const int dialog = MACIBM_screen_state.dialog_id;
    if (dialog >= 991 && dialog <= 1007) return;
    help_tip_mgr::get().per_frame();
}

void sleep_usec(std::uint64_t usec) { UTL_sleep_ms(static_cast<int>((usec + 500) / 1000)); }

}  // namespace

// ---- Frame limit ------------------------------------------------------------------------------

MACIBM_frame_limiter::MACIBM_frame_limiter() : m_clock(&UTL_usec_now), m_sleep(&sleep_usec) {}

void MACIBM_frame_limiter::start()
{
    m_frame_start = m_clock();
    if (m_frames == 0) m_first_start = m_frame_start;
}

double MACIBM_frame_limiter::seconds() const
{
    return m_frames > 0 && m_frame_start > m_first_start ? static_cast<double>(m_frame_start - m_first_start) / 1e6 : 0;
}

std::uint64_t MACIBM_frame_limiter::end_frame()
{
    const std::uint64_t now = m_clock();
    const double took = now >= m_frame_start ? static_cast<double>(now - m_frame_start) / 1e6 : -1.0;
    const auto padding = static_cast<std::uint64_t>(sleep_seconds(took) * 1e6 + 0.5);
    const auto wait = std::min(padding, m_hurry_usec);
    if (wait > 0 && wait == padding) ++m_held;
    m_hurry_usec = UINT64_MAX;
    if (wait > 0) m_sleep(wait);
    m_frame_start = m_clock();
    ++m_frames;
    return wait;
}

void MACIBM_frame_limiter::hurry(std::uint64_t usec) { m_hurry_usec = std::min(m_hurry_usec, usec); }

double MACIBM_frame_limiter::sleep_seconds(double frame_seconds)
{
    return frame_seconds >= 0 && frame_seconds < 0.03 ? 0.033 - frame_seconds : 0;
}

// ---- The framework ----------------------------------------------------------------------------

std::string MACIBM_installation_argument(int argc, const char* const* argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !*argv[i] || argv[i][0] == '-') continue;
        if (!joined.empty()) joined += ' ';
        joined += argv[i];
    }
    return joined;
}

bool MACIBM_run_unattended()
{
    const MACIBM_framework* fw = MACIBM_modal_framework();
    return fw && fw->m_unattended;
}

bool MACIBM_init(MACIBM_framework& fw)
{
    fw.m_startup.add({"core", &init_core, &shutdown_core, &fw});
    // The window manager opens the main window and brings the graphics layer up on it.
    fw.m_startup.add({"window", &init_window, &shutdown_window, &fw});
    fw.m_startup.add({"threads", &init_threads, &shutdown_threads, &fw});
    // Preferences (the proxy among them), the reporter, the machine, key bindings and the clock.
    fw.m_startup.add(MACIBM_shell_startup_step());
    for (const UTL_startup_step& step : fw.m_scripting_steps) fw.m_startup.add(step);
    fw.m_scripting_steps.clear();
    fw.m_startup.add({"network", &init_network, &shutdown_network, &fw});
    fw.m_startup.add({"registries", &init_registries, nullptr, &fw});
    fw.m_startup.add({"dialogs", &init_dialogs, &shutdown_dialogs, &fw});
    for (const UTL_startup_step& step : fw.m_upper_steps) fw.m_startup.add(step);
    fw.m_upper_steps.clear();
    fw.m_frame.add(MACIBM_shell_frame_participant());  // workers' reports, held keys, the clock
    fw.m_frame.add(MACIBM_run_loop_participant());
    fw.m_frame.add(wmgr_end_frame_participant());  // the one buffer swap of a frame
    fw.m_frame.add({"textures", UTL_FRAME_CAPTURE + 10, &frame_textures, &fw});
    fw.m_frame.add({"help tips", UTL_FRAME_DRAW + 50, &frame_help_tips, &fw});  // after the tree is drawn
    fw.m_frame.add(MACIBM_frame_limit_participant(fw));
    fw.m_limiter.start();
    MACIBM_set_modal_framework(&fw);
    if (fw.m_startup.run_init()) return true;
    fw.m_exit_status = 1;
    return false;
}

int MACIBM_pre_frame(void*)
{
    MACIBM_shell_pre_frame();
    return 1;
}

int MACIBM_per_frame(void* context)
{
    framework_of(context).m_frame.run_frame();
    wmgr_deliver_waiting_close();
    return 0;
}

void MACIBM_shutdown(MACIBM_framework& fw)
{
    const MACIBM_frame_limiter& l = fw.m_limiter;
    if (const int signal = QORVIS_stop_signal(); signal != 0 && !UTL_log_is_closed())
        UTL_log(UTL_LOG_INFO, "INS", "Stopped by %s.", QORVIS_signal_name(signal));
    if (l.frames() > 0 && !UTL_log_is_closed())
        UTL_log(UTL_LOG_INFO, "INS", "Ran %d frames in %.2f seconds; %d held to the frame rate.", l.frames(),
                l.seconds(), l.held_frames());
    // The slow frames the hitch logger kept (none unless it was switched on) go to the log first.
    if (!UTL_log_is_closed()) UTL_hitch_dump(UTL_hitch_history());
    fw.m_startup.run_shutdown();
    if (MACIBM_modal_framework() == &fw) MACIBM_set_modal_framework(nullptr);
}

std::string MACIBM_describe_order(const MACIBM_framework& fw)
{
    std::string text = "Start-up:";
    for (std::size_t i = 0; i < fw.m_startup.size(); ++i)
        text += std::string(i ? ", " : " ") + fw.m_startup.step(i).name;
    text += "\nFrame:";
    for (std::size_t i = 0; i < fw.m_frame.size(); ++i)
        text += std::string(i ? ", " : " ") + fw.m_frame.participant(i).name;
    return text;
}

UTL_frame_participant MACIBM_run_loop_participant()
{
    return {"run loop", UTL_FRAME_RUN_LOOP, &frame_run_loop, nullptr};
}

UTL_frame_participant MACIBM_frame_limit_participant(MACIBM_framework& fw)
{
    return {"frame limit", UTL_FRAME_LIMIT, &frame_limit, &fw};
}
