// The test shell without the program around it: the shell's start-up, 30 frames a second (the
// recorder's step, the shell, the toolkit's idle pass) until a client or a script says "quit" (or
// the process is interrupted), then its shutdown.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_telnet.h"
#include "core/CLI/CLI_testing.h"
#include "core/GUI/GUI_frame.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_options.h"
#include "core/ui/wmgr_interactions.h"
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
        std::fprintf(stderr,
                     "usage: cli_harness --testing | --script | --ui_script=a.txt[&&b.txt] [--pref:_cli_port=N]\n");
        return 2;
    }
    SOCK_startup();
    std::signal(SIGINT, &stop);
    std::signal(SIGTERM, &stop);
    CLI_init();
    // With "--pref:_cli_port=0" the port is the system's choice: whoever starts the harness
    // reads it here.
    const std::string address = CLI_current_telnet_server() ? CLI_current_telnet_server()->address() : std::string();
    if (address.empty()) std::printf("The test shell is not listening for telnet clients.\n");
    else std::printf("The test shell listens on %s\n", address.c_str());
    std::fflush(stdout);
    if (g_command_line.has_option("--ui_script")) CLI_queue_ui_scripts(g_command_line.get_option("--ui_script"));
    while (!QORVIS_quit_requested()) {
        const std::uint64_t frame_start = UTL_usec_now();
        interaction_per_frame();
        CLI_per_frame();
        // The toolkit's idle pass, as the program's frame runs it: windows the shell closed (a
        // label's banner) are deleted there.
        GUI_idle();
        xtim_class::get().per_frame();
        const double took = static_cast<double>(UTL_usec_now() - frame_start) / 1e6;
        if (took < 1.0 / 30) UTL_sleep_ms(static_cast<int>((1.0 / 30 - took) * 1000));
    }
    CLI_shutdown();
    // A failed expectation fails the run.
    return cli_test_context::get().m_failures > 0 ? 1 : 0;
}
