/*
 * Wraps non-blocking IPv4 TCP sockets in a small state machine that the caller advances by
 * polling. A listener goes from SOCK_OPEN to SOCK_PENDING in SOCK_poll_state, and SOCK_accept puts
 * it back and hands out a new connected socket. Once connected, polling reports no change, so
 * SOCK_recv and SOCK_send are what discover a closed or failed connection. SOCK_socket has no
 * destructor, so the descriptor stays open until SOCK_close is given it.
 */
#include "platform/SOCK_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

void fail(SOCK_socket& sock, int error)
{
    sock.m_state = SOCK_ERROR;
    sock.m_last_error = error;
}

// EINTR counts as "nothing yet" too: the callers return 0 and the transfer is simply tried again
// later.
bool is_would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

}  // namespace

void SOCK_socket::shutdown_send()
{
    if (m_socket >= 0) ::shutdown(m_socket, SHUT_WR);
    // SOCK_recv reads this flag to tell a half-closed connection from a fully closed one.
    m_write_closed = true;
}

bool SOCK_startup()
{
    // A send to a peer that has gone would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void SOCK_cleanup() {}

SOCK_socket& SOCK_open(SOCK_socket& sock, int port, bool listen, bool no_delay, const char* bind_address)
{
    // Overwrites the old descriptor without closing it, so close a socket before opening it again.
    sock = SOCK_socket{};
    sock.m_state = SOCK_OPEN;
    sock.m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock.m_socket < 0) {
        fail(sock, errno);
        return sock;
    }
    int one = 1;
    if (no_delay) setsockopt(sock.m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A restart must not wait for the previous session's TIME_WAIT to end.
    if (listen) setsockopt(sock.m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, bind_address && *bind_address ? bind_address : "127.0.0.1", &addr.sin_addr) != 1) {
        // inet_pton returns 0 for malformed text without setting errno, so the error code is
        // supplied here.
        fail(sock, EINVAL);
        return sock;
    }
    if (::bind(sock.m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        fail(sock, errno);
        return sock;
    }
    if (listen) {
        sock.m_listening = true;
        if (::listen(sock.m_socket, SOMAXCONN) != 0) fail(sock, errno);
    }
    return sock;
}

void SOCK_close(int handle)
{
    if (handle >= 0) ::close(handle);
}

std::unique_ptr<SOCK_socket> SOCK_accept(SOCK_socket& listener)
{
    std::printf("Socket was accepted!\n");
    int fd = ::accept4(listener.m_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Reset even when accept fails, so that the next poll watches for POLLIN again.
    listener.m_state = SOCK_OPEN;
    if (fd < 0) return nullptr;
    auto sock = std::make_unique<SOCK_socket>();
    sock->m_socket = fd;
    sock->m_state = SOCK_CONNECTED;
    return sock;
}

int SOCK_poll_state(SOCK_socket& sock)
{
    // Only a listener or a pending socket is polled, with a zero timeout so the frame never waits.
    // A pending listener asks for POLLOUT, which a listening socket does not report, so it stays
    // pending until SOCK_accept.
    pollfd p{sock.m_socket, 0, 0};
    if (sock.m_state == SOCK_OPEN && sock.m_listening) p.events = POLLIN;
    else if (sock.m_state == SOCK_PENDING) p.events = POLLOUT;  // a pending listener must not read as "ready otherwise"
    else return sock.m_state;
    int n = ::poll(&p, 1, 0);
    if (n < 0) {
        if (errno != EINTR) fail(sock, errno);
        return sock.m_state;
    }
    if (n == 0) return sock.m_state;
    if (sock.m_state == SOCK_OPEN) {
        sock.m_state = (p.revents & POLLIN) ? SOCK_PENDING : SOCK_CLOSED;
    } else {
        sock.m_state = ((p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLPRI))) ? SOCK_CONNECTED : SOCK_CLOSED;
    }
    return sock.m_state;
}

long SOCK_recv(SOCK_socket& sock, void* buffer, long size)
{
    ssize_t n = ::recv(sock.m_socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    // Zero bytes mean end of stream only if some were asked for. The state becomes SOCK_CLOSED
    // once both directions have ended; before that the result is 0, as when nothing waits, and
    // is_read_closed() tells the two apart.
    if (n == 0 && size > 0) {
        sock.m_read_closed = true;
        if (sock.m_write_closed) {
            sock.m_state = SOCK_CLOSED;
            return -1;
        }
        return 0;
    }
    if (n == 0) return 0;
    int e = errno;
    if (is_would_block(e)) return 0;
    if (e == ECONNABORTED || e == ECONNRESET || e == ENOTCONN || e == ETIMEDOUT) {
        sock.m_state = SOCK_CLOSED;
        return -1;
    }
    fail(sock, e);
    return -1;
}

long SOCK_send(SOCK_socket& sock, const void* bytes, long length)
{
    ssize_t n = ::send(sock.m_socket, bytes, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    // May be less than length when the send buffer is nearly full; the caller keeps the rest and
    // sends it later.
    if (n >= 0) return static_cast<long>(n);
    int e = errno;
    if (is_would_block(e)) return 0;
    if (e == ECONNABORTED || e == ECONNRESET || e == ENOTCONN || e == ESHUTDOWN || e == ETIMEDOUT || e == EPIPE) {
        sock.m_state = SOCK_CLOSED;
        return -1;
    }
    fail(sock, e);
    return -1;
}

void SOCK_shutdown_send(SOCK_socket& sock)
{
    ::shutdown(sock.m_socket, SHUT_WR);
    if (sock.m_state != SOCK_ERROR) sock.m_state = SOCK_CLOSED;
}

bool SOCK_get_addresses(const SOCK_socket& sock, SOCK_addresses* addresses)
{
    *addresses = SOCK_addresses{};
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    bool ok = true;
    if (::getpeername(sock.m_socket, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        addresses->peer_address = addr.sin_addr.s_addr;  // as the system stores it
        addresses->peer_port = ntohs(addr.sin_port);
    } else {
        ok = false;
    }
    // getpeername may have changed len, so it is set again. A listener has no peer: the result is
    // false, yet the local port is still filled in.
    len = sizeof addr;
    if (::getsockname(sock.m_socket, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        addresses->local_address = ntohl(addr.sin_addr.s_addr);
        addresses->local_port = ntohs(addr.sin_port);
    } else {
        ok = false;
    }
    return ok;
}
