#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/sockets/UTL_http_transfer.h"
#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>

namespace {
// Units served at a lowered count, per place, before it grows by one: a host whose limit is real
// turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
// Our pace at a host that turns a lone reader away: the first spacing of starts, the widest, how
// much each such refusal widens it and each unit served narrows it, and the spacing below which
// the host no longer paces us. A refused request costs a round trip, a spacing too wide costs
// time at every unit: the spacing narrows in small steps, so it stays just above what the server
// grants, and widens in larger ones, so it reaches that soon.
constexpr std::uint64_t k_first_pace_usec = 10000;
constexpr std::uint64_t k_widest_pace_usec = 30000000;
constexpr double k_pace_widened = 1.25;
constexpr double k_pace_narrowed = 0.95;
constexpr std::uint64_t k_no_pace_usec = 1000;
// Refusals without a unit served for this long: the host keeps turning us away.
constexpr std::uint64_t k_keeps_turning_away_usec = 10000000;

std::uint64_t usec(double seconds) { return static_cast<std::uint64_t>(seconds * 1e6); }
std::uint64_t scaled(std::uint64_t value, double factor) { return static_cast<std::uint64_t>(value * factor); }
}  // namespace

void ins_host_connections::add_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_readers;
}

ins_host_connections::outlook ins_host_connections::look(std::uint64_t now_usec) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    outlook out;
    const std::uint64_t until = std::max(m_wait_until_usec, m_next_start_usec);
    if (until > now_usec) out.wait_seconds = static_cast<float>(until - now_usec) / 1e6f;
    out.place_free = m_held < m_limit;
    return out;
}

void ins_host_connections::wait_for_place(const std::atomic<int>& stop)
{
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_waiting;
    m_changed.wait(lock, [&] { return m_held < m_limit || stop.load(); });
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

int ins_host_connections::try_take_place(std::uint64_t now_usec)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_held >= m_limit || m_wait_until_usec > now_usec || m_next_start_usec > now_usec) return 0;
    if (m_pace_usec > 0) m_next_start_usec = now_usec + m_pace_usec;
    return ++m_held;
}

int ins_host_connections::release_place(bool received, bool served, std::uint64_t started_usec)
{
    int held = 0, grown = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        held = m_held--;
        if (received) m_receiving.fetch_sub(1, std::memory_order_relaxed);
        if (served) {
            m_served = true;
            m_refusals = 0;
            m_served_start_usec = std::max(m_served_start_usec, started_usec);
            // Served: the server grants this spacing, perhaps a narrower one.
            if (m_pace_usec > 0) {
                m_pace_usec = scaled(m_pace_usec, k_pace_narrowed);
                if (m_pace_usec < k_no_pace_usec) m_pace_usec = m_next_start_usec = m_pace_logged_usec = 0;
            }
            if (m_limit < m_readers && ++m_served_at_limit >= k_served_per_place_to_grow * m_limit) {
                m_served_at_limit = 0;
                grown = ++m_limit;
                if (m_limit >= m_readers) m_limit = k_none;
            }
        }
        wake = m_waiting > 0;
    }
    // A place given back wakes one waiter; a grown count one more, so both.
    if (wake) grown ? m_changed.notify_all() : m_changed.notify_one();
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
        const bool waiting = m_wait_until_usec > now_usec;
        // A server that served the server list, the directory or a unit is up: what it refuses
        // now it refuses for our pace. One that answers while others of ours are connected is up
        // and limiting us; one that refuses or drops the connection is turning us away only while
        // it serves others of ours, or while others were connected to a server known to be up.
        const bool up = m_served || UTL_http_host_answered(m_host);
        const bool others = answered ? connected > 1
                                     : m_receiving.load(std::memory_order_relaxed) > 0 || (connected > 1 && up);
        const bool pacing = (answered && up) || m_served || others || waiting || m_pace_usec > 0;
        if (!pacing) return false;
        m_served_at_limit = 0;
        if (m_refusals++ == 0) m_first_refusal_usec = now_usec;
        // The host served the others: as many as were connected besides this one. While readers
        // above the count still finish their transfers, an answer may name more than the count,
        // which then stays.
        const int limit = std::max(1, std::min(m_limit, connected - 1));
        if (limit < m_limit) m_limit = lowered = limit;
        if (asked_seconds > 0) {
            const std::uint64_t until = now_usec + usec(static_cast<double>(asked_seconds));
            if (until > m_wait_until_usec) {
                // A wait it asked for again goes on from when the first began.
                if (!waiting) m_wait_from_usec = now_usec;
                m_wait_until_usec = until;
                waits = static_cast<double>(asked_seconds);
            }
        } else if (connected <= 1 && started_usec >= m_paced_at_usec) {
            // Alone and turned away: not our number of connections but our pace. The next start
            // comes a wider spacing after the last start that the server served, so a refused
            // request costs its round trip and no more.
            m_pace_usec = m_pace_usec == 0 ? k_first_pace_usec
                                           : std::min(k_widest_pace_usec, scaled(m_pace_usec, k_pace_widened));
            m_paced_at_usec = now_usec;
            // Alone, it took the last start: the next is counted from the one before that was
            // served, not from this one.
            const std::uint64_t after = m_served_start_usec > 0 ? m_served_start_usec : started_usec;
            m_next_start_usec = after + m_pace_usec;
            if (m_pace_usec >= 2 * m_pace_logged_usec) paced = m_pace_logged_usec = m_pace_usec;
        }
    }
    if (lowered > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turned a reader away with %d of ours connected to %s; %d read from it now.", server.c_str(),
                connected, m_host.c_str(), lowered);
    if (waits > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turned a reader away; the readers of %s wait %.1f seconds, as it asked.", server.c_str(),
                m_host.c_str(), waits);
    if (paced > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away; our requests to %s start %.3f seconds apart.",
                server.c_str(), m_host.c_str(), static_cast<double>(paced) / 1e6);
    return true;
}

ins_asked_wait ins_host_connections::asked_wait(std::uint64_t now_usec) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_wait_until_usec <= now_usec) return {};
    return {m_wait_from_usec, m_wait_until_usec};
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

std::uint64_t ins_host_connections::pace_usec() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pace_usec;
}

bool ins_host_connections::keeps_turning_away(std::uint64_t now_usec) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refusals > 0 && now_usec - m_first_refusal_usec >= k_keeps_turning_away_usec;
}

std::string INS_host_key(const std::string& host)
{
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
