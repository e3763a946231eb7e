#include "app/Installer-f/ins_tasks/INS_connection_places.h"

#include <algorithm>

namespace {

// Found once this many refusals came at or above the fewest of ours in flight that any refusal
// came at, with at most one unit accepted there for every k_refused_per_accepted refused, and
// this many units accepted below it.
constexpr int k_least_refused = 4;
constexpr int k_refused_per_accepted = 4;
constexpr int k_least_accepted = 4;

void count(std::uint16_t& c)
{
    if (c < UINT16_MAX) ++c;
}

}  // namespace

void ins_connection_places::started(std::uint64_t at_usec, int in_flight)
{
    start& slot = m_starts[static_cast<std::size_t>(m_next)];
    // One kept so long is no longer counted as receiving: the fewest stays a fewest.
    if (slot.now == start::stage::receiving) --m_receiving;
    slot = {at_usec, std::min(in_flight, k_levels - 1), std::min(m_receiving, k_levels - 1), m_ends,
            start::stage::asked};
    m_next = (m_next + 1) % static_cast<int>(m_starts.size());
}

ins_connection_places::start* ins_connection_places::find(std::uint64_t started_usec, start::stage from, bool fewest)
{
    start* found = nullptr;
    for (start& s : m_starts)
        if (s.now == from && s.at == started_usec && (!found || (fewest ? s.most < found->most : s.most > found->most)))
            found = &s;
    return found;
}

void ins_connection_places::accepted(std::uint64_t started_usec, bool counted)
{
    start* s = find(started_usec, start::stage::asked, true);
    if (!s) return;
    s->now = start::stage::receiving;
    ++m_receiving;
    // Accepted with as many of ours in flight as one refused before, and none of our units ended
    // between: no connection of ours came free, so it limits something else (a rate, a share).
    if (m_refusal.now != start::stage::none && s->at >= m_refusal.at && s->ends == m_refusal.ends &&
        s->most >= m_refusal.most) {
        reset();
        return;
    }
    if (!counted || m_places) return;
    count(m_accepted[static_cast<std::size_t>(s->fewest)]);
    find_limit();
}

void ins_connection_places::refused(std::uint64_t started_usec, bool counted)
{
    start* s = find(started_usec, start::stage::asked, false);
    if (!s) return;
    const start before = m_refusal;
    m_refusal = *s;
    s->now = start::stage::none;
    // Only a refusal that found each of ours in flight receiving tells of connections taken: one
    // that came close after a request still unanswered may be a rate limit's.
    if (s->fewest < s->most) return;
    if (m_places) {
        // Refused with none of ours in flight but itself: no limit of our connections.
        if (s->most == 0) {
            reset();
        } else if (s->most < m_places && before.now != start::stage::none && before.ends == s->ends &&
                   before.most >= s->most) {
            // Twice, with none of our units ended between: no wider than that (what was in flight
            // counts our requests still unanswered, which a limit refuses; or other clients took
            // some). Once is no proof: a rate limit refuses a start that comes close after another
            // and accepts the next, and is then left.
            m_places = s->most;
            m_found = std::min(m_found, m_places);
            m_served = 0;
            m_widened = false;
        }
        return;
    }
    if (!counted) return;
    count(m_refused[static_cast<std::size_t>(s->most)]);
    find_limit();
}

void ins_connection_places::ended(std::uint64_t started_usec)
{
    if (start* s = find(started_usec, start::stage::receiving, true)) {
        s->now = start::stage::none;
        --m_receiving;
        ++m_ends;
    }
}

void ins_connection_places::find_limit()
{
    int least = 0;
    while (least < k_levels && m_refused[static_cast<std::size_t>(least)] == 0) ++least;
    if (least == 0 || least == k_levels) return;
    int refused_above = 0, accepted_above = 0, accepted_below = 0;
    for (int k = 0; k < k_levels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (k < least) {
            accepted_below += m_accepted[i];
        } else {
            accepted_above += m_accepted[i];
            refused_above += m_refused[i];
        }
    }
    if (refused_above >= k_least_refused && k_refused_per_accepted * accepted_above <= refused_above &&
        accepted_below >= k_least_accepted) {
        m_places = m_found = least;
        m_served = 0;
        m_widened = false;
    }
}

void ins_connection_places::served(std::uint64_t now_usec, std::uint64_t gap_usec)
{
    if (!m_places || ++m_served < 2 * m_places) return;
    m_wider_from = now_usec + gap_usec;
    // Tried wider, as TCP widens its window: one more than the limit found, which a limit that
    // holds refuses once a round or two; once a wider one held, it is the limit found, and twice
    // as many are tried.
    if (m_widened) {
        m_found = m_places;
        m_places *= 2;
    } else {
        ++m_places;
    }
    m_widened = true;
    m_served = 0;
    if (m_places >= k_levels) reset();
}

void ins_connection_places::reset()
{
    m_accepted.fill(0);
    m_refused.fill(0);
    m_refusal = {};
    m_places = m_found = 0;
    m_served = 0;
    m_widened = false;
}
