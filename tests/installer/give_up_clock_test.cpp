// When a run that nobody watches gives up: the give-up clock's rules, look by look, with a give-up
// time of 10 seconds.
#include "app/Installer-f/ins_tasks/INS_give_up_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// In microseconds, the unit of the clock's facts. The limit must be exceeded, not merely reached:
// with no progress, a look at 10 s goes on and one at 10.001 s gives up.
constexpr std::uint64_t k_limit = 10'000'000;
// Marks a look in which no download is receiving. Zero would not do, as it is also what s(0) gives
// for a start at time zero.
constexpr std::uint64_t k_none = UINT64_MAX;

// Turns the seconds of the table into microseconds, dropping any fraction. The argument must not
// be negative, since the result is unsigned.
constexpr std::uint64_t s(double seconds) { return static_cast<std::uint64_t>(seconds * 1e6); }

using reason = INS_give_up_clock::reason;

// One look: what the transfer shows, and whether the clock gives up then.
struct look {
    double now;
    // When the last download came whole, in seconds. A later look that leaves it at 0 does not
    // take back what the clock saw: after progress at 9, the look at 19 gives none and still goes
    // on, and 19.001 gives up.
    double progress = 0;
    // Already in microseconds, unlike the other times here, so the rows write s(4). A start at
    // exactly 10 s still holds off the end, one at 10.2 s comes too late.
    std::uint64_t receiving_since = k_none;
    // Both 0 when no wait was asked for. A wait from 8 to 40 begins with 2 s of the 10 left, so
    // the run goes on at 42 and ends at 42.001.
    double asked_from = 0, asked_until = 0;
    // A running count, not the number since the previous look: one case goes 4, 7, 9.
    std::uint64_t cut_short = 0;
    // Bytes received so far, from which the speed follows. At 1 KiB/s the give-up time needs
    // 10,240 bytes, so 10,000 are too few; so is a rise from 20,000 to 28,000 between 11 s and
    // 21.5 s.
    std::uint64_t unit_bytes = 0;
    bool gives_up = false;
};

}  // namespace

// Each case plays its looks in time order to one clock, and only the last look may give up. The
// reason is compared after that, so a case fails both when the clock ends at the wrong moment and
// when it ends for the wrong cause.
TEST(give_up_clock, gives_up_only_when_nothing_came_whole_and_no_asked_wait_is_left)
{
    const struct {
        const char* name;
        std::vector<look> looks;
        reason why;  // of the last look, which gives up
    } cases[] = {
        {"nothing arrives", {{.now = 5}, {.now = 10}, {.now = 10.001, .gives_up = true}}, reason::nothing_arrived},
        {"a download that ended whole starts the time again",
         {{.now = 5}, {.now = 15, .progress = 9}, {.now = 19}, {.now = 19.001, .progress = 9, .gives_up = true}},
         reason::nothing_arrived},
        {"a download receiving since before the time ran out, at 1 KiB/s or faster, holds it off until it ends",
         {{.now = 1},
          {.now = 30, .receiving_since = s(4), .unit_bytes = 40'000},
          {.now = 300, .receiving_since = s(10), .unit_bytes = 400'000},
          {.now = 301, .unit_bytes = 400'000, .gives_up = true}},
         reason::nothing_arrived},
        {"a download that trickles at under 1 KiB/s over the give-up time does not",
         {{.now = 1},
          {.now = 9, .receiving_since = s(2), .unit_bytes = 5000},
          {.now = 10.5, .receiving_since = s(2), .unit_bytes = 10'000, .gives_up = true}},
         reason::arrived_too_slowly},
        {"nor one that slows to under it, measured over the last give-up time",
         {{.now = 1},
          {.now = 11, .receiving_since = s(2), .unit_bytes = 20'000},
          {.now = 20, .receiving_since = s(2), .unit_bytes = 25'000},
          {.now = 21.5, .receiving_since = s(2), .unit_bytes = 28'000, .gives_up = true}},
         reason::arrived_too_slowly},
        {"a download that began after the time ran out does not",
         {{.now = 10}, {.now = 10.5, .receiving_since = s(10.2), .gives_up = true}},
         reason::nothing_arrived},
        {"downloads cut short after the last progress",
         {{.now = 1, .cut_short = 4},
          {.now = 9, .receiving_since = s(8.5), .cut_short = 7},
          {.now = 10.5, .cut_short = 9, .gives_up = true}},
         reason::kept_cutting_short},
        {"a wait that ended before the time ran out counts as time",
         {{.now = 1, .asked_from = 0.5, .asked_until = 6}, {.now = 10.001, .gives_up = true}},
         reason::nothing_arrived},
        {"the asked wait running when the time runs out is waited out and not counted: what was left of the time "
         "when it began counts from its end",
         {{.now = 9, .asked_from = 8, .asked_until = 40},
          {.now = 39, .asked_from = 8, .asked_until = 40},
          {.now = 41},
          {.now = 42},
          {.now = 42.001, .gives_up = true}},
         reason::nothing_arrived},
        {"a wait asked for after the one waited out is not waited out",
         {{.now = 11, .asked_from = 8, .asked_until = 40},
          {.now = 40.2, .asked_from = 40.1, .asked_until = 70, .gives_up = true}},
         reason::kept_asking_to_wait},
        // A host that answers every request with the same wait, as a refused directory can: the
        // run ends once the wait running at the give-up time is over, never later.
        {"waits asked back to back for ever: the one running at the give-up time, and no other",
         {{.now = 0.1, .asked_from = 0.1, .asked_until = 5.1},
          {.now = 5.2, .asked_from = 5.2, .asked_until = 10.2},
          {.now = 10.1, .asked_from = 5.2, .asked_until = 10.2},
          {.now = 10.2},
          {.now = 10.3, .asked_from = 10.3, .asked_until = 15.3, .gives_up = true}},
         reason::kept_asking_to_wait},
        {"a refusal without a wait right after the wait waited out ends the run when what was left of the time "
         "has passed",
         {{.now = 9, .asked_from = 9, .asked_until = 14},
          {.now = 10.5, .asked_from = 9, .asked_until = 14},
          {.now = 14.5},
          {.now = 15.001, .gives_up = true}},
         reason::nothing_arrived},
        {"progress after a wait that was waited out lets the next one be waited out too",
         {{.now = 11, .asked_from = 8, .asked_until = 40},
          {.now = 41, .progress = 40.5},
          {.now = 50.6, .progress = 40.5, .asked_from = 42, .asked_until = 90},
          {.now = 89, .progress = 40.5, .asked_from = 42, .asked_until = 90},
          {.now = 100.001, .progress = 40.5, .gives_up = true}},
         reason::nothing_arrived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case but the same one for all its looks, because the rules depend
        // on what earlier looks showed, such as a wait that a later row no longer mentions.
        INS_give_up_clock clock;
        for (const look& l : c.looks) {
            SCOPED_TRACE(l.now);
            INS_transfer_facts facts;
            facts.now_usec = s(l.now);
            facts.progress_usec = s(l.progress);
            facts.receiving_since_usec = l.receiving_since;
            facts.asked_from_usec = s(l.asked_from);
            facts.asked_until_usec = s(l.asked_until);
            facts.cut_short = l.cut_short;
            facts.unit_bytes = l.unit_bytes;
            // A mismatch leaves the whole test, so the cases after it do not run; the two traces
            // name the case and the time of the look.
            ASSERT_EQ(clock.look(facts, k_limit), l.gives_up);
        }
        // Must be read before the reset, which sets the reason back to none.
        EXPECT_EQ(clock.why(), c.why);
        clock.reset();
        EXPECT_EQ(clock.why(), reason::none);
    }
}
