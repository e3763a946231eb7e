#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>

namespace {
// Tickets served at a lowered count, per place, before it grows by one: a host whose limit is
// real turns one request away per such run, a round trip.
constexpr int k_served_per_place_to_grow = 4;
}  // namespace

void ins_host_connections::add_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_readers;
}

bool ins_host_connections::keep_or_take_place(bool& holds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (holds) {
        if (m_held <= m_limit) return true;
        --m_held;
        holds = false;
        return false;
    }
    if (m_held >= m_limit) return false;
    ++m_held;
    holds = true;
    return true;
}

void ins_host_connections::release_place(bool& holds)
{
    if (!holds) return;
    std::lock_guard<std::mutex> guard(m_lock);
    --m_held;
    holds = false;
}

int ins_host_connections::transfer_started()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_transfers;
}

int ins_host_connections::transfer_ended()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_transfers--;
}

bool ins_host_connections::turned_away(int connected, const std::string& server)
{
    if (connected <= 1) return false;
    int limit = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A host with a limit serves some of us: one that turned away more answers in a row than
        // we have readers for it serves nobody, and is failing.
        if (++m_turned_in_row > m_readers) return false;
        m_served_at_limit = 0;
        // The host served the others: as many as were connected besides this one. While readers
        // above the count still finish their transfers, an answer may name more than the count,
        // which then stays.
        limit = std::min(m_limit, connected - 1);
        if (limit == m_limit) return true;
        m_limit = limit;
    }
    UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away with %d of ours connected to %s; %d read from it now.",
            server.c_str(), connected, m_host.c_str(), limit);
    return true;
}

void ins_host_connections::served()
{
    int limit = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_turned_in_row = 0;
        if (m_limit >= m_readers) return;
        if (++m_served_at_limit < k_served_per_place_to_grow * m_limit) return;
        m_served_at_limit = 0;
        limit = ++m_limit;
        if (m_limit >= m_readers) m_limit = k_none;
    }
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
