#include "app/Installer-f/ins_tasks/INS_give_up_clock.h"

#include <algorithm>

bool INS_give_up_clock::look(const INS_transfer_facts& facts, std::uint64_t limit_usec)
{
    if (!m_started || facts.progress_usec > m_progress) {
        m_started = true;
        m_progress = facts.progress_usec;
        m_deadline = m_progress + limit_usec;
        m_honoured_until = 0;
        m_cut_short_at_progress = facts.cut_short;
        m_measured_from = m_progress;
        m_bytes_at_measure = facts.unit_bytes;
        m_why = reason::none;
    }
    const bool asked_wait = facts.asked_until_usec > facts.now_usec;
    // Past the give-up time one asked wait was waited out; a wait asked after it ends the run.
    if (m_honoured_until != 0 && asked_wait && facts.asked_from_usec >= m_honoured_until)
        return give_up(reason::kept_asking_to_wait);
    if (facts.now_usec <= m_deadline) return false;
    if (facts.receiving_since_usec <= m_deadline) {
        // Held off a give-up time at a time, while what arrived over the last one reaches the floor.
        if (facts.now_usec < m_measured_from + limit_usec) return false;
        const double floor = static_cast<double>(INS_GIVE_UP_FLOOR_BYTES_PER_SECOND) *
                             static_cast<double>(facts.now_usec - m_measured_from) / 1e6;
        // A count that fell (a new pipeline's readers) counts from 0.
        const std::uint64_t arrived = facts.unit_bytes >= m_bytes_at_measure ? facts.unit_bytes - m_bytes_at_measure
                                                                             : facts.unit_bytes;
        if (static_cast<double>(arrived) < floor) return give_up(reason::arrived_too_slowly);
        m_measured_from = facts.now_usec;
        m_bytes_at_measure = facts.unit_bytes;
        return false;
    }
    if (asked_wait && m_honoured_until == 0) {
        // The wait is waited out and not counted: the give-up time goes on after it with what was
        // left of it when the wait began, not in full once more.
        m_honoured_until = facts.asked_until_usec;
        m_deadline += facts.asked_until_usec - std::max(facts.asked_from_usec, m_progress);
        m_measured_from = m_honoured_until;
        m_bytes_at_measure = facts.unit_bytes;
        return false;
    }
    if (facts.cut_short > m_cut_short_at_progress) return give_up(reason::kept_cutting_short);
    return give_up(asked_wait ? reason::kept_asking_to_wait : reason::nothing_arrived);
}

bool INS_give_up_clock::give_up(reason why)
{
    m_why = why;
    return true;
}
