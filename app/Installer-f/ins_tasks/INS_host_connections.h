#pragma once
// How many connections one host serves us at once, and when it may be asked again. Download servers
// commonly pace their clients: they serve a few connections, or a number of requests a second, per
// client and turn the others away (503, 429, or a refused or reset connection). Every network
// reader of every listed server on that host (and port) shares one count of places, takes a place
// for each transfer, and while none is free waits on the host's signal (a place given back, the
// count grown, an abort).
//
// An answer that turns a reader away from a host that answered anything in this process (a unit, the
// server list, the directory), or while others of ours were connected to it (for a refused or
// dropped connection: while another receives data, or others were connected to a host that
// answered), or while the host already makes us wait or paces us, paces us; it is no failure of
// the server's or of the unit: the count falls below the number that was connected, as far as
// one, and the unit goes back to the queue. The host's readers then wait as long as its Retry-After
// asks (at most 310 seconds). Without one, a refusal that our number of connections does not
// explain (the reader was alone) is our pace: the host's requests start no closer together than
// a spacing that each such refusal widens by a quarter and each unit served narrows by a
// twentieth, so the pace follows what the server grants; the refused unit waits for the next
// start, the readers in transfer go on. A host that never answered and turned a lone reader
// away failed: ins_server_gate benches its server. The count grows again by one after a run of
// units served at it, so a host that was only busy for a while gets its readers back. Any thread;
// times are the transfer clock's (INS_transfer_usec_now).
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

    // What a reader finds before it takes a unit: the seconds the host still makes us wait (0:
    // none), and whether a place is free. A reader takes no unit while it would wait, so that the
    // units go to the readers of other hosts.
    struct outlook {
        float wait_seconds = 0;
        bool place_free = false;
    };
    outlook look(std::uint64_t now_usec) const;
    // Blocks until a place is free or stop is set: woken by a place given back, the count grown,
    // or wake_waiters() (which an abort calls after setting stop).
    void wait_for_place(const std::atomic<int>& stop);
    void wake_waiters();
    // Takes a place when one is free, the host makes us wait no longer and its pace allows a
    // start now. Returns the places held then, this one included; 0 when none was taken.
    int try_take_place(std::uint64_t now_usec);
    // The transfer in a place received its first bytes of a unit: the host is serving it.
    void receiving() { m_receiving.fetch_add(1, std::memory_order_relaxed); }
    // Gives the place back after the transfer (received: receiving() was called for it; served:
    // the transfer delivered its unit; started_usec: when its place was taken). Returns the places
    // held until then, this one included.
    int release_place(bool received, bool served, std::uint64_t started_usec = 0);

    // An answer that turned a reader away. connected: the most of our transfers to the host that
    // ran during it, its own included; answered: the server answered (503, 429) rather than
    // refused or dropped the connection; asked_seconds: its Retry-After (0: none), already capped;
    // started_usec: when the refused request took its place; server: the base URL, for the log.
    // Returns whether it paces us (the unit goes back to the queue, counted against no server);
    // false: the server failed.
    [[nodiscard]] bool turned_away(int connected, bool answered, long asked_seconds, std::uint64_t started_usec,
                                   std::uint64_t now_usec, const std::string& server);

    // The wait the host makes us sit out because its server asked (Retry-After), while it lasts.
    ins_asked_wait asked_wait(std::uint64_t now_usec) const;
    // Whether a transfer of ours holds a place at the host.
    bool transferring() const;
    // Places the readers may hold at once (the readers' number while nothing has been turned away).
    int places() const;
    // Readers blocked in wait_for_place now.
    int readers_waiting() const;
    // The spacing between the starts of our requests that the host's refusals taught us, in
    // microseconds; 0 while none turned a lone reader away (or units served since took it back).
    std::uint64_t pace_usec() const;
    // The host has turned readers away for a while and served no unit since: what the page says.
    bool keeps_turning_away(std::uint64_t now_usec) const;

private:
    static constexpr int k_none = 1 << 30;

    const std::string m_host;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;  // readers blocked in wait_for_place
    int m_readers = 0;
    int m_limit = k_none;
    int m_held = 0;
    std::atomic<int> m_receiving{0};  // transfers in places that received data of a unit
    int m_served_at_limit = 0;
    bool m_served = false;  // a unit was served this run
    // The wait a server asked for (Retry-After).
    std::uint64_t m_wait_from_usec = 0;
    std::uint64_t m_wait_until_usec = 0;
    // Our pace: the spacing of starts, the earliest next start, the start of the last unit served
    // and when the spacing last changed (a refusal of a request started before then is no news).
    std::uint64_t m_pace_usec = 0;
    std::uint64_t m_next_start_usec = 0;
    std::uint64_t m_served_start_usec = 0;
    std::uint64_t m_paced_at_usec = 0;
    std::uint64_t m_pace_logged_usec = 0;  // the spacing the log last named
    // Refusals since the last unit served, and when the first of them came.
    int m_refusals = 0;
    std::uint64_t m_first_refusal_usec = 0;
};

// The key under which listed servers share one count: the host and port as the server list
// names them, in lower case, so two path prefixes of one server share it. Servers on other ports
// of one machine, or under other names of one address, keep counts of their own: a port that
// refuses everything then fails on its own instead of lowering the others' counts, and where such
// servers share a limit each count falls on its own answers.
std::string INS_host_key(const std::string& host);
