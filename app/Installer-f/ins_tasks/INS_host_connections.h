#pragma once
// How many connections one host serves us at once, and when each of its listed servers may be
// asked again. Download servers commonly pace their clients: they serve a few connections, or a
// number of requests a second, per client and turn the others away (503, 429, or a refused or
// reset connection). Every network reader of every listed server on that host (and port) shares
// one count of places, takes a place for each transfer, and while none is free waits on the
// host's signal (a place given back, the count grown, an abort). The pace (the spacing of starts,
// a wait the server asked for) belongs to the listed server that turned us away: another server
// on the same host that never did is not slowed by it.
//
// An answer that turns a reader away from a host that answered anything in this process (a unit, the
// server list, the directory), or while others of ours were connected to it (for a refused or
// dropped connection: while another receives data, or a unit was served moments ago with others
// connected), or while the server already makes us wait or paces us, paces us; it is no failure
// of the server's or of the unit: the unit goes back to the queue. Refused, reset or unanswered
// connections while nothing of ours is served from the host are an outage, not a pace:
// ins_server_gate benches the server, and the count and spacing stay as they were.
//
// - With others of ours connected, before the server paces us, the count falls below the number
//   that was connected, as far as one; it grows again by one after a run of units served at it.
// - A Retry-After makes the server's readers wait as long as it asks (at most 310 seconds); after
//   the wait its requests resume one at a time at its spacing.
// - A reader turned away alone is our pace: the server's requests start no closer together than
//   a spacing, counted from our last request to it, served or refused, so no answer can bring on
//   a flood. A refusal widens the spacing only when it came sooner after a served start than the
//   server served lately, or nothing was served for seconds, so a server that refuses a steady
//   share of requests whatever the spacing settles on one instead of driving it wider; two in a
//   row double it (up to 5 s, so a server that comes back is asked again within seconds). Units
//   served one after another at the spacing narrow it slowly (not below what a refusal that asked
//   for a wait taught).
// - Refusals for longer than a few seconds without a unit served were the server's episode, not
//   its pace: the first unit served after them brings back the spacing and the count it had
//   before they began.
//
// Any thread; times are the transfer clock's (INS_transfer_usec_now), passed in so that tests
// step through them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// A wait that a server asked for (its Retry-After), on the transfer clock: from when, until when;
// both 0 when there is none.
struct ins_asked_wait {
    std::uint64_t from_usec = 0;
    std::uint64_t until_usec = 0;
};

class ins_host_connections {
public:
    explicit ins_host_connections(std::string host) : m_host(std::move(host)) {}
    ins_host_connections(const ins_host_connections&) = delete;
    ins_host_connections& operator=(const ins_host_connections&) = delete;

    const std::string& host() const { return m_host; }
    // One more reader may ask for a place; the count never grows past the readers.
    void add_reader();

    // What a reader of server (its base URL) finds before it takes a unit: the seconds the server
    // still makes us wait (0: none), and whether a place is free for it. A reader takes no unit
    // while it would wait, so that the units go to the readers of other servers.
    struct outlook {
        float wait_seconds = 0;
        bool place_free = false;
    };
    outlook look(std::uint64_t now_usec, const std::string& server) const;
    // Blocks until a place is free for server or stop is set: woken by a place given back, the
    // count grown, or wake_waiters() (which an abort calls after setting stop).
    void wait_for_place(const std::atomic<int>& stop, const std::string& server);
    void wake_waiters();
    // Takes a place for a request to server when one is free, the server makes us wait no longer
    // and its pace allows a start now. Returns the places held then, this one included; 0 when
    // none was taken.
    int try_take_place(std::uint64_t now_usec, const std::string& server);
    // The transfer in a place received its first bytes of a unit: the host is serving it.
    void receiving() { m_receiving.fetch_add(1, std::memory_order_relaxed); }
    // Gives the place back after the transfer (received: receiving() was called for it; served:
    // the transfer delivered its unit; started_usec: when its place was taken). Returns the places
    // held until then, this one included.
    int release_place(bool received, bool served, std::uint64_t started_usec, const std::string& server);

    // An answer that turned a reader of server away, after its place was given back. connected:
    // the most of our transfers to the host that ran during it, its own included; answered: the
    // server answered (503, 429) rather than refused or dropped the connection; asked_seconds:
    // its Retry-After (0: none), already capped; started_usec: when the refused request took its
    // place. Returns whether it paces us (the unit goes back to the queue, counted against no
    // server); false: the server failed or is gone.
    [[nodiscard]] bool turned_away(int connected, bool answered, long asked_seconds, std::uint64_t started_usec,
                                   std::uint64_t now_usec, const std::string& server);

    // The wait server makes its readers sit out because it asked (Retry-After), while it lasts.
    ins_asked_wait asked_wait(std::uint64_t now_usec, const std::string& server) const;
    // Whether a transfer of ours holds a place at the host.
    bool transferring() const;
    // Places the readers may hold at once (the readers' number while nothing has been turned away).
    int places() const;
    // Readers blocked in wait_for_place now.
    int readers_waiting() const;
    // The spacing between the starts of our requests to server, in microseconds; 0 while it does
    // not pace us.
    std::uint64_t pace_usec(const std::string& server) const;
    // The server has turned readers away for a while and served no unit since: what the page says.
    bool keeps_turning_away(std::uint64_t now_usec, const std::string& server) const;

private:
    static constexpr int k_none = 1 << 30;

    // What one listed server taught us about its pace.
    struct server_pace {
        std::uint64_t spacing = 0;  // between the starts of our requests; 0: none
        bool started = false;       // a request went to it this run
        std::uint64_t last_start = 0;
        int in_flight = 0;
        bool served = false;  // a unit of it was served this run
        std::uint64_t served_start = 0;
        // The narrowest time after a served start at which it served lately (while it paces us).
        std::uint64_t served_gap = UINT64_MAX;
        std::uint64_t widened_at = 0;  // a refusal of a request started before is no news
        std::uint64_t floor = 0;       // the spacing narrows no further (a refusal that asked a wait)
        std::uint64_t logged = 0;      // the spacing the log last named
        // Refusals since the last unit served, when the first came, and what held before it.
        int refusals = 0;
        std::uint64_t first_refusal = 0;
        std::uint64_t spacing_before = 0;
        int limit_before = k_none;
        // After a wait it asked for: one request at a time until one is served.
        bool one_at_a_time = false;
        std::uint64_t wait_from = 0;
        std::uint64_t wait_until = 0;
    };
    server_pace& pace_of(const std::string& server) const { return m_paces[server]; }
    bool blocked_one_at_a_time(const std::string& server) const;
    // A unit of p was served; returns whether that ended an episode of refusals.
    bool note_served(server_pace& p, std::uint64_t started_usec);

    const std::string m_host;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;  // readers blocked in wait_for_place
    int m_readers = 0;
    int m_limit = k_none;
    int m_held = 0;
    std::atomic<int> m_receiving{0};  // transfers in places that received data of a unit
    int m_served_at_limit = 0;
    bool m_served = false;            // a unit was served this run
    std::uint64_t m_served_usec = 0;  // when the last one began
    mutable std::map<std::string, server_pace> m_paces;
};

// The key under which listed servers share one count: the host and port as the server list
// names them, in lower case, so two path prefixes of one server share it. Servers on other ports
// of one machine, or under other names of one address, keep counts of their own: a port that
// refuses everything then fails on its own instead of lowering the others' counts, and where such
// servers share a limit each count falls on its own answers.
std::string INS_host_key(const std::string& host);
