// A full disk during the transfer, as the transfer reports it: which held unit goes out again and
// when, what begins a new question, and what the page reads meanwhile. Times are the caller's.
#include "app/Installer-f/ins_tasks/INS_full_disk_episode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using phase = ins_full_disk_episode::phase;
using verdict = ins_full_disk_episode::verdict;
constexpr std::uint64_t k_second = 1000000;

ins_held_unit unit_of(std::int32_t first, double kib) { return ins_held_unit{{first}, kib}; }

// The first files of the units due now.
std::vector<std::int32_t> due_units(ins_full_disk_episode& episode, std::uint64_t now)
{
    std::vector<std::int32_t> firsts;
    for (const ins_held_unit& unit : episode.due(now)) firsts.push_back(unit.indices.front());
    return firsts;
}

// Sends every unit, and has the first (by the sizes given) find no room: the user is asked.
void ask_with(ins_full_disk_episode& episode, const std::vector<double>& kib_by_unit, std::uint64_t write_order = 1)
{
    for (std::size_t i = 0; i < kib_by_unit.size(); ++i) episode.sent(static_cast<std::int32_t>(i));
    const auto how = episode.came_back(0);
    ASSERT_EQ(episode.found_no_room(unit_of(0, kib_by_unit[0]), how, write_order), verdict::ask);
}

void no_room(ins_full_disk_episode& episode, std::int32_t unit, double kib, verdict expected = verdict::held)
{
    const auto how = episode.came_back(unit);
    EXPECT_EQ(episode.found_no_room(unit_of(unit, kib), how, 100), expected) << "unit " << unit;
}

void written(ins_full_disk_episode& episode, std::int32_t unit) { episode.written(episode.came_back(unit), 100); }

}  // namespace

// The first try is the smallest of every unit that found no room, those that came back while the
// user was asked among them, not of those taken in before the question.
TEST(full_disk_episode, the_first_try_is_the_smallest_of_every_unit_that_found_no_room)
{
    ins_full_disk_episode episode;
    ask_with(episode, {500, 300, 10, 40});
    EXPECT_EQ(episode.current(), phase::asked);
    // Back while the user is asked: nothing goes out meanwhile.
    no_room(episode, 3, 40);
    EXPECT_TRUE(due_units(episode, 0).empty()) << "nothing goes out while the user is asked";
    no_room(episode, 2, 10);
    written(episode, 1);  // written before the disk filled: nothing to try again
    episode.go_on();
    EXPECT_EQ(due_units(episode, 0), std::vector<std::int32_t>{2});
    EXPECT_EQ(episode.files_out(), 1);
    EXPECT_DOUBLE_EQ(episode.wasted_kib(), 550);
}

// Gone on, the held units go out one at a time, smallest first: after one is written the next goes
// at once, after one finds no room again the next waits a pause that grows from 5 s to 30 s (and
// falls back to 5 s once the disk took one). Once every held unit is written the episode ends.
TEST(full_disk_episode, held_units_go_out_one_at_a_time_as_the_disk_takes_them)
{
    ins_full_disk_episode episode;
    ask_with(episode, {40, 10, 30, 20});
    for (std::int32_t unit : {1, 2, 3}) no_room(episode, unit, std::vector<double>{40, 10, 30, 20}[unit]);
    episode.go_on();
    std::uint64_t now = 1000 * k_second;
    const struct {
        const char* step;
        bool written;                    // the unit out now was written (else it found no room)
        std::uint64_t wait;              // seconds until the next goes
        std::vector<std::int32_t> next;  // and what it is
    } steps[] = {
        {"at once after going on", false, 0, {1}},  {"the disk takes it: the next at once", true, 0, {3}},
        {"full again: after 5 s", false, 5, {3}},   {"still full: after 10 s", false, 10, {3}},
        {"still full: after 20 s", false, 20, {3}}, {"still full: after 30 s", false, 30, {3}},
        {"never longer", false, 30, {3}},           {"room: the next at once", true, 0, {2}},
        {"full again: back to 5 s", false, 5, {2}}, {"room", true, 0, {0}},
    };
    std::int32_t out = -1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (out >= 0) {
            if (s.written) written(episode, out);
            else no_room(episode, out, 0);
            EXPECT_EQ(episode.still_full(), !s.written);
            if (s.wait > 0) {
                EXPECT_TRUE(due_units(episode, now).empty());
                EXPECT_DOUBLE_EQ(episode.seconds_to_next_try(now), static_cast<double>(s.wait));
                EXPECT_TRUE(due_units(episode, now + s.wait * k_second - 1).empty());
                now += s.wait * k_second;
            }
        }
        const std::vector<std::int32_t> due = due_units(episode, now);
        EXPECT_EQ(due, s.next);
        EXPECT_TRUE(due_units(episode, now).empty()) << "one at a time";
        out = due.empty() ? -1 : due.front();
    }
    written(episode, out);
    EXPECT_TRUE(episode.open()) << "ends after the transfer took in what came back";
    EXPECT_TRUE(due_units(episode, now).empty());
    EXPECT_FALSE(episode.open());
}

// A unit sent before the last episode ended may have been written before the room was made: it is
// sent again at once without a question; only a unit sent since (that one, sent again) asks again.
TEST(full_disk_episode, a_new_question_comes_only_from_a_unit_sent_since_the_last_episode_ended)
{
    ins_full_disk_episode episode;
    ask_with(episode, {10, 10});  // unit 1 is still on its way when the episode ends
    episode.go_on();
    EXPECT_EQ(due_units(episode, 0), std::vector<std::int32_t>{0});
    written(episode, 0);
    EXPECT_TRUE(due_units(episode, 0).empty());
    ASSERT_FALSE(episode.open());

    no_room(episode, 1, 10, verdict::send_again);
    EXPECT_FALSE(episode.open()) << "nobody is asked";
    EXPECT_EQ(due_units(episode, 0), std::vector<std::int32_t>{1});
    episode.sent(1);
    no_room(episode, 1, 10, verdict::ask);
    EXPECT_EQ(episode.current(), phase::asked);
}
