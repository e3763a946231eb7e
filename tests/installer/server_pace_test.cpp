// The pace of a listed server as a table of transitions: (state, event) -> (state, spacing), one
// row per case, the same table as in docs/behaviour.md; each state is reached by the answers that
// lead to it, on a clock of the test's. The bounds that hold whatever the order of answers are
// checked in pace_simulation_test.cpp.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;
constexpr int k_readers = 8;

// One server's pace and the clock: each request starts at now and is answered a millisecond later.
struct pace_driver {
    ins_server_pace pace{7};
    std::uint64_t now = 100 * k_s;
    std::uint64_t in_flight_since = 0;  // a request left in flight by a state

    std::uint64_t ask()
    {
        const std::uint64_t started = now;
        pace.start(started);
        now += k_ms;
        return started;
    }
    void serve()
    {
        const std::uint64_t started = ask();
        pace.answered(started, now);
        pace.end(started);
        pace.served(started, now);
    }
    void refuse()
    {
        const std::uint64_t started = ask();
        pace.end(started);
        pace.refused(started, now);
    }
    void refuse_asking(double seconds)
    {
        const std::uint64_t started = ask();
        pace.end(started);
        pace.refused_asking(seconds, started, now);
    }
    void unreachable()
    {
        const std::uint64_t started = ask();
        pace.end(started);
        pace.unreachable(started, now);
    }
    void wait(std::uint64_t usec)
    {
        now += usec;
        pace.time_passes(now);
    }
    void wait_for_turn() { wait(pace.ready_at() > now ? pace.ready_at() - now : 0); }
    // One unit served at its turn, then this many refused at theirs.
    void serve_then_refuse(int refused)
    {
        wait_for_turn();
        serve();
        for (int i = 0; i < refused; ++i) {
            wait_for_turn();
            refuse();
        }
    }
    // Refused at every turn for a while.
    void refuse_for(std::uint64_t usec)
    {
        const std::uint64_t until = now + usec;
        while (now < until) {
            wait_for_turn();
            refuse();
        }
    }
};

// The states of the table, each from the answers that lead to it.
void free_state(pace_driver& d) { d.serve(); }
// Served fast, then one refusal: twenty served in the window, asked at three times that rate.
void paced(pace_driver& d)
{
    for (int i = 0; i < 20; ++i) d.serve();
    d.refuse();
}
void refusing_for_2s(pace_driver& d)
{
    d.serve();
    d.refuse_for(2 * k_s);
}
void refusing_for_a_minute(pace_driver& d)
{
    d.serve();
    d.refuse_for(60 * k_s);
}
// Six units, refusals for the rest of half a minute, then six units again: a quota of six every
// half minute that has come round.
void quota_come_round(pace_driver& d)
{
    for (int i = 0; i < 6; ++i) d.serve();
    d.refuse_for(30 * k_s);
    d.wait_for_turn();
    for (int i = 0; i < 6; ++i) d.serve();
}
// The same with one unit every half minute.
void quota_of_one(pace_driver& d)
{
    d.serve();
    d.refuse_for(30 * k_s);
    d.wait_for_turn();
    d.serve();
}
// A limit of one request in 5 s (or as given), asked at each turn until it accepted three units:
// each request that starts sooner than that after the last unit it accepted is refused.
void slow_rate_limit(pace_driver& d, std::uint64_t spacing = 5 * k_s)
{
    std::uint64_t last = 0;
    for (int units = 0; units < 3;) {
        d.wait_for_turn();
        if (last == 0 || d.now - last >= spacing) {
            last = d.now;
            d.serve();
            ++units;
        } else {
            d.refuse();
        }
    }
}
void waiting_30s(pace_driver& d)
{
    d.serve();
    d.refuse_asking(30);
}
void resuming_after_30s(pace_driver& d)
{
    waiting_30s(d);
    d.wait(30 * k_s);
}
// After a wait, its first unit and three more each served at its turn: the climb's steps from one
// request a second halve at each one that held a start back, 125 ms now.
void climbed(pace_driver& d)
{
    resuming_after_30s(d);
    for (int i = 0; i < 4; ++i) {
        d.wait_for_turn();
        d.serve();
    }
}
// Then a refusal asking 5 s at that step, waited out, and a unit served.
void refused_while_climbing(pace_driver& d)
{
    climbed(d);
    d.wait_for_turn();
    d.refuse_asking(5);
    d.wait(5 * k_s);
    d.serve();
}
void away(pace_driver& d)
{
    d.serve();
    d.wait(k_s);
    d.unreachable();
}
// A unit in flight, then another request's connection dropped: away, the unit's answer to come.
// cut_short: the dropped one's body had begun to arrive.
void away_with_a_unit_in_flight(pace_driver& d, bool cut_short)
{
    d.serve();
    d.in_flight_since = d.now;
    d.pace.start(d.now);
    const std::uint64_t started = d.ask();
    d.pace.end(started);
    d.pace.unreachable(started, d.now, cut_short);
}
void away_for_a_minute(pace_driver& d)
{
    away(d);
    for (int i = 0; i < 200 && d.now < 161 * k_s; ++i) {
        d.wait_for_turn();
        d.unreachable();
    }
}

struct pace_row {
    const char* name;
    std::function<void(pace_driver&)> state;
    std::function<void(pace_driver&)> event;
    ins_pace_state expected;
    std::uint64_t spacing_from, spacing_to;  // away: the probe interval
};

TEST(server_pace, each_state_answers_each_event_as_the_table_says)
{
    using st = ins_pace_state;
    const auto serve = [](pace_driver& d) {
        d.wait_for_turn();
        d.serve();
    };
    const auto refuse = [](pace_driver& d) {
        d.wait_for_turn();
        d.refuse();
    };
    const auto unreachable = [](pace_driver& d) {
        d.wait_for_turn();
        d.unreachable();
    };
    const auto two_seconds = [](pace_driver& d) { d.wait(2 * k_s); };
    // Served at each turn for a while.
    const auto serve_for = [](std::uint64_t usec) {
        return [usec](pace_driver& d) {
            const std::uint64_t until = d.now + usec;
            while (d.now < until) {
                d.wait_for_turn();
                d.serve();
            }
        };
    };
    const pace_row rows[] = {
        {"free, served", free_state, serve, st::free, 0, 0},
        {"free, refused: our requests under two and a half times those it accepted, nothing held back", free_state,
         refuse, st::paced, 0, 0},
        {"free, refused twice: our requests three times those it accepted, held to a third of the gap between "
         "the accepted answers, one in 3 ms",
         free_state,
         [](pace_driver& d) {
             d.refuse();
             d.refuse();
         },
         st::paced, 1000, 1000},
        {"paced, served: 21 accepted of 22, nothing held back", paced, serve, st::paced, 0, 0},
        {"paced, refused again: paced", paced, refuse, st::paced, 0, 0},
        {"paced, one accepted in four: three times the rate it accepts (6 in the 36 ms counted, one in 2 ms)",
         [](pace_driver& d) {
             for (int i = 0; i < 6; ++i) d.serve_then_refuse(3);
         },
         refuse, st::paced, 1900, 2100},
        {"paced, held to three times its rate for a second and a half, some 560 accepted in the two seconds: a "
         "steady limit, held to five quarters of its rate (one in 2.9 ms, where three times is one in 1.1 ms)",
         [](pace_driver& d) {
             for (int i = 0; i < 20; ++i) d.serve();
             const std::uint64_t until = d.now + 1500 * k_ms;
             while (d.now < until) d.serve_then_refuse(2);
         },
         refuse, st::paced, 2500, 3300},
        {"a half refused for a minute, two units a second, then 5 accepted and 8 refused in two seconds: still a "
         "share, nothing held back (fewer than 8 accepted in the window are judged over a minute that held no "
         "spell of refusals)",
         [](pace_driver& d) {
             const std::uint64_t until = d.now + 60 * k_s;
             while (d.now < until) {
                 d.wait(250 * k_ms);
                 d.serve();
                 d.wait(250 * k_ms);
                 d.refuse();
             }
             for (int i = 0; i < 5; ++i) {
                 d.wait(130 * k_ms);
                 d.serve();
                 for (int j = 0; j < (i < 3 ? 2 : 1); ++j) {
                     d.wait(130 * k_ms);
                     d.refuse();
                 }
             }
         },
         refuse, st::paced, 0, 0},
        {"free, refused, then five more refused, each asked a moment after the first came: refusing at once, as "
         "after a second (a quota spent)",
         free_state,
         [](pace_driver& d) {
             d.refuse();
             for (int i = 0; i < 5; ++i) {
                 d.wait(k_ms);
                 d.wait_for_turn();
                 d.refuse();
             }
         },
         st::refusing, 125 * k_ms, 125 * k_ms},
        {"a third refused lately, then refused and five more asked since: still paced (such a share gives runs "
         "of six by chance every few hundred requests)",
         [](pace_driver& d) {
             for (int i = 0; i < 32; ++i) d.serve_then_refuse(1);
             for (int i = 0; i < 20; ++i) d.serve_then_refuse(0);
         },
         [](pace_driver& d) {
             d.refuse();
             for (int i = 0; i < 5; ++i) {
                 d.wait(k_ms);
                 d.wait_for_turn();
                 d.refuse();
             }
         },
         st::paced, 0, k_s},
        {"free, six requests asked together, all refused: paced (readers that started together, no refusal "
         "of what was asked since)",
         free_state,
         [](pace_driver& d) {
             std::uint64_t started[6];
             for (std::uint64_t& s : started) {
                 s = d.now;
                 d.pace.start(s);
             }
             d.now += k_ms;
             for (const std::uint64_t s : started) {
                 d.pace.end(s);
                 d.pace.refused(s, d.now);
             }
         },
         st::paced, 0, k_ms},
        {"paced, served, then two seconds without a refusal: free",
         [](pace_driver& d) {
             paced(d);
             d.wait_for_turn();
             d.serve();
         },
         two_seconds, st::free, 0, 0},
        {"paced, two seconds with nothing accepted since the refusal: refusing", paced, two_seconds, st::refusing,
         250 * k_ms, 250 * k_ms},
        {"free, refused for a second with nothing accepted: refusing at an eighth of it", free_state,
         [](pace_driver& d) { d.refuse_for(1100 * k_ms); }, st::refusing, 130 * k_ms, 150 * k_ms},
        {"refusing for 2 s, refused: an eighth of the time it refused", refusing_for_2s, refuse, st::refusing,
         250 * k_ms, 300 * k_ms},
        {"refusing for a minute, refused: the widest, 4 s", refusing_for_a_minute, refuse, st::refusing, 4 * k_s,
         4 * k_s},
        {"a spell of refusals after another, 12 units accepted in the 30 to 45 s counted (a quota come round): "
         "the time counted over twice 12",
         quota_come_round, [](pace_driver& d) { d.refuse_for(2 * k_s); }, st::refusing, 1250 * k_ms, 1875 * k_ms},
        {"a spell of refusals after another, 2 units in the 30 to 60 s counted: the time over twice 2", quota_of_one,
         [](pace_driver& d) { d.refuse_for(2 * k_s); }, st::refusing, 7500 * k_ms, 15 * k_s},
        {"a limit of one request in 5 s, met: after a unit, no request before the gaps it refused and accepted "
         "after one say its turn comes (here the narrowest accepted, 5.3 s, the widest refused within an eighth)",
         [](pace_driver& d) { slow_rate_limit(d); }, [](pace_driver&) {}, st::paced, 5 * k_s, 5300 * k_ms},
        {"a limit of one request in 5 s, met, then two seconds without a refusal: still paced (its next turn is "
         "seconds away)",
         [](pace_driver& d) { slow_rate_limit(d); }, two_seconds, st::paced, 5 * k_s, 5300 * k_ms},
        {"a limit of one request in 5 s, met, then one in 10 s: a gap refused past the narrowest accepted, counted "
         "afresh and met again, after a unit no request for 9 to 11 s",
         [](pace_driver& d) { slow_rate_limit(d); }, [](pace_driver& d) { slow_rate_limit(d, 10 * k_s); }, st::paced,
         9 * k_s, 11 * k_s},
        {"a limit of one request in 5 s, met, then a unit accepted at once and two seconds without a refusal: no "
         "such limit (it lifted), free",
         [](pace_driver& d) { slow_rate_limit(d); },
         [](pace_driver& d) {
             d.serve();
             d.wait(2 * k_s);
         },
         st::free, 0, 0},
        {"refusing for a minute, two seconds without asking: still refusing", refusing_for_a_minute, two_seconds,
         st::refusing, 4 * k_s, 4 * k_s},
        {"refusing for a minute, served, its last refusal 4 s before: free at once", refusing_for_a_minute, serve,
         st::free, 0, 0},
        {"refusing for a minute, served right after a refusal: paced at the rate it accepts", refusing_for_a_minute,
         [](pace_driver& d) { d.serve(); }, st::paced, 0, k_s},
        {"refusing for 2 s, a unit asked before the refusals answered: still refusing",
         [](pace_driver& d) {
             d.serve();
             d.pace.start(d.now);  // a unit in flight when the refusals begin
         },
         [](pace_driver& d) {
             const std::uint64_t before = d.now;
             d.refuse_for(2 * k_s);
             d.pace.answered(before, d.now);
             d.pace.end(before);
         },
         st::refusing, 250 * k_ms, 300 * k_ms},
        {"free, refused asking 30 s: waiting", free_state, [](pace_driver& d) { d.refuse_asking(30); }, st::waiting, 0,
         0},
        {"waiting, the wait over: resuming, one request at a time", waiting_30s,
         [](pace_driver& d) { d.wait(30 * k_s); }, st::resuming, 0, 0},
        {"asked a wait of a second at each request for 16 s, accepting none, the wait over: resuming, the next "
         "request an eighth of that after the last",
         [](pace_driver& d) {
             d.serve();
             d.refuse_asking(1);
             while (d.now < 116 * k_s) {
                 d.wait(k_s);
                 d.wait_for_turn();
                 d.refuse_asking(1);
             }
         },
         [](pace_driver& d) { d.wait(k_s); }, st::resuming, 2 * k_s, 2125 * k_ms},
        {"waiting, a request from before refused: still waiting", waiting_30s, [](pace_driver& d) { d.refuse(); },
         st::waiting, 0, 0},
        {"resuming, served: paced, climbing from one request a second", resuming_after_30s, serve, st::paced, k_s, k_s},
        {"climbing, served at its turn: the next step, half of it", climbed, serve, st::paced, 62500, 62500},
        {"resuming, served, then refused at two turns a second apart: still paced (a share refused at random "
         "refuses two in a row by chance as the climb begins)",
         resuming_after_30s,
         [](pace_driver& d) {
             d.serve();
             for (int i = 0; i < 2; ++i) {
                 d.wait_for_turn();
                 d.refuse();
             }
             d.wait(100 * k_ms);
         },
         st::paced, 0, k_s},
        {"climbing, refused at each turn for over a second, five in a row: refusing", resuming_after_30s,
         [](pace_driver& d) {
             d.serve();
             for (int i = 0; i < 5; ++i) {
                 d.wait_for_turn();
                 d.refuse();
             }
         },
         st::refusing, 125 * k_ms, k_s},
        {"climbing, the first bytes of a unit at its turn, not yet served whole: the same step (a limit of "
         "connections counts the step's connections only as they add up)",
         climbed,
         [](pace_driver& d) {
             d.wait_for_turn();
             const std::uint64_t started = d.ask();
             d.pace.answered(started, d.now);
         },
         st::paced, 125 * k_ms, 125 * k_ms},
        {"climbing, refused asking a wait at a step: after the wait, the step it accepted before, held until "
         "four times its wait has passed after it",
         refused_while_climbing, serve, st::paced, 250 * k_ms, 250 * k_ms},
        {"climbing, served at each turn through its hold (four times the 5 s wait): still the step it accepted "
         "before",
         refused_while_climbing, serve_for(10 * k_s), st::paced, 250 * k_ms, 250 * k_ms},
        {"climbing in its hold, refused without a wait asked, then served at each turn: steps toward the one it "
         "refused at once (the server is no longer the limit that asked the wait)",
         refused_while_climbing,
         [](pace_driver& d) {
             d.wait_for_turn();
             d.refuse();
             d.wait(2 * k_s);
             for (int i = 0; i < 3; ++i) {
                 d.wait_for_turn();
                 d.serve();
             }
         },
         st::paced, 0, 200 * k_ms},
        {"climbing, served at each turn past its hold: steps halfway to the one it refused, then that one, accepted: "
         "the climb goes on to its end, free",
         refused_while_climbing, serve_for(30 * k_s), st::free, 0, 0},
        {"climbing, its hold over, no start held back for two seconds: the climb is over, free", refused_while_climbing,
         [](pace_driver& d) {
             d.wait(130 * k_s);
             d.serve();
         },
         st::free, 0, 0},
        {"resuming, refused: paced, refusing from the wait's end", resuming_after_30s, refuse, st::paced, 0, k_s},
        {"free, unreachable: away, a probe in 3 s", free_state, unreachable, st::away, 3 * k_s, 3 * k_s},
        {"away, the first bytes of a unit asked before: free (a server that drops a share of connections)",
         [](pace_driver& d) { away_with_a_unit_in_flight(d, false); },
         [](pace_driver& d) { d.pace.answered(d.in_flight_since, d.now); }, st::free, 0, 0},
        {"away after a body cut short, the first bytes of a unit asked before: still away",
         [](pace_driver& d) { away_with_a_unit_in_flight(d, true); },
         [](pace_driver& d) { d.pace.answered(d.in_flight_since, d.now); }, st::away, 3 * k_s, 3 * k_s},
        {"away, a probe unreachable after a minute or more: a quarter of the time away", away_for_a_minute, unreachable,
         st::away, 15 * k_s, 25 * k_s},
        {"away for ten minutes, a probe unreachable: the longest, 30 s",
         [](pace_driver& d) {
             away(d);
             while (d.now < 700 * k_s) {
                 d.wait_for_turn();
                 d.unreachable();
             }
         },
         unreachable, st::away, 30 * k_s, 30 * k_s},
        {"away, a probe served: free, as before", away_for_a_minute, serve, st::free, 0, 0},
        {"away for a minute, a probe refused: it answers, and has refused us for a minute: refusing", away_for_a_minute,
         refuse, st::refusing, 4 * k_s, 4 * k_s},
    };
    for (const pace_row& row : rows) {
        SCOPED_TRACE(row.name);
        pace_driver d;
        row.state(d);
        row.event(d);
        EXPECT_EQ(INS_pace_state_name(d.pace.state()), std::string(INS_pace_state_name(row.expected)));
        EXPECT_GE(d.pace.spacing(), row.spacing_from);
        EXPECT_LE(d.pace.spacing(), row.spacing_to);
        EXPECT_EQ(d.pace.one_at_a_time(),
                  row.expected == st::waiting || row.expected == st::resuming || row.expected == st::away);
    }
}

// The floor under every request: whatever the state, no start sooner than the spacing after the last,
// a wait asked is kept by every request, and one request at a time where that is the rule.
TEST(server_pace, no_start_comes_before_the_state_allows)
{
    pace_driver d;
    d.serve();
    d.refuse_asking(10);
    EXPECT_FALSE(d.pace.may_start(d.now + 9 * k_s)) << "a wait asked is kept";
    EXPECT_TRUE(d.pace.may_start(d.now + 10 * k_s));
    d.wait(10 * k_s);
    d.pace.start(d.now);
    EXPECT_FALSE(d.pace.may_start(d.now + k_s)) << "resuming: one at a time";
    d.pace.end(d.now);
    d.pace.refused_asking(5, d.now, d.now);
    d.pace.refused_asking(5, d.now, d.now + k_ms);
    EXPECT_EQ(d.pace.asked_wait(d.now + k_ms).from_usec, d.now) << "a wait asked again goes on from the first";
}

// Whether the server has answered, which tells a refusal of its for our pace from its failure.
TEST(server_pace, a_server_has_answered_once_it_served_or_its_host_answered_the_list)
{
    const struct {
        const char* name;
        std::function<void(pace_driver&)> events;
        bool answered;
    } rows[] = {
        {"nothing yet", [](pace_driver&) {}, false},
        {"refused, asking a wait",
         [](pace_driver& d) {
             d.refuse();
             d.refuse_asking(5);
         },
         false},
        {"out of reach", [](pace_driver& d) { d.unreachable(); }, false},
        {"a unit served", [](pace_driver& d) { d.serve(); }, true},
        {"the server list or the directory from its host, before our first request",
         [](pace_driver& d) { d.pace.answered(0); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pace_driver d;
        row.events(d);
        EXPECT_EQ(d.pace.has_answered(), row.answered);
    }
}

// A reader refused five times in a row waits until a second after the first of them.
TEST(server_pace, a_reader_refused_five_times_in_a_row_waits_out_the_second)
{
    ins_reader_streak streak;
    std::uint64_t t = 10 * k_s;
    for (int i = 0; i < 4; ++i) {
        streak.started(t);
        streak.answered(true);
        EXPECT_EQ(streak.ready_at(), 0u) << i + 1 << " refusals";
        t += 10 * k_ms;
    }
    streak.started(t);
    streak.answered(true);
    EXPECT_GT(streak.ready_at(), 11 * k_s);
    streak.started(11 * k_s + k_ms);
    streak.answered(false);
    EXPECT_EQ(streak.ready_at(), 0u) << "an answer ends the streak";
}

// At a server that refused a share of its answers, the run of refusals that starts the pause is one
// the share gives by chance once in 4,096 requests: 5 when it refused none, 6 at a quarter, 12 at
// a half, and no more than 12 at a larger share (a limit, not chance); fewer than 16 answers judge
// nothing. A share that began lately is judged from the last 16 answers, before it fills the 64.
TEST(server_pace, a_reader_at_a_share_of_refusals_pauses_only_after_a_run_it_would_rarely_see)
{
    const struct {
        int refused_in_each_four;
        int answers;
        int run;
        int served_before = 0;
    } rows[] = {{0, 64, 5}, {1, 64, 6}, {2, 64, 12}, {3, 64, 12}, {2, 12, 5}, {2, 16, 12, 48}, {1, 16, 6, 48}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.refused_in_each_four << " refused in four, " << r.answers
                                        << " answers after " << r.served_before << " served");
        ins_reader_streak streak;
        std::uint64_t t = 10 * k_s;
        for (int i = 0; i < r.served_before; ++i) {
            streak.started(t);
            streak.answered(false);
            t += k_ms;
        }
        // Refusals first in each four, the answer last, so that the run always ends.
        for (int i = 0; i < r.answers; ++i) {
            streak.started(t);
            streak.answered(i % 4 < r.refused_in_each_four);
            t += k_ms;
        }
        EXPECT_EQ(streak.run_that_pauses(), r.run);
        for (int i = 1; i <= r.run; ++i) {
            streak.started(t);
            streak.answered(true);
            t += k_ms;
            if (i < r.run) {
                EXPECT_EQ(streak.ready_at(), 0u) << i << " refusals in a row";
            }
        }
        // The pause: a second after the first of the last five.
        EXPECT_EQ(streak.ready_at(), t - 5 * k_ms + k_s + 1);
    }
}

// Installers that lost a server together probe it at moments of their own: the jitter's seed
// differs from process to process.
TEST(server_pace, the_jitter_differs_from_process_to_process)
{
    std::set<std::uint32_t> seeds{INS_pace_seed("http://mirror.example/x/")};
    for (int i = 0; i < 3; ++i) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::uint32_t seed = INS_pace_seed("http://mirror.example/x/");
            const ssize_t w = ::write(out[1], &seed, sizeof seed);
            ::_exit(w == sizeof seed ? 0 : 1);
        }
        ::close(out[1]);
        std::uint32_t seed = 0;
        EXPECT_EQ(::read(out[0], &seed, sizeof seed), static_cast<ssize_t>(sizeof seed));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        seeds.insert(seed);
    }
    EXPECT_EQ(seeds.size(), 4u);
    EXPECT_NE(INS_pace_seed("http://a.example/"), INS_pace_seed("http://b.example/"));
}

}  // namespace
