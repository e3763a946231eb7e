/*
 * Walks start-up steps forward and back again over one shared counter, and calls the frame's
 * participants by ascending order value. run_init moves the counter up and run_shutdown brings it
 * down to zero, which is why repeating the shutdown does nothing.
 */
#include "core/thread/UTL_app_sequence.h"

#include <algorithm>
#include <cstring>

bool UTL_startup_sequence::run_init()
{
    m_failed.clear();
    while (m_started < m_steps.size()) {
        // Counted before init is called, so that run_shutdown also reaches a step that fails here.
        const UTL_startup_step& s = m_steps[m_started++];
        if (s.init && !s.init(s.context)) {
            m_failed = s.name ? s.name : "";
            return false;
        }
    }
    return true;
}

void UTL_startup_sequence::run_shutdown()
{
    while (m_started > 0) {
        const UTL_startup_step& s = m_steps[--m_started];
        if (s.shutdown) s.shutdown(s.context);
    }
}

void UTL_frame_driver::add(const UTL_frame_participant& participant)
{
    // upper_bound lands behind equal orders: adding 300 to {100, 300, 400} inserts at index 2.
    auto at = std::upper_bound(m_participants.begin(), m_participants.end(), participant.order,
                               [](int order, const UTL_frame_participant& p) { return order < p.order; });
    m_participants.insert(at, participant);
}

bool UTL_frame_driver::remove(const char* name)
{
    const std::size_t before = m_participants.size();
    std::erase_if(m_participants, [name](const UTL_frame_participant& p) { return std::strcmp(p.name, name) == 0; });
    return m_participants.size() != before;
}

void UTL_frame_driver::run_frame()
{
    // By index: a participant may add another, which then runs from the next frame on.
    const std::size_t count = m_participants.size();
    for (std::size_t i = 0; i < count && i < m_participants.size(); ++i) {
        // A copy, because run may change the vector and invalidate a reference into it.
        const UTL_frame_participant p = m_participants[i];
        p.run(p.context);
    }
}
