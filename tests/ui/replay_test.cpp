// Replaying recorded interactions frame by frame, and recording through the recorder's hooks.
#include "core/ui/wmgr_interactions.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One delivered event, stamped with the sink's frame at the moment of the call. The defaulted
// comparison matches whole vectors, so order, frame, kind and values must all agree.
struct played {
    int frame;
    std::string what;
    std::vector<int> v;
    bool operator==(const played&) const = default;
};

// The loop in play sets the frame, so an entry shows when an event was delivered, not when it was
// recorded: a record for frame 1 first reached at frame 4 is stored with 4.
struct recording_sink : interaction_sink {
    int frame = 0;
    std::vector<played> seen;
    void mouse_down(int x, int y, int b) override { seen.push_back({frame, "down", {x, y, b}}); }
    void mouse_up(int x, int y, int b) override { seen.push_back({frame, "up", {x, y, b}}); }
    void replayed_mouse_move(int x, int y) override { seen.push_back({frame, "move", {x, y}}); }
    void mouse_wheel(int x, int y, int a, int c) override { seen.push_back({frame, "wheel", {x, y, a, c}}); }
    void key_down(int ch, int k, int f) override { seen.push_back({frame, "key down", {ch, k, f}}); }
    void key_up(int ch, int k, int f) override { seen.push_back({frame, "key up", {ch, k, f}}); }
};

// Plays frames first..last and returns what arrived and what was printed.
std::vector<played> play(std::vector<interaction_record> list, int first, int last, std::string* out = nullptr)
{
    interaction_queue q;
    // Counted before take, which leaves the list empty.
    const std::size_t count = list.size();
    q.take(list);  // takes the list over
    EXPECT_TRUE(list.empty());
    recording_sink sink;
    testing::internal::CaptureStdout();
    for (sink.frame = first; sink.frame <= last; ++sink.frame) q.play_frame(sink.frame, sink);
    const std::string printed = talvor_test::captured_stdout();
    if (out) *out = printed;
    // The whole list must be used up by the last frame, so callers pass a range long enough for
    // held-back events. A record of unknown type counts as played too.
    EXPECT_EQ(q.played, static_cast<int>(count));
    EXPECT_TRUE(q.reversed.empty());
    return sink.seen;
}

TEST(replay, one_press_per_frame_the_release_waits)
{
    // Frame 5 delivers the move and the press; the release recorded for 5 is held until 6 and
    // still comes before that frame's key. Of two presses at 7, the second moves to 8.
    const std::vector<played> expected = {
        {5, "move", {10, 20}},        {5, "down", {10, 20, 0}}, {6, "up", {10, 20, 0}},
        {6, "key down", {97, 65, 8}}, {7, "down", {1, 2, 1}},   {8, "down", {3, 4, 1}},
    };
    EXPECT_EQ(play({{5, 2, {10, 20}},
                    {5, 0, {10, 20, 0}},
                    {5, 1, {10, 20, 0}},
                    {6, 4, {97, 65, 8}},
                    {7, 0, {1, 2, 1}},
                    {7, 0, {3, 4, 1}}},
                   0, 9),
              expected);
}

TEST(replay, values_are_cut_and_late_ones_play_at_once)
{
    // Fractions are dropped toward zero (10.9 gives 10, -2.7 gives -2), missing values read as 0,
    // and 1e12 stops at the largest int. Playing starts at 4, so the records for 1 and 3 arrive
    // there, in order.
    const std::vector<played> expected = {
        {4, "wheel", {10, 0, 1, -2}}, {4, "key up", {0, 0, 0}}, {4, "move", {2147483647, -2147483648}}};
    EXPECT_EQ(play({{1, 3, {10.9, -0.5, 1.2, -2.7}}, {3, 5, {}}, {4, 2, {1e12, -1e12}}}, 4, 4), expected);
}

TEST(replay, unknown_types_and_busy_frames_are_reported)
{
    std::string out;
    EXPECT_EQ(play({{0, 9, {1}}}, 0, 0, &out), std::vector<played>{});
    EXPECT_EQ(out, "Unknown interaction type: 9");
    // Three events in one frame print the summary line; two, below, print nothing.
    EXPECT_EQ(play({{0, 2, {1, 1}}, {0, 2, {2, 2}}, {0, 2, {3, 3}}}, 0, 0, &out).size(), 3u);
    EXPECT_EQ(out, "Played 3 interactions this frame.\n");
    play({{0, 2, {1, 1}}, {0, 2, {2, 2}}}, 0, 0, &out);
    EXPECT_EQ(out, "");
}

// Static, so the hooks can reach this state without capturing anything.
struct recorder {
    static inline bool recording = false;
    static inline std::vector<interaction_recording_source*> sources;
    static inline std::vector<std::pair<int, std::vector<double>>> records;
};

struct test_source : interaction_recording_source {
    test_source() : interaction_recording_source(3) {}
    void take_interactions(std::vector<interaction_record>&) override {}
    void clear_interactions() override {}
};

TEST(replay, sources_register_and_record_only_while_recording)
{
    interaction_recorder_hooks hooks;
    hooks.add_source = [](interaction_recording_source* s) { recorder::sources.push_back(s); };
    hooks.remove_source = [](interaction_recording_source* s) { std::erase(recorder::sources, s); };
    hooks.is_recording = [] { return recorder::recording; };
    hooks.record_interaction = [](interaction_recording_source* s, int type, const std::vector<double>& p) {
        EXPECT_EQ(s->source_id(), 3);
        recorder::records.push_back({type, p});
    };
    // Installed before the source exists, since constructing it already registers it through
    // add_source.
    interaction_set_recorder_hooks(&hooks);
    {
        // The inner scope ends the source's life while the hooks are still installed, so its
        // destruction can reach remove_source.
        test_source s;
        ASSERT_EQ(recorder::sources, std::vector<interaction_recording_source*>{&s});
        // Dropped, because recording is still false; the type 4 record below is the one kept.
        s.record(2, {1, 2});
        recorder::recording = true;
        s.record(4, {97, 65, 8});
        recorder::recording = false;
    }
    EXPECT_TRUE(recorder::sources.empty());
    interaction_set_recorder_hooks(nullptr);
    ASSERT_EQ(recorder::records.size(), 1u);
    EXPECT_EQ(recorder::records[0].first, 4);
    EXPECT_FALSE(interaction_is_playing());
}

}  // namespace
