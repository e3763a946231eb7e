// The turns of a quota: a spell that comes round again lets as many requests start at once as
// the last turn accepted, and a refusal past them is the quota spent again.
#include "app/Installer-f/ins_tasks/INS_quota_turn.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
namespace quota {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;

// A first spell of a second, a turn that accepts `units` within `busy`, then a spell until
// `period` after the first one's end.
struct turns {
    ins_quota_turn turn;
    std::uint64_t now = 1000 * k_s;

    void first_turn(int units, std::uint64_t period, std::uint64_t busy = 10 * k_ms)
    {
        turn.spell_began(now);
        now += k_s;
        turn.spell_ended(now);
        turn.accepted(now - k_ms);
        for (int i = 1; i < units; ++i) {
            const std::uint64_t at = now + busy * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(units);
            turn.started(at, i);
            turn.accepted(at);
        }
        turn.spell_began(now + busy);
        now += period;
        turn.spell_ended(now);
        turn.accepted(now - k_ms);
    }
    // The rest of the turn's budget starts, each with the others in flight.
    void start_budget(int units)
    {
        for (int i = 1; i < units; ++i) turn.started(now + static_cast<std::uint64_t>(i) * k_ms, i);
        now += static_cast<std::uint64_t>(units) * k_ms;
    }
};

TEST(quota_turn, a_spell_that_comes_round_gives_its_turn_what_the_last_accepted)
{
    turns t;
    t.first_turn(5, 60 * k_s);
    EXPECT_EQ(t.turn.last(), 5u);
    EXPECT_EQ(t.turn.turn_usec(), 60 * k_s);
    EXPECT_FALSE(t.turn.spent());
    t.start_budget(5);
    EXPECT_TRUE(t.turn.spent());
    // Past the budget, asked alone and refused: the quota is spent again.
    t.now += 125 * k_ms;
    t.turn.started(t.now, 0);
    EXPECT_FALSE(t.turn.over());
    t.turn.refused(t.now);
    EXPECT_TRUE(t.turn.over());
}

TEST(quota_turn, what_is_no_quota_that_comes_round)
{
    const struct {
        const char* name;
        void (*turns_after)(turns&);
        bool spent, over;
    } rows[] = {
        {"a first spell with nothing accepted before it",
         [](turns& t) {
             t.turn.spell_began(t.now);
             t.turn.spell_ended(t.now + k_s);
         },
         false, false},
        {"a spell shorter than the turn before it (a rate limit that many readers outrun)",
         [](turns& t) {
             t.first_turn(5, 60 * k_s, 50 * k_s);
             t.start_budget(5);
         },
         false, false},
        {"a spell that comes again after three minutes", [](turns& t) { t.first_turn(5, 181 * k_s); }, false, false},
        {"a unit accepted past the budget",
         [](turns& t) {
             t.first_turn(5, 60 * k_s);
             t.start_budget(5);
             t.turn.started(t.now, 0);
             t.turn.accepted(t.now);
         },
         false, false},
        {"a refusal past the budget while units of ours were in flight (a limit of connections)",
         [](turns& t) {
             t.first_turn(5, 60 * k_s);
             t.start_budget(5);
             t.turn.started(t.now, 3);
             t.turn.refused(t.now);
         },
         true, false},
        {"a refusal of a request within the budget",
         [](turns& t) {
             t.first_turn(5, 60 * k_s);
             t.turn.started(t.now + k_ms, 1);
             t.turn.refused(t.now + k_ms);
         },
         false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        turns t;
        r.turns_after(t);
        EXPECT_EQ(t.turn.spent(), r.spent);
        EXPECT_EQ(t.turn.over(), r.over);
    }
}

}  // namespace quota
}  // namespace
