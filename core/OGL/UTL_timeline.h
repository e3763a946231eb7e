#pragma once
// Two frame profilers, both off unless switched on: the timeline recorder (per-thread buffers of
// time-stamped events) and the hitch logger (one line per frame naming the slow steps).
#include <cstdint>
#include <list>
#include <string>

struct UTL_timeline_event {
    std::int64_t time;
    std::uint8_t kind;  // 0 none, 1 marker, 2 start, 3 end, 4 send, 5 receive
    std::uint8_t
        category;  // 0 none, 1 frame boundary, 2 task, 3 rendering pass, 4 blocking, 5 spinning, 6 swarm, 7 any
    const void* object;
    const char* name;
};

struct UTL_timeline_buffer {
    std::int32_t capacity;
    std::int32_t count;
    UTL_timeline_event events[1];  // capacity of them
};

extern const char* const UTL_timeline_names[14];

void UTL_timeline_init(int events);
void UTL_timeline_add_thread(int events);
UTL_timeline_event* UTL_timeline_record(int kind, int category, const char* name, const void* object);
void UTL_timeline_frame();
void UTL_timeline_stop();
// Capture limits and the stop callback (the recorder's only switches).
void UTL_timeline_set_capture(int frame_countdown, double duration_limit_us, double rolling_limit_us,
                              void (*stop)(void*), void* argument);

// The hitch logger: its switch, the frame lines kept, the line of the frame being drawn and the
// time stamps of the previous checkpoint and frame.
struct UTL_hitch_state {
    std::int32_t enabled = 0;
    std::list<std::string> history;
    std::string line;
    std::string last_checkpoint = " ";  // the previous checkpoint's name
    bool have_checkpoint = false;
    bool have_frame = false;
    std::uint64_t last_checkpoint_us = 0;
    std::uint64_t last_frame_us = 0;
    std::uint64_t (*now_us)() = nullptr;  // null: the monotonic clock
};
UTL_hitch_state& UTL_hitch();
inline std::list<std::string>& UTL_hitch_history() { return UTL_hitch().history; }
// Checkpoint mode names a step; frame mode closes the frame's line.
void UTL_hitch_checkpoint(std::list<std::string>& history, const char* name, bool frame_mode);
void UTL_hitch_dump(const std::list<std::string>& history);
// Tests: the time source in microseconds (null: the monotonic clock) and a fresh state (off, with
// the monotonic clock).
void UTL_hitch_set_clock(std::uint64_t (*now_us)());
void UTL_hitch_reset();
const std::string& UTL_hitch_current_line();
