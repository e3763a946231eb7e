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

// Constant-initialised, so the log can be entered (and is a no-op) before UTL_log_init.
std::mutex s_lock;
// Set by UTL_log_close: a thread that logs after it finds no stream to write to.
bool s_closed = false;
char s_line[k_line_size];
std::array<stage_buffer*, k_stage_count> s_stages{};  // oldest text first
bool s_initialised = false;

const char* const k_level_prefix[] = {"D/", "I/", "W/", "E/"};

void write_unwritten(stage_buffer& b)
{
    if (b.written < b.fill) g_log_file.write(b.text + b.written, b.fill - b.written);
    b.written = b.fill;
}

// With the lock held.
void append(const char* first, const char* end)
{
    if (first >= end || !s_initialised) return;
    for (stage_buffer* b : s_stages) {
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(end - first, k_stage_size - b->fill);
        if (n <= 0) continue;
        std::memcpy(b->text + b->fill, first, static_cast<std::size_t>(n));
        b->fill += static_cast<std::int32_t>(n);
        first += n;
        if (first == end) return;
    }
    while (first < end) {
        stage_buffer* b = s_stages.front();
        write_unwritten(*b);
        b->fill = b->written = 0;
        std::rotate(s_stages.begin(), s_stages.begin() + 1, s_stages.end());
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(end - first, k_stage_size);
        std::memcpy(b->text, first, static_cast<std::size_t>(n));
        b->fill = static_cast<std::int32_t>(n);
        first += n;
    }
    g_log_file.flush();
}
}  // namespace

windows_ofstream& UTL_log_stream()
{
    static windows_ofstream s_stream;
    return s_stream;
}

namespace {
// With the lock held.
void init_locked()
{
    if (s_initialised) return;
    for (stage_buffer*& b : s_stages) {
        if (!b) b = static_cast<stage_buffer*>(UTL_malloc(sizeof(stage_buffer)));
        if (!b) return;  // the log stays silent rather than failing its caller; tried again next line
        b->fill = b->written = 0;
    }
    s_initialised = true;
}
}  // namespace

void UTL_log_init()
{
    std::lock_guard lock(s_lock);
    s_closed = false;
    init_locked();
}

void UTL_log_flush()
{
    std::lock_guard lock(s_lock);
    if (s_initialised)
        for (stage_buffer* b : s_stages) write_unwritten(*b);
    g_log_file.flush();
}

void UTL_log_finish() { UTL_log_flush(); }

void UTL_log_close()
{
    std::lock_guard lock(s_lock);
    if (s_initialised)
        for (stage_buffer* b : s_stages) write_unwritten(*b);
    g_log_file.flush();
    g_log_file.close();
    s_closed = true;
}

bool UTL_log_is_closed()
{
    std::lock_guard lock(s_lock);
    return s_closed;
}

void UTL_log_v(int level, const char* tag, const char* format, va_list args)
{
    {
        std::lock_guard lock(s_lock);
        if (s_closed) return;
        // A line before start-up's UTL_log_init still gets staged; while no log file is open
        // (a crash-report run) the stream drops it.
        init_locked();
        float hours, minutes, seconds;
        UTL_seconds_to_hms(UTL_frame_clock_seconds(), hours, minutes, seconds);
        int prefix = std::snprintf(s_line, k_line_size, "%d:%02d:%06.3f %s%s: ", static_cast<int>(hours),
                                   static_cast<int>(minutes), static_cast<double>(seconds), k_level_prefix[level & 3],
                                   tag);
        prefix = std::clamp(prefix, 0, k_line_size);
        const int room = k_line_size - prefix;
        int message = room > 0 ? std::vsnprintf(s_line + prefix, static_cast<std::size_t>(room), format, args) : 0;
        message = std::clamp(message, 0, room);
        int length = prefix + message;
        if (length < k_line_size) {
            if (length == 0 || s_line[length - 1] != '\n') s_line[length++] = '\n';
        } else {
            s_line[k_line_size - 1] = '\n';  // was the terminator of a cut line
        }
        append(s_line, s_line + length);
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
    std::lock_guard lock(s_lock);
    if (s_closed) return;
    // Staged lines come first, so the file keeps the order in which things were logged.
    if (s_initialised)
        for (stage_buffer* b : s_stages) write_unwritten(*b);
    g_log_file.write(bytes, static_cast<std::streamsize>(length));
    g_log_file.flush();
}

void UTL_log_raw(const char* text) { UTL_log_raw(text, std::strlen(text)); }
