#pragma once
// How many connections one host serves us at once. Download servers commonly serve a few
// connections per client and turn the others away (503, 429, or a refused or reset connection);
// every network reader of every listed server on that host shares one count of places. A reader
// takes a place before a ticket and keeps it from ticket to ticket. An answer that turns a reader
// away while other readers were connected to the host is no failure of the server's: the count
// falls below the number that was connected and the ticket goes back to the queue. The count
// grows again by one after a run of tickets served at it, so a server that was only busy for a
// while gets its readers back. Any thread.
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

    // Whether the reader may take a ticket now. holds says whether it has a place; it takes one
    // when one is free, and gives its place back when more are held than the count allows.
    bool keep_or_take_place(bool& holds);
    // Gives the place back (the reader pauses or ends).
    void release_place(bool& holds);

    // Around each transfer; each returns how many of our transfers to the host run at that
    // moment, this one included.
    int transfer_started();
    int transfer_ended();

    // An answer that turns a reader away. connected: the most of our transfers to the host that
    // ran during it, its own included. With others connected the count falls below that number
    // (logged under server) and true is returned: the reader only retries the ticket. Alone, or
    // past more such answers in a row than the host has readers (it serves none of them), it is
    // the server's failure (false) and the count stays.
    [[nodiscard]] bool turned_away(int connected, const std::string& server);
    // A ticket served: after a run of them at a lowered count, it grows by one.
    void served();

    // Places the readers may hold now (the readers' number while nothing has been turned away).
    int places() const;

private:
    static constexpr int k_none = 1 << 30;

    const std::string m_host;
    mutable std::mutex m_lock;
    int m_readers = 0;
    int m_limit = k_none;
    int m_held = 0;
    int m_transfers = 0;
    int m_served_at_limit = 0;
    int m_turned_in_row = 0;  // answers that turned a reader away since the last ticket served
};

// The key under which listed servers share one count: the host and port as the server list
// names them, in lower case (two path prefixes on one host share it; two names of one address
// each keep their own count, which falls on its own).
std::string INS_host_key(const std::string& host);
