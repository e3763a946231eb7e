// The telnet server and its connections.
#include "core/CLI/CLI_telnet.h"

#include "core/CLI/CLI_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr unsigned char k_iac = 255;
constexpr unsigned char k_sb = 250;
constexpr unsigned char k_se = 240;

// The shell's one server, and the serial numbers its connections take.
struct cli_telnet_state {
    // Made by CLI_start_telnet_server; at the process's end it is left to the system, as the
    // shell's registry is.
    CLI_telnet_server* server = nullptr;
    // Incremented before use, so the first connection gets 1. Zero never names a connection, which
    // lets the script runner use it for the command line.
    std::uint64_t last_serial = 0;
};
cli_telnet_state s_telnet;

void close_socket(SOCK_socket& sock)
{
    SOCK_close(sock.m_socket);
    // The system may hand the same descriptor number to another socket, so the old one must not
    // stay here; port() and left_without_a_word() take a negative number as closed.
    sock.m_socket = -1;
    sock.m_state = SOCK_CLOSED;
}

}  // namespace

// ---- Server ------------------------------------------------------------------------------------

CLI_telnet_server::CLI_telnet_server(int port, const char* bind_address, double idle_seconds)
    : m_socket(std::make_unique<SOCK_socket>()), m_bind_address(bind_address), m_idle_seconds(idle_seconds)
{
    SOCK_open(*m_socket, port, true, true, bind_address);
    if (m_socket->m_state == SOCK_ERROR)
        UTL_log(UTL_LOG_WARNING, "CLI", "The test shell cannot listen on %s:%d (error %d).", bind_address, port,
                m_socket->m_last_error);
    else UTL_log(UTL_LOG_INFO, "CLI", "The test shell listens on %s:%d.", bind_address, this->port());
}

CLI_telnet_server::~CLI_telnet_server()
{
    close_socket(*m_socket);
    // Connections outlive nothing that points at them: the callback would reach this server.
    std::vector<CLI_telnet_connection*> open = m_connections;
    for (CLI_telnet_connection* c : open) {
        c->m_on_close = nullptr;
        delete c;
    }
}

void CLI_start_telnet_server(int port, const char* bind_address, double idle_seconds)
{
    // The old server goes first, so that its listening socket is closed before the new one asks
    // for what may be the same port.
    delete s_telnet.server;
    s_telnet.server = new CLI_telnet_server(port, bind_address, idle_seconds);
}

void CLI_stop_telnet_server()
{
    delete s_telnet.server;
    s_telnet.server = nullptr;
}

CLI_telnet_server* CLI_current_telnet_server() { return s_telnet.server; }

// A serial can be kept after its client has gone, where a pointer would dangle; the script runner
// uses this to learn whether a client is still there.
CLI_telnet_connection* CLI_find_telnet_connection(std::uint64_t serial)
{
    if (!s_telnet.server) return nullptr;
    for (CLI_telnet_connection* c : s_telnet.server->m_connections)
        if (c->m_serial == serial) return c;
    return nullptr;
}

int CLI_telnet_server::port() const
{
    if (m_socket->m_state == SOCK_ERROR || m_socket->m_socket < 0) return 0;
    // The socket is asked rather than the constructor's argument, since a request for port 0
    // leaves the choice to the system.
    SOCK_addresses addresses;
    SOCK_get_addresses(*m_socket, &addresses);
    return addresses.local_port;
}

std::string CLI_telnet_server::address() const
{
    const int listened = port();
    return listened ? m_bind_address + ":" + std::to_string(listened) : std::string();
}

void CLI_telnet_server::forget(CLI_telnet_connection* connection)
{
    // Called from the connection's destructor, so the pointer is only compared, not followed.
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
}

bool CLI_telnet_server::free_places()
{
    // Walks a copy, because deleting a connection calls forget(), which erases from m_connections
    // during the loop.
    const std::vector<CLI_telnet_connection*> open = m_connections;
    bool freed = false;
    for (CLI_telnet_connection* c : open) {
        if (!c->left_without_a_word()) continue;
        delete c;
        freed = true;
    }
    return freed;
}

void CLI_telnet_server::poll()
{
    int turned_away = 0;
    for (int n = 0; n < k_max_accepts_per_frame; ++n) {
        if (m_socket->m_state == SOCK_ERROR || SOCK_poll_state(*m_socket) != SOCK_PENDING) break;
        std::unique_ptr<SOCK_socket> client = SOCK_accept(*m_socket);
        if (!client) break;
        // Places are reclaimed only when all 8 are taken. If one of those clients left silently,
        // the newcomer gets its place; otherwise it is refused, and the loop goes on to the next
        // one waiting.
        if (m_connections.size() >= k_max_connections && !free_places()) {
            static const char k_refusal[] = "too many clients\r\n";
            SOCK_send(*client, k_refusal, static_cast<long>(sizeof k_refusal - 1));
            close_socket(*client);
            ++turned_away;
            continue;
        }
        // A connection deletes itself from its own poll(), so the list holds bare pointers and
        // this callback is what takes a closed one out.
        auto* connection = new CLI_telnet_connection(std::move(client),
                                                     [this](CLI_telnet_connection* c) { forget(c); });
        connection->m_idle_seconds = m_idle_seconds;
        m_connections.push_back(connection);
    }
    // One log entry for the whole frame, so a flood of clients does not flood the log.
    if (turned_away)
        UTL_log(UTL_LOG_WARNING, "CLI", "Too many test shell clients; %d more were turned away.", turned_away);
}

// ---- Connection --------------------------------------------------------------------------------

CLI_telnet_connection::CLI_telnet_connection(std::unique_ptr<SOCK_socket> socket, close_callback on_close)
    : m_serial(++s_telnet.last_serial), m_socket(std::move(socket)), m_session(this), m_on_close(std::move(on_close)),
      m_last_activity(CLI_elapsed_time())
{
    static const char k_negotiation[] = {'\xff', '\xfb', '\x01', '\xff', '\xfb', '\x03'};
    // Only queued: these bytes leave with the first poll() that sends m_out, ahead of anything a
    // command prints.
    m_out.assign(k_negotiation, sizeof k_negotiation);
}

CLI_telnet_connection::~CLI_telnet_connection()
{
    // What a last command wrote ("quit" ends the program after its frame) still goes out, as far
    // as the socket takes it without waiting.
    if (m_socket && m_socket->m_state == SOCK_CONNECTED && !m_out.empty())
        SOCK_send(*m_socket, m_out.data(), static_cast<long>(m_out.size()));
    if (m_socket) close_socket(*m_socket);
    if (m_on_close) m_on_close(this);
}

void CLI_telnet_connection::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = UTL_string_vprintf(format, args);
    va_end(args);
    // Each newline goes out as CR LF. Carriage returns already in the text are dropped, so "a\r\n"
    // does not gain a second one. Nothing is sent here; poll() does that.
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') m_out += '\r';
        m_out += c;
    }
}

void CLI_telnet_connection::replace_line(const std::string& old_text, const std::string& new_text)
{
    // Back, blank, back again, then the new text. The blanks wipe the tail that would remain when
    // the new text is shorter than the old.
    m_out.append(old_text.size(), '\b');
    m_out.append(old_text.size(), ' ');
    m_out.append(old_text.size(), '\b');
    m_out += new_text;
}

void CLI_telnet_connection::bell() { m_out += '\a'; }

bool CLI_telnet_connection::left_without_a_word() const
{
    if (m_heard || !m_in.empty() || !m_session.idle() || !m_socket || m_socket->m_socket < 0) return false;
    // A poll with no timeout asks whether the peer has closed its side. Unread bytes rule the
    // client out: one that sent a line and closed before it was read still gets its answer.
    pollfd p{m_socket->m_socket, POLLRDHUP, 0};
    int unread = 0;
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) &&
           ::ioctl(m_socket->m_socket, FIONREAD, &unread) == 0 && unread == 0;
}

void CLI_telnet_connection::poll()
{
    if (!m_socket) {
        // After deleting itself the object must not be touched, so each such branch returns at
        // once or ends the function.
        delete this;
        return;
    }
    const int state = SOCK_poll_state(*m_socket);
    // A client that never reads, or floods the queue, costs the others nothing: it is dropped.
    if (state == SOCK_CLOSED || state == SOCK_ERROR || m_out.size() > k_max_out || m_session.waiting() > k_max_queued) {
        delete this;
        return;
    }
    if (m_socket->is_read_closed()) {
        // The client has said everything: what it queued still runs and is answered, then the
        // connection closes in order.
        if (!m_draining) {
            m_draining = true;
            m_drain_start = CLI_elapsed_time();
        }
        // Until one of these holds, control falls through to the send below, so output still
        // drains on each poll. The time limit covers a command that does not finish and a client
        // that does not read.
        if ((m_session.idle() && m_out.empty()) || CLI_elapsed_time() - m_drain_start > k_drain_seconds) {
            m_socket->shutdown_send();
            SOCK_shutdown_send(*m_socket);
            delete this;
            return;
        }
    }
    if (!m_out.empty()) {
        const long sent = SOCK_send(*m_socket, m_out.data(), static_cast<long>(m_out.size()));
        // Only what the socket took is removed; the rest keeps its order and waits for the next
        // poll.
        if (sent > 0) m_out.erase(0, static_cast<std::size_t>(sent));
    }
    // Nothing more can arrive, so reading is skipped, and the idle check with it: from here the
    // drain limit decides when the connection ends.
    if (m_socket->is_read_closed()) return;
    char buffer[1024];
    const long got = SOCK_recv(*m_socket, buffer, sizeof buffer);
    const double now = CLI_elapsed_time();
    if (got > 0) {
        m_in.append(buffer, static_cast<std::size_t>(got));
        m_heard = true;
    }
    handle_input();
    // A running command counts as activity. With a limit of 300 seconds, a client whose script
    // waits for 600 is kept, and its idle time starts once the session has nothing left to run.
    if (got > 0 || !m_session.idle()) m_last_activity = now;
    if (m_idle_seconds > 0 && now - m_last_activity > m_idle_seconds) {
        // A client that only holds its place gives it up, and hears why.
        printf("Disconnected after %g seconds without input.\n", m_idle_seconds);
        // Sent directly, as no later poll will do it. Clearing the buffer afterwards keeps the
        // destructor from sending the same text again.
        SOCK_send(*m_socket, m_out.data(), static_cast<long>(m_out.size()));
        m_out.clear();
        SOCK_shutdown_send(*m_socket);
        delete this;
    }
}

void CLI_telnet_connection::handle_input()
{
    // Counts the bytes fully handled. A sequence cut off by the end of a read breaks the loop
    // without advancing, so its start stays in m_in and is tried again when more has arrived.
    std::size_t i = 0;
    while (i < m_in.size()) {
        const auto byte = static_cast<unsigned char>(m_in[i]);
        const std::size_t left = m_in.size() - i;
        if (m_in_subnegotiation) {
            // Dropped whole up to IAC SE, across as many reads as it takes; IAC IAC is a data
            // byte of the sub-negotiation.
            if (byte != k_iac) {
                ++i;
                continue;
            }
            if (left < 2) break;
            // Only IAC SE ends the skipping; any other pair, IAC IAC included, is dropped and
            // leaves the flag set.
            m_in_subnegotiation = static_cast<unsigned char>(m_in[i + 1]) != k_se;
            i += 2;
        } else if (byte == 0) {
            // Telnet clients may send Enter as CR NUL; dropping the zero keeps it out of the next
            // line.
            ++i;
        } else if (byte == k_iac) {
            // Telnet commands from the client are never answered, only skipped whole: IAC IAC is a
            // data byte, an option is three bytes, a sub-negotiation runs to IAC SE, others are two.
            if (left < 2) break;
            const auto command = static_cast<unsigned char>(m_in[i + 1]);
            if (command == k_iac) {
                m_session.handle_char(k_iac);
                i += 2;
            } else if (command >= 251) {
                // 255 was handled above, so this covers 251 to 254, each followed by one option
                // byte.
                if (left < 3) break;
                i += 3;
            } else if (command == k_sb) {
                // Kept in a member because the closing IAC SE may come in a later read, after
                // these bytes have left m_in.
                m_in_subnegotiation = true;
                i += 2;
            } else {
                i += 2;
            }
        } else if (byte == 27) {
            if (left >= 3 && m_in[i + 1] == '[') {
                const char third = m_in[i + 2];
                // The terminal's cursor keys become the session's own codes: A, up, is 30; B,
                // down, 31; C, right, 29; D, left, 28.
                switch (third) {
                case 'A': m_session.handle_char(30); break;
                case 'B': m_session.handle_char(31); break;
                case 'C': m_session.handle_char(29); break;
                case 'D': m_session.handle_char(28); break;
                default:
                    std::printf("UNKNOWN ESCAPE SEQUENCE %d %d %d\n", 27, 91,
                                static_cast<int>(static_cast<signed char>(third)));
                    std::fflush(stdout);
                    break;
                }
                i += 3;
            } else if (left == 1 || (left == 2 && m_in[i + 1] == '[')) {
                // Too short to tell an arrow from anything else, so a lone Esc waits in m_in until
                // the next bytes decide.
                break;
            } else {
                std::printf("UNKNOWN ESCAPE SEQUENCE %d %d\n", 27,
                            static_cast<int>(static_cast<signed char>(m_in[i + 1])));
                std::fflush(stdout);
                i += 2;
            }
        } else {
            m_session.handle_char(byte);
            ++i;
        }
    }
    m_in.erase(0, i);
}
