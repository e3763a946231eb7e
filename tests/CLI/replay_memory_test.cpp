// Recordings a telnet client replays: a large one is held in a small multiple of its file and
// given back once played, and one with a frame far past the rest is refused rather than played
// for years. The heap is measured by counting every allocation of this test program.
#include "core/testing/interaction_recorder.h"
#include "tests/CLI/cli_fixture.h"
#include "tests/support/test_support.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Counts the heap of the whole test program through replaced global new and delete, and uses the
// count to bound what a replay costs. The telnet server, the recorder and the client all live in
// this process, so s_live and s_peak cover them together. A test creates a counting_source,
// connects, sends "replay" followed by an "echo", and runs frames until the echo's answer shows
// that the replay is over. The baseline has to be taken after the setup and just before the send,
// or the setup would be counted as the replay's cost.
std::atomic<std::size_t> s_live{0};
std::atomic<std::size_t> s_peak{0};

void* counted(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // The usable size is counted, not the requested one, because uncounted() can ask for it again
    // from the pointer alone. The atomic += yields the new total, this allocation included.
    const std::size_t now = s_live += malloc_usable_size(p);
    std::size_t peak = s_peak.load();
    // Raises the peak without a lock. A failed exchange loads the current peak: with now 500, and
    // another thread having just stored 600, peak becomes 600 and the loop ends without lowering
    // it.
    while (now > peak && !s_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

// The nothrow forms must report failure as null; an exception leaving a noexcept function would
// end the program.
void* counted_or_null(std::size_t size) noexcept
{
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void uncounted(void* p)
{
    if (!p) return;
    // The size has to be read before free, after which the pointer may no longer be used.
    s_live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

// The single, array, nothrow and sized forms are replaced together, so a block counted in by one
// is counted out by another. The forms that take an alignment are not replaced and stay outside
// the count.
void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_or_null(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }

using namespace cli_test;

namespace {

// A window-like source that only counts what it plays.
class counting_source : public interaction_recording_source, public interaction_sink {
public:
    counting_source() : interaction_recording_source(3) {}
    void take_interactions(std::vector<interaction_record>& list) override { m_queue.take(list); }
    void clear_interactions() override { m_queue.reversed.clear(); }
    // Passes itself as the sink, so the queue's events come back to the handlers below, each of
    // which adds one to m_played.
    void play_frame(int frame) override { m_queue.play_frame(frame, *this); }
    bool has_pending() const override { return !m_queue.reversed.empty(); }
    void mouse_down(int, int, int) override { ++m_played; }
    void mouse_up(int, int, int) override { ++m_played; }
    void replayed_mouse_move(int, int) override { ++m_played; }
    void mouse_wheel(int, int, int, int) override { ++m_played; }
    void key_down(int, int, int) override { ++m_played; }
    void key_up(int, int, int) override { ++m_played; }

    interaction_queue m_queue;
    std::size_t m_played = 0;
};

class cli_replay_test : public shell_fixture {
protected:
    void TearDown() override
    {
        // The recorder is a single instance shared by the tests, so its state must not reach the
        // next one. The test's local source is already destroyed here.
        interaction_recorder::instance().reset();
        shell_fixture::TearDown();
    }
    // A client past the negotiation bytes.
    std::unique_ptr<telnet_client> connect()
    {
        auto c = std::make_unique<telnet_client>(CLI_current_telnet_server()->port());
        EXPECT_TRUE(c->pump_until("\xff\xfb\x01\xff\xfb\x03"));
        c->take();
        return c;
    }
    // Frames, each with the recorder's step first, until the client has the marker.
    static int frames_until(telnet_client& c, const std::string& marker, int max_frames)
    {
        // The result stays below max_frames only if the marker came in time. received() looks at
        // all bytes since the last take(), so a marker left from an earlier command would end the
        // loop at 0 frames.
        int n = 0;
        for (; n < max_frames && !c.received(marker); ++n) {
            interaction_per_frame();
            c.pump(1);
        }
        return n;
    }
    talvor_test::temp_dir m_dir;
};

}  // namespace

TEST_F(cli_replay_test, a_large_recording_costs_a_small_multiple_of_its_file_and_is_given_back)
{
    counting_source window;
    const std::size_t lines = 100000;
    std::string text = "I\n1 Version\n";
    char line[64];
    for (std::size_t i = 0; i < lines; ++i) {
        // Frames run from 0 to 99 with 1000 records each. For i = 2500 the line is "3 2 2 2 (1506
        // 108 )".
        std::snprintf(line, sizeof line, "3 %zu 2 2 (%zu %zu )\n", i / 1000, 1000 + i % 997, 100 + i % 89);
        text += line;
    }
    const std::string path = m_dir.file("big.ixn");
    talvor_test::write_file(path, text);
    const std::size_t file_size = text.size();
    // Swapping with an empty string gives the buffer back before the baseline is taken; clear()
    // would keep it.
    std::string().swap(text);

    auto c = connect();
    testing::internal::CaptureStdout();
    const std::size_t before = s_live.load();
    s_peak = before;
    // The echoed input has a space before "done", so the marker "\r\ndone\r\n" matches only the
    // command's answer, which comes after the replay.
    c->send("replay \"" + path + "\"\r\necho done\r\n");
    const int frames = frames_until(*c, "\r\ndone\r\n", 400);
    testing::internal::GetCapturedStdout();
    ASSERT_LT(frames, 400);
    EXPECT_EQ(window.m_played, lines);
    EXPECT_LE(s_peak.load() - before, 3 * file_size) << "file " << file_size;
    // The min keeps the unsigned difference from wrapping when less is live than before: it is
    // then 0.
    EXPECT_LE(s_live.load() - std::min(s_live.load(), before), file_size / 16) << "kept after the replay";
}

TEST_F(cli_replay_test, a_frame_far_past_the_recording_is_refused_and_replay_ends_at_once)
{
    counting_source window;
    const struct {
        const char* body;
        const char* console;
    } cases[] = {
        {"3 0 2 2 (1 1 )\n3 2147483647 2 2 (2 2 )\n", "line 4: frame 2147483647 is more than 108000 frames past"},
        {"3 5 2 2 (1 1 )\n3 108006 2 2 (2 2 )\n", "line 4: frame 108006 is more than 108000 frames past"},
    };
    auto c = connect();
    for (const auto& t : cases) {
        const std::string path = m_dir.file("far.ixn");
        talvor_test::write_file(path, std::string("I\n1 Version\n") + t.body);
        testing::internal::CaptureStdout();
        c->send("replay \"" + path + "\"\r\necho after\r\n");
        const int frames = frames_until(*c, "\r\nafter\r\n", 400);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_LT(frames, 10) << t.body;
        EXPECT_NE(console.find(t.console), std::string::npos) << console;
        c->take();
    }
    // Even the first record, which is within range, is not played: the recording is refused as a
    // whole.
    EXPECT_EQ(window.m_played, 0u);
}
