#pragma once
// The telnet server of the test shell: every client gets a session of its own whose pipe is the
// connection. Non-blocking sockets polled once per frame on the main thread.
#include "core/CLI/CLI_session.h"
#include "platform/SOCK_socket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLI_telnet_connection;

class CLI_telnet_server : public CLI_object {
public:
    // Bounds on what clients can make the server hold. Every connection waiting is taken each
    // frame (up to the most a listen queue holds); past the limit a client is told so in one
    // line and closed.
    static constexpr std::size_t k_max_connections = 8;
    static constexpr int k_max_accepts_per_frame = 4096;
    // A client that sends nothing and has nothing running for this long is let go, so that idle
    // clients cannot hold every place (the preference "_cli_idle_timeout" sets it; 0 never).
    static constexpr double k_default_idle_seconds = 300;

    // Listens on the port (0: a free one) of the address; loopback unless a caller widens it.
    // A socket that cannot listen leaves the server silent: it never accepts.
    explicit CLI_telnet_server(int port = 49000, const char* bind_address = "127.0.0.1",
                               double idle_seconds = k_default_idle_seconds);
    // Closes the listening socket and every connection still open.
    ~CLI_telnet_server() override;
    void poll() override;
    // The port actually listened on (0 when not listening), for tests and the log.
    int port() const;
    // "address:port" as listened on, or empty when not listening.
    std::string address() const;

    std::unique_ptr<SOCK_socket> m_socket;
    std::string m_bind_address;
    double m_idle_seconds;
    // The open connections; one that closes leaves at once.
    std::vector<CLI_telnet_connection*> m_connections;

private:
    // A connection closes: it leaves the list at once.
    void forget(CLI_telnet_connection* connection);
    // Frees the places of clients that left without a word; true when one was freed.
    bool free_places();
};

class CLI_telnet_connection : public CLI_output_pipe, public CLI_object {
public:
    // Output a client leaves unread and commands it queues are bounded; beyond them the
    // connection is dropped. A sub-negotiation is skipped as it arrives, whatever its length.
    static constexpr std::size_t k_max_out = 1 << 20;
    static constexpr std::size_t k_max_queued = 1000;
    // After the client stops sending, its queued commands still run and their output still goes
    // out, for at most this long.
    static constexpr double k_drain_seconds = 10.0;

    using close_callback = std::function<void(CLI_telnet_connection*)>;
    CLI_telnet_connection(std::unique_ptr<SOCK_socket> socket, close_callback on_close);
    ~CLI_telnet_connection() override;

    void printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void replace_line(const std::string& old_text, const std::string& new_text) override;
    void bell() override;
    void flush() override {}
    void poll() override;
    // The client closed without ever sending a byte (a port scan, a flood of quick connects):
    // its place can be given to the next one at once.
    bool left_without_a_word() const;

    // Never reused within a run, unlike the connection's address.
    const std::uint64_t m_serial;
    std::unique_ptr<SOCK_socket> m_socket;
    CLI_session m_session;
    std::string m_out;
    std::string m_in;
    close_callback m_on_close;
    // Seconds without input or a running command before the client is let go; 0: never.
    double m_idle_seconds = CLI_telnet_server::k_default_idle_seconds;

private:
    void handle_input();
    bool m_in_subnegotiation = false;
    bool m_heard = false;
    double m_last_activity;
    bool m_draining = false;
    double m_drain_start = 0;
};

// The shell's server: CLI_init starts it, CLI_shutdown stops it; null while there is none.
void CLI_start_telnet_server(int port, const char* bind_address, double idle_seconds);
void CLI_stop_telnet_server();
CLI_telnet_server* CLI_current_telnet_server();
// The open connection with that serial number, or null.
CLI_telnet_connection* CLI_find_telnet_connection(std::uint64_t serial);
