// A limit of connections told from what was in flight as each request began: found from the
// answers of a server that refuses what finds its connections taken, held, tried wider, narrowed;
// and never found from the answers of a rate limit, a share or a burst that a pace did not hold.
#include "app/Installer-f/ins_tasks/INS_connection_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
namespace connections {

constexpr std::uint64_t k_ms = 1000;

// Our requests to one server, a millisecond apart: asked, then accepted (receiving) or refused,
// and a received one ended.
struct places_driver {
    ins_connection_places places;
    std::uint64_t now = 1000000 * k_ms;
    std::vector<std::uint64_t> asked, receiving;

    int in_flight() const { return static_cast<int>(asked.size() + receiving.size()); }
    std::uint64_t ask()
    {
        now += k_ms;
        places.started(now, in_flight());
        asked.push_back(now);
        return now;
    }
    void accept(std::uint64_t started, bool counted = true)
    {
        std::erase(asked, started);
        receiving.push_back(started);
        places.accepted(started, counted);
    }
    void refuse(std::uint64_t started, bool counted = true)
    {
        std::erase(asked, started);
        places.refused(started, counted);
    }
    // The oldest unit received ends, served whole.
    void finish()
    {
        const std::uint64_t started = receiving.front();
        receiving.erase(receiving.begin());
        now += k_ms;
        places.ended(started);
        places.served(now, 10 * k_ms);
    }
    // One request to a server that serves `limit` connections of ours at once.
    bool ask_limited(int limit)
    {
        const std::uint64_t started = ask();
        const bool taken = static_cast<int>(receiving.size()) < limit;
        if (taken) accept(started);
        else refuse(started);
        return taken;
    }
    // A limit of connections met until it is found: each place filled, one more asked and
    // refused, a unit ended, over and over. Returns the refusals it took.
    int meet(int limit)
    {
        for (int refusals = 1; refusals <= 100; ++refusals) {
            while (ask_limited(limit)) {
            }
            if (places.places() != 0) return refusals;
            finish();
        }
        return 0;
    }
};

TEST(connection_places, a_limit_is_found_held_tried_wider_and_narrowed_again)
{
    places_driver d;
    EXPECT_EQ(d.meet(2), 4) << "four refusals at two in flight, four units below";
    ASSERT_EQ(d.places.places(), 2);
    EXPECT_EQ(d.places.found(), 2);

    // Twice as many units served as it allows, and one more place is tried, no sooner than an
    // average gap between starts after the unit that made it so.
    for (int i = 0; i < 3; ++i) {
        d.finish();
        d.accept(d.ask());
        EXPECT_EQ(d.places.places(), 2);
    }
    d.finish();
    EXPECT_EQ(d.places.places(), 3);
    EXPECT_EQ(d.places.wider_from(), d.now + 10 * k_ms);
    d.accept(d.ask());
    ASSERT_EQ(d.in_flight(), 2);

    // Refused once at the wider place: a rate limit does that too; twice with no unit ended
    // between: narrowed back.
    d.refuse(d.ask());
    EXPECT_EQ(d.places.places(), 3);
    d.refuse(d.ask());
    EXPECT_EQ(d.places.places(), 2);
    EXPECT_EQ(d.places.found(), 2);
}

TEST(connection_places, a_limit_that_lifts_is_left_within_a_few_rounds_of_units)
{
    places_driver d;
    ASSERT_NE(d.meet(1), 0);
    ASSERT_EQ(d.places.places(), 1);
    // It serves every request now: each wider try holds, and the places double to the bound.
    std::vector<int> seen;
    for (int unit = 0; unit < 200 && d.places.places() != 0; ++unit) {
        while (d.in_flight() < d.places.places()) d.accept(d.ask());
        d.finish();
        if (seen.empty() || seen.back() != d.places.places()) seen.push_back(d.places.places());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 8, 16, 32, 0}));
}

// Answers that tell no limit of connections, or end one found.
TEST(connection_places, what_is_no_limit_of_connections)
{
    const struct {
        const char* name;
        void (*answers)(places_driver&);
    } rows[] = {
        {"a burst the pace did not hold, met by a limit of one",
         [](places_driver& d) {
             for (int r = 0; r < 8; ++r) {
                 std::vector<std::uint64_t> burst;
                 for (int i = 0; i < 6; ++i) burst.push_back(d.ask());
                 d.accept(burst[0], false);
                 for (std::size_t i = 1; i < burst.size(); ++i) d.refuse(burst[i], false);
                 d.finish();
             }
         }},
        {"refusals close after a request still unanswered (a rate limit)",
         [](places_driver& d) {
             d.accept(d.ask());
             for (int r = 0; r < 8; ++r) {
                 const std::uint64_t first = d.ask();
                 d.refuse(d.ask());
                 d.accept(first);
                 d.finish();
             }
         }},
        {"a share refused at any number in flight, none of ours included",
         [](places_driver& d) {
             for (int r = 0; r < 8; ++r) {
                 d.accept(d.ask());
                 d.refuse(d.ask());
                 d.accept(d.ask());
                 d.finish();
                 d.finish();
                 d.refuse(d.ask());
             }
         }},
        {"a limit found, then refused with none of ours in flight (a quota spent)",
         [](places_driver& d) {
             ASSERT_NE(d.meet(2), 0);
             while (!d.receiving.empty()) d.finish();
             d.refuse(d.ask());
         }},
        {"a limit found, tried wider, then accepted with as many in flight as it refused, no unit "
         "ended between (a rate limit)",
         [](places_driver& d) {
             ASSERT_NE(d.meet(2), 0);
             for (int i = 0; i < 4; ++i) {
                 d.finish();
                 d.accept(d.ask());
             }
             ASSERT_EQ(d.places.places(), 3);
             d.refuse(d.ask());
             d.accept(d.ask());
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        places_driver d;
        r.answers(d);
        EXPECT_EQ(d.places.places(), 0);
    }
}

}  // namespace connections
}  // namespace
