#pragma once
// Monotonic microsecond clock, scope timing, sleeping and small random integers.
#include <cstdint>

// Microseconds of a monotonic clock (unrelated to the wall clock).
std::uint64_t UTL_usec_now();

// Sleeps; nothing for 0 or less.
void UTL_sleep_ms(int milliseconds);

// Prints "<label>: <n> usec" to standard output when the scope took longer than the threshold.
// The label is not copied: it must outlive the timer.
class UTL_scope_timer {
public:
    UTL_scope_timer(const char* label, std::int32_t threshold_usec);
    ~UTL_scope_timer();
    UTL_scope_timer(const UTL_scope_timer&) = delete;
    UTL_scope_timer& operator=(const UTL_scope_timer&) = delete;

private:
    std::uint64_t m_start;
    const char* m_label;
    std::int32_t m_threshold;
};

// A random integer from lo to hi inclusive, drawn from the C library's generator (seeded by the
// shell); hi below lo is a fatal error.
int int_rand_range(int lo, int hi);
