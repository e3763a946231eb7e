/*
 * Shares one host's connections among reader threads, with a separate pace for each server name. A
 * reader waits in wait_for_place(), takes a place with try_take_place(), reports the first bytes
 * through receiving() and gives the place back with release_place(); failures go to turned_away()
 * or out_of_reach(). The paces and the counts of readers, held places and waiters are guarded by
 * m_lock. Log lines are written and waiters woken after the lock is let go.
 */
#include "app/Installer-f/ins_tasks/INS_host_connections.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace {
// A connection refused or dropped under this long after a unit began that the host served: the
// host is serving us and turns us away for our number or its share.
constexpr std::uint64_t k_serving_recently_usec = 2000000;
}  // namespace

void ins_host_connections::log_serves_again(const std::string& server) const
{
    UTL_log(UTL_LOG_INFO, "INS", "Server %s serves again; our requests to it go on as before it turned us away.",
            server.c_str());
}

// The caller holds m_lock, because a server asked about for the first time gets its pace here,
// even from a const method. With m_seed set, the server's hash is mixed in so that servers of one
// run differ in their seeds; a result of 0 is replaced by 1.
ins_server_pace& ins_host_connections::pace_of(const std::string& server) const
{
    auto found = m_paces.find(server);
    if (found == m_paces.end()) {
        const std::uint32_t seed = m_seed ? m_seed ^ static_cast<std::uint32_t>(std::hash<std::string>{}(server))
                                          : INS_pace_seed(server);
        found = m_paces.emplace(server, ins_server_pace(seed ? seed : 1)).first;
    }
    return found->second;
}

// The reader count caps each server separately: with 4 readers and two unlimited servers, each may
// have 4 requests in flight. Before any reader is added the cap is 1.
bool ins_host_connections::place_free(const ins_server_pace& pace) const
{
    // Each listed server's places are its own: a limit of one never takes places from another on
    // the same host.
    return pace.in_flight() < std::max(1, m_readers) && !at_its_places(pace);
}

// Looks at every server of the host, so an answer from one also counts for the others when
// turned_away() judges a refusal.
bool ins_host_connections::any_answered() const
{
    for (const auto& [server, pace] : m_paces)
        if (pace.has_answered()) return true;
    return false;
}

// Enters an answer without taking a place or counting a download as receiving, so no
// release_place() belongs to it.
void ins_host_connections::answered_before(const std::string& server)
{
    std::lock_guard<std::mutex> guard(m_lock);
    pace_of(server).answered(0);
}

void ins_host_connections::add_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_readers;
}

// places() of 0 means that the server has no limit of its own.
bool ins_host_connections::at_its_places(const ins_server_pace& pace) const
{
    return pace.places() > 0 && pace.in_flight() >= pace.places();
}

ins_host_connections::outlook ins_host_connections::look(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    ins_server_pace& p = pace_of(server);
    // The pace is brought up to now before it is read, so the wait and the free place belong to
    // the same moment.
    p.time_passes(now_usec);
    outlook out;
    const std::uint64_t until = p.ready_at();
    if (until > now_usec) out.wait_seconds = static_cast<float>(until - now_usec) / 1e6f;
    out.place_free = place_free(p);
    return out;
}

void ins_host_connections::wait_for_place(const std::atomic<int>& stop, const std::string& server)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Counted under the lock, so that a thread changing a pace knows whether anybody needs waking.
    ++m_waiting;
    // The reference is kept while the wait lets the lock go and other threads may add servers, so
    // m_paces must be a map whose elements stay where they are on insertion.
    const ins_server_pace& p = pace_of(server);
    // This waits for a free place only, not for the spacing between requests, and takes nothing:
    // the reader still needs try_take_place(), which may fail. After a stop it returns even with
    // no place free.
    m_changed.wait(lock, [&] { return place_free(p) || stop.load(); });
    --m_waiting;
}

// Call this after setting the stop flag that wait_for_place() was given, as a sleeping reader
// checks the flag only when it wakes.
void ins_host_connections::wake_waiters()
{
    // Taken and let go, so that a reader between its check and its wait cannot miss the signal.
    {
        std::lock_guard<std::mutex> guard(m_lock);
    }
    m_changed.notify_all();
}

// Returns 0 when no place was taken, otherwise the server's requests in flight once this one has
// started. Check and start happen under one lock, so two readers cannot both take the last place.
// Each place taken needs one release_place().
int ins_host_connections::try_take_place(std::uint64_t now_usec, const std::string& server)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ins_server_pace& p = pace_of(server);
    p.time_passes(now_usec);
    if (!place_free(p) || !p.may_start(now_usec)) return 0;
    p.start(now_usec);
    ++m_held;
    return p.in_flight();
}

// Call once when a download starts to receive, and then pass received as true to its
// release_place(), or m_receiving stays too high. Returns true only if the server had been out of
// reach; the end of a refusing spell is logged but returns false.
bool ins_host_connections::receiving(std::uint64_t started_usec, std::uint64_t now_usec, const std::string& server)
{
    bool back = false, from_away = false, wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_receiving.fetch_add(1, std::memory_order_relaxed);
        ins_server_pace& p = pace_of(server);
        // The state must be read before answered() changes it, since only the comparison shows
        // that an episode ended.
        const ins_pace_state before = p.state();
        p.answered(started_usec, now_usec);
        back = (before == ins_pace_state::refusing || before == ins_pace_state::away) && p.state() != before;
        from_away = back && before == ins_pace_state::away;
        wake = back && m_waiting > 0;
    }
    // The spacing from before the episode or the outage: every waiter looks again.
    if (wake) m_changed.notify_all();
    if (from_away)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s answers again; our requests to it go on as before it was out of reach.",
                server.c_str());
    else if (back) log_serves_again(server);
    return from_away;
}

int ins_host_connections::release_place(bool received, bool served, std::uint64_t started_usec, std::uint64_t now_usec,
                                        const std::string& server)
{
    int held = 0;
    bool wake = false, back = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_held;
        ins_server_pace& p = pace_of(server);
        // Read before end(), so the count returned still includes the place being given back.
        held = p.in_flight();
        p.end(started_usec);
        if (received) m_receiving.fetch_sub(1, std::memory_order_relaxed);
        if (served) {
            m_served = true;
            // Downloads end out of order: if one begun at 9 s ends before one begun at 7 s, the
            // time stays at 9 s.
            m_served_usec = std::max(m_served_usec, started_usec);
            const ins_pace_state before = p.state();
            p.served(started_usec, now_usec);
            back = (before == ins_pace_state::refusing || before == ins_pace_state::away) && before != p.state();
        }
        wake = m_waiting > 0;
    }
    // A place given back or a server that may take its next request: every waiter looks again.
    if (wake) m_changed.notify_all();
    if (back) log_serves_again(server);
    return held;
}

// Returns true if the failure was entered in the server's pace as a refusal. On false no refusal
// was entered, and the caller has to treat the failure as something else.
bool ins_host_connections::turned_away(int connected, bool answered, long asked_seconds, std::uint64_t started_usec,
                                       std::uint64_t now_usec, const std::string& server)
{
    double waits = 0;
    bool refusing = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ins_server_pace& p = pace_of(server);
        p.time_passes(now_usec);
        const bool waiting = p.asked_wait(now_usec).until_usec != 0;
        // A host that answered the server list, the directory or a unit is up: what it answers
        // with a refusal now it refuses for our pace. A refused or dropped connection turns us away
        // only while the host serves us (a unit arriving, or one served that began moments ago:
        // a lone reader at a server that drops a share of connections is paced, not benched);
        // otherwise the host is gone for now, which is no pace.
        const bool up = any_answered();
        const bool arriving = m_receiving.load(std::memory_order_relaxed) > 0;
        // With nothing arriving and the last served unit begun at 8.5 s, a connection dropped at
        // 10 s still counts as turned away (1.5 s), one dropped at 11 s does not (2.5 s).
        const bool serving = arriving ||
                             (m_served && INS_usec_since(now_usec, m_served_usec) < k_serving_recently_usec);
        if (!answered && !serving) return false;
        // A first refusal from a free server needs further evidence: an answer from any server of
        // the host, more than one connection, or a wait already running. Once the server is in a
        // state other than free or away, further refusals count without it.
        const bool pacing = up || connected > 1 || waiting ||
                            (p.state() != ins_pace_state::free && p.state() != ins_pace_state::away);
        if (!pacing) return false;
        const ins_pace_state before = p.state();
        if (asked_seconds > 0) {
            const ins_asked_wait had = p.asked_wait(now_usec);
            p.refused_asking(static_cast<double>(asked_seconds), started_usec, now_usec);
            // Set only when no wait was running before, so several readers turned away during one
            // wait log it once.
            if (p.asked_wait(now_usec).until_usec > had.until_usec && had.until_usec == 0)
                waits = static_cast<double>(asked_seconds);
        } else {
            p.refused(started_usec, now_usec);
        }
        refusing = p.state() == ins_pace_state::refusing && before != ins_pace_state::refusing;
    }
    if (waits > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s turned a reader away; its readers wait %.1f seconds, as it asked.",
                server.c_str(), waits);
    if (refusing)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s turns every request away; it is asked ever more seldom until it serves.", server.c_str());
    return true;
}

void ins_host_connections::out_of_reach(std::uint64_t started_usec, std::uint64_t now_usec, const std::string& server,
                                        bool cut_short)
{
    std::uint64_t interval = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ins_server_pace& p = pace_of(server);
        const std::uint64_t before = p.spacing();
        p.unreachable(started_usec, now_usec, cut_short);
        // Only a changed spacing is logged, so repeated failures at the same interval stay quiet.
        if (p.state() == ins_pace_state::away && p.spacing() != before) interval = p.spacing();
    }
    if (interval > 0)
        UTL_log(UTL_LOG_INFO, "INS",
                "Server %s cannot be reached; it is asked again one request at a time, %.0f seconds apart.",
                server.c_str(), static_cast<double>(interval) / 1e6);
}

// Only asks; the probe itself still has to take its place through try_take_place().
bool ins_host_connections::probe_due(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const ins_server_pace& p = pace_of(server);
    return p.state() == ins_pace_state::away && p.may_start(now_usec);
}

ins_pace_state ins_host_connections::pace_state(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return pace_of(server).state();
}

ins_asked_wait ins_host_connections::asked_wait(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return pace_of(server).asked_wait(now_usec);
}

// m_held counts places across all servers, so one request to any of them is enough.
bool ins_host_connections::transferring() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held > 0;
}

// With 8 readers, a server limited to 3 places gives 3 and one without a limit gives 8.
int ins_host_connections::places(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const ins_server_pace& pace = pace_of(server);
    const int all = std::max(1, m_readers);
    return pace.places() > 0 ? std::min(all, pace.places()) : all;
}

int ins_host_connections::readers_waiting() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting;
}

std::uint64_t ins_host_connections::pace_usec(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const ins_server_pace& p = pace_of(server);
    // While a server is away its spacing is the time between probes, not a pace for transfers, so
    // 0 is returned.
    return p.state() == ins_pace_state::away ? 0 : p.spacing();
}

bool ins_host_connections::keeps_turning_away(std::uint64_t now_usec, const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return pace_of(server).keeps_refusing(now_usec);
}

std::string INS_host_key(const std::string& host)
{
    std::string key = host;
    // The parameter is an unsigned char because tolower() is undefined for negative values, which
    // a plain char above 127 can have. Only the case changes: "Mirror-A" and "mirror-a" get one
    // key.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
