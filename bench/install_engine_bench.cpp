// install_engine_bench: runs the install engine headless against a release server, as the
// installer's wizard does, and prints how long each step took.
//
//   install_engine_bench --lookup=HOST:PORT --folder=INSTALL_FOLDER [--platform=N] [--frame-ms=N]
//                        [--budget-kib=N]
//
// Steps: directory fetch, checksum pass, comparison (no questions), folders and deletions, then
// the download runner polled once per "frame" until it ends. Exit code 0 when the installation
// is complete, 1 on a failure.
#include "core/files/FILE_ops.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/installer/INS_tiles.h"
#include "core/types/UTL_hooks.h"
#include "core/installer/UTL_installer.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_options.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "app/Installer-f/utils/download_directory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;
const clock_type::time_point s_start = clock_type::now();

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

// The headless "frame": advance the program clock, then wait for the next one.
void next_frame(int frame_ms)
{
    UTL_set_frame_clock_seconds(seconds_since(s_start));
    if (frame_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(frame_ms));
}

int fail(const char* step, const char* what, unsigned code)
{
    std::fprintf(stderr, "install_engine_bench: %s failed: %s (0x%08x)\n", step, what, code);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string lookup, folder;
    int platform = 3, frame_ms = 1;
    double budget_kib = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strncmp(a, "--lookup=", 9)) lookup = a + 9;
        else if (!std::strncmp(a, "--folder=", 9)) folder = a + 9;
        else if (!std::strncmp(a, "--platform=", 11)) platform = std::atoi(a + 11);
        else if (!std::strncmp(a, "--frame-ms=", 11)) frame_ms = std::atoi(a + 11);
        else if (!std::strncmp(a, "--budget-kib=", 13)) budget_kib = std::atof(a + 13);
        else {
            std::fprintf(stderr, "install_engine_bench: unknown argument %s\n", a);
            return 2;
        }
    }
    if (lookup.empty() || folder.empty()) {
        std::fprintf(stderr,
                     "usage: install_engine_bench --lookup=HOST:PORT --folder=INSTALL_FOLDER [--platform=N] "
                     "[--frame-ms=N] [--budget-kib=N]\n");
        return 2;
    }
    if (folder.back() != '/') folder += '/';
    g_command_line.parse_text("--pref:_lookup_host=" + lookup);
    const char* tmpdir = std::getenv("TMPDIR");
    std::string temp = std::string(tmpdir && *tmpdir == '/' ? tmpdir : "/tmp") + "/talvor-bench-XXXXXX";
    if (!mkdtemp(temp.data())) return fail("set-up", "no temporary folder", 0);
    // The state of the update, as the program's own would be.
    INS_engine_state engine;
    engine.m_temp_folder = temp + "/";
    engine.m_install_folder = folder;
    engine.m_target_platform = platform;
    INS_set_file_filter(engine, 1, 1, 1);
    for (auto& column : engine.m_selected_tiles)
        for (int& tile : column) tile = 1;
    if (budget_kib > 0) INS_set_install_memory_budget_kib(budget_kib);

    // The program's own update, timed by phase.
    INS_network_update::options how;
    how.take_installed_scenery = false;
    how.ask_about_modified_files = false;
    how.register_installation = false;
    INS_network_update update(engine, folder, how);
    static const char* const k_phase_names[] = {"directory fetch", "checksum pass", "comparison", "transfer"};
    auto t = clock_type::now();
    INS_network_update::phase phase = update.current_phase();
    while (update.poll() == INS_network_update::k_busy) {
        if (update.current_phase() != phase) {
            std::printf("bench: %s %.3f s\n", k_phase_names[phase], seconds_since(t));
            if (phase == INS_network_update::k_fetching)
                std::printf("bench: %zu files in the directory\n", engine.m_directory.entry_count());
            phase = update.current_phase();
            t = clock_type::now();
        }
        next_frame(frame_ms);
    }
    if (update.result_value() != INS_network_update::k_succeeded)
        return fail(k_phase_names[std::min<int>(phase, 3)], update.error_text().c_str(), update.error());
    std::printf("bench: %s %.3f s\n", k_phase_names[std::min<int>(phase, 3)], seconds_since(t));
    INS_download_stats stats;
    INS_get_download_stats(stats);
    std::printf("bench: %d files, %d tickets, %.0f KiB, %d retries\n", stats.files, stats.chunks,
                static_cast<double>(stats.kibibytes), stats.retries);
    // The transfer ends once what it wrote is on disk, as in the program: no sync of its own.
    std::printf("bench: total %.3f s\n", seconds_since(s_start));
    for (const char* name : {INS_server_list_file_name, INS_directory_file_name, INS_directory_archive_name})
        unlink((engine.m_temp_folder + name).c_str());
    rmdir(temp.c_str());
    return 0;
}
