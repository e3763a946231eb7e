// What a telnet client sends to the test shell, on arbitrary bytes: telnet commands, escape
// sequences, line editing, Tab completion and the matching of every line it ends. The lines are
// matched and queued, never run.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_telnet.h"
#include "core/CLI/CLI_testing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        CLI_register_token_handlers();
        CLI_register_base_commands();
        CLI_register_ui_commands();
        CLI_register_script_commands();
        return true;
    }();
    (void)registered;
    if (size > 60000) return 0;  // stays within one socket buffer

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) abort();
    auto socket = std::make_unique<SOCK_socket>();
    socket->m_socket = fds[0];
    socket->m_state = SOCK_CONNECTED;
    bool closed = false;
    auto* connection = new CLI_telnet_connection(std::move(socket), [&closed](CLI_telnet_connection*) { closed = true; });
    if (size && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) abort();

    char sink[65536];
    for (int frame = 0; frame < 80 && !closed; ++frame) {
        connection->poll();
        while (::recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    if (!closed) {
        // Every byte was handled; what stays buffered is at most an unfinished unit.
        if (connection->m_in.size() > 2) abort();
        if (connection->m_session.edit_text().size() > CLI_session::k_max_line) abort();
        delete connection;
    }
    ::close(fds[1]);
    return 0;
}
