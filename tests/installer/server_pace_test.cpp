// The pace of a listed server as a table of transitions: (state, event) -> (state, spacing,
// count), one row per case, the same table as in docs/behaviour.md. Each state is reached by the
// answers that lead to it, on a clock of the test's.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;
constexpr int k_readers = 8;
constexpr int k_all = ins_server_pace::k_unlimited;

// One server's pace and the clock: each request starts at now and is answered a millisecond later.
struct pace_driver {
    ins_server_pace pace{7};
    std::uint64_t now = 100 * k_s;

    std::uint64_t last_started = 0;

    std::uint64_t start_one()
    {
        const std::uint64_t started = last_started = now;
        pace.start(started);
        now += k_ms;
        return started;
    }
    std::uint64_t ask()
    {
        const std::uint64_t started = start_one();
        pace.end();
        return started;
    }
    void serve() { pace.served(ask(), k_readers); }
    void refuse_alone()
    {
        const std::uint64_t started = ask();
        pace.refused_alone(started, now);
    }
    // Refused while others are in flight: one more of ours stays connected meanwhile. serving:
    // the host serves others of ours; arriving: a unit of theirs arrives now.
    void refuse_with_others(int connected, bool serving = true, bool arriving = true)
    {
        pace.start(now - 1);
        const std::uint64_t started = ask();
        pace.refused_with_others(connected, serving, serving && arriving, started, now);
        pace.end();
    }
    void refuse_asking(double seconds)
    {
        const std::uint64_t started = ask();
        pace.refused_asking(seconds, 1, started, now);
    }
    // A request asked now whose unit begins to arrive (its first bytes); it stays in flight.
    void answer() { pace.answered(start_one()); }
    void unreachable()
    {
        const std::uint64_t started = ask();
        pace.unreachable(started, now);
    }
    void wait(std::uint64_t usec)
    {
        now += usec;
        pace.time_passes(now);
    }
    // Waits until the pace lets the next request start.
    void wait_for_turn() { wait(pace.ready_at() > now ? pace.ready_at() - now : 0); }
};

// The states of the table, each from the answers that lead to it.
void free_state(pace_driver& d) { d.serve(); }
void paced_2ms(pace_driver& d)
{
    d.serve();
    d.wait(k_s);
    d.refuse_alone();
}
void paced_2ms_served(pace_driver& d)
{
    paced_2ms(d);
    d.wait_for_turn();
    d.serve();
}
// Served at a 2 ms spacing, then one refusal at a gap it served: its steady share.
void paced_with_a_share(pace_driver& d)
{
    paced_2ms_served(d);
    d.wait_for_turn();
    d.serve();
    d.wait(10 * k_ms);
    d.refuse_alone();
}
// Every request refused for seconds after one served: a quota, or a maintenance.
void refusing_after_a_quota(pace_driver& d)
{
    d.serve();
    while (d.pace.state() != ins_pace_state::refusing) {
        d.wait_for_turn();
        d.refuse_alone();
    }
    d.wait(5 * k_s);
}
void refusing_at_5s(pace_driver& d)
{
    refusing_after_a_quota(d);
    while (d.pace.spacing() < 5 * k_s) {
        d.wait_for_turn();
        d.refuse_alone();
    }
}
// A maintenance window during long downloads: the units in flight when it opened were refused with
// the others in flight, and the count fell; then every request refused.
void maintenance(pace_driver& d)
{
    d.serve();
    d.wait(k_s);
    const std::uint64_t in_flight_before = d.now;
    d.pace.start(in_flight_before);
    d.wait(k_ms);
    for (int connected = 8; connected > 3; --connected) d.refuse_with_others(connected);
    // The long download that began before the window ends during it, served.
    d.pace.end();
    d.pace.served(in_flight_before, k_readers);
    d.wait(4 * k_s);
    for (int i = 0; i < 2; ++i) {
        d.wait_for_turn();
        d.refuse_alone();
    }
}
// Refusals with others of ours connected, after a unit served a second before: with 8, 7, ... of
// ours connected, the units asked for before them still arriving.
void refused_with_others_from(pace_driver& d, int connected, int last)
{
    for (; connected >= last; --connected) d.refuse_with_others(connected);
}
// The first refusal comes while a unit asked for before it arrives; that unit is served (older_served)
// or not yet.
void refused_with_others_while_one_arrives(pace_driver& d, bool older_served)
{
    d.serve();
    d.wait(k_s);
    const std::uint64_t older = d.now;
    d.pace.start(older);
    d.wait(k_ms);
    d.refuse_with_others(8);
    if (!older_served) return;
    d.pace.end();
    d.pace.served(older, k_readers);
}
void refused_with_others_4_in_a_row(pace_driver& d)
{
    refused_with_others_while_one_arrives(d, true);
    refused_with_others_from(d, 7, 4);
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
// Retry-After: 5 for a minute: the wait asked again and again with nothing served.
void resuming_after_a_maintenance_asking_5s(pace_driver& d)
{
    d.serve();
    d.refuse_asking(5);
    for (int i = 0; i < 10; ++i) {
        d.wait_for_turn();
        d.refuse_asking(5);
    }
    d.wait_for_turn();
}
// Served one after another at a spacing an asked wait taught, narrowing it, until a request at the
// narrowed spacing was refused again.
void paced_after_30s(pace_driver& d)
{
    resuming_after_30s(d);
    d.serve();
    d.wait_for_turn();
    d.serve();
    d.wait_for_turn();
}
void away(pace_driver& d)
{
    d.serve();
    d.wait(k_s);
    d.unreachable();
}
void away_for_40s(pace_driver& d)
{
    away(d);
    d.wait(40 * k_s - k_ms);
}
// Paced at a count of 4 (refused with 5 connected), then out of reach for 40 s.
void away_from_a_count_of_4(pace_driver& d)
{
    d.serve();
    d.refuse_with_others(5);
    d.wait(k_s);
    d.unreachable();
    d.wait(40 * k_s);
}

struct pace_row {
    const char* name;
    std::function<void(pace_driver&)> state;
    std::function<void(pace_driver&)> event;
    ins_pace_state expected;
    std::uint64_t spacing;  // away: the probe interval
    int count;
};

}  // namespace

TEST(server_pace, each_state_answers_each_event_as_the_table_says)
{
    using st = ins_pace_state;
    const auto serve = [](pace_driver& d) {
        d.wait_for_turn();
        d.serve();
    };
    const auto refuse_alone = [](pace_driver& d) {
        d.wait_for_turn();
        d.refuse_alone();
    };
    const auto refuse_with_5 = [](pace_driver& d) {
        d.wait_for_turn();
        d.refuse_with_others(5);
    };
    const auto refuse_with_others_3 = [](pace_driver& d) { d.refuse_with_others(3); };
    const auto unreachable = [](pace_driver& d) {
        d.wait_for_turn();
        d.unreachable();
    };
    const pace_row rows[] = {
        {"free, served", free_state, serve, st::free, 0, k_all},
        {"free, refused alone: the first spacing", free_state, refuse_alone, st::paced, 2 * k_ms, k_all},
        {"free, refused with 5 connected: the count of the others", free_state, refuse_with_5, st::paced, 0, 4},
        {"paced, refused with others after a lone refusal: widened all the same", paced_2ms, refuse_with_5, st::paced,
         2500, 4},
        {"nothing served yet, paced by a lone refusal, refused with 96 connected: refusing",
         [](pace_driver& d) { d.refuse_alone(); },
         [](pace_driver& d) {
             d.wait_for_turn();
             d.refuse_with_others(96);
         },
         st::refusing, 100 * k_ms, 95},
        {"nothing served, refused with others while the host serves none, again: refusing",
         [](pace_driver& d) { d.refuse_with_others(96, false); },
         [](pace_driver& d) {
             d.wait_for_turn();
             d.refuse_with_others(96, false);
         },
         st::refusing, 100 * k_ms, 95},
        {"paced, served at the spacing: narrowed", paced_2ms_served, serve, st::paced, 1960, k_all},
        {"paced, refused at a gap it served: the steady share, then again: refusing", paced_with_a_share, refuse_alone,
         st::refusing, 100 * k_ms, k_all},
        {"paced by refusals with others, the fourth in a row of requests asked after the first came, none answered: "
         "refusing",
         refused_with_others_4_in_a_row, refuse_with_others_3, st::refusing, 100 * k_ms, 2},
        {"the same row while the request in flight waits its turn in the server, nothing arriving: a limit of ours",
         refused_with_others_4_in_a_row, [](pace_driver& d) { d.refuse_with_others(3, true, false); }, st::paced, 0, 2},
        {"paced by refusals with others, a request asked after the first answered between them: a limit of ours",
         [](pace_driver& d) {
             refused_with_others_while_one_arrives(d, true);
             refused_with_others_from(d, 7, 6);
             d.answer();
             refused_with_others_from(d, 5, 4);
         },
         refuse_with_others_3, st::paced, 0, 2},
        {"the same row with no unit asked for before served yet (a limit of connections, its units arriving): a "
         "limit of ours",
         [](pace_driver& d) {
             refused_with_others_while_one_arrives(d, false);
             refused_with_others_from(d, 7, 4);
         },
         refuse_with_others_3, st::paced, 0, 2},
        {"refusing after refusals with others in a row, a request of it answered: the spacing and count from before",
         [](pace_driver& d) {
             refused_with_others_4_in_a_row(d);
             d.refuse_with_others(3);
         },
         [](pace_driver& d) {
             d.wait_for_turn();
             d.answer();
         },
         st::free, 0, k_all},
        {"refusing, refused: doubled up to 5 s", refusing_at_5s, refuse_alone, st::refusing, 5 * k_s, k_all},
        {"refusing, served: the spacing and count from before the episode", refusing_after_a_quota, serve, st::free, 0,
         k_all},
        {"refusing, served, then refused again (a quota): the episode's spacing at once",
         [](pace_driver& d) {
             refusing_at_5s(d);
             d.wait_for_turn();
             d.serve();
         },
         refuse_alone, st::refusing, 5 * k_s, k_all},
        {"refusing again at the first refusal after an episode ended, served: the server's rate, paced at the "
         "episode's spacing",
         [](pace_driver& d) {
             refusing_at_5s(d);
             d.wait_for_turn();
             d.serve();
             d.wait_for_turn();
             d.refuse_alone();
         },
         serve, st::paced, 5 * k_s, k_all},
        {"after an episode, refused alone at the instant the pace came back (a clock that stands still): a spacing",
         [](pace_driver& d) {
             refusing_after_a_quota(d);
             d.wait_for_turn();
             const std::uint64_t back = d.now;
             d.serve();
             d.now = back;
         },
         [](pace_driver& d) {
             d.refuse_with_others(2);
             d.now -= k_ms;
             d.refuse_alone();
         },
         st::refusing, 100 * k_ms, 1},
        {"maintenance during long downloads, a unit asked after it began served: the count from before", maintenance,
         serve, st::free, 0, k_all},
        {"free, refused asking 30 s: waiting, a sixteenth of it", free_state,
         [](pace_driver& d) { d.refuse_asking(30); }, st::waiting, 1875 * k_ms, k_all},
        {"waiting, the wait over: resuming, one at a time", waiting_30s, [](pace_driver& d) { d.wait(30 * k_s); },
         st::resuming, 1875 * k_ms, k_all},
        {"resuming, served: paced at the spacing, no floor", resuming_after_30s, serve, st::paced, 1875 * k_ms, k_all},
        {"resuming after waits asked again and again, served: as before them", resuming_after_a_maintenance_asking_5s,
         serve, st::free, 0, k_all},
        {"paced after a wait, refused asking at a narrowed spacing: back to the one served", paced_after_30s,
         [](pace_driver& d) { d.refuse_asking(30); }, st::waiting, 1875 * k_ms * 102 / 100, k_all},
        {"free, unreachable: away, a probe 3 s after the last request", free_state, unreachable, st::away, 3 * k_s,
         k_all},
        {"away, a probe unreachable 40 s on: a quarter of the time away", away_for_40s, unreachable, st::away, 10 * k_s,
         k_all},
        {"away, a probe served: as before the outage", away_for_40s, serve, st::free, 0, k_all},
        {"away, a probe's first bytes, long before its unit ends: as before the outage", away_from_a_count_of_4,
         [](pace_driver& d) {
             d.wait_for_turn();
             d.answer();
         },
         st::paced, 0, 4},
        {"away, the first bytes of a unit asked before it went away: still away",
         [](pace_driver& d) {
             d.serve();
             d.start_one();
             d.unreachable();
         },
         [](pace_driver& d) { d.pace.answered(d.last_started - k_ms); }, st::away, 3 * k_s, k_all},
        {"back on a probe's first bytes, the probe cut off before its unit was served: away, as after a failed probe",
         [](pace_driver& d) {
             away_for_40s(d);
             d.wait_for_turn();
             d.answer();
         },
         [](pace_driver& d) {
             d.wait(k_s);
             d.pace.end();
             d.pace.unreachable(d.last_started, d.now);
         },
         st::away, 10250 * k_ms, k_all},
        {"away, a probe refused: it answers, refusing", away, refuse_alone, st::refusing, 3 * k_s, k_all},
    };
    for (const pace_row& row : rows) {
        SCOPED_TRACE(row.name);
        pace_driver d;
        row.state(d);
        row.event(d);
        EXPECT_STREQ(INS_pace_state_name(d.pace.state()), INS_pace_state_name(row.expected));
        EXPECT_NEAR(static_cast<double>(d.pace.spacing()), static_cast<double>(row.spacing),
                    static_cast<double>(row.spacing) / 100 + 1);
        EXPECT_EQ(d.pace.count(), row.count);
    }
}

// Whether the server has answered, which tells a refusal of its for our pace from its failure: a
// unit served or its first bytes, or the server list or the directory from its host, say so; a
// refusal or a connection that found no server does not.
TEST(server_pace, a_server_has_answered_once_it_served_or_its_host_answered_the_list)
{
    const struct {
        const char* name;
        std::function<void(pace_driver&)> events;
        bool answered;
    } rows[] = {
        {"nothing yet", [](pace_driver&) {}, false},
        {"refused alone, asking a wait, refused with others",
         [](pace_driver& d) {
             d.refuse_alone();
             d.refuse_with_others(3);
             d.refuse_asking(5);
         },
         false},
        {"out of reach", [](pace_driver& d) { d.unreachable(); }, false},
        {"a unit served", [](pace_driver& d) { d.serve(); }, true},
        {"a unit's first bytes", [](pace_driver& d) { d.answer(); }, true},
        {"the server list or the directory from its host, before our first request",
         [](pace_driver& d) { d.pace.answered(0); }, true},
        {"out of reach after a unit served",
         [](pace_driver& d) {
             d.serve();
             d.unreachable();
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pace_driver d;
        row.events(d);
        EXPECT_EQ(d.pace.has_answered(), row.answered);
    }
}
