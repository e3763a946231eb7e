#pragma once
// How many connections one host serves us at once. Download servers commonly serve a few
// connections per client and turn the others away (503, 429, or a refused or reset connection);
// every network reader of every listed server on that host (and port) shares one count of places,
// and takes a place for each transfer. An answer that turns a reader away while other readers
// were connected to the host is no failure of the server's (a refused or dropped connection only
// while the host serves others of ours): the count falls below the number that was connected and
// the ticket goes back to the queue (a server that turns away more answers in a row than it has
// readers serves none of them: ins_server_gate counts that as its failure). The count
// grows again by one after a run of tickets served at it, so a server that was only busy for a
// while gets its readers back. Any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class ins_host_connections {
public:
    explicit ins_host_connections(std::string host) : m_host(std::move(host)) {}
    ins_host_connections(const ins_host_connections&) = delete;
    ins_host_connections& operator=(const ins_host_connections&) = delete;

    const std::string& host() const { return m_host; }
    // One more reader may ask for a place; the count never grows past the readers.
    void add_reader();

    // Whether a place is free now: a reader takes no ticket while none is, so that the tickets go
    // to the readers of other hosts.
    bool has_free_place() const;
    // Waits up to timeout for a place to transfer in. Returns the places held then, this one
    // included, or 0 when none came free.
    int take_place(std::chrono::milliseconds timeout);
    // The transfer in a place received its first bytes: the host is serving it.
    void receiving();
    // Gives the place back after the transfer (received: receiving() was called for it). Returns
    // the places held until then, this one included.
    int release_place(bool received);

    // An answer that turns a reader away. connected: the most of our transfers to the host that
    // ran during it, its own included; answered: the server answered (503, 429) rather than
    // refused or dropped the connection; now_usec: a monotonic clock. With others connected the
    // count falls below that number (logged under server). Returns whether the host serves others
    // of ours, so that the reader only retries the ticket: an answer while others were connected,
    // any while others receive data, or within a second of a ticket served (the server may still
    // count that connection while it finishes with it). Otherwise (false) the server failed.
    [[nodiscard]] bool turned_away(int connected, bool answered, std::uint64_t now_usec, const std::string& server);
    // A ticket served (now_usec: as above): after a run of them at a lowered count, it grows by one.
    void served(std::uint64_t now_usec);

    // Places the readers may hold at once (the readers' number while nothing has been turned away).
    int places() const;

private:
    static constexpr int k_none = 1 << 30;

    const std::string m_host;
    mutable std::mutex m_lock;
    std::condition_variable m_freed;
    int m_readers = 0;
    int m_limit = k_none;
    int m_held = 0;
    int m_receiving = 0;  // transfers in places that received data
    int m_served_at_limit = 0;
    std::uint64_t m_last_served_usec = 0;
};

// The key under which listed servers share one count: the host and port as the server list
// names them, in lower case, so two path prefixes of one server share it. Servers on other ports
// of one machine, or under other names of one address, keep counts of their own: a port that
// refuses everything then fails on its own instead of lowering the others' counts, and where such
// servers share a limit each count falls on its own answers.
std::string INS_host_key(const std::string& host);
