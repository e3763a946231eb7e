#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>

namespace {
// Tickets served at a lowered count, per place, before it grows by one: a host whose limit is
// real turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
// How long after it served one of our transfers a server may still count its connection.
constexpr std::uint64_t k_lately_usec = 1000000;
}  // namespace

void ins_host_connections::add_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_readers;
}

bool ins_host_connections::has_free_place() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held < m_limit;
}

int ins_host_connections::take_place(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_freed.wait_for(lock, timeout, [this] { return m_held < m_limit; })) return 0;
    return ++m_held;
}

void ins_host_connections::receiving()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_receiving;
}

int ins_host_connections::release_place(bool received)
{
    int held = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        held = m_held--;
        if (received) --m_receiving;
    }
    m_freed.notify_one();
    return held;
}

bool ins_host_connections::turned_away(int connected, bool answered, std::uint64_t now_usec, const std::string& server)
{
    int limit = 0;
    bool serving = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool served_lately = m_last_served_usec != 0 && now_usec - m_last_served_usec < k_lately_usec;
        // A server that answers is up; one that refuses or drops the connection is turning us
        // away only while it serves others of ours, else it is down.
        serving = answered ? connected > 1 || served_lately : m_receiving > 0 || served_lately;
        if (connected > 1) {
            m_served_at_limit = 0;
            // The host served the others: as many as were connected besides this one. While
            // readers above the count still finish their transfers, an answer may name more than
            // the count, which then stays.
            limit = std::min(m_limit, connected - 1);
            if (limit == m_limit) limit = 0;
            else m_limit = limit;
        }
    }
    if (limit > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turned a reader away with %d of ours connected to %s; %d read from it now.", server.c_str(),
                connected, m_host.c_str(), limit);
    return serving;
}

void ins_host_connections::served(std::uint64_t now_usec)
{
    int limit = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_last_served_usec = now_usec;
        if (m_limit >= m_readers) return;
        if (++m_served_at_limit < k_served_per_place_to_grow * m_limit) return;
        m_served_at_limit = 0;
        limit = ++m_limit;
        if (m_limit >= m_readers) m_limit = k_none;
    }
    m_freed.notify_all();
    UTL_log(UTL_LOG_INFO, "INS", "Host %s served every ticket lately; %d read from it now.", m_host.c_str(), limit);
}

int ins_host_connections::places() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::min(m_limit, m_readers);
}

std::string INS_host_key(const std::string& host)
{
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
