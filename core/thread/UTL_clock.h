#pragma once
// Monotonic microsecond clock, scope timing, sleeping and small random integers.
#include <cstdint>

// Microseconds of a monotonic clock (unrelated to the wall clock).
std::uint64_t UTL_usec_now();

// Sleeps; nothing for 0 or less.
void UTL_sleep_ms(int milliseconds);

// Prints "<label>: <n> usec" to standard output when the scope took longer than the threshold.
// The label is not copied: it must outlive the timer. The clock is UTL_usec_now unless given: a
// caller that measures its budget on a clock of its own times its scopes on the same one.
class UTL_scope_timer {
public:
    using clock_fn = std::uint64_t (*)();
    UTL_scope_timer(const char* label, std::int32_t threshold_usec, clock_fn clock = nullptr);
    ~UTL_scope_timer();
    UTL_scope_timer(const UTL_scope_timer&) = delete;
    UTL_scope_timer& operator=(const UTL_scope_timer&) = delete;

private:
    clock_fn m_clock;
    std::uint64_t m_start;
    const char* m_label;
    std::int32_t m_threshold;
};

// A random integer from lo to hi inclusive, drawn from the C library's generator (seeded by the
// shell); hi below lo is a fatal error.
int int_rand_range(int lo, int hi);
