// Start-up and shutdown of the installer.
#include "app/Installer-f/INS_startup.h"

#include "core/files/FILE_ofstream.h"
#include "app/Installer-f/INS_alert.h"
#include "core/installer/INS_checksum_pass.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/INS_window.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "platform/SOCK_socket.h"
#include "translation/TRN_languages.h"
#include "core/sockets/UTL_http.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_options.h"
#include "core/thread/UTL_pool.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_tunable.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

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

// A preference of the installer. Its preference file is not read yet, so only the command
// line's "--pref:<key>=<value>" gives one.
std::string installer_pref(const std::string& key)
{
    const std::string option = "--pref:" + key;
    return g_command_line.has_option(option) ? g_command_line.get_option(option) : std::string();
}

void start_network_services()
{
    SOCK_startup();
    UTL_http_init();
    const std::string proxy = installer_pref("_proxy_host");
    if (!proxy.empty()) {
        UTL_http_set_proxy(proxy);
        UTL_log(UTL_LOG_INFO, "INS", "Using the proxy from the preferences.");
    }
}

// What the entry learns about the machine and the engine's start state, after the framework.
void read_installer_environment()
{
    INS_temp_folder = FILE_get_special_folder(FILE_FOLDER_TEMP);
    UTL_log(UTL_LOG_INFO, "INS", "Temporary folder: %s", INS_temp_folder.c_str());
    if (const int stale = FILE_remove_stale_run_folders())
        UTL_log(UTL_LOG_INFO, "INS", "Removed %d temporary folders of earlier runs.", stale);
    UTL_log(UTL_LOG_INFO, "INS", "Executable: %s", FILE_get_special_folder(FILE_FOLDER_EXE).c_str());

    // A program started from a disc would copy itself away so that discs can be swapped; this
    // one never locks the disc it runs from, so it only notes the disc.
    UTL_disc_marker_name = INS_disc_marker_file;
    const std::string disc = UTL_find_dvd_drive(&UTL_has_disc_marker);
    if (disc.empty())
        UTL_log(UTL_LOG_INFO, "INS", "No disc holds %s.", INS_disc_marker_file);
    else
        UTL_log(UTL_LOG_INFO, "INS", "Disc with %s found at %s", INS_disc_marker_file, disc.c_str());

    const std::string os = g_command_line.get_option("--os");
    INS_target_platform = INS_target_platform_from_text(os);
    if (g_command_line.has_option("--os") && INS_target_platform == 2 && os != "IBM")
        UTL_log(UTL_LOG_WARNING, "INS", "Unknown --os value \"%s\"; using IBM.", os.c_str());
    UTL_log(UTL_LOG_INFO, "INS", "Download platform: %d", INS_target_platform);

    std::vector<std::string> known;
    UTL_read_known_installs(known);
    UTL_log(UTL_LOG_INFO, "INS", "Known installations: %zu", known.size());
    for (const std::string& folder : known) UTL_log(UTL_LOG_INFO, "INS", "  %s", folder.c_str());
}

}  // namespace

int INS_target_platform_from_text(const std::string& os)
{
    if (os == "ALL") return 0;
    if (os == "APL") return 1;
    if (os == "LIN") return 3;
    return 2;
}

std::string INS_positional_folder(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !*argv[i] || argv[i][0] == '-') continue;
        std::error_code ec;
        std::filesystem::path path = std::filesystem::absolute(argv[i], ec);
        if (ec) path = argv[i];
        std::string folder = path.lexically_normal().string();
        if (folder.empty() || folder.back() != '/') folder += '/';
        return folder;
    }
    return {};
}

INS_startup_result INS_startup(int argc, char** argv)
{
    INS_startup_result result;
    g_command_line.parse(command_line_options::join_arguments(argc, argv));

    result.crash_report_run = UTL_is_crash_report_run();
    if (!result.crash_report_run) {
        UTL_log_init();
        UTL_reserve_memory();
    }
    sim_product_info::get().m_root_folder.clear();
    open_log(result.crash_report_run);
    result.exit_when_done = g_command_line.has_option("--exit_when_done");
    INS_install_alert_hook(result.exit_when_done);
    UTL_runtime_build_platform_text();
    TRN_set_shell_language(TRN_choose_language());
    if (!result.crash_report_run) {
        result.has_window = INS_window_init();
        if (!result.has_window) INS_install_alert_hook(true);
    }

    UTL_set_thread_name("Main Thread");
    MACIBM_threads_init();
    MACIBM_start_worker_pool();
    std::srand(static_cast<unsigned>(UTL_usec_now()));
    // No language dialog yet: an unknown language falls back to English.
    if (TRN_shell_language() < 0) {
        UTL_log(UTL_LOG_INFO, "TRN", "No language chosen; using English.");
        TRN_set_shell_language(0);
    }
    start_network_services();
    TRN_reload();
    UTL_tunable::finish_registration();
    UTL_debug_command::finish_registration();

    UTL_log(UTL_LOG_INFO, "INS", "%s started on %s", sim_product_info::installer_name(),
            g_runtime_info.m_platform.c_str());
    if (result.crash_report_run) return result;

    read_installer_environment();
    result.install_folder = INS_positional_folder(argc, argv);
    return result;
}

void INS_shutdown()
{
    INS_abort_install_pipeline();
    INS_cancel_checksum_pass();
    INS_window_shutdown();
    SOCK_cleanup();
    MACIBM_threads_shutdown();
    FILE_remove_run_temp_folder();
    UTL_log_finish();
    g_log_file.close();
}
