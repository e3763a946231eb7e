/*
 * Each look works from a snapshot of the servers and answers with indices into that span, so the
 * caller must keep its order until it has acted on them. One decision never both hands back and
 * probes. The only state kept between looks is the time of the last early try.
 */
#include "app/Installer-f/ins_tasks/INS_probe_poll.h"

#include <algorithm>

ins_asked_wait INS_longer_wait(const ins_asked_wait& a, const ins_asked_wait& b)
{
    return b.until_usec > a.until_usec ? b : a;
}

ins_asked_wait INS_first_server_asked(std::span<const ins_poll_server> servers, std::uint64_t now_usec)
{
    // An until_usec of 0 doubles as "none found yet", so the first wait still running is taken
    // whatever its length.
    ins_asked_wait first{};
    for (const ins_poll_server& server : servers)
        if (server.asked.until_usec > now_usec && (first.until_usec == 0 || server.asked.until_usec < first.until_usec))
            first = server.asked;
    return first;
}

ins_asked_wait INS_every_server_asked(std::span<const ins_poll_server> servers)
{
    if (servers.empty()) return {};
    // Starts as the widest span and narrows to the overlap: waits of 10 to 50 and 20 to 40 give 20
    // to 40.
    ins_asked_wait all{0, UINT64_MAX};
    for (const ins_poll_server& server : servers) {
        // No clock is read here, so a wait already over must come in as 0.
        if (server.asked.until_usec == 0 || server.transferring) return {};
        all.from_usec = std::max(all.from_usec, server.asked.from_usec);
        all.until_usec = std::min(all.until_usec, server.asked.until_usec);
    }
    return all;
}

ins_probe_poll::decision ins_probe_poll::look(std::span<const ins_poll_server> servers, bool all_out,
                                              std::size_t queued, std::uint64_t now_usec)
{
    decision out;
    if (servers.empty()) return out;
    const bool every_benched = std::all_of(servers.begin(), servers.end(),
                                           [](const ins_poll_server& s) { return s.benched; });
    // With every server benched nobody else can serve the last units, so probes go on.
    const bool none_left = all_out && queued == 0 && !every_benched;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const ins_poll_server& server = servers[i];
        if (!server.benched) continue;
        if (none_left) {
            out.hand_back.push_back(static_cast<int>(i));
            continue;
        }
        // Inside a wait the server asked for, whether its bench or its pace holds it, no probe goes.
        if (server.asked.until_usec != 0) continue;
        if (server.probe_due) out.probe.push_back(static_cast<int>(i));
    }
    if (!every_benched || (m_last_early_probe != 0 && now_usec - m_last_early_probe < k_early_probe_usec)) return out;
    // Set before a server is chosen: a look that finds none eligible uses up the interval too.
    m_last_early_probe = now_usec;
    // A server out of reach is probed as its pace says, never early.
    const ins_poll_server* soonest = nullptr;
    for (const ins_poll_server& server : servers)
        if (server.asked.until_usec == 0 && !server.away &&
            (!soonest || server.bench_seconds_left < soonest->bench_seconds_left))
            soonest = &server;
    if (soonest) {
        const int i = static_cast<int>(soonest - servers.data());
        // The loop above may have listed it already.
        if (std::find(out.probe.begin(), out.probe.end(), i) == out.probe.end()) out.probe.push_back(i);
    }
    return out;
}
