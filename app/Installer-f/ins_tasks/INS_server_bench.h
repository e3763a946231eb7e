#pragma once
// Whether a listed server sits out a bench, and for how long: the rules of its episodes of failure
// as one state machine with the time passed in. The gate of a server's readers (INS_readers.h)
// holds one under its lock and feeds it every judged answer that concerns the bench; a test or a
// simulation drives it directly.
//
// An episode is one spell of failure: it begins with the failure that benches the server and
// counts once, however many transfers were in flight then. A failure of a transfer that took its
// place before the bench ended (a transfer in flight when the bench began, a probe, a connection an
// earlier answer spoiled) belongs to that episode: it neither counts nor benches again. Likewise
// only a transfer that began after the bench began can end it by being served: one already in
// flight proves nothing of the server's state since.
//
// States:
//   serving           no bench.
//   benched           sitting out its penalty (10 s, then 60 s more per earlier episode, to 310 s).
//   probe_allowed     benched, and the next reader that looks may try one unit now.
//   waiting_as_asked  sitting out a wait the server asked for (its Retry-After): never probed.
// A bench ends when its time is over or when a transfer begun since it began is served.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <cstdint>

enum class ins_bench_state { serving, benched, probe_allowed, waiting_as_asked };
const char* INS_bench_state_name(ins_bench_state state);

// The count's step for one more episode at the program clock's time now (seconds): more than 300 s
// after the end of the last penalty the count starts again. Updates the count and the end of the
// penalty.
struct ins_penalty_step {
    float penalty_seconds = 0;
    bool count_reset = false;       // the count fell back to 0 first
    double since_last_seconds = 0;  // then: the seconds since the last penalty ended
};
ins_penalty_step INS_next_penalty(std::int32_t& error_count, float& penalty_until, double now);

class ins_server_bench {
public:
    struct failure {
        bool counted = false;   // a new episode: the count rose and a bench began
        ins_penalty_step step;  // when counted
        float seconds = 0;      // the server sits out from now (0: no bench)
    };
    // A transfer that took its place at started_usec failed at now_usec in a way that benches its
    // server; asked_seconds: a wait the server asked for (0: none); program_seconds: the program
    // clock, for the count's reset. A wait asked for is honoured whole, in an episode or not.
    failure failed(std::uint64_t started_usec, std::uint64_t now_usec, double program_seconds, float asked_seconds = 0);
    // A transfer that took its place at started_usec was served, or found the server answering
    // again: ends a bench that began before it. Returns whether a bench ended.
    bool served(std::uint64_t started_usec, std::uint64_t now_usec);
    // A benched server answered a transfer by asking a wait (not its failure): the bench becomes
    // that wait, counted nowhere. Returns whether the bench now lasts longer.
    bool asked(std::uint64_t now_usec, float asked_seconds);
    // Lets the next reader that looks try one unit now; refused outside a bench and inside a wait
    // the server asked for. Returns whether a probe is allowed now.
    bool allow_probe(std::uint64_t now_usec);
    // Seconds a reader must still wait before taking a unit (0: go); takes the probe if one is
    // allowed.
    float pause(std::uint64_t now_usec);

    ins_bench_state state(std::uint64_t now_usec) const;
    bool benched(std::uint64_t now_usec) const { return state(now_usec) != ins_bench_state::serving; }
    float seconds_left(std::uint64_t now_usec) const;
    // The wait the server asked for while it lasts; none otherwise.
    ins_asked_wait asked_wait(std::uint64_t now_usec) const;
    std::int32_t error_count() const { return m_error_count; }

private:
    bool over(std::uint64_t now_usec) const { return m_until_usec <= now_usec; }

    std::int32_t m_error_count = 0;
    float m_penalty_until = -1.0f;  // program clock, for the count's reset
    // The last bench, on the transfer clock: when it began, and when it ends or ended (a served
    // transfer ends it early). A transfer that took its place before that end is of its episode.
    std::uint64_t m_from_usec = 0;
    std::uint64_t m_until_usec = 0;
    // The part of it the server asked for, never probed (within the bench).
    std::uint64_t m_asked_from_usec = 0;
    std::uint64_t m_asked_until_usec = 0;
    bool m_probe = false;
};
