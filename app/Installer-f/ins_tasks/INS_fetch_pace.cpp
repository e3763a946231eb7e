// The pace and the give-up of a fetch that asks one request at a time.
#include "app/Installer-f/ins_tasks/INS_fetch_pace.h"

#include <algorithm>

// Assigning a fresh object drops each host's pace and streak and any request still waiting, so
// nothing carries over from an earlier fetch.
void ins_fetch_pace::began(std::uint64_t now_usec, std::uint64_t limit_usec)
{
    *this = ins_fetch_pace{};
    m_limit_usec = limit_usec;
    m_began_usec = m_progress_usec = now_usec;
}

void ins_fetch_pace::progressed(std::uint64_t now_usec) { m_progress_usec = now_usec; }

// Finds the host's entry or makes it on first use. answered_before matters only when the entry is
// made; an existing one goes by its own record.
ins_fetch_pace::host_pace& ins_fetch_pace::pace_of(const std::string& host, bool answered_before)
{
    auto found = m_hosts.find(host);
    if (found == m_hosts.end()) {
        found = m_hosts.emplace(host, host_pace{ins_server_pace(INS_pace_seed(host)), {}}).first;
        if (answered_before) found->second.pace.answered(0);
    }
    return found->second;
}

void ins_fetch_pace::asked(const std::string& host, bool answered_before, std::uint64_t now_usec)
{
    host_pace& h = pace_of(host, answered_before);
    // The pace gets this same stamp back when the request ends, so asked() must come before
    // answered(), failed() or refused().
    m_asked_usec = now_usec;
    h.pace.time_passes(now_usec);
    h.pace.start(now_usec);
    h.streak.started(now_usec);
}

void ins_fetch_pace::answered(const std::string& host, bool answered_before, std::uint64_t now_usec)
{
    host_pace& h = pace_of(host, answered_before);
    h.streak.answered(false);
    h.pace.answered(m_asked_usec, now_usec);
    h.pace.end(m_asked_usec);
    h.pace.served(m_asked_usec, now_usec);
}

void ins_fetch_pace::failed(const std::string& host, bool answered_before)
{
    host_pace& h = pace_of(host, answered_before);
    // The streak gets the same flag as for a refusal, though the pace is only told that the
    // request ended.
    h.streak.answered(true);
    h.pace.end(m_asked_usec);
}

bool ins_fetch_pace::refused(const std::string& host, bool answered_before, long asked_seconds, std::uint64_t now_usec)
{
    host_pace& h = pace_of(host, answered_before);
    h.streak.answered(true);
    h.pace.end(m_asked_usec);
    // A longer wait is cut to the cap; zero or less counts as no wait asked.
    const long asked = std::min(asked_seconds, INS_longest_asked_seconds);
    // A wait it asks for is waited out, also before the host ever answered: it said it is there
    // and when to come back. A plain refusal from a host that never answered is its failure.
    if (asked <= 0 && !h.pace.has_answered()) return false;
    if (asked > 0) h.pace.refused_asking(static_cast<double>(asked), m_asked_usec, now_usec);
    else h.pace.refused(m_asked_usec, now_usec);
    m_refused_host = host;
    m_asked_seconds = std::max(0L, asked);
    // The latest of the three wins: with now at 5 s, the pace ready at 7 s and the streak at 6 s,
    // the request goes out at 7 s.
    m_again_at_usec = std::max({now_usec, h.pace.ready_at(), h.streak.ready_at()});
    return true;
}

bool ins_fetch_pace::gives_up(std::uint64_t now_usec)
{
    INS_transfer_facts facts;
    facts.now_usec = now_usec;
    facts.progress_usec = m_progress_usec;
    // Only the host that refused last can hold off the give-up; waits asked by other hosts are not
    // passed on.
    if (const auto refused = m_hosts.find(m_refused_host); refused != m_hosts.end()) {
        const ins_asked_wait wait = refused->second.pace.asked_wait(now_usec);
        facts.asked_from_usec = wait.from_usec;
        facts.asked_until_usec = wait.until_usec;
    }
    if (!m_give_up.look(facts, m_limit_usec)) return false;
    // Dropping the waiting request means a later look() answers none, so the caller must act on
    // this result when it gets it.
    m_again_at_usec = 0;
    return true;
}

ins_fetch_pace::turn ins_fetch_pace::look(std::uint64_t now_usec)
{
    if (m_again_at_usec == 0) return turn::none;
    // Tested before the due time, so a request that has come due is still not made once the fetch
    // gives up.
    if (gives_up(now_usec)) return turn::give_up;
    if (now_usec < m_again_at_usec) return turn::wait;
    // Cleared so that ask is answered once per refusal.
    m_again_at_usec = 0;
    return turn::ask;
}
