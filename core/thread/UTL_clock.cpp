/*
 * Reads the monotonic clock in microseconds, sleeps, times scopes and draws random integers. A
 * scope timer reads its clock once when built and once when destroyed, and prints only when the
 * difference exceeds its threshold.
 */
#include "core/thread/UTL_clock.h"

#include "core/types/UTL_hooks.h"
#include "core/types/UTL_string.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

std::uint64_t UTL_usec_now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

void UTL_sleep_ms(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the unslept time in rest, so a signal only makes the loop sleep the
    // remainder.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// m_start is read through m_clock, so m_clock must stay declared before it in the class.
UTL_scope_timer::UTL_scope_timer(const char* label, std::int32_t threshold_usec, clock_fn clock)
    : m_clock(clock ? clock : &UTL_usec_now), m_start(m_clock()), m_label(label), m_threshold(threshold_usec)
{
}

UTL_scope_timer::~UTL_scope_timer()
{
    const std::uint64_t elapsed = m_clock() - m_start;
    // A negative threshold counts as 0; cast directly to unsigned, it would become huge and
    // silence the timer.
    if (elapsed > static_cast<std::uint64_t>(m_threshold < 0 ? 0 : m_threshold)) {
        std::printf("%s: %d usec\n", m_label ? m_label : "", static_cast<int>(elapsed));
        std::fflush(stdout);
    }
}

int int_rand_range(int lo, int hi)
{
    if (lo == hi) return lo;
    if (hi < lo) {
        MACIBM_alert("int rand range negative!",
                     UTL_string_printf("lo=%1.0f hi=%1.0f", static_cast<double>(lo), static_cast<double>(hi)), "", "",
                     5, "core\\types\\hl_math", 929);
        return lo;
    }
    // 64-bit span: hi - lo + 1 overflows int for wide ranges.
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    // For lo 3 and hi 7 the span is 5; a draw of 12 leaves remainder 2 and gives 5.
    return static_cast<int>(lo + static_cast<std::int64_t>(std::rand()) % span);
}
