/*
 * Runs the SOCK_ layer over real loopback TCP connections, with a plain blocking POSIX socket as
 * the other end. The fixture listens on port 0 and reads back the port the system picked; a test
 * then connects the client, polls until the listener reports SOCK_PENDING, and accepts. Both ends
 * live in one thread, so no step may wait for something the other end has yet to do. The tests
 * check the state after a call as well as its result, since a receive of 0 can mean either no data
 * yet or a peer that has finished sending.
 */
#include "platform/SOCK_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A listener on a free loopback port, plus blocking client helpers.
class socket_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SOCK_startup());
        SOCK_open(m_listener, 0, true, true);
        ASSERT_EQ(m_listener.m_state, SOCK_OPEN) << std::strerror(m_listener.m_last_error);
        SOCK_addresses a;
        ASSERT_TRUE(SOCK_get_addresses(m_listener, &a) || a.local_port != 0);
        m_port = a.local_port;
        ASSERT_NE(m_port, 0);
    }
    // A test may never have connected, or may have closed its ends itself; -1 and null mark those
    // cases. The sockets go before SOCK_cleanup, which undoes SOCK_startup.
    void TearDown() override
    {
        if (m_client >= 0) close(m_client);
        if (m_conn) SOCK_close(m_conn->m_socket);
        SOCK_close(m_listener.m_socket);
        SOCK_cleanup();
    }

    // The blocking connect returns before anyone accepts, because the kernel completes the
    // handshake in the listener's backlog.
    void connect_client()
    {
        m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(m_client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    }

    // Polls once per "frame" the way the shell does, for a few seconds at most.
    template <class Pred>
    static bool within_seconds(Pred pred)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void accept_connection()
    {
        connect_client();
        ASSERT_TRUE(within_seconds([&] { return SOCK_poll_state(m_listener) == SOCK_PENDING; }));
        m_conn = SOCK_accept(m_listener);
        ASSERT_TRUE(m_conn);
        EXPECT_EQ(m_listener.m_state, SOCK_OPEN);
        EXPECT_EQ(m_conn->m_state, SOCK_CONNECTED);
    }

    // Ends on data, on an error or on a closed read side, and gives the last result. A 0 therefore
    // means that the peer finished or the time ran out; is_read_closed() tells which.
    long recv_some(char* buf, long size)
    {
        long n = 0;
        within_seconds([&] { return (n = SOCK_recv(*m_conn, buf, size)) != 0 || m_conn->is_read_closed(); });
        return n;
    }

    SOCK_socket m_listener;
    std::uint16_t m_port = 0;
    int m_client = -1;
    std::unique_ptr<SOCK_socket> m_conn;
};

TEST_F(socket_test, accepts_receives_and_sends_without_blocking)
{
    EXPECT_EQ(SOCK_poll_state(m_listener), SOCK_OPEN) << "nobody connected yet";
    accept_connection();
    char buf[64];
    EXPECT_EQ(SOCK_recv(*m_conn, buf, sizeof buf), 0) << "an idle client gives 0, not a block";
    EXPECT_EQ(SOCK_poll_state(m_listener), SOCK_OPEN);

    ASSERT_EQ(write(m_client, "abc", 3), 3);
    ASSERT_EQ(recv_some(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");

    EXPECT_EQ(SOCK_send(*m_conn, "hello", 5), 5);
    char got[8] = {};
    ASSERT_EQ(read(m_client, got, 5), 5);
    EXPECT_STREQ(got, "hello");

    SOCK_addresses a;
    ASSERT_TRUE(SOCK_get_addresses(*m_conn, &a));
    EXPECT_EQ(a.local_port, m_port);
    EXPECT_EQ(a.peer_address, htonl(INADDR_LOOPBACK)) << "the peer as the system stores it: network byte order";
    EXPECT_EQ(a.local_address, INADDR_LOOPBACK) << "the local address in host byte order";
}

TEST_F(socket_test, peer_close_sets_read_closed_then_own_shutdown_closes)
{
    accept_connection();
    close(m_client);
    // Keeps TearDown from closing the same descriptor number twice.
    m_client = -1;
    char buf[16];
    EXPECT_EQ(recv_some(buf, sizeof buf), 0);
    EXPECT_TRUE(m_conn->is_read_closed());
    EXPECT_EQ(m_conn->m_state, SOCK_CONNECTED) << "this side may still send";

    m_conn->shutdown_send();
    // With both directions finished the result is -1, where the half-closed connection above gave
    // 0.
    EXPECT_EQ(SOCK_recv(*m_conn, buf, sizeof buf), -1);
    EXPECT_EQ(m_conn->m_state, SOCK_CLOSED);
}

TEST_F(socket_test, reset_connection_is_closed_not_error_and_send_survives)
{
    accept_connection();
    linger lg{1, 0};  // close with a reset
    setsockopt(m_client, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(m_client);
    m_client = -1;
    char buf[16];
    long n = recv_some(buf, sizeof buf);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(m_conn->m_state, SOCK_CLOSED);

    // Sending to the gone peer must neither raise SIGPIPE nor report an error state.
    m_conn->m_state = SOCK_CONNECTED;
    // The receive above already closed the state, so it is set back by hand. The first sends may
    // still succeed, hence up to 100 tries, ending at the first -1.
    long sent = 0;
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = SOCK_send(*m_conn, "x", 1);
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(m_conn->m_state, SOCK_CLOSED);
}

TEST_F(socket_test, port_in_use_is_an_error_and_reopen_after_close_works)
{
    SOCK_socket second;
    SOCK_open(second, m_port, true, false);
    EXPECT_EQ(second.m_state, SOCK_ERROR);
    EXPECT_EQ(second.m_last_error, EADDRINUSE);
    SOCK_close(second.m_socket);

    accept_connection();
    // The client is still open here, yet the state is closed right after the call.
    SOCK_shutdown_send(*m_conn);
    EXPECT_EQ(m_conn->m_state, SOCK_CLOSED);
    // This side closes first, so the system keeps the old connection on this port for a while; the
    // reopen below must succeed in spite of it.
    SOCK_close(m_conn->m_socket);
    m_conn.reset();
    SOCK_close(m_listener.m_socket);

    // Right after a session the port can be listened on again.
    SOCK_open(m_listener, m_port, true, true);
    EXPECT_EQ(m_listener.m_state, SOCK_OPEN) << std::strerror(m_listener.m_last_error);
}

TEST(socket, listener_is_close_on_exec_and_bound_to_loopback)
{
    SOCK_socket s;
    SOCK_open(s, 0, true, false);
    ASSERT_EQ(s.m_state, SOCK_OPEN);
    // Without the flag a program started by exec would inherit the listener and hold its port.
    EXPECT_TRUE(fcntl(s.m_socket, F_GETFD) & FD_CLOEXEC);
    SOCK_addresses a;
    SOCK_get_addresses(s, &a);
    EXPECT_EQ(a.local_address, INADDR_LOOPBACK);
    SOCK_close(s.m_socket);
}

}  // namespace
