// The framework's start-up steps, shutdowns and frame participants. The application shell will
// take these over; the installer's own steps are in INS_startup.cpp.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_frame.h"
#include "app/Installer-f/INS_window.h"
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_testing.h"
#include "core/ui/MACIBM_modal.h"
#include "core/files/FILE_ofstream.h"
#include "core/files/FILE_paths.h"
#include "core/sockets/UTL_http.h"
#include "core/thread/UTL_pool.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"
#include "core/types/UTL_tunable.h"
#include "messaging/exce_class.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_shell.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"
#include "platform/SOCK_socket.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace {


// Opens the log file (the desktop's, or --log_path) and writes its header.
void open_log(bool crash_report_run)
{
    std::string path = FILE_get_special_folder(FILE_FOLDER_DESKTOP) + "Talvor Installer Log.txt";
    if (g_command_line.has_option("--log_path")) {
        path = g_command_line.get_option("--log_path");
        std::printf("Log path changed to: %s\n", path.c_str());
    }
    if (crash_report_run) return;
    g_log_file.open(path, std::ios_base::out | std::ios_base::trunc);
    if (!g_log_file.is_open()) {
        const int saved = errno;
        std::fprintf(stderr, "%s\n",
                     TRN_format2(TRN_translate("The log file %1:path% cannot be written: %2:reason%"), path,
                                 std::strerror(saved))
                         .c_str());
    }
    g_log_file.setf(std::ios_base::fixed, std::ios_base::floatfield);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char started[64];
    asctime_r(&local, started);
    g_log_file << "Installer log.txt for " << sim_product_info::installer_name() << " compiled on " << __DATE__ << " "
               << __TIME__ << "\n"
               << "Installer " << "started on " << started << "\n"
               << "This log file is generated automatically by Brindel applications and contains diagnostics about "
                  "your graphics hardware, installation, and any error conditions.\n"
               << "If you need to contact tech support or file a bug, please send us this file. NOTE: this file is "
                  "rewritten every time you start ANY of your Qorvis applications.\n\n";
    g_log_file.flush();
}

void start_network_services()
{
    SOCK_startup();
    UTL_http_init();
    const std::string proxy = UTL_get_pref("_proxy_host");
    if (!proxy.empty()) {
        UTL_http_set_proxy(proxy);
        UTL_log(UTL_LOG_INFO, "INS", "Using the proxy from the preferences.");
    }
}


// ---- Start-up steps -------------------------------------------------------------------------

bool init_core(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    g_command_line.parse(command_line_options::join_arguments(app.m_argc, app.m_argv));
    app.m_crash_report_run = UTL_is_crash_report_run();
    if (!app.m_crash_report_run) {
        UTL_log_init();
        UTL_reserve_memory();
    }
    sim_product_info::get().m_root_folder.clear();
    open_log(app.m_crash_report_run);
    app.m_exit_when_done = g_command_line.has_option("--exit_when_done");
    // A fatal report ends the program in order; the shell's reporter is installed by its step.
    MACIBM_set_fatal_shutdown([](void* c) { INS_shutdown(*static_cast<INS_app*>(c)); }, &app);
    UTL_runtime_build_platform_text();
    TRN_set_shell_language(TRN_choose_language());
    return true;
}

void shutdown_core(void*)
{
    UTL_log_finish();
    g_log_file.close();
}

bool init_window(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    if (app.m_crash_report_run) return true;
    app.m_has_window = INS_window_init();
    // Nobody is there to click a message box away.
    if (!app.m_has_window || app.m_exit_when_done) QORVIS_suppress_message_boxes(true);
    return true;
}

void shutdown_window(void*) { INS_window_shutdown(); }

bool init_graphics(void*) { return INS_graphics_init(); }
void shutdown_graphics(void*) { INS_graphics_shutdown(); }

bool init_threads(void*)
{
    UTL_set_thread_name("Main Thread");
    MACIBM_threads_init();
    UTL_error_queues_create();
    MACIBM_start_worker_pool();
    std::srand(static_cast<unsigned>(UTL_usec_now()));
    return true;
}

void shutdown_threads(void*)
{
    MACIBM_threads_shutdown();
    UTL_error_queues_destroy();
}

bool init_network(void*)
{
    // No language dialog yet: an unknown language falls back to English.
    if (TRN_shell_language() < 0) {
        UTL_log(UTL_LOG_INFO, "TRN", "No language chosen; using English.");
        TRN_set_shell_language(0);
    }
    start_network_services();
    return true;
}

void shutdown_network(void*) { SOCK_cleanup(); }

bool init_registries(void*)
{
    TRN_reload();
    UTL_tunable::finish_registration();
    UTL_debug_command::finish_registration();
    UTL_log(UTL_LOG_INFO, "INS", "%s started on %s", sim_product_info::installer_name(),
            g_runtime_info.m_platform.c_str());
    return true;
}

// The test shell exists only when the command line asks for it.
bool init_test_shell(void* context)
{
    if (!static_cast<INS_app*>(context)->m_crash_report_run && CLI_allowed()) CLI_init();
    return true;
}

void shutdown_test_shell(void* context)
{
    if (!static_cast<INS_app*>(context)->m_crash_report_run && CLI_allowed()) CLI_shutdown();
}

// ---- Frame participants ---------------------------------------------------------------------

void frame_test_shell(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    // A client cannot dismiss a modal screen: the shell waits until it is gone.
    if (app.m_crash_report_run || !CLI_allowed() || MACIBM_in_modal_frame()) return;
    CLI_per_frame();
    // A failed expectation fails the run, so that scripts can serve as tests.
    if (cli_test_context::get().m_failures > 0) app.m_exit_status = 1;
}

void frame_run_loop(void*) { UTL_runloop_run_frame(); }

void frame_draw(void*) { INS_window_present(); }

void frame_limit(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    const double took = static_cast<double>(UTL_usec_now() - app.m_frame_start_usec) / 1e6;
    const double sleep = INS_frame_sleep_seconds(took);
    if (sleep > 0) UTL_sleep_ms(static_cast<int>(sleep * 1000 + 0.5));
    app.m_frame_start_usec = UTL_usec_now();
}

}  // namespace

double INS_frame_sleep_seconds(double frame_seconds)
{
    return frame_seconds >= 0 && frame_seconds < 0.03 ? 0.033 - frame_seconds : 0;
}

bool INS_init(INS_app& app)
{
    app.m_startup.add({"core", &init_core, &shutdown_core, &app});
    app.m_startup.add({"window", &init_window, &shutdown_window, &app});
    app.m_startup.add({"graphics", &init_graphics, &shutdown_graphics, &app});
    app.m_startup.add({"threads", &init_threads, &shutdown_threads, &app});
    // Preferences (the proxy among them), the reporter, the machine, key bindings and the clock.
    app.m_startup.add(MACIBM_shell_startup_step());
    app.m_startup.add({"network", &init_network, &shutdown_network, &app});
    app.m_startup.add({"registries", &init_registries, nullptr, &app});
    app.m_startup.add({"test shell", &init_test_shell, &shutdown_test_shell, &app});
    app.m_frame.add({"test shell", UTL_FRAME_TEST_SHELL, &frame_test_shell, &app});
    app.m_frame.add(MACIBM_shell_frame_participant());  // workers' reports, held keys, the clock
    app.m_frame.add({"run loop", UTL_FRAME_RUN_LOOP, &frame_run_loop, &app});
    app.m_frame.add({"draw", UTL_FRAME_DRAW, &frame_draw, &app});
    app.m_frame.add({"frame limit", UTL_FRAME_LIMIT, &frame_limit, &app});
    if (app.m_startup.run_init()) return true;
    app.m_exit_status = 1;
    return false;
}

void INS_shutdown(INS_app& app) { app.m_startup.run_shutdown(); }
