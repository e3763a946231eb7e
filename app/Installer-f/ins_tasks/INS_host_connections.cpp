#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>

namespace {
// Units served at a lowered count, per place, before it grows by one: a host whose limit is real
// turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
// The host's own waits: the first, and the longest that doubling reaches.
constexpr double k_first_wait_seconds = 0.5;
constexpr double k_longest_wait_seconds = 30;

std::uint64_t usec(double seconds) { return static_cast<std::uint64_t>(seconds * 1e6); }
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
    if (m_wait_until_usec > now_usec) out.wait_seconds = static_cast<float>(m_wait_until_usec - now_usec) / 1e6f;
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
    if (m_held >= m_limit || m_wait_until_usec > now_usec) return 0;
    return ++m_held;
}

int ins_host_connections::release_place(bool received, bool served)
{
    int held = 0, grown = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        held = m_held--;
        if (received) m_receiving.fetch_sub(1, std::memory_order_relaxed);
        if (served) {
            m_served = true;
            m_wait_step = 0;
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

bool ins_host_connections::turned_away(int connected, bool answered, long asked_seconds, std::uint64_t now_usec,
                                       const std::string& server)
{
    int lowered = 0;
    double waits = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool waiting = m_wait_until_usec > now_usec;
        // A server that answers while others of ours are connected is up and limiting us; one that
        // refuses or drops the connection is turning us away only while it serves others of ours.
        const bool others = answered ? connected > 1 : m_receiving.load(std::memory_order_relaxed) > 0;
        if (!m_served && !others && !waiting) return false;
        m_served_at_limit = 0;
        // The host served the others: as many as were connected besides this one. While readers
        // above the count still finish their transfers, an answer may name more than the count,
        // which then stays.
        const int limit = std::max(1, std::min(m_limit, connected - 1));
        if (limit < m_limit) m_limit = lowered = limit;
        if (asked_seconds > 0) {
            const std::uint64_t until = now_usec + usec(static_cast<double>(asked_seconds));
            if (until > m_wait_until_usec) {
                // A wait it asked for again goes on from when the first began.
                if (!waiting || !m_wait_asked) m_wait_from_usec = now_usec;
                m_wait_until_usec = until;
                m_wait_asked = true;
                waits = static_cast<double>(asked_seconds);
            }
        } else if (connected <= 1 && !waiting) {
            // Alone and turned away: not our number of connections but our pace.
            waits = std::min(k_longest_wait_seconds, k_first_wait_seconds * static_cast<double>(1 << m_wait_step));
            if (waits < k_longest_wait_seconds) ++m_wait_step;
            m_wait_from_usec = now_usec;
            m_wait_until_usec = now_usec + usec(waits);
            m_wait_asked = false;
        }
    }
    if (lowered > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turned a reader away with %d of ours connected to %s; %d read from it now.", server.c_str(),
                connected, m_host.c_str(), lowered);
    if (waits > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away; the readers of %s wait %.1f seconds%s.",
                server.c_str(), m_host.c_str(), waits, asked_seconds > 0 ? ", as it asked" : "");
    return true;
}

ins_asked_wait ins_host_connections::asked_wait(std::uint64_t now_usec) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_wait_asked || m_wait_until_usec <= now_usec) return {};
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

std::string INS_host_key(const std::string& host)
{
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
