// What a telnet client sends to the test shell, on arbitrary bytes, in the shell as the harness
// builds and runs it (the recorder's step, the shell, the toolkit's idle pass each frame): telnet commands, escape sequences, line editing, Tab completion, and every command
// the lines match, run frame by frame (scripts, waits, key presses, replays and the rest) on a
// clock that runs an hour a frame so that waits end. Nothing may crash or leak, the connection's
// buffers stay bounded, and every frame comes back.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_telnet.h"
#include "core/CLI/CLI_testing.h"
#include "core/GUI/GUI_frame.h"
#include "core/testing/interaction_recorder.h"
#include "core/types/UTL_options.h"
#include "core/ui/wmgr_interactions.h"
#include "platform/QORVIS_main_loop.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

double s_now = 0;
double read_now() { return s_now; }
char s_folder[] = "/tmp/cli_telnet_fuzz_XXXXXX";

void start_shell()
{
    // Files the commands write (frame-rate files, screenshots) land in a folder of the run's own.
    if (!::mkdtemp(s_folder)) abort();
    std::filesystem::current_path(s_folder);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_folder, ec);
    });
    g_command_line.parse_text("--testing --pref:_cli_port=0");
    CLI_set_clock(&read_now, &read_now);
    CLI_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (start_shell(), true);
    (void)started;
    if (size > 60000) return 0;  // stays within one socket buffer

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) abort();
    auto socket = std::make_unique<SOCK_socket>();
    socket->m_socket = fds[0];
    socket->m_state = SOCK_CONNECTED;
    bool closed = false;
    auto* connection = new CLI_telnet_connection(std::move(socket),
                                                 [&closed](CLI_telnet_connection*) { closed = true; });
    if (size && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) abort();

    char sink[65536];
    for (int frame = 0; frame < 80; ++frame) {
        interaction_per_frame();
        CLI_per_frame();
        GUI_idle();
        s_now += 3600;
        while (::recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        if (!closed) {
            // Every byte was handled; what stays buffered is at most an unfinished unit.
            if (connection->m_in.size() > 2) abort();
            if (connection->m_session.edit_text().size() > CLI_session::k_max_line) abort();
            // Over the cap by at most one read's lines, dropped at its next frame.
            if (connection->m_session.waiting() > CLI_telnet_connection::k_max_queued + 1024) abort();
        }
    }
    if (!closed) delete connection;
    ::close(fds[1]);
    // The next input starts from a quiet shell.
    CLI_delete_script_session();
    GUI_idle();  // windows the commands closed (label banners) go
    interaction_recorder::instance().reset();
    cli_test_context::get() = cli_test_context{};
    QORVIS_reset_quit_flag();
    return 0;
}
