#include "app/Installer-f/ins_tasks/INS_quota_turn.h"

void ins_quota_turn::spell_began(std::uint64_t now_usec)
{
    m_budget = 0;
    if (m_in_spell) return;
    // A turn ends (the run's first included): what it accepted is what the next one allows.
    m_in_spell = true;
    m_last = m_accepted;
    m_last_span = m_turn_began && now_usec > m_turn_began ? now_usec - m_turn_began : 0;
    m_spell_began = now_usec;
}

void ins_quota_turn::spell_ended(std::uint64_t now_usec)
{
    // The request that ended the spell is the turn's first. A quota's turn is over within moments
    // of its start and its spell lasts the rest of its period; a rate limit that many readers
    // outrun refuses everything for a moment now and then between long spans that it serves.
    const bool again = m_ended_at && now_usec > m_ended_at && now_usec - m_ended_at < k_again_usec;
    const std::uint64_t spell = now_usec > m_spell_began ? now_usec - m_spell_began : 0;
    m_budget = (again || !m_ended_at) && m_in_spell && spell >= m_last_span ? m_last : 0;
    m_turn_usec = again ? now_usec - m_ended_at : 0;
    m_in_spell = false;
    m_turn_began = now_usec;
    m_started = 1;
    m_accepted = 0;
    m_spent_at = 0;
    m_ended_at = now_usec;
    m_over = false;
    if (spent()) m_spent_at = now_usec;
}

void ins_quota_turn::started(std::uint64_t now_usec, int in_flight)
{
    if (!m_budget) return;
    ++m_started;
    if (m_started == m_budget) m_spent_at = now_usec;
    if (m_started == m_budget + 1) m_past_alone = in_flight == 0;
}

void ins_quota_turn::accepted(std::uint64_t started_usec)
{
    // A spell left another way (a wait asked, then served): no turn of a quota to tell.
    m_in_spell = false;
    if (!m_turn_began) m_turn_began = started_usec;
    ++m_accepted;
    if ((spent() && started_usec > m_spent_at) || (m_budget && m_accepted > m_budget)) m_budget = 0;
}

void ins_quota_turn::refused(std::uint64_t started_usec)
{
    if (spent() && started_usec > m_spent_at && m_past_alone) m_over = true;
}
