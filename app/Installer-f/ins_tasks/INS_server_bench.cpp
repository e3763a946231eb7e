/*
 * Times how long a failing server is left alone, and decides which later answers lengthen, replace
 * or end that bench. failed() opens an episode with a length from INS_next_penalty; the other
 * methods then work on the same two end times, the bench's and the asked wait's. Nothing here
 * reads a clock or takes a lock: callers pass the times in and must keep calls from overlapping.
 */
#include "app/Installer-f/ins_tasks/INS_server_bench.h"

#include <algorithm>

namespace {

std::uint64_t usec_after(std::uint64_t now_usec, float seconds)
{
    return now_usec + static_cast<std::uint64_t>(static_cast<double>(std::max(seconds, 0.0f)) * 1e6);
}

}  // namespace

const char* INS_bench_state_name(ins_bench_state state)
{
    switch (state) {
    case ins_bench_state::serving: return "serving";
    case ins_bench_state::benched: return "benched";
    case ins_bench_state::probe_allowed: return "probe allowed";
    case ins_bench_state::waiting_as_asked: return "waiting as asked";
    }
    return "?";
}

ins_penalty_step INS_next_penalty(std::int32_t& error_count, float& penalty_until, double now)
{
    ins_penalty_step step;
    if (error_count > 0 && now - penalty_until > 300.0) {
        step.count_reset = true;
        step.since_last_seconds = now - penalty_until;
        error_count = 0;
    }
    // The count before this failure sets the length: 0 gives 10 s, 2 gives 130 s, 5 or more gives
    // 310 s.
    step.penalty_seconds = static_cast<float>(std::min(error_count, 5) * 60 + 10);
    ++error_count;
    penalty_until = static_cast<float>(now + step.penalty_seconds);
    return step;
}

ins_server_bench::failure ins_server_bench::failed(std::uint64_t started_usec, std::uint64_t now_usec,
                                                   double program_seconds, float asked_seconds)
{
    failure out;
    // Compared with the transfer's start, not with now: one begun at 5 s under a bench ending at
    // 10 s still belongs to it when it fails at 12 s.
    const bool in_episode = m_until_usec != 0 && started_usec < m_until_usec;
    if (!in_episode) {
        out.step = INS_next_penalty(m_error_count, m_penalty_until, program_seconds);
        out.counted = true;
        m_from_usec = now_usec;
        m_until_usec = usec_after(now_usec, out.step.penalty_seconds);
        m_asked_until_usec = 0;
        m_probe = false;
    }
    if (asked_seconds > 0) {
        const std::uint64_t until = usec_after(now_usec, asked_seconds);
        if (until > m_asked_until_usec) {
            if (m_asked_until_usec <= now_usec) m_asked_from_usec = now_usec;
            m_asked_until_usec = until;
        }
        // The bench of a failure lasts its penalty or the wait, whichever is longer.
        if (!over(now_usec) || !in_episode) m_until_usec = std::max(m_until_usec, m_asked_until_usec);
        else {
            // The bench had run out when a late failure of its episode asked a wait: a new span
            // begins now, without raising the count.
            m_from_usec = now_usec;
            m_until_usec = m_asked_until_usec;
        }
        m_probe = false;
    }
    out.seconds = seconds_left(now_usec);
    return out;
}

bool ins_server_bench::served(std::uint64_t started_usec, std::uint64_t now_usec)
{
    if (over(now_usec)) {
        m_probe = false;
        return false;
    }
    if (started_usec < m_from_usec) return false;
    // Set to now rather than 0, so a later failure of a transfer begun before this moment still
    // falls in the episode.
    m_until_usec = now_usec;
    m_asked_until_usec = std::min(m_asked_until_usec, now_usec);
    m_probe = false;
    return true;
}

// The wait may be shorter than the bench it replaces: 60 s left and 5 s asked leave 5 s.
bool ins_server_bench::asked(std::uint64_t now_usec, float asked_seconds)
{
    if (over(now_usec) || asked_seconds <= 0) return false;
    // The server answers: it is no longer out of reach, and the wait it asked for replaces the bench.
    m_until_usec = usec_after(now_usec, asked_seconds);
    m_asked_from_usec = now_usec;
    m_asked_until_usec = m_until_usec;
    m_probe = false;
    return true;
}

bool ins_server_bench::allow_probe(std::uint64_t now_usec)
{
    if (over(now_usec) || now_usec < m_asked_until_usec) {
        m_probe = false;
        return false;
    }
    m_probe = true;
    return true;
}

float ins_server_bench::pause(std::uint64_t now_usec)
{
    if (over(now_usec)) {
        m_probe = false;
        return 0;
    }
    if (m_probe && now_usec >= m_asked_until_usec) {
        // Taking the probe uses it up: this reader goes, the next waits the time left.
        m_probe = false;
        return 0;
    }
    return seconds_left(now_usec);
}

ins_bench_state ins_server_bench::state(std::uint64_t now_usec) const
{
    if (over(now_usec)) return ins_bench_state::serving;
    // Tested before the probe: a 70 s penalty with a 20 s wait asked at once shows 20 s of
    // waiting, then 50 s benched.
    if (now_usec < m_asked_until_usec) return ins_bench_state::waiting_as_asked;
    return m_probe ? ins_bench_state::probe_allowed : ins_bench_state::benched;
}

float ins_server_bench::seconds_left(std::uint64_t now_usec) const
{
    return over(now_usec) ? 0.0f : static_cast<float>(m_until_usec - now_usec) / 1e6f;
}

ins_asked_wait ins_server_bench::asked_wait(std::uint64_t now_usec) const
{
    if (now_usec >= m_asked_until_usec) return {};
    return {m_asked_from_usec, m_asked_until_usec};
}
