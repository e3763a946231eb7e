#pragma once
// When each listed server of one host may be asked again, judged from its answers. Download
// servers commonly pace their clients: they serve a few connections, or a number of requests a
// second, per client and turn the others away (503, 429, or a refused or reset connection). A
// network reader takes a place of its server for each transfer (one a reader, fewer only where
// the server's own pace holds it to one at a time or to a limit of connections it found), and
// while none is free waits on the host's signal (a place given back, an abort). The pace (the
// spacing of starts, a wait the server asked for) belongs to the listed server that turned us
// away: another server on the same host that never did is not slowed by it.
//
// The pace of each listed server is its own state machine (INS_server_pace.h); here an answer
// becomes one of its events. An answer that turns a reader away from a host that answered anything
// (a unit's first bytes; the server list or the directory in this flow), or while others of ours were connected
// to it (for a refused or dropped connection: while another receives data, or moments after a unit
// began that was served, to a lone reader too), or while the server already makes us wait or paces us, is a
// refusal: no failure of the server's or of the unit, which goes back to the queue. Refused, reset
// or unanswered connections while nothing of ours is served from the host are the server out of
// reach: ins_server_gate benches it, and its pace probes it one request at a time.
//
// Each listed server's places are its own: a server's limit never takes places from another
// listed server on the same host.
//
// Any thread; times are the transfer clock's (INS_transfer_usec_now), passed in so that tests
// step through them.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ins_host_connections {
public:
    // seed: the probes' jitter of its servers; 0 (the program's) draws one per process and server,
    // so that installers that lost a server together do not probe it together. A test passes its
    // own to run a case again as it ran.
    explicit ins_host_connections(std::string host, std::uint32_t seed = 0) : m_host(std::move(host)), m_seed(seed) {}
    ins_host_connections(const ins_host_connections&) = delete;
    ins_host_connections& operator=(const ins_host_connections&) = delete;

    const std::string& host() const { return m_host; }
    // One more reader may ask for a place.
    void add_reader();

    // What a reader of server (its base URL) finds before it takes a unit: the seconds the server
    // still makes us wait (0: none), and whether a place is free for it. A reader takes no unit
    // while it would wait, so that the units go to the readers of other servers.
    struct outlook {
        float wait_seconds = 0;
        bool place_free = false;
    };
    outlook look(std::uint64_t now_usec, const std::string& server) const;
    // Blocks until a place is free for server or stop is set: woken by a place given back, a
    // server back, or wake_waiters() (which an abort calls after setting stop).
    void wait_for_place(const std::atomic<int>& stop, const std::string& server);
    void wake_waiters();
    // Takes a place for a request to server when one is free, the server makes us wait no longer
    // and its pace allows a start now. Returns the places held then, this one included; 0 when
    // none was taken.
    int try_take_place(std::uint64_t now_usec, const std::string& server);
    // The transfer in a place received its first bytes of a unit (started_usec: when it took its
    // place; its answer was 2xx): the host is serving it, and server answered, which may end its
    // episode of refusals. Returns whether that brought the server back from out of reach: its
    // readers go on at once, with the spacing from before.
    [[nodiscard]] bool receiving(std::uint64_t started_usec, std::uint64_t now_usec, const std::string& server);
    // Gives the place back after the transfer (received: receiving() was called for it; served:
    // the transfer delivered its unit, at now_usec; started_usec: when its place was taken).
    // Returns the server's places held until then, this one included.
    int release_place(bool received, bool served, std::uint64_t started_usec, std::uint64_t now_usec,
                      const std::string& server);

    // An answer that turned a reader of server away, after its place was given back. connected:
    // the most of our transfers to the host that ran during it, its own included; answered: the
    // server answered (503, 429) rather than refused or dropped the connection; asked_seconds:
    // its Retry-After (0: none), already capped; started_usec: when the refused request took its
    // place. Returns whether it paces us (the unit goes back to the queue, counted against no
    // server); false: the server failed or is gone.
    [[nodiscard]] bool turned_away(int connected, bool answered, long asked_seconds, std::uint64_t started_usec,
                                   std::uint64_t now_usec, const std::string& server);
    // The server's host answered the server list or the directory before the transfer began.
    void answered_before(const std::string& server);
    // A request to server that took its place at started_usec found it out of reach (refused,
    // reset or unanswered connections, no refusal of its pace); cut_short: its unit's body had
    // begun to arrive (the server was reached, and fails).
    void out_of_reach(std::uint64_t started_usec, std::uint64_t now_usec, const std::string& server, bool cut_short);
    // The server is out of reach, nothing of ours is in flight to it and its probe interval is
    // over: one request may go to it now.
    bool probe_due(std::uint64_t now_usec, const std::string& server) const;
    ins_pace_state pace_state(const std::string& server) const;

    // The wait server makes its readers sit out because it asked (Retry-After), while it lasts.
    ins_asked_wait asked_wait(std::uint64_t now_usec, const std::string& server) const;
    // Whether a transfer of ours holds a place at the host.
    bool transferring() const;
    // Places server's readers may hold at once: one for each reader of the host, fewer only where
    // its own pace holds them to one at a time or to a limit of connections it found.
    int places(const std::string& server) const;
    // Readers blocked in wait_for_place now.
    int readers_waiting() const;
    // The spacing between the starts of our requests to server, in microseconds; 0 while it does
    // not pace us.
    std::uint64_t pace_usec(const std::string& server) const;
    // The server has turned readers away for a while and served no unit since: what the page says.
    bool keeps_turning_away(std::uint64_t now_usec, const std::string& server) const;

private:
    ins_server_pace& pace_of(const std::string& server) const;
    // A place of the server's is free, and its pace lets one more request be in flight.
    bool place_free(const ins_server_pace& pace) const;
    // A listed server of the host has answered: the host is up.
    bool any_answered() const;
    // Its pace holds as many of our requests in flight as it allows (one at a time, or a limit of
    // connections found).
    bool at_its_places(const ins_server_pace& pace) const;
    void log_serves_again(const std::string& server) const;

    const std::string m_host;
    const std::uint32_t m_seed;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;  // readers blocked in wait_for_place
    int m_readers = 0;
    int m_held = 0;
    std::atomic<int> m_receiving{0};  // transfers in places that received data of a unit
    bool m_served = false;            // a unit was served this run
    std::uint64_t m_served_usec = 0;  // when the last one began
    mutable std::map<std::string, ins_server_pace> m_paces;
};

// The key under which listed servers share one host: the host and port as the server list names
// them, in lower case, so two path prefixes of one server share it. Servers on other ports of one
// machine, or under other names of one address, are hosts of their own: a port that refuses
// everything then fails on its own, and where such servers share a limit each pace follows its
// own answers.
std::string INS_host_key(const std::string& host);
