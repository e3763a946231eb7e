#pragma once
// The pace of one listed server. Download servers pace their clients (a few connections or a
// number of requests a second each, the others turned away with 503, 429 or a refused
// connection), close for maintenance, ask for a wait (Retry-After), refuse a share of requests,
// or drop off the network for a while. Rather than guess which of those a refusal means, the pace
// keeps a few numbers whose bounds hold whatever came before:
//
//   - the answers of the last two seconds: while the server has refused anything in that time and
//     our requests in it are two and a half times those it accepted or more, we start requests no
//     faster than three times the rate it accepted them (a steady share of refusals, even every
//     second request, at random or not, costs nothing; a rate limit is met at its rate; where the
//     two seconds hold fewer than four accepted, as units longer than that give, the share is
//     judged over the last minute, where that holds four or more, and so are fewer than eight
//     over a minute with no spell of refusing everything in it; what we asked in such a spell or
//     out of reach counts for neither). A share's
//     accepted answers grow with our requests, a limit's do not: held there for a second, with
//     sixteen accepted in the two seconds or more, the server is taken for a steady limit, and for
//     16 s our starts are held to five quarters of the rate it accepts, each gap drawn within a
//     tenth of the spacing (a limit then refuses about one request for four it accepts, not two
//     for one, and is met closer to its rate); then it is judged afresh, or as soon as what it
//     accepts falls by a quarter (a share, which accepts a part of what we ask, taken for a limit
//     or turned from one), so a share has its rate back (spells of refusing everything in
//     between, as a few busy connections give, end neither). Two seconds without a refusal, one
//     accepted since, and the server is free again: a bad spell is forgotten that soon.
//   - a server that has refused everything for a second, or five requests asked since its first
//     refusal came with none accepted (a quota spent; readers that started together before it
//     came do not count; more where a share of refusals lately gives such runs by chance, as a
//     reader's streak counts them), and, while our rate climbs back after a wait, five requests or more in a
//     row, is asked ever less: the spacing between our starts is an eighth of the time it has
//     refused, from 125 ms (a second of refusals, or fewer) up to 4 s. Its first answer of a unit
//     asked since the refusals began ends that at once. Such a spell that comes again within
//     three minutes of the last (a quota of units a minute that comes round, or a limit of a few
//     requests a minute) is asked no more than twice as often as it accepted units over the last
//     minute (or as much of it as has passed since the first unit we counted), up to 30 s apart:
//     far fewer refusals than a probe every few seconds, and a slow limit still found at its rate.
//   - a slow rate limit (a few requests a minute) is found from the gaps after the start of each
//     unit it accepted: it refuses what comes sooner than its spacing and accepts what comes later,
//     so the widest gap refused after a unit stays below the narrowest accepted. Two gaps accepted,
//     the narrowest a second or more and within twice the widest refused, and whatever the state
//     says otherwise our next request comes that far after the last unit's start: half way between
//     the two, or the narrowest once they are within an eighth of it (a refused one costs no time:
//     the next comes as far after the unit). After as many units in a row as that gap gives in
//     10 s (two at least), one request at half of it: accepted, the limit has lifted or loosened. A
//     gap refused past one accepted, or accepted below one refused (a share, a quota, a limit that
//     changed), and the gaps are counted afresh; a climb after a wait it asked gives way to it. A
//     refusal that asks a wait is a gap refused too: a limit that asks a wait shorter than its
//     spacing is asked at its spacing, not at the wait's end (one that asks a longer wait is left
//     to the climb after it).
//   - a wait the server asked for is waited out by every request to it, once; then one request at
//     a time until one is answered (where it has asked waits again and again with nothing accepted
//     since the first, as a quota spent that asks a second does, that request comes no sooner
//     than the spacing of a server that has refused everything for as long, from our last), and
//     from there our rate climbs back step by step: from one
//     request a second (or the last step it accepted), twice as fast at each unit served whole
//     that began at a step that held a start back (its first bytes come before a limit of
//     connections has counted the connections of its step), never past the rate at which a first
//     refusal asked the wait without trying that rate as a step of its own. A step refused with a
//     wait is remembered: after the wait the climb goes on from the step before it (where none is
//     known, a quarter slower than the refused one, n * n quarters at the n-th such wait in a
//     row), and no step toward the refused one comes before four times the wait has passed after
//     it, unless a refusal that asks no wait comes meanwhile (the server is no longer that limit);
//     then steps halfway to it, each as soon as one of its units is served (a steady limit
//     that asks a wait is met just below its rate, a refusal costing one wait in five of its time
//     at most). Each gap of a step is a thirty-second longer than its spacing: a step as fast as
//     a limit (a request a second at one of a second) would reach it a few milliseconds early now
//     and then, on its clock of whole milliseconds, and be refused with a wait. And each gap is
//     counted from when the last unit answered reached the server, as far as its first bytes
//     less the quickest answer's time tell: over a new connection a request reaches it a round
//     trip later than over one kept open, and the next, on a kept one, would reach it that much
//     sooner than the step's gap. The climb ends
//     below a millisecond's spacing with no refused rate left to try, or once its hold is over
//     and it has held nothing back for two seconds.
//   - a limit of connections, where the server accepts too few to be held close to its rate (one
//     or two connections with long units): found from how many of ours were in flight as each
//     request it refused or accepted began, our requests in flight are held to it, and one more
//     is tried now and then (ins_connection_places).
//   - a quota's turns (a spell of refusing everything, or out of reach, that comes round): after
//     the first spell, and after one that ends within three minutes of the last one's end, where
//     the spell lasted as long as the turn before it or longer, as many requests start at once as
//     were accepted before it since the last, the rest no faster than a spell's first probes; one
//     past them refused, and the spell begins at once, asked no more than twice as often as that
//     turn accepted units; one accepted, and the turns are no quota's (ins_quota_turn).
//   - out of reach (connections refused, reset, unanswered): one probe at a time, a quarter of the
//     time it has been away apart, from 3 s up to 30 s, each within the upper half of that at random
//     (seeded per process, so that installers that lost the server together do not return
//     together). The first bytes of a unit, a probe's or one asked before it seemed gone (a
//     server that drops a share of connections), bring its readers back at once; where it cut a
//     body short, only a unit asked since does (each wave it let through would bring the next).
//
// One reader also keeps its own streak (ins_reader_streak): five refusals in a row, and its next
// request waits until a second after the first of them, so that no reader asks a refusing server
// more than five times a second, whatever the server-wide numbers allowed before (past the run a
// share of refusals it saw gives by chance).
//
// The state names what governs now; the table of transitions (state, event) -> state is in
// docs/behaviour.md and tests/installer/server_pace_test.cpp. Not thread-safe: ins_host_connections
// holds one per listed server under its lock. Times are the transfer clock's, in microseconds,
// passed in.
#include "app/Installer-f/ins_tasks/INS_connection_places.h"
#include "app/Installer-f/ins_tasks/INS_quota_turn.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

// A wait that a server asked for (its Retry-After), on the transfer clock: from when, until when;
// both 0 when there is none.
struct ins_asked_wait {
    std::uint64_t from_usec = 0;
    std::uint64_t until_usec = 0;
};

// The longest wait a server's Retry-After holds us to (the server list's, the directory's and a
// unit's alike): the longest penalty of the server bench.
inline constexpr long INS_longest_asked_seconds = 310;

// Later minus earlier, or 0 when later is not later (a clock read on another thread just before).
inline std::uint64_t INS_usec_since(std::uint64_t later, std::uint64_t earlier)
{
    return later > earlier ? later - earlier : 0;
}

// free: no refusal lately. paced: refusals in the last two seconds; starts held to three times
// what it accepted (five quarters at a steady limit). refusing: it has refused everything
// for a second or more (or what we asked since its first refusal came). waiting: as it asked.
// resuming: after a wait, one request at a time. away: out of reach, probed.
enum class ins_pace_state { free, paced, waiting, resuming, refusing, away };
const char* INS_pace_state_name(ins_pace_state state);

// A seed for the probes' jitter that differs from process to process and from server to server.
std::uint32_t INS_pace_seed(const std::string& server);

// One reader's own refusals at its server: after five in a row, its next request starts no sooner
// than a second after the first of them. At a server that refuses a share of requests at random,
// runs of refusals come by chance: the run that starts the pause is then as long as that share
// gives once in 4,096 requests (6 at a quarter, 12 at a half and more), from the reader's last 64
// answers before it or its last 16, whichever refused more, so that a steady share costs its
// refused requests and no pauses, from its first seconds.
class ins_reader_streak {
public:
    void started(std::uint64_t now_usec);
    // The request last started was answered: refused (any refusal, unreachable too) or not.
    void answered(bool refused);
    // The earliest the reader's next request to its server may start (0: any time).
    std::uint64_t ready_at() const;
    // Refusals in a row that start the pause, as of the answers so far.
    int run_that_pauses() const { return m_run_that_pauses; }

private:
    static constexpr int k_kept = 5;
    std::array<std::uint64_t, k_kept> m_starts{};
    int m_next = 0;
    int m_refused_in_a_row = 0;
    // The answers before the current run of refusals, the latest in the lowest bit (set: refused).
    std::uint64_t m_answers = 0;
    int m_answers_kept = 0;
    int m_run_that_pauses = k_kept;
};

class ins_server_pace {
public:
    // seed: the jitter of the probe interval (tests pass one to know it).
    explicit ins_server_pace(std::uint32_t seed = 1) : m_random(seed ? seed : 1) {}

    // ---- What the state allows ----------------------------------------------------------------
    ins_pace_state state() const { return m_state; }
    // Between the starts of our requests now (as of the last event or time_passes); away: the
    // probe interval before its jitter.
    std::uint64_t spacing() const { return m_state == ins_pace_state::away ? m_probe_interval : m_spacing; }
    // At most one request in flight (resuming, away).
    bool one_at_a_time() const;
    // Our requests in flight at most now: one at a time, at a limit of connections found its
    // number, otherwise 0 (no such bound).
    int places() const;
    // Whether a request may start now: no wait, the spacing after our last start passed, and no
    // request in flight where one at a time is the rule.
    bool may_start(std::uint64_t now_usec) const;
    // When the next request may start at the earliest, whatever is in flight.
    std::uint64_t ready_at() const;
    ins_asked_wait asked_wait(std::uint64_t now_usec) const;
    // It has refused every request for 10 s or more: what the page says.
    bool keeps_refusing(std::uint64_t now_usec) const;
    int in_flight() const { return m_in_flight; }
    // It has answered a request of ours with something other than a refusal (a unit, the server
    // list or the directory): a refusal of its is then for our pace, where one from a server that
    // never answered is the server's failure.
    bool has_answered() const { return m_answered; }

    // ---- Our requests ------------------------------------------------------------------------
    void start(std::uint64_t now_usec);
    // A request ended, whatever its answer; its event comes next. started_usec: when it began.
    void end(std::uint64_t started_usec);

    // ---- Events: one transition each ---------------------------------------------------------
    // A unit started at started_usec was served whole, at now_usec.
    void served(std::uint64_t started_usec, std::uint64_t now_usec);
    // The server answered the request started at started_usec with its unit (a 2xx status and the
    // first bytes), at now_usec. started_usec 0: before our first request (the server list or the
    // directory came from its host).
    void answered(std::uint64_t started_usec, std::uint64_t now_usec = 0);
    // Refused (503, 429, a refused or dropped connection while the host serves us).
    void refused(std::uint64_t started_usec, std::uint64_t now_usec);
    // Refused with a wait asked (Retry-After, already capped).
    void refused_asking(double seconds, std::uint64_t started_usec, std::uint64_t now_usec);
    // The connection was refused, reset or timed out while nothing of ours was served there;
    // cut_short: the unit's body had begun to arrive before it was cut off.
    void unreachable(std::uint64_t started_usec, std::uint64_t now_usec, bool cut_short = false);
    // Time passing: a wait that is over lets the requests resume, the spacing follows the clock.
    void time_passes(std::uint64_t now_usec);

private:
    // Units accepted over a recent span, in eight slots by the time they came: the last two
    // seconds (slots of a quarter second), and the last minute (slots of 7.5 s).
    struct accept_window {
        static constexpr int k_slots = 8;
        explicit accept_window(std::uint64_t slot) : slot_usec(slot) {}
        std::uint64_t slot_usec;
        std::array<std::uint32_t, k_slots> counts{};
        std::uint64_t slot_of_first = 0;  // the slot number (time / slot length) of counts[0]'s turn
        void add(std::uint64_t now_usec);
        std::uint32_t total(std::uint64_t now_usec);
        void clear() { counts.fill(0); }
    };

    // Refusals of the last two seconds, any of them: free, paced or refusing from the clock.
    void settle(std::uint64_t now_usec);
    // Between our starts at a server that has refused everything for refused_for.
    std::uint64_t refusing_spacing(std::uint64_t refused_for, std::uint64_t now_usec);
    void note_refusal(std::uint64_t now_usec);
    // The climb after a wait: a refusal that asked one, and a unit served whole.
    void climb_asked(std::uint64_t started_usec, std::uint64_t now_usec, std::uint64_t until_usec, double seconds);
    void climb_served(std::uint64_t started_usec, std::uint64_t now_usec);
    // A unit of a request started at started_usec came: the server serves what we ask now.
    void accepted(std::uint64_t started_usec, std::uint64_t now_usec);
    // The window counts afresh from then.
    void count_from(std::uint64_t now_usec);
    void back_from_away();
    // The time from a request's start to its answer: the quickest is kept.
    void note_answer_time(std::uint64_t started_usec, std::uint64_t now_usec);
    // The next number of the jitter's sequence.
    std::uint64_t draw();

    ins_pace_state m_state = ins_pace_state::free;
    std::uint64_t m_spacing = 0;

    // Our requests.
    bool m_started = false;
    std::uint64_t m_last_start = 0;
    int m_in_flight = 0;

    bool m_answered = false;
    accept_window m_accepts{250000};          // the last two seconds
    accept_window m_starts{250000};           // our requests over the last two seconds
    accept_window m_minute_accepts{7500000};  // the last minute
    // Our requests over the last minute, in two windows: those asked while it served or paced us
    // (what a share is judged on), and those asked while it refused everything or was out of reach.
    accept_window m_minute_starts{7500000};
    accept_window m_minute_spell_starts{7500000};
    std::uint64_t m_spell_ended = 0;     // when the last spell of refusing everything ended
    std::uint64_t m_last_refusal = 0;    // when the last refusal came (0: none yet)
    std::uint64_t m_refusing_since = 0;  // the first refusal since the last unit answered (0: none)
    int m_refused_in_a_row = 0;          // refusals since then
    int m_refused_asked_since = 0;       // of them, requests asked after the first came
    // Every answer's run of refusals: how long a run the share refused lately gives by chance.
    ins_reader_streak m_runs;
    std::uint64_t m_counting_since = 0;  // when the window began to count
    std::uint64_t m_first_accepted = 0;  // the first unit accepted since then

    // The first refusal that asked a wait since the last unit accepted (0: none).
    std::uint64_t m_asking_since = 0;
    std::uint64_t m_wait_from = 0;
    std::uint64_t m_wait_until = 0;
    // After a wait it asked: our rate climbs back step by step rather than all at once.
    struct climb {
        bool on = false;
        bool accepted = false;         // a unit accepted since the wait
        std::uint64_t spacing = 0;     // between our starts at this step
        std::uint64_t step_began = 0;  // requests started since are at this step
        // The steps before it since the wait, the latest last.
        struct step {
            std::uint64_t began = 0;
            std::uint64_t spacing = 0;
        };
        std::array<step, 8> past{};
        int past_kept = 0;
        // The spacing of the step a request that started at started_usec went at, and of the one
        // before it (0: none kept).
        std::pair<std::uint64_t, std::uint64_t> step_of(std::uint64_t started_usec) const;
        std::uint64_t good = 0;        // the last step it accepted (0: none)
        std::uint64_t ceiling = 0;     // the step it refused, asking a wait (0: none)
        std::uint64_t suspect = 0;     // our spacing when it asked the wait unclimbed (0: none)
        std::uint64_t hold_until = 0;  // no step toward the ceiling before this
        int first_steps_refused = 0;   // refusals in a row at the first step after a wait
        std::uint64_t bound_at = 0;    // the last start the step held back
        // When the latest unit answered during it reached the server, as told by its first
        // bytes less the quickest answer's time (0: none).
        std::uint64_t reached = 0;
    };
    climb m_climb;
    std::uint64_t m_quickest_answer = 0;  // the least time to a unit's first bytes (0: none yet)
    std::uint64_t m_plain_refusal = 0;    // the last refusal that asked no wait (0: none)
    std::uint64_t m_held_since = 0;       // paced and held to three times what it accepted since (0: not)
    std::uint64_t m_limit_until = 0;      // taken for a steady limit: held closer to its rate until then
    std::uint32_t m_limit_accepted = 0;   // accepted over the window when it was taken for one
    // A slow rate limit, told by the gaps between the start of the last unit it accepted and our
    // next requests.
    struct slow_gaps {
        std::uint64_t last_accepted_start = 0;
        std::uint64_t refused = 0;     // the widest refused (0: none)
        std::uint64_t accepted = 0;    // the narrowest accepted (0: none)
        int accepted_count = 0;        // accepted gaps counted
        int in_a_row = 0;              // units asked since the last refusal came, accepted
        std::uint64_t asked_usec = 0;  // the wait its last refusal asked (0: none)
        bool on = false;               // paced from them
        // The gap after the last accepted unit's start before our next request (0: none found).
        std::uint64_t gap() const;
        // A unit of a request started at started_usec accepted, or refused asking a wait of
        // wait_usec (0: none).
        void accepted_unit(std::uint64_t started_usec, std::uint64_t last_refusal_usec);
        void refused_unit(std::uint64_t started_usec, std::uint64_t wait_usec);
        // Counted afresh from the next accepted unit; the run and the asked wait are kept.
        void reset();

    private:
        void answered(std::uint64_t started_usec, bool was_accepted);
    };
    slow_gaps m_slow;
    // A limit of connections, and the turns of a quota.
    ins_connection_places m_places;
    ins_quota_turn m_turn;
    // Whether the answer of a request started at started_usec tells a limit of connections: it
    // began while the server held us to a multiple of its rate, and it accepts too few to be held
    // close to that rate.
    bool tells_places(std::uint64_t started_usec, std::uint64_t now_usec);

    // Out of reach.
    std::uint64_t m_away_since = 0;
    bool m_away_cut_short = false;  // a body cut short in this outage: the server was reached
    std::uint64_t m_probe_interval = 0;
    std::uint64_t m_probe_gap = 0;     // the interval with its jitter, drawn at the probe's start
    std::uint64_t m_gap_share = 1024;  // of 1024: the next gap's share of the spacing, while paced
    std::uint32_t m_random;
};

// How a transfer's end reads for the pace: the server turned the request away (503 or 429, or a
// connection refused, closed before any answer or reset). A connection that found no way to the
// server (the machine's network is down) is no answer of the server's.
bool INS_answer_turns_away(int transfer_code, long http_status, int os_errno);
