// The runner's poll of benched servers as a table: what it sees of each server, and what it
// decides (which servers probe, whose probes hand their units back); then the waits the run reads
// from the servers' asks.
#include "app/Installer-f/ins_tasks/INS_probe_poll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace poll_cases {

constexpr std::uint64_t k_s = 1000000;
constexpr std::uint64_t k_t0 = 100 * k_s;

ins_poll_server serving() { return {}; }
ins_poll_server benched(float left, bool due = false, bool away = false)
{
    ins_poll_server s;
    s.benched = true;
    s.bench_seconds_left = left;
    s.probe_due = due;
    s.away = away;
    return s;
}
ins_poll_server asking(ins_poll_server s, std::uint64_t from, std::uint64_t until)
{
    s.asked = {from, until};
    return s;
}

TEST(probe_poll, decisions)
{
    struct row {
        const char* what;
        std::vector<ins_poll_server> servers;
        bool all_out;
        std::size_t queued;
        std::vector<int> probe;
        std::vector<int> hand_back;
    };
    const std::vector<row> rows = {
        {"a benched server whose pace has a probe due probes beside one that serves",
         {serving(), benched(50, true)},
         false,
         3,
         {1},
         {}},
        {"no probe is due: none", {serving(), benched(50)}, false, 3, {}, {}},
        {"inside a wait it asked for, no probe, due or not",
         {serving(), asking(benched(50, true), k_t0 - k_s, k_t0 + k_s)},
         false,
         3,
         {},
         {}},
        {"every unit out and none queued while one serves: the benched server's probes give theirs back",
         {serving(), benched(50, true), benched(10)},
         true,
         0,
         {},
         {1, 2}},
        {"every unit out but some queued: probes as usual", {serving(), benched(50, true)}, true, 2, {1}, {}},
        {"every server benched: the one whose bench ends first is tried early",
         {benched(50), benched(10), benched(30)},
         true,
         0,
         {1},
         {}},
        {"every server benched: one out of reach waits for its own probes, one asking is left alone",
         {benched(5, false, true), asking(benched(1), k_t0, k_t0 + 9 * k_s), benched(30)},
         false,
         1,
         {2},
         {}},
        {"an early probe of a server whose probe is also due is one probe",
         {benched(10, true), benched(30)},
         false,
         1,
         {0},
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ins_probe_poll poll;
        const ins_probe_poll::decision d = poll.look(r.servers, r.all_out, r.queued, k_t0);
        EXPECT_EQ(d.probe, r.probe);
        EXPECT_EQ(d.hand_back, r.hand_back);
    }
}

TEST(probe_poll, early_probes_come_no_more_often_than_their_interval)
{
    ins_probe_poll poll;
    const std::vector<ins_poll_server> all_benched = {benched(50), benched(20)};
    const std::vector<int> second = {1};
    EXPECT_EQ(poll.look(all_benched, false, 1, k_t0).probe, second);
    EXPECT_TRUE(poll.look(all_benched, false, 1, k_t0 + ins_probe_poll::k_early_probe_usec - 1).probe.empty());
    EXPECT_EQ(poll.look(all_benched, false, 1, k_t0 + ins_probe_poll::k_early_probe_usec).probe, second);
    // A server back to serving in between: no early probe, and the interval is not taken.
    const std::vector<ins_poll_server> one_serves = {serving(), benched(20)};
    EXPECT_TRUE(poll.look(one_serves, false, 1, k_t0 + 7 * k_s).probe.empty());
    EXPECT_EQ(poll.look(all_benched, false, 1, k_t0 + 7 * k_s).probe, second);
}

TEST(probe_poll, waits_the_run_reads)
{
    const std::uint64_t t = k_t0;
    const ins_poll_server a = asking(benched(1), t - 2 * k_s, t + 5 * k_s),
                          b = asking(serving(), t - 1 * k_s, t + 9 * k_s);
    ins_poll_server moving = b;
    moving.transferring = true;
    // The give-up waits out the wait that ends first; a plain refusal beside it does not end it.
    EXPECT_EQ(INS_first_server_asked(std::vector{benched(3), b, a}, t).until_usec, t + 5 * k_s);
    EXPECT_EQ(INS_first_server_asked(std::vector{a}, t + 5 * k_s).until_usec, 0u);
    // Every server waiting as asked: from the last wait's start to the first one's end; none while
    // one of them does not ask, or a reader of its host still transfers.
    const ins_asked_wait all = INS_every_server_asked(std::vector{a, b});
    EXPECT_EQ(all.from_usec, t - 1 * k_s);
    EXPECT_EQ(all.until_usec, t + 5 * k_s);
    EXPECT_EQ(INS_every_server_asked(std::vector{a, benched(3)}).until_usec, 0u);
    EXPECT_EQ(INS_every_server_asked(std::vector{a, moving}).until_usec, 0u);
    EXPECT_EQ(INS_longer_wait(a.asked, b.asked).until_usec, t + 9 * k_s);
}

}  // namespace poll_cases
}  // namespace
