#pragma once
// Non-blocking TCP sockets over IPv4 for the test shell's server, polled once per frame.
#include <cstdint>
#include <memory>

enum SOCK_state : int {
    SOCK_OPEN = 1,     // bound or listening, nothing pending
    SOCK_PENDING = 2,  // a connection waits to be accepted
    SOCK_CONNECTED = 3,
    SOCK_CLOSED = 4,
    SOCK_ERROR = 5,
};

class SOCK_socket {
public:
    int m_socket = -1;
    int m_state = SOCK_CLOSED;
    int m_last_error = 0;  // errno of the failure that set SOCK_ERROR
    bool m_read_closed = false;
    bool m_write_closed = false;
    bool m_listening = false;

    // Shuts the sending side down; the state stays.
    void shutdown_send();
    bool is_read_closed() const { return m_read_closed; }
};

struct SOCK_addresses {
    std::uint32_t peer_address = 0;  // network byte order, as the system stores it
    std::uint16_t peer_port = 0;
    std::uint32_t local_address = 0;  // host byte order
    std::uint16_t local_port = 0;
};

// Ignores SIGPIPE so that a closed peer cannot end the process. Always true.
bool SOCK_startup();
void SOCK_cleanup();

// Binds to `bind_address` (dotted IPv4; loopback unless a caller widens it) and the port
// (0 picks a free one); listens with the largest backlog when asked. State 5 on failure.
SOCK_socket& SOCK_open(SOCK_socket& sock, int port, bool listen, bool no_delay, const char* bind_address = "127.0.0.1");
void SOCK_close(int handle);
std::unique_ptr<SOCK_socket> SOCK_accept(SOCK_socket& listener);
int SOCK_poll_state(SOCK_socket& sock);
// Bytes received; 0 when nothing waits (or the peer closed while this side still sends);
// -1 when the connection is closed or failed.
long SOCK_recv(SOCK_socket& sock, void* buffer, long size);
long SOCK_send(SOCK_socket& sock, const void* bytes, long length);
void SOCK_shutdown_send(SOCK_socket& sock);
bool SOCK_get_addresses(const SOCK_socket& sock, SOCK_addresses* addresses);
