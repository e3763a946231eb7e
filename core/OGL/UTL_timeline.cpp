/*
 * Records time-stamped events into per-thread buffers, and separately builds one text line per
 * frame listing slow steps. In the recorder, a frame call adds a marker to the calling thread's
 * buffer and tests its time against the capture limits, stopping the recording when one is
 * reached. In the hitch logger, checkpoints add to a pending line, which the frame call moves into
 * the history. Both keep their state in file-level objects; only the recording flag is atomic.
 */
#include "core/OGL/UTL_timeline.h"

#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_string.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

// Two tables in one: kinds sit at 0 to 5 and categories start at 6, so category 3 is at 6 + 3 = 9,
// "rendering pass".
const char* const UTL_timeline_names[14] = {"none",     "marker",   "start",          "end",  "send",
                                            "receive",  "none",     "frame boundary", "task", "rendering pass",
                                            "blocking", "spinning", "swarm",          "any"};

namespace {

// Null until the thread sets up its own buffer; until then its events are dropped. Being per
// thread, it lets events be appended without a lock.
thread_local UTL_timeline_buffer* t_buffer = nullptr;

// What the recorder's capture stops on, and whom it tells.
struct capture_state {
    // The marker that elapsed time is measured from; null until the capture's first frame.
    UTL_timeline_event* first_frame = nullptr;
    // A negative value turns a limit off and passes control to the next: countdown, then duration,
    // then rolling.
    int countdown = 0;
    double duration_limit = 0.0;
    double rolling_limit = 0.0;
    void (*stop)(void*) = nullptr;
    void* argument = nullptr;
};

// The timeline recorder: its switch, every thread's buffer and the capture that ends it.
struct recorder_state {
    std::atomic<std::int32_t> recording{0};
    std::vector<UTL_timeline_buffer*> buffers;
    capture_state capture;
};

recorder_state s_recorder;

std::int64_t ticks_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UTL_timeline_buffer* make_buffer(int events)
{
    // The struct already holds one event, so this leaves room for one more than capacity. Only
    // entries below count have been filled in.
    const std::size_t bytes = sizeof(UTL_timeline_buffer) +
                              sizeof(UTL_timeline_event) * static_cast<std::size_t>(events);
    auto* b = static_cast<UTL_timeline_buffer*>(UTL_malloc(bytes));
    if (!b) return nullptr;
    b->capacity = events;
    b->count = 0;
    return b;
}

}  // namespace

void UTL_timeline_init(int events) { t_buffer = make_buffer(events); }

void UTL_timeline_add_thread(int events)
{
    t_buffer = make_buffer(events);
    // Only buffers listed here are emptied by a rolling capture.
    if (t_buffer) s_recorder.buffers.push_back(t_buffer);
}

UTL_timeline_event* UTL_timeline_record(int kind, int category, const char* name, const void* object)
{
    if (s_recorder.recording.load(std::memory_order_relaxed) == 0) return nullptr;
    UTL_timeline_buffer* b = t_buffer;
    // A full buffer drops new events instead of overwriting old ones, so callers must accept a
    // null result.
    if (!b || b->count == b->capacity) return nullptr;
    UTL_timeline_event* e = &b->events[b->count++];
    e->time = ticks_now();
    e->kind = static_cast<std::uint8_t>(kind);
    e->category = static_cast<std::uint8_t>(category);
    e->object = object;
    // Only the pointer is kept, so the name must outlive the recorded event.
    e->name = name;
    return e;
}

void UTL_timeline_stop()
{
    // Recording goes off before the callback runs, so events recorded after that are refused while
    // it reads the buffers.
    s_recorder.recording.exchange(0);
    capture_state& capture = s_recorder.capture;
    if (capture.stop) capture.stop(capture.argument);
    // Cleared after the call, so a second stop does not notify again. A callback installed from
    // within the callback is cleared too.
    capture.stop = nullptr;
    capture.argument = nullptr;
}

void UTL_timeline_set_capture(int countdown, double duration_limit, double rolling_limit, void (*stop)(void*),
                              void* argument)
{
    // Replacing the whole state also forgets the first frame, so the next recorded frame becomes
    // the new starting point. The recording flag is untouched.
    s_recorder.capture = capture_state{nullptr, countdown, duration_limit, rolling_limit, stop, argument};
}

void UTL_timeline_frame()
{
    if (s_recorder.recording.load(std::memory_order_relaxed) == 0) return;
    UTL_timeline_event* marker = UTL_timeline_record(1, 1, "frame", nullptr);
    // The marker's time drives the limits, so a frame without one leaves them unchecked.
    if (!marker) return;
    capture_state& capture = s_recorder.capture;
    if (!capture.first_frame) {
        capture.first_frame = marker;
        return;
    }
    // Ticks are nanoseconds and the limits microseconds: 16,700,000 ticks become 16,700.
    const double elapsed_us = static_cast<double>(marker->time - capture.first_frame->time) / 1000.0;
    if (capture.countdown >= 0) {
        // The first frame only sets the starting point, so a countdown of 3 stops at the fourth.
        --capture.countdown;
        if (capture.countdown == 0) UTL_timeline_stop();
    } else if (capture.duration_limit >= 0.0) {
        if (elapsed_us > capture.duration_limit) UTL_timeline_stop();
    } else if (capture.rolling_limit >= 0.0) {
        if (elapsed_us > capture.rolling_limit) UTL_timeline_stop();
        else
            for (UTL_timeline_buffer* b : s_recorder.buffers) b->count = 0;
    }
}

// ---- Hitch logger --------------------------------------------------------------------------------

namespace {

UTL_hitch_state s_hitch;

std::uint64_t now_us() { return s_hitch.now_us ? s_hitch.now_us() : UTL_usec_now(); }

}  // namespace

UTL_hitch_state& UTL_hitch() { return s_hitch; }

void UTL_hitch_set_clock(std::uint64_t (*clock)()) { s_hitch.now_us = clock; }

// Also switches the logger off and drops any clock set earlier, so set a test clock after the
// reset.
void UTL_hitch_reset() { s_hitch = UTL_hitch_state{}; }

const std::string& UTL_hitch_current_line() { return s_hitch.line; }

void UTL_hitch_checkpoint(std::list<std::string>& history, const char* name, bool frame_mode)
{
    UTL_hitch_state& h = s_hitch;
    if (!h.enabled) return;
    const std::uint64_t now = now_us();
    if (!frame_mode) {
        if (!h.have_checkpoint) {
            h.have_checkpoint = true;
            h.last_checkpoint_us = now;
        }
        // The first checkpoint measures 0. Frame mode leaves this time alone, so a frame's first
        // step is timed from the previous frame's last checkpoint.
        const std::uint64_t elapsed = now - h.last_checkpoint_us;
        h.last_checkpoint_us = now;
        // Steps under 2 ms are left out. A step from A to B of 3500 us is added as "A->B=" with
        // 3500 / 1000 = 3, the fraction cut off.
        if (elapsed >= 2000)
            h.line += h.last_checkpoint + "->" + name + "=" +
                      STR_format_int(static_cast<std::int32_t>(elapsed / 1000), 4, 2) + "    ";
        // Updated after quick steps too, so the next entry names its true starting point.
        h.last_checkpoint = name;
        return;
    }
    if (!h.have_frame) {
        h.have_frame = true;
        h.last_frame_us = now;
    }
    const std::uint64_t elapsed = now - h.last_frame_us;
    h.last_frame_us = now;
    // The shell's clock keeps no GL or CPU time of the frame: both read 0.
    const std::string head = "frame=" + STR_format_int(static_cast<std::int32_t>(elapsed / 1000), 4, 2) +
                             " OGL=" + STR_format_float(0.0f, 6, 3, 2) + " CPU=" + STR_format_float(0.0f, 6, 3, 2) +
                             "   ";
    history.push_back(head + h.line);
    h.line.clear();
    // Trimming goes in blocks: the 1801st line removes the oldest 300 and leaves 1501.
    if (history.size() > 1800)
        for (int i = 0; i < 300; ++i) history.pop_front();
}

void UTL_hitch_dump(const std::list<std::string>& history)
{
    // Writes oldest first and leaves the history in place, so a second dump repeats the lines.
    for (const std::string& line : history) {
        const std::string text = line + "\n";
        UTL_log_raw(text.c_str());
    }
}
