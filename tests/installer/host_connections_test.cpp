// The places and paces of the listed servers of one host: which answers pace a server and which
// are its failure, waits it asked for, an outage, and servers on one host that keep to their own
// limits. The pace's bounds under any order of answers are checked in pace_simulation_test.cpp.
#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace host {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_second = 1000 * k_ms;

// An answer turns a reader away for our pace while the host serves others of ours (a refusal
// while another receives data, an answer with others connected), once it answered anything this
// run, or while it already makes us wait; otherwise the server failed. A Retry-After makes every
// reader of the server wait as long as it asks, once.
TEST(host_connections, turning_away_paces_a_server_that_serves_and_an_asked_wait_is_one_wait)
{
    ins_host_connections host("127.0.0.1:1");
    const std::string s = "http://127.0.0.1:1/s/";
    constexpr int k_readers = 6;
    for (int i = 0; i < k_readers; ++i) host.add_reader();
    std::uint64_t now = 10 * k_second;
    for (int i = 1; i <= k_readers; ++i) EXPECT_EQ(host.try_take_place(now, s), i);

    EXPECT_FALSE(host.turned_away(1, true, 0, now, now, s)) << "answered alone, nothing served: the server fails";
    EXPECT_FALSE(host.turned_away(4, false, 0, now, now, s)) << "refused with nothing received: down";
    EXPECT_FALSE(host.receiving(now, now, s)) << "a server that was never away comes back from nothing";
    EXPECT_TRUE(host.turned_away(7, false, 0, now, now, s)) << "refused while another receives";
    EXPECT_TRUE(host.turned_away(5, true, 0, now, now, s)) << "answered with others connected";
    EXPECT_EQ(host.places(s), k_readers) << "a refusal takes no place away";
    EXPECT_EQ(host.release_place(true, true, now, now, s), 6);
    for (int held = 5; held > 0; --held) EXPECT_EQ(host.release_place(false, false, now, now, s), held);

    // As long as the server asks, even with others connected.
    EXPECT_TRUE(host.turned_away(3, true, 120, now, now, s));
    EXPECT_FLOAT_EQ(host.look(now, s).wait_seconds, 120.0f);
    EXPECT_EQ(host.try_take_place(now, s), 0);
    EXPECT_EQ(host.asked_wait(now, s).from_usec, now);
    EXPECT_EQ(host.asked_wait(now, s).until_usec, now + 120 * k_second);
    EXPECT_TRUE(host.turned_away(2, true, 60, now, now + 30 * k_second, s));
    EXPECT_EQ(host.asked_wait(now, s).until_usec, now + 120 * k_second) << "a shorter ask ends no wait sooner";
    EXPECT_TRUE(host.turned_away(2, true, 120, now, now + 30 * k_second, s));
    EXPECT_EQ(host.asked_wait(now, s).from_usec, now) << "a longer one goes on from when the first began";
    EXPECT_EQ(host.asked_wait(now, s).until_usec, now + 150 * k_second);
    now += 150 * k_second;
    EXPECT_EQ(host.asked_wait(now, s).until_usec, 0u);
    // Then one request at a time until one is answered.
    EXPECT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.try_take_place(now, s), 0);
    EXPECT_FALSE(host.receiving(now, now + k_ms, s));
    EXPECT_EQ(host.release_place(true, true, now, now, s), 1);
    // Then a request a second, each gap a thirty-second longer.
    const std::uint64_t step = k_second + k_second / 32;
    EXPECT_EQ(host.try_take_place(now + step - 1, s), 0);
    now += step;
    EXPECT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.try_take_place(now + step, s), 2);

    // A host that never served but makes us wait: a lone answer paces it too.
    ins_host_connections asking("127.0.0.1:2");
    asking.add_reader();
    EXPECT_TRUE(asking.turned_away(2, true, 305, now, now, s));
    EXPECT_TRUE(asking.turned_away(1, true, 305, now, now, s));
}

// A lone reader at a server that drops a share of its connections: a drop under two seconds after a
// unit began that it served paces the server; one long after, with nothing served since, is the
// server gone.
TEST(host_connections, a_lone_readers_dropped_connection_just_after_a_unit_paces_the_server)
{
    ins_host_connections host("127.0.0.1:3");
    const std::string s = "http://127.0.0.1:3/s/";
    host.add_reader();
    std::uint64_t now = 10 * k_second;
    EXPECT_EQ(host.try_take_place(now, s), 1);
    EXPECT_FALSE(host.receiving(now, now + k_ms, s));
    EXPECT_EQ(host.release_place(true, true, now, now, s), 1);
    now += 100 * k_ms;
    EXPECT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.release_place(false, false, now, now, s), 1);
    EXPECT_TRUE(host.turned_away(1, false, 0, now, now + k_ms, s)) << "dropped moments after a unit";
    now += 3 * k_second;
    EXPECT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.release_place(false, false, now, now, s), 1);
    EXPECT_FALSE(host.turned_away(1, false, 0, now, now + k_ms, s)) << "dropped with nothing served for 3 s";
}

// Two listed servers on one host: the pace, the wait and the limit of one never hold the other back.
TEST(host_connections, a_pace_a_wait_and_a_limit_hold_back_only_their_own_server)
{
    ins_host_connections host("127.0.0.1:1");
    constexpr int k_readers = 8;
    for (int i = 0; i < k_readers; ++i) host.add_reader();
    const std::string limited = "http://127.0.0.1:1/s0/", free = "http://127.0.0.1:1/s1/";
    std::uint64_t now = k_second;
    ASSERT_EQ(host.try_take_place(now, limited), 1);
    EXPECT_FALSE(host.receiving(now, now + k_ms, limited));

    // A limit of one connection: every other request to it refused (429) while its one unit arrives.
    for (int i = 0; i < 20; ++i) {
        now += 10 * k_ms;
        if (host.try_take_place(now, limited) == 0) continue;
        EXPECT_EQ(host.release_place(false, false, now, now, limited), 2);
        EXPECT_TRUE(host.turned_away(2, true, 0, now, now + k_ms, limited));
    }
    EXPECT_GT(host.pace_usec(limited), 0u);
    EXPECT_EQ(host.pace_usec(free), 0u);
    EXPECT_EQ(host.look(now, free).wait_seconds, 0.0f);
    for (int i = 1; i <= k_readers; ++i) EXPECT_EQ(host.try_take_place(now, free), i) << "every reader of the other";
    for (int held = k_readers; held > 0; --held) EXPECT_EQ(host.release_place(true, true, now, now, free), held);

    // Retry-After: 5 on the limited server: its readers wait, the other's do not.
    EXPECT_EQ(host.release_place(true, true, now, now, limited), 1);
    now += k_second;
    ASSERT_EQ(host.try_take_place(now, limited), 1);
    EXPECT_EQ(host.release_place(false, false, now, now, limited), 1);
    EXPECT_TRUE(host.turned_away(1, true, 5, now, now + k_ms, limited));
    EXPECT_EQ(host.asked_wait(now + k_ms, free).until_usec, 0u);
    EXPECT_EQ(host.try_take_place(now + k_ms, free), 1);
    EXPECT_EQ(host.release_place(true, true, now + k_ms, now + k_ms, free), 1);
    EXPECT_EQ(host.try_take_place(now + 5 * k_second, limited), 0) << "the wait lasts 5 s from the answer";
    EXPECT_EQ(host.try_take_place(now + 5 * k_second + k_ms, limited), 1);
}

// A page that reads the clock just before another thread's first refusal sees no refusal yet,
// never one that has lasted for ever.
TEST(host_connections, a_clock_read_before_the_first_refusal_sees_no_server_that_keeps_turning_us_away)
{
    ins_host_connections host("127.0.0.1:1");
    const std::string s = "http://127.0.0.1:1/s/";
    host.add_reader();
    const std::uint64_t now = k_second;
    ASSERT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.release_place(true, true, now, now, s), 1);
    ASSERT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.release_place(false, false, now, now, s), 1);
    EXPECT_TRUE(host.turned_away(1, true, 0, now, now + k_ms, s));
    EXPECT_FALSE(host.keeps_turning_away(now, s));
    EXPECT_FALSE(host.keeps_turning_away(now + 10 * k_second, s));
    EXPECT_TRUE(host.keeps_turning_away(now + k_ms + 10 * k_second, s));
}

// A host that served units and then refuses or drops every connection while nothing of ours is
// served from it is gone for now, not pacing us: the server fails (its gate benches it), and it is
// probed one request at a time, a quarter of the time it has been away apart, from 3 s up to 30 s.
// Once a probe is answered its readers go as before.
TEST(host_connections, a_server_out_of_reach_is_probed_one_request_at_a_time_ever_more_seldom)
{
    ins_host_connections host("127.0.0.1:1");
    const std::string s = "http://127.0.0.1:1/s/";
    constexpr int k_readers = 4;
    for (int i = 0; i < k_readers; ++i) host.add_reader();
    std::uint64_t now = k_second;
    ASSERT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.release_place(true, true, now, now, s), 1);
    // Gone: each request fails after half a second; the readers ask every 10 ms.
    now += 5 * k_second;
    const std::uint64_t gone = now;
    std::vector<std::uint64_t> starts;
    std::vector<std::uint64_t> failing;  // the starts of the requests in flight
    for (; now < gone + 120 * k_second; now += 10 * k_ms) {
        for (auto it = failing.begin(); it != failing.end();)
            if (*it + k_second / 2 <= now) {
                host.release_place(false, false, *it, *it, s);
                EXPECT_FALSE(host.turned_away(k_readers, false, 0, *it, now, s)) << "no pace: the server is gone";
                host.out_of_reach(*it, now, s, false);
                it = failing.erase(it);
            } else {
                ++it;
            }
        for (std::size_t idle = k_readers - failing.size(); idle > 0; --idle)
            if (host.try_take_place(now, s) > 0) {
                starts.push_back(now);
                failing.push_back(now);
            }
        if (starts.size() > k_readers) {
            ASSERT_LE(failing.size(), 1u) << "one probe in flight at a time";
        }
    }
    // The first wave, then probes ever further apart: in two minutes, no more than one every 3.5 s
    // once it has been away for half a minute.
    ASSERT_GT(starts.size(), k_readers + 2u);
    EXPECT_GE(starts[k_readers] - starts[k_readers - 1], 1500 * k_ms) << "the first probe 1.5 to 3 s after the wave";
    std::size_t late = 0;
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] >= gone + 40 * k_second) {
            EXPECT_GE(starts[i] - starts[i - 1], 3500 * k_ms) << "probe " << i;
            ++late;
        }
    EXPECT_LE(late, 40u);

    // Back: the probe is answered, and the readers go as before.
    while (!failing.empty()) {
        host.release_place(false, false, failing.back(), now, s);
        host.out_of_reach(failing.back(), now, s, false);
        failing.pop_back();
    }
    while (!host.probe_due(now, s)) now += 10 * k_ms;
    ASSERT_EQ(host.try_take_place(now, s), 1);
    EXPECT_EQ(host.try_take_place(now, s), 0) << "one probe in flight";
    EXPECT_TRUE(host.receiving(now, now + k_ms, s)) << "back from out of reach";
    EXPECT_EQ(host.pace_state(s), ins_pace_state::free);
    for (int held = 2; held <= k_readers; ++held) EXPECT_EQ(host.try_take_place(now + k_ms, s), held);
}

// A dead mirror (every connection closed) beside one that serves: probed less and less, toward
// half a minute apart, at moments that differ from process to process, so that it costs a few
// connections a minute rather than one every few seconds.
TEST(host_connections, a_dead_mirror_is_probed_ever_more_seldom_toward_half_a_minute)
{
    std::vector<std::uint64_t> gaps_of_first_run;
    for (const std::uint32_t run : {1u, 2u}) {
        const std::string s = run == 1 ? "http://127.0.0.1:1/dead/" : "http://127.0.0.1:2/dead/";
        ins_host_connections host(run == 1 ? "127.0.0.1:1" : "127.0.0.1:2");
        host.add_reader();
        std::uint64_t now = k_second;
        ASSERT_EQ(host.try_take_place(now, s), 1);
        host.release_place(false, false, now, now, s);
        host.out_of_reach(now, now + k_ms, s, false);
        // The reader asks whenever a probe is due; each is refused at once.
        std::vector<std::uint64_t> probes;
        const std::uint64_t gone = now;
        for (; now < gone + 70 * k_second; now += 10 * k_ms) {
            if (!host.probe_due(now, s) || host.try_take_place(now, s) == 0) continue;
            probes.push_back(now);
            host.release_place(false, false, now, now, s);
            host.out_of_reach(now, now + k_ms, s, false);
        }
        EXPECT_LE(probes.size(), 20u) << "connections in 70 s";
        ASSERT_GE(probes.size(), 3u);
        EXPECT_GE(probes.back() - probes[probes.size() - 2], 5 * k_second) << "the last gap, after a minute away";
        std::vector<std::uint64_t> gaps;
        for (std::size_t i = 1; i < probes.size(); ++i) gaps.push_back(probes[i] - probes[i - 1]);
        if (run == 1) gaps_of_first_run = gaps;
        else EXPECT_NE(gaps, gaps_of_first_run) << "the same moments for two servers";
    }
}

}  // namespace host
}  // namespace
