// The installer's entry.
#include "FILE_ofstream.h"
#include "FILE_paths.h"
#include "UTL_log.h"
#include "UTL_memory.h"
#include "UTL_options.h"
#include "UTL_product.h"
#include "UTL_runtime.h"
#include "UTL_tunable.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

namespace {
// Opens the log file (the desktop's, or --log_path) and writes its header.
void INS_open_log(bool crash_report_run)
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
}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    g_command_line.parse(command_line_options::join_arguments(argc, argv));

    const bool crash_report_run = UTL_is_crash_report_run();
    if (!crash_report_run) {
        UTL_log_init();
        UTL_reserve_memory();
    }
    sim_product_info::get().m_root_folder.clear();
    INS_open_log(crash_report_run);
    UTL_runtime_build_platform_text();
    UTL_tunable::finish_registration();
    UTL_debug_command::finish_registration();

    UTL_log(UTL_LOG_INFO, "INS", "%s started on %s", sim_product_info::installer_name(),
            g_runtime_info.m_platform.c_str());

    UTL_log_finish();
    g_log_file.close();
    return 0;
}
