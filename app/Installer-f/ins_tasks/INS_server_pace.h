#pragma once
// The pace of one listed server: a state machine with named states and one transition per event.
// Download servers pace their clients (a few connections or a number of requests a second each,
// the others turned away with 503, 429 or a refused connection), close for maintenance, ask for a
// wait (Retry-After), or drop off the network for a while. Each of those is one state here, and
// each state sets the spacing between the starts of our requests to the server and the count of
// places it lets us hold at its host:
//
//   free      no spacing, every place.
//   paced     the spacing and the count learned from what it serves: a refusal of ours alone
//             widens the spacing, one while others of ours were connected lowers the count; units
//             served one after another narrow the spacing slowly and grow the count by one. What
//             it serves tells a limit of ours from an episode: a request started after the
//             refusals began that it answers means our number was too high; refusals of such
//             requests in a row while only older units still arrive are an episode.
//   waiting   it asked for a wait: no request until the wait is over.
//   resuming  the wait is over: one request at a time at the spacing until one is served.
//   refusing  it refuses everything for a while (maintenance, a quota): the server's episode, not
//             its pace. The spacing doubles up to 5 s; the first of its requests answered (or a
//             unit served) brings back the spacing and the count from before the episode, and a
//             refusal right after that goes back to the episode's spacing.
//   away      out of reach (refused, reset or unanswered connections): one probe at a time, 3 s
//             apart at first, then a quarter of the time it has been away, up to 30 s, each a
//             little sooner at random; the first bytes of a unit asked since it went away (a
//             probe's) bring back the spacing and count from before, without waiting for the
//             unit's end; cut off before a unit is served whole, it is away again as after a
//             failed probe.
//
// Whatever the state, the next request starts no sooner than the spacing (or the probe interval,
// or the asked wait) after our last request to the server, served or refused: no order of answers
// can bring on a flood. The table of transitions is in docs/behaviour.md.
//
// Not thread-safe: ins_host_connections holds one per listed server under its lock. Times are the
// transfer clock's, in microseconds, passed in.
#include <cstdint>
#include <string>

// A wait that a server asked for (its Retry-After), on the transfer clock: from when, until when;
// both 0 when there is none.
struct ins_asked_wait {
    std::uint64_t from_usec = 0;
    std::uint64_t until_usec = 0;
};

// Later minus earlier, or 0 when later is not later (a clock read on another thread just before).
inline std::uint64_t INS_usec_since(std::uint64_t later, std::uint64_t earlier)
{
    return later > earlier ? later - earlier : 0;
}

enum class ins_pace_state { free, paced, waiting, resuming, refusing, away };
const char* INS_pace_state_name(ins_pace_state state);

class ins_server_pace {
public:
    // Places without a limit of the server's.
    static constexpr int k_unlimited = 1 << 30;

    // seed: the jitter of the probe interval (any number; tests pass one to know it).
    explicit ins_server_pace(std::uint32_t seed = 1) : m_random(seed ? seed : 1) {}

    // ---- What the state allows ----------------------------------------------------------------
    ins_pace_state state() const { return m_state; }
    // Between the starts of our requests; away: the probe interval before its jitter.
    std::uint64_t spacing() const { return m_state == ins_pace_state::away ? m_probe_interval : m_spacing; }
    // Places the server's answers let us hold at its host.
    int count() const { return m_count; }
    // At most one request in flight (resuming, away).
    bool one_at_a_time() const;
    // Whether a request may start now: the wait is over, the floor after our last request passed,
    // and no request is in flight where one at a time is the rule.
    bool may_start(std::uint64_t now_usec) const;
    // When the next request may start at the earliest, whatever is in flight.
    std::uint64_t ready_at() const;
    ins_asked_wait asked_wait(std::uint64_t now_usec) const;
    // It has refused every request for long: what the page says.
    bool keeps_refusing(std::uint64_t now_usec) const;
    int in_flight() const { return m_in_flight; }
    // It has answered a request of ours with something other than a refusal (a unit, its first
    // bytes, the server list or the directory): a refusal of its is then for our pace, where one
    // from a server that never answered is the server's failure.
    bool has_answered() const { return m_answered; }

    // ---- Our requests ------------------------------------------------------------------------
    void start(std::uint64_t now_usec);
    // A request ended, whatever its answer; its event comes next.
    void end();

    // ---- Events: one transition each ---------------------------------------------------------
    // A unit started at started_usec was served whole; readers: how many read from the host.
    void served(std::uint64_t started_usec, int readers);
    // The server answered the request started at started_usec with its unit: a 2xx status and the
    // first bytes of the body, long before a long unit's end. 0: before our first request (the
    // server list or the directory came from its host).
    void answered(std::uint64_t started_usec);
    // Refused (503, 429, a refused or dropped connection while the host serves us) with no other
    // request of the server's in flight.
    void refused_alone(std::uint64_t started_usec, std::uint64_t now_usec);
    // Refused while others of ours were connected; connected counts this request too. serving:
    // the host serves others of ours now (or did moments ago): the refusal is for our number.
    // arriving: a unit of ours from the host is arriving now (its answer came, its bytes still
    // come), rather than waiting in the server for its turn.
    void refused_with_others(int connected, bool serving, bool arriving, std::uint64_t started_usec,
                             std::uint64_t now_usec);
    // Refused with a wait asked (Retry-After, already capped); connected as above.
    void refused_asking(double seconds, int connected, std::uint64_t started_usec, std::uint64_t now_usec);
    // The connection was refused, reset or timed out while nothing of ours was served there.
    void unreachable(std::uint64_t started_usec, std::uint64_t now_usec);
    // Time passing: an asked wait that is over lets the requests resume.
    void time_passes(std::uint64_t now_usec);

private:
    // The state a server had before an episode, an outage or a wait, brought back when it serves.
    struct remembered {
        ins_pace_state state = ins_pace_state::free;
        std::uint64_t spacing = 0;
        int count = k_unlimited;
    };

    // A refusal of any kind: opens a run of refusals (remembering the state before it) and tells
    // whether the request started after the spacing last changed (an older one tells nothing new).
    bool note_refusal(std::uint64_t started_usec, std::uint64_t now_usec);
    void lower_count(int connected);
    void set_spacing(std::uint64_t spacing, std::uint64_t now_usec);
    void widen_for_refusal(std::uint64_t started_usec, std::uint64_t now_usec);
    // A refusal without a wait asked; connected 1: alone.
    void refused(int connected, bool serving, bool arriving, std::uint64_t started_usec, std::uint64_t now_usec);
    // Refused again with nothing served between, at a gap after the last served start that it
    // served lately, or long after it.
    bool in_a_row(std::uint64_t started_usec) const;
    // Refusing from now on: the spacing at least the first of an episode, or twice as wide.
    void begin_episode(std::uint64_t started_usec, std::uint64_t now_usec);
    // A refusal while refusing or away.
    void refused_in_episode(std::uint64_t started_usec, std::uint64_t now_usec, bool news);
    // A refusal right after an episode ended brings its spacing back: true when it did.
    bool relapsed(std::uint64_t started_usec, std::uint64_t now_usec);
    void restore(std::uint64_t now_usec);
    // An episode, an outage or waits asked again and again are over at a unit asked for at
    // started_usec: what held before comes back, and a refusal before the next unit served goes
    // back to the episode's spacing.
    void end_episode(std::uint64_t started_usec);
    // A probe failed: the next comes as late as the outage is long, at least at_least after it.
    void probe_failed(std::uint64_t at_least, std::uint64_t now_usec);
    // Free or paced, from the spacing and the count.
    void settle();
    std::uint64_t narrowest(std::uint64_t now_usec) const;

    ins_pace_state m_state = ins_pace_state::free;
    std::uint64_t m_spacing = 0;
    int m_count = k_unlimited;

    // Our requests.
    bool m_started = false;
    std::uint64_t m_last_start = 0;
    int m_in_flight = 0;
    std::uint64_t m_jitter = 0;  // taken off the probe interval before the next probe

    // What it served.
    bool m_answered = false;
    bool m_served = false;
    std::uint64_t m_served_start = 0;
    std::uint64_t m_served_gap = UINT64_MAX;  // the narrowest gap after a served start it served lately
    int m_served_at_count = 0;
    std::uint64_t m_served_spacing = 0;  // the last spacing served one after another

    // The run of refusals since the last unit served.
    int m_refusals = 0;
    int m_asked_refusals = 0;  // of them, those that asked for a wait
    std::uint64_t m_first_refusal = 0;
    // Units asked for before this tell nothing of now: when the run began, or the row that
    // made it an episode.
    std::uint64_t m_news_from = 0;
    // Refusals in a row of requests asked for since then, once a unit asked for before was served
    // (the place it left refused too), none of those answered between them (one answered: the
    // server serves what we ask now and refuses our number), and when the first of them was asked
    // for.
    bool m_older_served = false;
    int m_in_a_row = 0;
    std::uint64_t m_row_from = 0;
    std::uint64_t m_changed_at = 0;  // when the spacing last changed
    remembered m_before;
    // A spacing that was refused, and when: the spacing narrows no further than just above it for
    // a while.
    std::uint64_t m_too_narrow = 0;
    std::uint64_t m_too_narrow_at = 0;
    // After an episode: its spacing, which a refusal before the next unit served brings back.
    std::uint64_t m_relapse_spacing = 0;
    std::uint64_t m_relapse_from = 0;
    bool m_relapsed = false;  // the episode now came back so

    // An asked wait.
    std::uint64_t m_wait_from = 0;
    std::uint64_t m_wait_until = 0;

    // Out of reach.
    std::uint64_t m_probe_interval = 0;
    std::uint64_t m_away_since = 0;
    // Back on a probe's first bytes and no unit served whole since: the probe interval it had then.
    std::uint64_t m_back_on_probation = 0;
    std::uint32_t m_random;
};

// How a transfer's end reads for the pace: the server turned the request away (503 or 429, or a
// connection refused, closed before any answer or reset). A connection that found no way to the
// server (the machine's network is down) is no answer of the server's.
bool INS_answer_turns_away(int transfer_code, long http_status, int os_errno);
