#include "core/types/UTL_log.h"

#include "core/files/FILE_ofstream.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_memory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
constexpr int k_line_size = 8192;
constexpr int k_stage_size = 16384;
constexpr int k_stage_count = 4;

struct stage_buffer {
    char text[k_stage_size];
    std::int32_t fill;     // bytes held
    std::int32_t written;  // bytes of them already handed to the stream
};

// Everything the log keeps: its stream, the lock that keeps lines whole, the line being
// formatted and the staged text.
struct log_state {
    std::mutex lock;
    // Set by UTL_log_close: a thread that logs after it finds no stream to write to.
    bool closed = false;
    char line[k_line_size];
    std::array<stage_buffer*, k_stage_count> stages{};  // oldest text first
    bool initialised = false;
    windows_ofstream stream;
};

// Made on first use, so the log can be entered (and is a no-op) before UTL_log_init, also from
// another file's static initialisation.
log_state& state()
{
    static log_state s_state;
    return s_state;
}

const char* const k_level_prefix[] = {"D/", "I/", "W/", "E/"};

void write_unwritten(log_state& log, stage_buffer& b)
{
    if (b.written < b.fill) log.stream.write(b.text + b.written, b.fill - b.written);
    b.written = b.fill;
}

// With the lock held.
void append(log_state& log, const char* first, const char* end)
{
    if (first >= end || !log.initialised) return;
    for (stage_buffer* b : log.stages) {
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(end - first, k_stage_size - b->fill);
        if (n <= 0) continue;
        std::memcpy(b->text + b->fill, first, static_cast<std::size_t>(n));
        b->fill += static_cast<std::int32_t>(n);
        first += n;
        if (first == end) return;
    }
    while (first < end) {
        stage_buffer* b = log.stages.front();
        write_unwritten(log, *b);
        b->fill = b->written = 0;
        std::rotate(log.stages.begin(), log.stages.begin() + 1, log.stages.end());
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(end - first, k_stage_size);
        std::memcpy(b->text, first, static_cast<std::size_t>(n));
        b->fill = static_cast<std::int32_t>(n);
        first += n;
    }
    log.stream.flush();
}
}  // namespace

windows_ofstream& UTL_log_stream() { return state().stream; }

namespace {
// With the lock held.
void init_locked(log_state& log)
{
    if (log.initialised) return;
    for (stage_buffer*& b : log.stages) {
        if (!b) b = static_cast<stage_buffer*>(UTL_malloc(sizeof(stage_buffer)));
        if (!b) return;  // the log stays silent rather than failing its caller; tried again next line
        b->fill = b->written = 0;
    }
    log.initialised = true;
}

// With the lock held.
void write_staged(log_state& log)
{
    if (log.initialised)
        for (stage_buffer* b : log.stages) write_unwritten(log, *b);
}
}  // namespace

void UTL_log_init()
{
    log_state& log = state();
    std::lock_guard lock(log.lock);
    log.closed = false;
    init_locked(log);
}

void UTL_log_flush()
{
    log_state& log = state();
    std::lock_guard lock(log.lock);
    write_staged(log);
    log.stream.flush();
}

void UTL_log_finish() { UTL_log_flush(); }

void UTL_log_close()
{
    log_state& log = state();
    std::lock_guard lock(log.lock);
    write_staged(log);
    log.stream.flush();
    log.stream.close();
    log.closed = true;
}

bool UTL_log_is_closed()
{
    log_state& log = state();
    std::lock_guard lock(log.lock);
    return log.closed;
}

void UTL_log_v(int level, const char* tag, const char* format, va_list args)
{
    {
        log_state& log = state();
        std::lock_guard lock(log.lock);
        if (log.closed) return;
        // A line before start-up's UTL_log_init still gets staged; while no log file is open
        // (a crash-report run) the stream drops it.
        init_locked(log);
        char* const line = log.line;
        float hours, minutes, seconds;
        UTL_seconds_to_hms(UTL_frame_clock_seconds(), hours, minutes, seconds);
        int prefix = std::snprintf(line, k_line_size, "%d:%02d:%06.3f %s%s: ", static_cast<int>(hours),
                                   static_cast<int>(minutes), static_cast<double>(seconds), k_level_prefix[level & 3],
                                   tag);
        prefix = std::clamp(prefix, 0, k_line_size);
        const int room = k_line_size - prefix;
        int message = room > 0 ? std::vsnprintf(line + prefix, static_cast<std::size_t>(room), format, args) : 0;
        message = std::clamp(message, 0, room);
        int length = prefix + message;
        if (length < k_line_size) {
            if (length == 0 || line[length - 1] != '\n') line[length++] = '\n';
        } else {
            line[k_line_size - 1] = '\n';  // was the terminator of a cut line
        }
        append(log, line, line + length);
    }
    UTL_log_flush();
}

void UTL_log(int level, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    UTL_log_v(level, tag, format, args);
    va_end(args);
}

void UTL_log_raw(const char* bytes, std::size_t length)
{
    log_state& log = state();
    std::lock_guard lock(log.lock);
    if (log.closed) return;
    // Staged lines come first, so the file keeps the order in which things were logged.
    write_staged(log);
    log.stream.write(bytes, static_cast<std::streamsize>(length));
    log.stream.flush();
}

void UTL_log_raw(const char* text) { UTL_log_raw(text, std::strlen(text)); }
