// Sections: constants; what the state allows; our requests; events; reading an answer.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include "core/sockets/UTL_http_transfer.h"

#include <algorithm>
#include <cerrno>

namespace {

// Paced: the first spacing, the widest, how much a refusal widens it and a unit served narrows
// it, and the spacing below which the server no longer paces us. Every refusal costs a spacing,
// a spacing too wide costs time at every unit: it narrows in small steps, so it stays just above
// what the server grants, and widens in larger ones, so it reaches that soon.
constexpr std::uint64_t k_first_pace_usec = 2000;
constexpr std::uint64_t k_widest_pace_usec = 30000000;
constexpr double k_pace_widened = 1.25;
constexpr double k_pace_narrowed = 0.98;
constexpr std::uint64_t k_no_pace_usec = 1000;
// Refusals in a row at gaps it served, or this long after the last served start: the server
// refuses everything now (an episode), and each refusal doubles the spacing up to the widest, so
// a server that comes back is asked again within seconds.
// The episode's first spacing is at least this, or the time its refusal took to come: the
// spacing widens only as answers come, and until then every start at the old one is a request.
constexpr std::uint64_t k_episode_usec = 3000000;
constexpr std::uint64_t k_first_refusing_usec = 100000;
constexpr std::uint64_t k_widest_refusing_usec = 5000000;
// Refusals in a row of requests started after the first refusal came, with none of those answered,
// once a unit asked for before was served: units from before still arrive, but the places they
// leave the server refuses too (a maintenance during long downloads). Against a limit of
// connections the request in the place a unit left is answered, and a steady share of refusals
// at random seldom refuses this many in a row.
constexpr int k_refused_in_a_row_for_episode = 4;
// An asked wait costs the wait: after it the spacing starts at a share of the wait (a server that
// asks for long waits is one to ask seldom), at most the widest; a refusal that asks again right
// after a unit served doubles it, or takes it back to the last spacing served one after another.
// The refused spacing is the narrowest for a while, then forgotten, so no wait sets a floor for
// the rest of the run.
constexpr double k_asked_share = 1.0 / 16;
constexpr std::uint64_t k_widest_asked_usec = 5000000;
constexpr double k_above_too_narrow = 1.02;
constexpr std::uint64_t k_too_narrow_memory_usec = 30000000;
// Units served at a lowered count, per place, before it grows by one: a host whose limit is real
// turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
// Out of reach: the first probe interval, the longest, and the most of it the jitter takes off.
// After a failed probe the interval is the time the server has been away over this share, so a
// server away for a long time is asked seldom, and one back after a short outage is found within
// seconds.
constexpr std::uint64_t k_first_probe_usec = 3000000;
constexpr std::uint64_t k_longest_probe_usec = 30000000;
constexpr std::uint64_t k_away_per_probe = 4;
constexpr std::uint32_t k_jitter_percent = 20;
// Refusals without a unit served for this long: the server keeps turning us away.
constexpr std::uint64_t k_keeps_refusing_usec = 10000000;

std::uint64_t scaled(std::uint64_t value, double factor) { return static_cast<std::uint64_t>(value * factor); }

}  // namespace

const char* INS_pace_state_name(ins_pace_state state)
{
    switch (state) {
    case ins_pace_state::free: return "free";
    case ins_pace_state::paced: return "paced";
    case ins_pace_state::waiting: return "waiting";
    case ins_pace_state::resuming: return "resuming";
    case ins_pace_state::refusing: return "refusing";
    case ins_pace_state::away: return "away";
    }
    return "?";
}

// =================================================================================================
// What the state allows
// =================================================================================================
bool ins_server_pace::one_at_a_time() const
{
    return m_state == ins_pace_state::waiting || m_state == ins_pace_state::resuming || m_state == ins_pace_state::away;
}

std::uint64_t ins_server_pace::ready_at() const
{
    const std::uint64_t gap = m_state == ins_pace_state::away ? m_probe_interval - m_jitter : m_spacing;
    return std::max(m_wait_until, m_started ? m_last_start + gap : 0);
}

bool ins_server_pace::may_start(std::uint64_t now_usec) const
{
    if (one_at_a_time() && m_in_flight > 0) return false;
    // Counted from our last request, served or refused: whatever the answers, no flood.
    return now_usec >= ready_at();
}

ins_asked_wait ins_server_pace::asked_wait(std::uint64_t now_usec) const
{
    if (m_wait_until <= now_usec) return {};
    return {m_wait_from, m_wait_until};
}

bool ins_server_pace::keeps_refusing(std::uint64_t now_usec) const
{
    return m_refusals > 0 && INS_usec_since(now_usec, m_first_refusal) >= k_keeps_refusing_usec;
}

// =================================================================================================
// Our requests
// =================================================================================================
void ins_server_pace::start(std::uint64_t now_usec)
{
    m_started = true;
    m_last_start = now_usec;
    ++m_in_flight;
    if (m_state == ins_pace_state::away) {
        // The next probe comes a little sooner, by a share of the interval drawn now, so that the
        // probes of many clients of the server do not come together.
        m_random = m_random * 1103515245u + 12345u;
        m_jitter = m_probe_interval * ((m_random >> 16) % k_jitter_percent) / 100;
    }
}

void ins_server_pace::end()
{
    if (m_in_flight > 0) --m_in_flight;
}

// =================================================================================================
// Events
// =================================================================================================
void ins_server_pace::settle()
{
    m_state = m_spacing > 0 || m_count != k_unlimited ? ins_pace_state::paced : ins_pace_state::free;
}

void ins_server_pace::set_spacing(std::uint64_t spacing, std::uint64_t now_usec)
{
    if (spacing == m_spacing) return;
    m_spacing = spacing;
    m_changed_at = now_usec;
}

void ins_server_pace::restore(std::uint64_t now_usec)
{
    m_count = m_before.count;
    set_spacing(m_before.spacing, now_usec);
    m_served_gap = UINT64_MAX;
    m_probe_interval = 0;
    m_jitter = 0;
    settle();
}

std::uint64_t ins_server_pace::narrowest(std::uint64_t now_usec) const
{
    if (m_too_narrow == 0 || INS_usec_since(now_usec, m_too_narrow_at) >= k_too_narrow_memory_usec) return 0;
    return scaled(m_too_narrow, k_above_too_narrow);
}

bool ins_server_pace::note_refusal(std::uint64_t started_usec, std::uint64_t now_usec)
{
    if (m_refusals++ == 0) {
        m_first_refusal = m_news_from = now_usec;
        m_in_a_row = 0;
        m_older_served = false;
        if (m_state == ins_pace_state::free || m_state == ins_pace_state::paced)
            m_before = {m_state, m_spacing, m_count};
    } else if (started_usec > m_news_from && m_older_served && m_in_a_row++ == 0) {
        m_row_from = started_usec;
    }
    m_served_at_count = 0;
    return started_usec > m_changed_at;
}

void ins_server_pace::lower_count(int connected)
{
    // The host served the others: as many as were connected besides this one. While readers
    // above the count still finish their transfers, an answer may name more than the count,
    // which then stays.
    m_count = std::max(1, std::min(m_count, connected - 1));
}

bool ins_server_pace::in_a_row(std::uint64_t started_usec) const
{
    // A rate limit refuses sooner after a served start than it serves.
    const std::uint64_t gap = m_served && started_usec > m_served_start ? started_usec - m_served_start : UINT64_MAX;
    return m_refusals >= 2 && (gap >= m_served_gap || gap >= k_episode_usec);
}

void ins_server_pace::begin_episode(std::uint64_t started_usec, std::uint64_t now_usec)
{
    m_state = ins_pace_state::refusing;
    const std::uint64_t first = std::max(k_first_refusing_usec, INS_usec_since(now_usec, started_usec));
    if (m_spacing < k_widest_refusing_usec)
        set_spacing(std::min(k_widest_refusing_usec, std::max(first, 2 * m_spacing)), now_usec);
}

void ins_server_pace::widen_for_refusal(std::uint64_t started_usec, std::uint64_t now_usec)
{
    const std::uint64_t gap = m_served && started_usec > m_served_start ? started_usec - m_served_start : UINT64_MAX;
    // The server refuses everything now, whatever the order in which the answers came.
    if (m_state == ins_pace_state::refusing) {
        if (m_spacing < k_widest_refusing_usec) set_spacing(std::min(k_widest_refusing_usec, 2 * m_spacing), now_usec);
        return;
    }
    if (in_a_row(started_usec)) {
        begin_episode(started_usec, now_usec);
        return;
    }
    m_state = ins_pace_state::paced;
    if (m_spacing == 0) {
        set_spacing(k_first_pace_usec, now_usec);
    } else if (gap < m_served_gap || gap >= k_episode_usec) {
        // Sooner after a served start than the server served lately: our pace. A refusal at a gap
        // it served lately is its steady share, whatever the spacing: no news.
        set_spacing(std::min(k_widest_pace_usec, scaled(m_spacing, k_pace_widened)), now_usec);
    }
}

void ins_server_pace::served(std::uint64_t started_usec, int readers)
{
    m_answered = true;
    // A unit that was in flight when the refusals began tells nothing of now: a maintenance that
    // opens during long downloads is no pace.
    if (m_refusals > 0 && started_usec < m_news_from) {
        m_older_served = true;
        return;
    }
    if (m_state == ins_pace_state::waiting) return;
    const std::uint64_t gap = m_served && started_usec > m_served_start ? started_usec - m_served_start : UINT64_MAX;
    if (!m_served || started_usec > m_served_start) m_served_start = started_usec;
    m_served = true;
    const int refusals_before = m_refusals;
    const int asked = m_asked_refusals;
    m_refusals = m_asked_refusals = 0;
    // The episode or the outage is over: what held before it comes back. After an episode, a
    // refusal before the next unit served goes back to the episode's spacing (a quota that let one
    // through). Waits asked again and again with nothing served between were an episode too; a
    // single one taught the spacing, which holds.
    const bool over = m_state == ins_pace_state::refusing || m_state == ins_pace_state::away ||
                      (m_state == ins_pace_state::resuming && asked >= 2);
    // The unit whose answer ended an episode (or one asked for before it) keeps the relapse it
    // armed and tells nothing of the spacing.
    const bool ended_an_episode = started_usec < m_relapse_from;
    const bool after_refusals = m_state == ins_pace_state::resuming || refusals_before > 0 || ended_an_episode;
    m_back_on_probation = 0;
    if (!ended_an_episode) m_relapse_spacing = 0;
    if (over) {
        end_episode(started_usec);
    } else if (m_spacing > 0) {
        m_served_gap = std::min(m_served_gap, gap);
        if (!after_refusals) {
            // Served one after another at the spacing: the server grants it, perhaps a narrower one.
            m_served_spacing = m_spacing;
            set_spacing(std::max(narrowest(started_usec), scaled(m_spacing, k_pace_narrowed)), started_usec);
            if (m_spacing < k_no_pace_usec) {
                set_spacing(0, started_usec);
                m_served_gap = UINT64_MAX;
            }
        }
    }
    if (m_count < readers && ++m_served_at_count >= k_served_per_place_to_grow * m_count) {
        m_served_at_count = 0;
        ++m_count;
    }
    if (m_count >= readers) m_count = k_unlimited;
    settle();
}

void ins_server_pace::end_episode(std::uint64_t started_usec)
{
    const std::uint64_t episode_spacing = m_state == ins_pace_state::refusing ? m_spacing : 0;
    m_refusals = m_asked_refusals = 0;
    restore(started_usec);
    m_relapse_spacing = episode_spacing;
    m_relapse_from = started_usec + 1;
    // An episode that came back at the first refusal after the last one ended is a limit of the
    // server's rate, which served at the episode's spacing: paced at it, the pace learns from
    // there as from any rate limit, rather than ask with every place at once and be refused by
    // them all.
    if (m_relapsed && episode_spacing > m_spacing) {
        set_spacing(episode_spacing, started_usec);
        settle();
    }
    m_relapsed = false;
}

void ins_server_pace::answered(std::uint64_t started_usec)
{
    m_answered = true;
    if (m_state == ins_pace_state::away) {
        // A server out of reach that answers a request asked since it went away is back: its
        // readers go on as before the outage now, not when the probe's unit ends, which may take
        // half a minute. A request of the wave the outage cut off tells nothing of now.
        if (started_usec <= m_away_since) return;
        m_back_on_probation = m_probe_interval;
        restore(started_usec);
        return;
    }
    if (m_refusals == 0 || started_usec <= m_news_from) return;
    m_in_a_row = 0;
    // A request of the episode answered with its unit: the server serves again, and a long unit
    // need not arrive whole before the others' count and spacing come back.
    if (m_state == ins_pace_state::refusing) end_episode(started_usec);
}

bool ins_server_pace::relapsed(std::uint64_t started_usec, std::uint64_t now_usec)
{
    if (m_relapse_spacing == 0 || started_usec < m_relapse_from) return false;
    m_state = ins_pace_state::refusing;
    set_spacing(m_relapse_spacing, now_usec);
    m_relapse_spacing = 0;
    m_relapsed = true;
    return true;
}

void ins_server_pace::refused_alone(std::uint64_t started_usec, std::uint64_t now_usec)
{
    refused(1, false, false, started_usec, now_usec);
}

void ins_server_pace::refused_with_others(int connected, bool serving, bool arriving, std::uint64_t started_usec,
                                          std::uint64_t now_usec)
{
    refused(std::max(2, connected), serving, arriving, started_usec, now_usec);
}

void ins_server_pace::refused(int connected, bool serving, bool arriving, std::uint64_t started_usec,
                              std::uint64_t now_usec)
{
    const bool news = note_refusal(started_usec, now_usec);
    switch (m_state) {
    case ins_pace_state::waiting: return;
    case ins_pace_state::away:
    case ins_pace_state::refusing: refused_in_episode(started_usec, now_usec, news); return;
    default: break;
    }
    if (relapsed(started_usec, now_usec)) return;
    // A refusal that finds nothing left to lower (no spacing, one request at a time or a lone one)
    // sets a spacing whatever it tells: even a refusal of a request started at the instant of the
    // last change must not leave the server asked back to back.
    const bool unthrottled = m_spacing == 0 && m_count <= 1;
    if (connected > 1) {
        lower_count(connected);
        // What it refuses now, it refuses whatever our number: what still arrives was asked before.
        // A request that waits its turn in the server (a rate limit with a burst) arrives with no
        // bytes yet; its answer, not an episode's end, is what the refusals wait for.
        if (arriving && m_in_a_row >= k_refused_in_a_row_for_episode) {
            // Units asked for before the row began tell nothing of the episode: their end ends
            // none of it.
            m_news_from = m_row_from;
            begin_episode(started_usec, now_usec);
            return;
        }
        // A spacing that paces us widens as for a lone refusal, whatever else was in flight; so
        // do refusals in a row while the host serves none of ours.
        if ((news && (m_spacing > 0 || (!serving && in_a_row(started_usec)))) || unthrottled)
            widen_for_refusal(started_usec, now_usec);
        else settle();
    } else if (news || m_spacing == 0) {
        widen_for_refusal(started_usec, now_usec);
    }
}

void ins_server_pace::refused_in_episode(std::uint64_t started_usec, std::uint64_t now_usec, bool news)
{
    if (m_state == ins_pace_state::away) {
        // It answers again, but refuses.
        m_state = ins_pace_state::refusing;
        set_spacing(std::min(k_widest_refusing_usec, m_probe_interval), now_usec);
        m_probe_interval = 0;
        return;
    }
    if (news) widen_for_refusal(started_usec, now_usec);
}

void ins_server_pace::refused_asking(double seconds, int connected, std::uint64_t started_usec, std::uint64_t now_usec)
{
    const bool news = note_refusal(started_usec, now_usec);
    // Requests in flight together are refused together: one wait asked.
    if (news) ++m_asked_refusals;
    const std::uint64_t until = now_usec + static_cast<std::uint64_t>(seconds * 1e6);
    // A wait asked for again goes on from when the first began.
    if (m_wait_until <= now_usec) m_wait_from = now_usec;
    m_wait_until = std::max(m_wait_until, until);
    if (connected > 1 && m_in_flight > 0 && (m_state == ins_pace_state::free || m_state == ins_pace_state::paced))
        lower_count(connected);
    m_relapse_spacing = 0;
    m_relapsed = false;
    m_probe_interval = 0;
    if (news) {
        const std::uint64_t share = std::min(k_widest_asked_usec,
                                             static_cast<std::uint64_t>(seconds * 1e6 * k_asked_share));
        const std::uint64_t old = m_spacing;
        std::uint64_t spacing = std::max(old, share);
        if (m_refusals == 1 && old > 0) {
            // Right after a unit served: the spacing it came at is too narrow. Back to the last
            // spacing served one after another, or twice this one.
            m_too_narrow = old;
            m_too_narrow_at = now_usec;
            spacing = m_served_spacing > old ? scaled(m_served_spacing, k_above_too_narrow)
                                             : std::min(k_widest_asked_usec, std::max(share, 2 * old));
        }
        set_spacing(spacing, now_usec);
    }
    m_state = ins_pace_state::waiting;
}

void ins_server_pace::probe_failed(std::uint64_t at_least, std::uint64_t now_usec)
{
    const std::uint64_t grown = INS_usec_since(now_usec, m_away_since) / k_away_per_probe;
    m_probe_interval = std::clamp(grown, at_least, k_longest_probe_usec);
    m_changed_at = now_usec;
}

void ins_server_pace::unreachable(std::uint64_t started_usec, std::uint64_t now_usec)
{
    switch (m_state) {
    case ins_pace_state::waiting: return;
    case ins_pace_state::away:
        // A probe failed: the next comes as late as the outage is long. Requests that began before the interval last
        // changed are the first wave, not probes.
        if (started_usec > m_changed_at) probe_failed(m_probe_interval, now_usec);
        return;
    case ins_pace_state::free:
    case ins_pace_state::paced:
        if (m_back_on_probation > 0) {
            // Back from the outage on a probe's first bytes, and cut off before any unit was
            // served whole: the outage goes on, as after a failed probe.
            m_state = ins_pace_state::away;
            m_jitter = 0;
            probe_failed(m_back_on_probation, now_usec);
            m_back_on_probation = 0;
            return;
        }
        m_before = {m_state, m_spacing, m_count};
        break;
    default: break;
    }
    m_state = ins_pace_state::away;
    m_away_since = now_usec;
    m_probe_interval = k_first_probe_usec;
    m_jitter = 0;
    m_relapse_spacing = 0;
    m_relapsed = false;
    m_changed_at = now_usec;
}

void ins_server_pace::time_passes(std::uint64_t now_usec)
{
    if (m_state == ins_pace_state::waiting && now_usec >= m_wait_until) m_state = ins_pace_state::resuming;
}

// =================================================================================================
// Reading an answer
// =================================================================================================
bool INS_answer_turns_away(int transfer_code, long http_status, int os_errno)
{
    switch (transfer_code) {
    case UTL_TRANSFER_OK: return http_status == 503 || http_status == 429;
    case UTL_TRANSFER_COULDNT_CONNECT: return os_errno == ECONNREFUSED;
    case UTL_TRANSFER_GOT_NOTHING:
    case UTL_TRANSFER_SEND_ERROR:
    case UTL_TRANSFER_RECV_ERROR: return true;
    default: return false;
    }
}
