#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/sockets/UTL_http_transfer.h"
#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>

namespace {
// Units served at a lowered count, per place, before it grows by one: a host whose limit is real
// turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
// Our pace at a server that turns a lone reader away: the first spacing of starts, the widest,
// how much a lone refusal widens it, a refusal that asked a wait, and units served one after
// another narrow it, and the spacing below which the server no longer paces us. Every refusal
// costs a spacing (the next start waits for it after the refused one), a spacing too wide costs
// time at every unit: the spacing narrows in small steps, so it stays just above what the server
// grants, and widens in larger ones, so it reaches that soon. A refusal that asked a wait costs
// the wait: the spacing widens most then and never narrows back past it.
constexpr std::uint64_t k_first_pace_usec = 2000;
constexpr std::uint64_t k_first_asked_pace_usec = 10000;
constexpr std::uint64_t k_widest_pace_usec = 30000000;
constexpr double k_pace_widened = 1.25;
constexpr double k_pace_widened_asked = 4;
constexpr double k_pace_narrowed = 0.98;
constexpr std::uint64_t k_no_pace_usec = 1000;
// Refusals in a row, nothing served between them, double the spacing up to this: the server may
// be away rather than pacing us, and is asked again within seconds of its return.
constexpr std::uint64_t k_widest_in_a_row_usec = 5000000;
// Refusals without a unit served for this long before the next one was asked for: an episode of
// the server's (maintenance, a quota), not its pace. The unit served after it brings back the
// spacing and count from before.
constexpr std::uint64_t k_episode_usec = 3000000;
// A connection refused or dropped while another of ours to the host was connected and a unit of
// the host began this recently: the host is serving us and turns us away for our number.
constexpr std::uint64_t k_serving_recently_usec = 2000000;
// Refusals without a unit served for this long: the server keeps turning us away.
constexpr std::uint64_t k_keeps_turning_away_usec = 10000000;

std::uint64_t usec(double seconds) { return static_cast<std::uint64_t>(seconds * 1e6); }
std::uint64_t scaled(std::uint64_t value, double factor) { return static_cast<std::uint64_t>(value * factor); }
// Later minus earlier, or 0 when later is not later (a clock read on another thread just before).
std::uint64_t since(std::uint64_t later, std::uint64_t earlier) { return later > earlier ? later - earlier : 0; }
}  // namespace

void ins_host_connections::add_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_readers;
}

bool ins_host_connections::blocked_one_at_a_time(const std::string& server) const
{
    const server_pace& p = pace_of(server);
    return p.one_at_a_time && p.in_flight > 0;
}

ins_host_connections::outlook ins_host_connections::look(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const server_pace& p = pace_of(server);
    outlook out;
    std::uint64_t until = p.wait_until;
    if (p.started) until = std::max(until, p.last_start + p.spacing);
    if (until > now_usec) out.wait_seconds = static_cast<float>(until - now_usec) / 1e6f;
    out.place_free = m_held < m_limit && !blocked_one_at_a_time(server);
    return out;
}

void ins_host_connections::wait_for_place(const std::atomic<int>& stop, const std::string& server)
{
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_waiting;
    m_changed.wait(lock, [&] { return (m_held < m_limit && !blocked_one_at_a_time(server)) || stop.load(); });
    --m_waiting;
}

void ins_host_connections::wake_waiters()
{
    // Taken and let go, so that a reader between its check and its wait cannot miss the signal.
    {
        std::lock_guard<std::mutex> guard(m_lock);
    }
    m_changed.notify_all();
}

int ins_host_connections::try_take_place(std::uint64_t now_usec, const std::string& server)
{
    std::lock_guard<std::mutex> guard(m_lock);
    server_pace& p = pace_of(server);
    if (m_held >= m_limit || p.wait_until > now_usec || blocked_one_at_a_time(server)) return 0;
    // Counted from our last request, served or refused: whatever the answers, no flood.
    if (p.started && now_usec < p.last_start + p.spacing) return 0;
    p.started = true;
    p.last_start = now_usec;
    ++p.in_flight;
    return ++m_held;
}

bool ins_host_connections::note_served(server_pace& p, std::uint64_t started_usec)
{
    const bool after_refusals = p.refusals > 0;
    const std::uint64_t gap = p.served && started_usec > p.served_start ? started_usec - p.served_start : UINT64_MAX;
    if (!p.served || started_usec > p.served_start) p.served_start = started_usec;
    p.served = true;
    const bool episode = after_refusals && !p.one_at_a_time && since(started_usec, p.first_refusal) >= k_episode_usec;
    p.refusals = 0;
    p.one_at_a_time = false;
    if (episode) {
        p.spacing = p.spacing_before;
        p.served_gap = UINT64_MAX;
        m_limit = std::max(m_limit, p.limit_before);
        return true;
    }
    if (p.spacing == 0) return false;
    p.served_gap = std::min(p.served_gap, gap);
    if (after_refusals) return false;
    // Served one after another at the spacing: the server grants it, perhaps a narrower one.
    p.spacing = std::max(p.floor, scaled(p.spacing, k_pace_narrowed));
    if (p.spacing < k_no_pace_usec) {
        p.spacing = p.floor = p.logged = 0;
        p.served_gap = UINT64_MAX;
    }
    return false;
}

int ins_host_connections::release_place(bool received, bool served, std::uint64_t started_usec,
                                        const std::string& server)
{
    int held = 0, grown = 0;
    bool wake = false, back = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        held = m_held--;
        server_pace& p = pace_of(server);
        if (p.in_flight > 0) --p.in_flight;
        if (received) m_receiving.fetch_sub(1, std::memory_order_relaxed);
        if (served) {
            m_served = true;
            m_served_usec = std::max(m_served_usec, started_usec);
            back = note_served(p, started_usec);
            if (m_limit < m_readers && ++m_served_at_limit >= k_served_per_place_to_grow * m_limit) {
                m_served_at_limit = 0;
                grown = ++m_limit;
                if (m_limit >= m_readers) m_limit = k_none;
            }
        }
        wake = m_waiting > 0;
    }
    // A place given back, a grown count or a server that may take its next request: every waiter
    // looks again.
    if (wake) m_changed.notify_all();
    if (back)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s serves again; our requests to it go on as before it turned us away.",
                server.c_str());
    if (grown)
        UTL_log(UTL_LOG_INFO, "INS", "Host %s served every unit lately; %d read from it now.", m_host.c_str(), grown);
    return held;
}

bool ins_host_connections::turned_away(int connected, bool answered, long asked_seconds, std::uint64_t started_usec,
                                       std::uint64_t now_usec, const std::string& server)
{
    int lowered = 0;
    double waits = 0;
    std::uint64_t paced = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        server_pace& p = pace_of(server);
        const bool waiting = p.wait_until > now_usec;
        // A host that served the server list, the directory or a unit is up: what it answers with
        // a refusal now it refuses for our pace. A refused or dropped connection turns us away
        // only while the host serves us; otherwise the host is gone for now, which is no pace.
        const bool up = m_served || UTL_http_host_answered(m_host);
        if (!answered) {
            const bool serving = m_receiving.load(std::memory_order_relaxed) > 0 ||
                                 (connected > 1 && m_served &&
                                  since(now_usec, m_served_usec) < k_serving_recently_usec);
            if (!serving) return false;
        }
        const bool pacing = up || connected > 1 || waiting || p.spacing > 0;
        if (!pacing) return false;
        m_served_at_limit = 0;
        if (p.refusals++ == 0) {
            p.first_refusal = now_usec;
            p.spacing_before = p.spacing;
            p.limit_before = m_limit;
        }
        // Alone: none of the server's other requests were in flight, and no other of ours at all
        // or the others were another server's.
        const bool lone = connected <= 1 || p.in_flight == 0;
        if (!lone && p.spacing == 0) {
            // The host served the others: as many as were connected besides this one. While readers
            // above the count still finish their transfers, an answer may name more than the count,
            // which then stays.
            const int limit = std::max(1, std::min(m_limit, connected - 1));
            if (limit < m_limit) m_limit = lowered = limit;
        }
        // A refusal of a request that started before the spacing last widened tells nothing new.
        const bool news = started_usec >= p.widened_at;
        const std::uint64_t before = p.spacing;
        if (asked_seconds > 0) {
            const std::uint64_t until = now_usec + usec(static_cast<double>(asked_seconds));
            if (until > p.wait_until) {
                // A wait it asked for again goes on from when the first began.
                if (!waiting) p.wait_from = now_usec;
                p.wait_until = until;
                waits = static_cast<double>(asked_seconds);
            }
            // Afterwards one request, and the others at the spacing once it is served.
            p.one_at_a_time = true;
            if (news) {
                p.spacing = p.spacing == 0 ? k_first_asked_pace_usec
                                           : std::min(k_widest_pace_usec, scaled(p.spacing, k_pace_widened_asked));
                p.floor = p.spacing;
            }
        } else if (lone && news) {
            const std::uint64_t gap = p.served && started_usec > p.served_start ? started_usec - p.served_start
                                                                                : UINT64_MAX;
            if (p.spacing == 0) {
                p.spacing = k_first_pace_usec;
            } else if (gap < p.served_gap || gap >= k_episode_usec) {
                // Sooner after a served start than the server served lately: our pace; or
                // nothing served for a while. A refusal at a gap it served lately is its steady
                // share, whatever the spacing: no news.
                if (p.refusals < 2) p.spacing = std::min(k_widest_pace_usec, scaled(p.spacing, k_pace_widened));
                // Two in a row: far too narrow, or the server is away.
                else if (p.spacing < k_widest_in_a_row_usec)
                    p.spacing = std::min(k_widest_in_a_row_usec, 2 * p.spacing);
            }
        }
        if (p.spacing != before) {
            p.widened_at = now_usec;
            if (p.spacing >= 2 * p.logged) paced = p.logged = p.spacing;
        }
    }
    if (lowered > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turned a reader away with %d of ours connected to %s; %d read from it now.", server.c_str(),
                connected, m_host.c_str(), lowered);
    if (waits > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away; its readers wait %.1f seconds, as it asked.",
                server.c_str(), waits);
    if (paced > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away; our requests to it start %.3f seconds apart.",
                server.c_str(), static_cast<double>(paced) / 1e6);
    return true;
}

ins_asked_wait ins_host_connections::asked_wait(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const server_pace& p = pace_of(server);
    if (p.wait_until <= now_usec) return {};
    return {p.wait_from, p.wait_until};
}

bool ins_host_connections::transferring() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held > 0;
}

int ins_host_connections::places() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::min(m_limit, m_readers);
}

int ins_host_connections::readers_waiting() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting;
}

std::uint64_t ins_host_connections::pace_usec(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return pace_of(server).spacing;
}

bool ins_host_connections::keeps_turning_away(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const server_pace& p = pace_of(server);
    return p.refusals > 0 && since(now_usec, p.first_refusal) >= k_keeps_turning_away_usec;
}

std::string INS_host_key(const std::string& host)
{
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
