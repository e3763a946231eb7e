#pragma once
// The turns of a quota: a server that accepts so many units a period, then refuses everything
// (or drops every connection) until the next period. Between two spells of refusing everything
// (or being out of reach), or before the first, it accepted what a turn allows:
//   - at the turn after the first spell, or after one that came round again within three minutes
//     of the last one's end, where the spell lasted as long as the turn before it or longer (a
//     quota's turn is over within moments, its spell lasts the rest of its period; a rate limit
//     that many readers outrun refuses everything for moments between long spans it serves), as
//     many requests start at once as the last turn accepted, and the rest no faster than a
//     spell's first probes, so that the readers a turn leaves over are not all refused at once,
//     and asked again at once (after a maintenance that came early, the first request past that
//     many is accepted and ends it: one pause of a probe's gap);
//   - a request past that budget that is refused, asked with none of ours in flight (a limit of
//     connections refuses such a request only while ours are served), is the quota spent again:
//     the spell begins at once, asked no more than twice as often as the last turn accepted units
//     over its time;
//   - a unit accepted past the budget, or more units than it, and the turns are no quota's that
//     comes round as it did: no budget until the next spell.
// Not thread-safe: the server's pace holds one. Times are the transfer clock's, in microseconds.
#include <cstdint>

class ins_quota_turn {
public:
    // A spell that ends within this long of the last one's end came round again.
    static constexpr std::uint64_t k_again_usec = 180'000'000;

    // The requests this turn lets start at once are all started: the rest go slower.
    bool spent() const { return m_budget != 0 && m_started >= m_budget; }
    // The quota is spent again: a request past the budget was refused.
    bool over() const { return m_over; }
    // What the last whole turn accepted (0: none known), and how long it lasted (0: not a turn of
    // one that came round).
    std::uint32_t last() const { return m_last; }
    std::uint64_t turn_usec() const { return m_turn_usec; }

    // A spell of refusing everything (or of being out of reach) began, or ended with a unit
    // accepted at now_usec.
    void spell_began(std::uint64_t now_usec);
    void spell_ended(std::uint64_t now_usec);
    // A request began with in_flight others of ours in flight.
    void started(std::uint64_t now_usec, int in_flight);
    // The request that began at started_usec was accepted, or refused.
    void accepted(std::uint64_t started_usec);
    void refused(std::uint64_t started_usec);

private:
    std::uint32_t m_accepted = 0;  // units accepted since the last spell ended
    std::uint32_t m_last = 0;
    std::uint32_t m_budget = 0;      // starts this turn allows at once (0: no bound)
    std::uint32_t m_started = 0;     // requests started since it began
    std::uint64_t m_spent_at = 0;    // when the last of them started
    std::uint64_t m_ended_at = 0;    // when the last spell ended (0: none yet)
    std::uint64_t m_turn_began = 0;  // this turn's start: the last spell's end, or the first unit
    std::uint64_t m_last_span = 0;   // from the last turn's start to the spell after it
    std::uint64_t m_spell_began = 0;
    bool m_in_spell = false;
    std::uint64_t m_turn_usec = 0;
    bool m_past_alone = false;  // the first request past the budget found none of ours in flight
    bool m_over = false;
};
