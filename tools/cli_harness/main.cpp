// The test shell without the program around it: the shell's start-up, 30 frames a second until a
// client or a script says "quit" (or the process is interrupted), then its shutdown.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_testing.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_options.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/SOCK_socket.h"

#include <csignal>
#include <cstdio>

namespace {

void stop(int) { QORVIS_request_quit(); }

}  // namespace

int main(int argc, char** argv)
{
    g_command_line.parse(command_line_options::join_arguments(argc, argv));
    if (!CLI_allowed()) {
        std::fprintf(stderr, "usage: cli_harness --testing | --script | --ui_script=a.txt[&&b.txt] [--pref:_cli_port=N]\n");
        return 2;
    }
    SOCK_startup();
    std::signal(SIGINT, &stop);
    std::signal(SIGTERM, &stop);
    CLI_init();
    if (g_command_line.has_option("--ui_script")) CLI_queue_ui_scripts(g_command_line.get_option("--ui_script"));
    while (!QORVIS_quit_requested()) {
        const std::uint64_t frame_start = UTL_usec_now();
        CLI_per_frame();
        xtim_class::get().per_frame();
        const double took = static_cast<double>(UTL_usec_now() - frame_start) / 1e6;
        if (took < 1.0 / 30) UTL_sleep_ms(static_cast<int>((1.0 / 30 - took) * 1000));
    }
    CLI_shutdown();
    // A failed expectation fails the run.
    return cli_test_context::get().m_failures > 0 ? 1 : 0;
}
