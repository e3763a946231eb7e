#pragma once
// The runner's poll of its listed servers' benches, and the waits they asked for as the run sees
// them. What it sees of each server is passed in and what it decides comes back, so that the
// runner carries it out on its servers' gates and a simulation on its own, with the same rules.
//
// A benched server out of reach is probed when its pace says so: one request at a time, ever more
// seldom while it stays away, whatever the others do, so that an outage ends when the server is
// back rather than when its bench does. While every server is benched, the one whose bench ends
// first is tried early, every k_early_probe_usec at most; a wait that its server asked for is
// waited out. Once no unit is left to take (every unit has gone out and none waits in the queue)
// while a server serves, the units left are that server's: a probe would hold one for as long as a
// connection may take to fail, so none starts, and one in flight gives its unit back.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <cstdint>
#include <span>
#include <vector>

// What the poll sees of one listed server, in list order.
struct ins_poll_server {
    bool benched = false;
    // The wait it asked for, at its host or for its bench, whichever lasts longer (none: both 0).
    ins_asked_wait asked;
    bool probe_due = false;     // its pace: one request may try it now
    bool away = false;          // its pace: out of reach
    bool transferring = false;  // a reader of its host has a transfer under way
    float bench_seconds_left = 0;
};

// Of two waits asked for (at a host, for a bench), the one that lasts longer.
ins_asked_wait INS_longer_wait(const ins_asked_wait& a, const ins_asked_wait& b);

// The wait the give-up waits out: of the servers waiting as they asked, the one whose wait ends
// first; none while no server waits as asked. A server that asked to be left alone is not given up
// on while another refuses plainly: it said when it serves again.
ins_asked_wait INS_first_server_asked(std::span<const ins_poll_server> servers, std::uint64_t now_usec);

// While every server waits out a wait it asked for, none of their readers transferring: since the
// last of those waits began, until the first ends; none otherwise.
ins_asked_wait INS_every_server_asked(std::span<const ins_poll_server> servers);

class ins_probe_poll {
public:
    static constexpr std::uint64_t k_early_probe_usec = 3000000;

    struct decision {
        std::vector<int> hand_back;  // servers whose probes give their units back
        std::vector<int> probe;      // servers that may try one unit now
    };
    // all_out: every unit has gone out to the queue; queued: units in it now.
    decision look(std::span<const ins_poll_server> servers, bool all_out, std::size_t queued, std::uint64_t now_usec);

private:
    std::uint64_t m_last_early_probe = 0;  // 0: none yet
};
