/*
 * Runs the command shell and a real loopback TCP client on one thread, under a clock that moves
 * only when a frame is run. A test starts the shell, connects a client, then pumps: each pump step
 * runs one shell frame and collects what arrived into m_in. The shell answers only while frames
 * run, so sending alone produces no reply.
 */
#include "tests/CLI/cli_fixture.h"

#include "core/types/UTL_options.h"
#include "platform/QORVIS_main_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace cli_test {

double& now()
{
    static double t = 0;
    return t;
}

namespace {
double read_now() { return now(); }
}  // namespace

void run_frame()
{
    CLI_per_frame();
    // Thirty frames make one second of shell time, however long they really take.
    now() += 1.0 / 30;
}

void recording_pipe::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char buffer[8192];
    // Output beyond 8191 characters in one call is cut off.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
}

void shell_fixture::start(const std::string& extra)
{
    g_command_line.parse_text("--testing --script --pref:_cli_port=0 " + extra);
    now() = 100;
    // Set after the time and before CLI_init, so the shell starts at 100.
    CLI_set_clock(&read_now, &read_now);
    QORVIS_reset_quit_flag();
    CLI_init();
    ASSERT_NE(CLI_current_telnet_server(), nullptr);
}

void shell_fixture::TearDown()
{
    CLI_reset();
    CLI_reset_hooks();
    QORVIS_reset_quit_flag();
    g_command_line.clear();
}

telnet_client::telnet_client(int port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The listen backlog takes the connection at once; the shell accepts it at its next frame.
    EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

telnet_client::~telnet_client()
{
    if (m_fd >= 0) ::close(m_fd);
}

void telnet_client::send(const std::string& bytes)
{
    ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void telnet_client::read_some(int wait_ms)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return;
    char buffer[4096];
    // Reads until the socket is empty; only an orderly close sets m_eof, an error does not.
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_in.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) m_eof = true;
        return;
    }
}

// Text already in m_in counts and is not removed, so call take() before waiting for the same
// marker again.
bool telnet_client::pump_until(const std::string& marker, int max_frames)
{
    for (int i = 0; i < max_frames; ++i) {
        if (m_in.find(marker) != std::string::npos) return true;
        run_frame();
        read_some(2);
    }
    return m_in.find(marker) != std::string::npos;
}

void telnet_client::pump(int frames)
{
    for (int i = 0; i < frames; ++i) {
        run_frame();
        read_some(2);
    }
}

std::string telnet_client::take()
{
    std::string t;
    t.swap(m_in);
    return t;
}

void telnet_client::reset()
{
    // Zero linger time makes close send a reset instead of an orderly end.
    linger l{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(m_fd);
    // Keeps the destructor from closing a descriptor number that may since have been reused.
    m_fd = -1;
}

void telnet_client::shutdown_send() { ::shutdown(m_fd, SHUT_WR); }

}  // namespace cli_test
