// A listed server's bench as a table of transitions: each row leads the bench through its events
// on a clock of the test's and names the state, the count and the seconds left it must end in;
// then a flood of transfers in flight at a bench, answered in every order, counts one episode.
#include "app/Installer-f/ins_tasks/INS_server_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;
// The transfer clock's time of the first bench in every row.
constexpr std::uint64_t k_t0 = 100 * k_s;

enum class event { failed, served, asked, allow_probe, pause };

struct step {
    event what;
    std::uint64_t at;       // transfer clock
    std::uint64_t started;  // when the transfer took its place (failed, served)
    float seconds = 0;      // a wait asked for
    double program = 0;     // program clock (failed)
};

step failed(std::uint64_t at, std::uint64_t started, float asked = 0, double program = 0)
{
    return {event::failed, at, started, asked, program};
}
step served(std::uint64_t at, std::uint64_t started) { return {event::served, at, started}; }
step asked(std::uint64_t at, float seconds) { return {event::asked, at, 0, seconds}; }
step allow_probe(std::uint64_t at) { return {event::allow_probe, at, 0}; }
step pause(std::uint64_t at) { return {event::pause, at, 0}; }

// Runs the steps; returns what the last one returned (failed: the seconds to sit out; served,
// asked, allow_probe: 1 or 0; pause: the seconds).
float run(ins_server_bench& bench, const std::vector<step>& steps)
{
    float last = 0;
    for (const step& s : steps) {
        switch (s.what) {
        case event::failed: last = bench.failed(s.started, s.at, s.program, s.seconds).seconds; break;
        case event::served: last = bench.served(s.started, s.at) ? 1.0f : 0.0f; break;
        case event::asked: last = bench.asked(s.at, s.seconds) ? 1.0f : 0.0f; break;
        case event::allow_probe: last = bench.allow_probe(s.at) ? 1.0f : 0.0f; break;
        case event::pause: last = bench.pause(s.at); break;
        }
    }
    return last;
}

TEST(server_bench, transitions)
{
    const std::uint64_t t = k_t0;
    // The first failure: 10 s at the transfer clock's k_t0.
    const step first = failed(t, t - k_s);
    // What the last step returned (failed: the seconds to sit out; served, asked, allow_probe: 1 or
    // 0; pause: the seconds), and at the time `at` the state, the count and the seconds left.
    struct outcome {
        float returned;
        std::uint64_t at;
        ins_bench_state state;
        std::int32_t count;
        float seconds_left;
    };
    using enum ins_bench_state;
    const struct row {
        const char* name;
        std::vector<step> steps;
        outcome expected;
    } rows[] = {
        {"serving, failed: benched for the first penalty", {first}, {10, t, benched, 1, 10}},
        {"benched, failed by a transfer in flight when the bench began: the same episode",
         {first, failed(t + k_s, t - 500 * k_ms)},
         {9, t + k_s, benched, 1, 9}},
        {"benched, failed by a probe: the same episode",
         {first, failed(t + 4 * k_s, t + 3 * k_s)},
         {6, t + 4 * k_s, benched, 1, 6}},
        {"benched, served by a transfer in flight when the bench began: still benched",
         {first, served(t + k_s, t - 500 * k_ms)},
         {0, t + k_s, benched, 1, 9}},
        {"benched, served by a transfer begun since: serving",
         {first, served(t + 3 * k_s, t + 2 * k_s)},
         {1, t + 3 * k_s, serving, 1, 0}},
        {"ended early, failed by a transfer begun before the end: the same episode, no bench",
         {first, served(t + 3 * k_s, t + 2 * k_s), failed(t + 4 * k_s, t + 2500 * k_ms)},
         {0, t + 4 * k_s, serving, 1, 0}},
        {"ended early, failed by a transfer begun after the end: the next episode",
         {first, served(t + 3 * k_s, t + 2 * k_s), failed(t + 5 * k_s, t + 4 * k_s)},
         {70, t + 5 * k_s, benched, 2, 70}},
        {"over by time, failed by a transfer begun inside it: the same episode",
         {first, failed(t + 12 * k_s, t + 9 * k_s)},
         {0, t + 12 * k_s, serving, 1, 0}},
        {"over by time, failed by a transfer begun after it: the next episode",
         {first, failed(t + 12 * k_s, t + 11 * k_s)},
         {70, t + 12 * k_s, benched, 2, 70}},
        {"serving, failed asking a longer wait: waits as asked",
         {failed(t, t - k_s, 30)},
         {30, t, waiting_as_asked, 1, 30}},
        {"serving, failed asking a shorter wait: waits as asked, then benched",
         {failed(t, t - k_s, 4)},
         {10, t + 5 * k_s, benched, 1, 5}},
        {"benched, its probe failed asking a wait: waits as asked, counted once",
         {first, failed(t + 3 * k_s, t + 2 * k_s, 28)},
         {28, t + 3 * k_s, waiting_as_asked, 1, 28}},
        {"over by time, a probe of it failed later asking a wait: waits as asked, counted once",
         {first, failed(t + 11 * k_s, t + 9 * k_s, 28)},
         {28, t + 11 * k_s, waiting_as_asked, 1, 28}},
        {"benched, answered asking a wait: the wait replaces the bench",
         {first, asked(t + 3 * k_s, 28)},
         {1, t + 3 * k_s, waiting_as_asked, 1, 28}},
        {"benched, answered asking a shorter wait than the bench's rest: the wait replaces it",
         {first, asked(t + k_s, 2)},
         {1, t + 2 * k_s, waiting_as_asked, 1, 1}},
        {"serving, answered asking a wait: no bench (the pace holds it)", {asked(t, 28)}, {0, t, serving, 0, 0}},
        {"benched, probe allowed", {first, allow_probe(t + k_s)}, {1, t + k_s, probe_allowed, 1, 9}},
        {"probe allowed, a reader takes it: benched again for the others",
         {first, allow_probe(t + k_s), pause(t + k_s)},
         {0, t + k_s, benched, 1, 9}},
        {"benched, a reader looks: waits the rest", {first, pause(t + k_s)}, {9, t + k_s, benched, 1, 9}},
        {"waiting as asked, probe refused",
         {failed(t, t - k_s, 30), allow_probe(t + k_s)},
         {0, t + k_s, waiting_as_asked, 1, 29}},
        {"waiting as asked, a reader looks: waits the rest",
         {failed(t, t - k_s, 30), allow_probe(t + k_s), pause(t + k_s)},
         {29, t + k_s, waiting_as_asked, 1, 29}},
        {"asked part over, penalty left: probe allowed",
         {failed(t, t - k_s, 4), allow_probe(t + 5 * k_s)},
         {1, t + 5 * k_s, probe_allowed, 1, 5}},
        {"probe allowed, the bench ends by time: serving, no probe left",
         {first, allow_probe(t + k_s), pause(t + 10 * k_s)},
         {0, t + 11 * k_s, serving, 1, 0}},
        {"over by time, probe refused", {first, allow_probe(t + 10 * k_s)}, {0, t + 10 * k_s, serving, 1, 0}},
        {"a sixth episode and more: 310 s",
         {failed(t, t - 1), failed(t + 11 * k_s, t + 10 * k_s + 1), failed(t + 82 * k_s, t + 81 * k_s + 1),
          failed(t + 213 * k_s, t + 212 * k_s + 1), failed(t + 404 * k_s, t + 403 * k_s + 1),
          failed(t + 655 * k_s, t + 654 * k_s + 1), failed(t + 966 * k_s, t + 965 * k_s + 1)},
         {310, t + 966 * k_s, benched, 7, 310}},
        {"more than 300 s on the program clock after the last penalty: the count starts again",
         {failed(t, t - 1, 0, 0), failed(t + 11 * k_s, t + 10 * k_s + 1, 0, 311)},
         {10, t + 11 * k_s, benched, 1, 10}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ins_server_bench bench;
        const outcome& e = r.expected;
        EXPECT_FLOAT_EQ(run(bench, r.steps), e.returned);
        EXPECT_STREQ(INS_bench_state_name(bench.state(e.at)), INS_bench_state_name(e.state));
        EXPECT_EQ(bench.error_count(), e.count);
        EXPECT_NEAR(bench.seconds_left(e.at), e.seconds_left, 1e-3);
        EXPECT_EQ(bench.asked_wait(e.at).until_usec != 0, e.state == waiting_as_asked);
    }
}

// However many transfers were in flight when a bench began, and in whatever order they then fail
// or are served, the episode counts once and the bench lasts its penalty; the first transfer begun
// since that is served ends it, and only a failure of one begun after that end counts again.
TEST(server_bench, transfers_in_flight_count_one_episode_in_any_order)
{
    for (unsigned seed = 0; seed < 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        ins_server_bench bench;
        const int in_flight = 1 + static_cast<int>(random() % 96);
        std::vector<std::uint64_t> started;
        for (int i = 0; i < in_flight; ++i) started.push_back(k_t0 - 1 - random() % (5 * k_s));
        std::uint64_t now = k_t0;
        ASSERT_TRUE(bench.failed(started.back(), now, 0).counted);
        started.pop_back();
        std::shuffle(started.begin(), started.end(), random);
        for (std::uint64_t s : started) {
            now += random() % (100 * k_ms);  // all inside the bench's 10 s
            if (random() % 2) EXPECT_FALSE(bench.failed(s, now, 0, random() % 3 ? 0.0f : 5.0f).counted);
            else EXPECT_FALSE(bench.served(s, now));
            if (random() % 4 == 0) bench.allow_probe(now);
            EXPECT_EQ(bench.error_count(), 1);
        }
        // A probe begun now is served: the bench ends, and the transfers of the episode still
        // failing afterwards count nothing.
        const std::uint64_t probe = now;
        now += k_ms;
        bench.served(probe, now);
        EXPECT_FALSE(bench.benched(now));
        EXPECT_FALSE(bench.failed(probe, now + k_s, 0).counted);
        EXPECT_FALSE(bench.benched(now + k_s));
        EXPECT_TRUE(bench.failed(now + 2 * k_s, now + 3 * k_s, 0).counted);
        EXPECT_EQ(bench.error_count(), 2);
    }
}

}  // namespace
