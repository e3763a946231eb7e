// Sections: servers and their scripts; readers; the run; what a run must keep; random scripts;
// the cases that once went wrong.
//
// The pace of listed servers against simulated servers in simulated time. Each server follows a
// script of shapes (serving, a steady share of refusals, a rate limit, a quota, a limit of
// connections, a maintenance with or without Retry-After, an outage, silence); readers take units
// from one queue and ask their server as its pace and their own streak allow. Every run must keep:
//   (a) once a server serves every request, the run's rate from it is back to 80 % of its free
//       rate within 10 s;
//   (b) at a server that refuses everything, no reader asks more than 5 times in any second, and
//       all its readers together no more than 20 times a second after the first second;
//   (c) the run takes at most 1.5 times what its servers allow, plus their episodes, plus 10 s (an
//       episode, a quota spent included, lasts until a client that keeps (b) may ask again: an
//       eighth of its length longer, 4 s at most);
//   (e) a wait a server asked for is kept by every request to it.
// Thousands of random seeds run; a seed that breaks one is printed, to be run alone with
// TALVOR_PACE_SEED=N (TALVOR_PACE_SEEDS=N runs that many; TALVOR_PACE_TRACE=MS prints each server's
// state every MS milliseconds of simulated time).
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace sim {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;
// The pace's clock reads the simulated time plus this: a transfer clock never reads 0, which the
// pace takes for "before our first request".
constexpr std::uint64_t k_origin = 1000 * k_s;

// =================================================================================================
// Servers and their scripts
// =================================================================================================
enum class shape { serving, share, rate, quota, connections, maintenance, asking, outage, silence };

const char* shape_name(shape s)
{
    switch (s) {
    case shape::serving: return "serving";
    case shape::share: return "share";
    case shape::rate: return "rate";
    case shape::quota: return "quota";
    case shape::connections: return "connections";
    case shape::maintenance: return "maintenance";
    case shape::asking: return "asking";
    case shape::outage: return "outage";
    case shape::silence: return "silence";
    }
    return "?";
}

// Refuses everything while it lasts.
bool is_episode(shape s)
{
    return s == shape::maintenance || s == shape::asking || s == shape::outage || s == shape::silence;
}

// Refuses everything for a while: an episode, or a quota once spent.
bool refuses_for_a_while(shape s) { return is_episode(s) || s == shape::quota; }

struct phase {
    std::uint64_t until = UINT64_MAX;  // on the simulated clock
    shape kind = shape::serving;
    // share: every n-th request refused; rate: requests a second; quota: units a period;
    // connections: at once; asking: the Retry-After, seconds.
    double value = 0;
    std::uint64_t period = 10 * k_s;  // quota
};

struct sim_server {
    std::vector<phase> script;
    std::uint64_t answer_usec = k_ms;      // until a refusal, or a unit's first bytes
    std::uint64_t unit_usec = k_ms;        // from the first bytes to the unit's end
    std::uint64_t silence_usec = 3 * k_s;  // until a silent server's request gives up
    int readers = 1;

    ins_server_pace pace{1};
    // The server's own state.
    std::uint64_t requests = 0;
    std::uint64_t last_accept = 0;
    bool accepted_any = false;
    std::uint64_t quota_period = UINT64_MAX;
    int quota_used = 0;
    int serving_now = 0;
    std::uint64_t next_tick = UINT64_MAX;

    const phase& at(std::uint64_t t) const
    {
        for (const phase& p : script)
            if (t < p.until) return p;
        return script.back();
    }
    std::uint64_t free_round() const { return answer_usec + unit_usec; }
};

enum class answer { accept, refuse, ask, unreachable };

// What the server answers a request that reaches it at t.
answer decide(sim_server& s, std::uint64_t t, double& asked)
{
    const phase& p = s.at(t);
    ++s.requests;
    bool ok = true;
    switch (p.kind) {
    case shape::serving: break;
    case shape::share: ok = s.requests % static_cast<std::uint64_t>(p.value) != 0; break;
    case shape::rate: ok = !s.accepted_any || t - s.last_accept >= static_cast<std::uint64_t>(1e6 / p.value); break;
    case shape::quota: {
        const std::uint64_t period = t / p.period;
        if (period != s.quota_period) {
            s.quota_period = period;
            s.quota_used = 0;
        }
        ok = s.quota_used < static_cast<int>(p.value);
        if (ok) ++s.quota_used;
        break;
    }
    case shape::connections: ok = s.serving_now < static_cast<int>(p.value); break;
    case shape::maintenance: ok = false; break;
    case shape::asking: asked = p.value; return answer::ask;
    case shape::outage:
    case shape::silence: return answer::unreachable;
    }
    if (!ok) return answer::refuse;
    s.accepted_any = true;
    s.last_accept = t;
    return answer::accept;
}

// How many units a second the server lets a client with its readers have in a phase.
double allowed_rate(const sim_server& s, const phase& p)
{
    const double free = s.readers * 1e6 / static_cast<double>(s.free_round());
    switch (p.kind) {
    case shape::serving: return free;
    case shape::share: {
        const double n = p.value;
        return s.readers * 1e6 * (n - 1) /
               ((n - 1) * static_cast<double>(s.free_round()) + static_cast<double>(s.answer_usec));
    }
    case shape::rate: return std::min(free, p.value);
    case shape::quota: return std::min(free, p.value * 1e6 / static_cast<double>(p.period));
    case shape::connections: return std::min(free, p.value * 1e6 / static_cast<double>(s.free_round()));
    default: return 0;
    }
}

// =================================================================================================
// Readers
// =================================================================================================
struct sim_request {
    int reader = 0;
    std::uint64_t started = 0;
    answer what = answer::accept;
    double asked = 0;
    bool arrived = false;
};

struct sim_reader {
    int server = 0;
    bool busy = false;
    ins_reader_streak streak;
    // Its last requests: start and whether refused.
    std::deque<std::pair<std::uint64_t, bool>> history;
};

struct event {
    std::uint64_t at;
    std::uint64_t order;
    int kind;  // 0: answer, 1: unit end, 2: tick of a server
    int id;    // request or server
    bool operator>(const event& o) const { return at != o.at ? at > o.at : order > o.order; }
};

struct start_record {
    std::uint64_t at;
    int reader;
    bool refused;
    bool accepted;
    std::uint64_t answered_at;
    double asked = 0;  // the wait it asked for, seconds
};

// =================================================================================================
// The run
// =================================================================================================
struct simulation {
    std::vector<sim_server> servers;
    std::vector<sim_reader> readers;
    int units = 0;

    std::uint64_t now = 0;
    int queued = 0;
    int done = 0;
    std::uint64_t order = 0;
    std::priority_queue<event, std::vector<event>, std::greater<event>> events;
    std::vector<sim_request> requests;
    std::vector<std::vector<start_record>> starts;                     // per server
    std::vector<std::pair<std::uint64_t, std::uint64_t>> queue_empty;  // spans with no unit queued
    std::uint64_t empty_since = UINT64_MAX;
    std::vector<std::string> broken;
    std::uint64_t end_time = 0;

    void push(std::uint64_t at, int kind, int id) { events.push({at, order++, kind, id}); }

    void set_queued(int n)
    {
        if (queued > 0 && n == 0) empty_since = now;
        if (queued == 0 && n > 0 && empty_since != UINT64_MAX) {
            queue_empty.emplace_back(empty_since, now);
            empty_since = UINT64_MAX;
        }
        queued = n;
    }

    void schedule_tick(int s, std::uint64_t at)
    {
        sim_server& server = servers[static_cast<std::size_t>(s)];
        at = std::max(at, now + 1);
        if (server.next_tick <= at && server.next_tick > now) return;
        server.next_tick = at;
        push(at, 2, s);
    }

    // Every idle reader of the server starts what its pace allows now.
    void dispatch(int s)
    {
        sim_server& server = servers[static_cast<std::size_t>(s)];
        server.pace.time_passes(now + k_origin);
        std::uint64_t wake = UINT64_MAX;
        for (std::size_t r = 0; r < readers.size(); ++r) {
            sim_reader& reader = readers[r];
            if (reader.server != s || reader.busy) continue;
            if (queued == 0) break;
            const std::uint64_t own = reader.streak.ready_at() - std::min(reader.streak.ready_at(), k_origin);
            if (own > now) {
                wake = std::min(wake, own);
                continue;
            }
            if (server.pace.in_flight() >= server.readers) break;
            if (!server.pace.may_start(now + k_origin)) {
                if (!(server.pace.one_at_a_time() && server.pace.in_flight() > 0))
                    wake = std::min(wake, server.pace.ready_at() - std::min(server.pace.ready_at(), k_origin));
                break;
            }
            start(static_cast<int>(r));
        }
        // The real readers look again at least every 100 ms.
        if (queued > 0) schedule_tick(s, std::min(wake, now + 100 * k_ms));
    }

    void start(int r)
    {
        sim_reader& reader = readers[static_cast<std::size_t>(r)];
        sim_server& server = servers[static_cast<std::size_t>(reader.server)];
        set_queued(queued - 1);
        reader.busy = true;
        reader.streak.started(now + k_origin);
        server.pace.start(now + k_origin);
        sim_request q;
        q.reader = r;
        q.started = now;
        q.what = decide(server, now, q.asked);
        if (q.what == answer::accept) ++server.serving_now;
        const std::uint64_t after = q.what == answer::unreachable && server.at(now).kind == shape::silence
                                        ? server.silence_usec
                                        : server.answer_usec;
        requests.push_back(q);
        starts[static_cast<std::size_t>(reader.server)].push_back({now, r, q.what != answer::accept,
                                                                   q.what == answer::accept, now + after,
                                                                   q.what == answer::ask ? q.asked : 0});
        push(now + after, 0, static_cast<int>(requests.size() - 1));
    }

    void note_history(sim_reader& reader, std::uint64_t started, bool refused)
    {
        reader.history.emplace_back(started, refused);
        if (reader.history.size() > 6) reader.history.pop_front();
        if (reader.history.size() == 6 &&
            std::all_of(reader.history.begin(), reader.history.end(), [](const auto& h) { return h.second; }) &&
            reader.history.back().first - reader.history.front().first <= k_s) {
            std::ostringstream out;
            out << "(b) a reader asked a refusing server 6 times within a second, from t="
                << reader.history.front().first;
            broken.push_back(out.str());
        }
    }

    void on_answer(int id)
    {
        sim_request& q = requests[static_cast<std::size_t>(id)];
        sim_reader& reader = readers[static_cast<std::size_t>(q.reader)];
        const int s = reader.server;
        sim_server& server = servers[static_cast<std::size_t>(s)];
        if (q.what == answer::accept) {
            server.pace.answered(q.started + k_origin, now + k_origin);
            q.arrived = true;
            push(now + server.unit_usec, 1, id);
            note_history(reader, q.started, false);
            reader.streak.answered(false);
            dispatch(s);
            return;
        }
        server.pace.end();
        reader.busy = false;
        reader.streak.answered(true);
        note_history(reader, q.started, true);
        if (q.what == answer::refuse) server.pace.refused(q.started + k_origin, now + k_origin);
        else if (q.what == answer::ask) server.pace.refused_asking(q.asked, q.started + k_origin, now + k_origin);
        else server.pace.unreachable(q.started + k_origin, now + k_origin);
        set_queued(queued + 1);
        for (int other = 0; other < static_cast<int>(servers.size()); ++other) dispatch(other);
    }

    void on_unit_end(int id)
    {
        sim_request& q = requests[static_cast<std::size_t>(id)];
        sim_reader& reader = readers[static_cast<std::size_t>(q.reader)];
        sim_server& server = servers[static_cast<std::size_t>(reader.server)];
        --server.serving_now;
        server.pace.end();
        server.pace.served(q.started + k_origin);
        reader.busy = false;
        ++done;
        dispatch(reader.server);
    }

    void run(std::uint64_t limit)
    {
        starts.assign(servers.size(), {});
        set_queued(units);
        for (int s = 0; s < static_cast<int>(servers.size()); ++s) dispatch(s);
        const bool trace = std::getenv("TALVOR_PACE_TRACE") != nullptr;
        const std::uint64_t step = trace ? std::strtoull(std::getenv("TALVOR_PACE_TRACE"), nullptr, 10) * k_ms : k_s;
        std::uint64_t traced = 0;
        while (done < units && !events.empty()) {
            const event e = events.top();
            events.pop();
            now = e.at;
            if (trace && now >= traced + step) {
                traced = now - now % step;
                for (std::size_t s = 0; s < servers.size(); ++s) {
                    const ins_server_pace& p = servers[s].pace;
                    std::printf("t=%llu s%zu %s spacing=%llu in_flight=%d queued=%d done=%d\n",
                                static_cast<unsigned long long>(now / k_ms), s, INS_pace_state_name(p.state()),
                                static_cast<unsigned long long>(p.spacing()), p.in_flight(), queued, done);
                }
            }
            if (now > limit) break;
            switch (e.kind) {
            case 0: on_answer(e.id); break;
            case 1: on_unit_end(e.id); break;
            default:
                if (servers[static_cast<std::size_t>(e.id)].next_tick == now) {
                    servers[static_cast<std::size_t>(e.id)].next_tick = UINT64_MAX;
                    dispatch(e.id);
                }
            }
        }
        end_time = now;
        if (empty_since != UINT64_MAX) queue_empty.emplace_back(empty_since, now);
        if (done < units) broken.push_back("the run did not end within " + std::to_string(limit / k_s) + " s");
    }

    // =============================================================================================
    // What a run must keep
    // =============================================================================================
    bool queue_empty_within(std::uint64_t from, std::uint64_t to) const
    {
        for (const auto& [a, b] : queue_empty)
            if (a < to && b > from) return true;
        return false;
    }

    void check_recovery()
    {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const sim_server& server = servers[s];
            std::uint64_t from = 0;
            for (std::size_t i = 0; i < server.script.size(); ++i) {
                const phase& p = server.script[i];
                const std::uint64_t begins = from;
                from = p.until;
                if (i == 0 || p.kind != shape::serving) continue;
                // A wait it asked for, which ran into this phase, is kept to its end.
                std::uint64_t serves_from = begins;
                for (const start_record& st : starts[s])
                    if (st.asked > 0 && st.at < begins)
                        serves_from = std::max(serves_from,
                                               st.answered_at + static_cast<std::uint64_t>(st.asked * 1e6));
                // Four seconds of the rate, ten seconds after the server began to serve everything.
                // Readers that began together end together: a round of them may fall either side
                // of the window's end.
                const std::uint64_t a = serves_from + 10 * k_s, b = a + 4 * k_s;
                if (p.until < b || end_time < b || queue_empty_within(a, b)) continue;
                int accepted = 0;
                for (const start_record& st : starts[s])
                    if (st.at >= a && st.at < b && st.accepted) ++accepted;
                const double free = 4.0 * server.readers * 1e6 / static_cast<double>(server.free_round());
                if (accepted < 0.8 * free - server.readers) {
                    std::ostringstream out;
                    out << "(a) server " << s << " started " << accepted << " units in [" << a / k_ms << ", "
                        << b / k_ms << ") ms where it serves " << free;
                    broken.push_back(out.str());
                }
            }
        }
    }

    void check_bursts()
    {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const std::vector<start_record>& st = starts[s];
            // Stretches of requests (in the order they started) that were all refused.
            std::size_t i = 0;
            while (i < st.size()) {
                if (!st[i].refused) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < st.size() && st[j].refused) ++j;
                // Answers of requests asked before the stretch come in its first moments.
                const std::uint64_t first_second_ends = st[i].answered_at + k_s;
                for (std::size_t k = i, m = i; k < j; ++k) {
                    if (st[k].at < first_second_ends) continue;
                    if (m < k) m = k;
                    while (m < j && st[m].at <= st[k].at + k_s) ++m;
                    if (m - k > 20) {
                        std::ostringstream out;
                        out << "(b) server " << s << " was asked " << (m - k)
                            << " times in the second from t=" << st[k].at / k_ms << " ms while it refused everything";
                        broken.push_back(out.str());
                        break;
                    }
                }
                i = j;
            }
        }
    }

    void check_asked_waits()
    {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            for (const start_record& a : starts[s]) {
                if (!a.refused) continue;
                const phase& p = servers[s].at(a.at);
                if (p.kind != shape::asking) continue;
                const std::uint64_t until = a.answered_at + static_cast<std::uint64_t>(p.value * 1e6);
                for (const start_record& b : starts[s])
                    if (b.at > a.answered_at && b.at < until) {
                        std::ostringstream out;
                        out << "(e) server " << s << " was asked at t=" << b.at / k_ms
                            << " ms within the wait it asked at t=" << a.answered_at / k_ms << " ms";
                        broken.push_back(out.str());
                        return;
                    }
            }
        }
    }

    // A client cannot know that an episode ended before it asks again, and at a server that has
    // refused for long it asks seldom (an eighth of the time it refused, up to 4 s): the episode
    // lasts that much longer for any client that keeps the bounds on bursts.
    static std::uint64_t discovery(const sim_server& s, const phase& episode)
    {
        std::uint64_t from = 0;
        for (const phase& q : s.script) {
            if (&q == &episode) break;
            from = q.until;
        }
        // A quota refuses everything for up to its period once it is spent.
        const std::uint64_t refused = episode.kind == shape::quota ? std::min(episode.period, episode.until - from)
                                                                   : episode.until - from;
        return std::min<std::uint64_t>(4 * k_s, refused / 8) + s.answer_usec;
    }
    // Until when the server is still being found again at t (t itself when it is not).
    static std::uint64_t found_again(const sim_server& s, std::uint64_t t)
    {
        for (const phase& q : s.script)
            if (refuses_for_a_while(q.kind) && q.until != UINT64_MAX && t >= q.until && t < q.until + discovery(s, q))
                return q.until + discovery(s, q);
        return t;
    }

    // What the servers allow: every unit at the sum of their rates, phase by phase.
    double allowed_seconds() const
    {
        double left = units;
        std::uint64_t t = 0;
        for (int step = 0; step < 1000 && left > 0; ++step) {
            std::uint64_t next = UINT64_MAX;
            double rate = 0;
            for (const sim_server& s : servers) {
                const phase& p = s.at(t);
                const std::uint64_t found = found_again(s, t);
                if (found > t) {
                    next = std::min(next, found);
                    continue;
                }
                rate += allowed_rate(s, p);
                next = std::min(next, p.until > t ? p.until : UINT64_MAX);
                for (const phase& q : s.script)
                    if (refuses_for_a_while(q.kind) && q.until > t && q.until != UINT64_MAX)
                        next = std::min(next, q.until + discovery(s, q));
            }
            const double span = next == UINT64_MAX ? 1e18 : static_cast<double>(next - t) / 1e6;
            if (rate * span >= left) return static_cast<double>(t) / 1e6 + left / rate;
            left -= rate * span;
            t = next;
        }
        return 1e18;
    }

    double episode_seconds() const
    {
        double sum = 0;
        for (const sim_server& s : servers) {
            std::uint64_t from = 0;
            for (const phase& p : s.script) {
                if (is_episode(p.kind))
                    sum += static_cast<double>(std::min(p.until, end_time) - std::min(from, end_time)) / 1e6;
                from = p.until;
            }
        }
        return sum;
    }

    void check_time()
    {
        const double took = static_cast<double>(end_time) / 1e6;
        const double bound = 1.5 * allowed_seconds() + episode_seconds() + 10;
        if (took > bound) {
            std::ostringstream out;
            out << "(c) the run took " << took << " s where its servers allow " << allowed_seconds()
                << " s with episodes of " << episode_seconds() << " s";
            broken.push_back(out.str());
        }
    }

    std::string describe() const
    {
        std::ostringstream out;
        out << units << " units;";
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const sim_server& server = servers[s];
            out << " server " << s << " (" << server.readers << " readers, answer " << server.answer_usec / k_ms
                << " ms, unit " << server.unit_usec / k_ms << " ms):";
            std::uint64_t from = 0;
            for (const phase& p : server.script) {
                out << " " << shape_name(p.kind) << "(" << p.value;
                if (p.kind == shape::quota) out << " per " << p.period / k_s << " s";
                out << ") " << from / k_ms << "..";
                if (p.until != UINT64_MAX) out << p.until / k_ms;
                from = p.until;
            }
            out << ";";
        }
        return out.str();
    }
};

// Runs a simulation and returns what it broke, each with the run's description.
std::vector<std::string> run_and_check(simulation& sim)
{
    sim.run(3600 * k_s);
    if (sim.broken.empty()) {
        sim.check_recovery();
        sim.check_bursts();
        sim.check_asked_waits();
        sim.check_time();
    }
    return sim.broken;
}

// =================================================================================================
// Random scripts
// =================================================================================================
simulation random_simulation(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    simulation sim;
    const int server_count = pick(1, 3);
    int readers_left = pick(server_count, 96);
    sim.units = pick(50, 1500);
    for (int s = 0; s < server_count; ++s) {
        sim_server server;
        server.pace = ins_server_pace(static_cast<std::uint32_t>(seed * 7 + static_cast<std::uint32_t>(s) + 1));
        server.readers = s == server_count - 1 ? readers_left
                                               : pick(1, std::max(1, readers_left - (server_count - s - 1)));
        readers_left -= server.readers;
        server.answer_usec = static_cast<std::uint64_t>(pick(1, 80)) * k_ms;
        server.unit_usec = static_cast<std::uint64_t>(pick(1, 500)) * k_ms;
        server.silence_usec = static_cast<std::uint64_t>(pick(2, 10)) * k_s;
        const int phases = pick(1, 4);
        std::uint64_t t = 0;
        for (int i = 0; i < phases; ++i) {
            phase p;
            p.kind = static_cast<shape>(pick(0, 8));
            switch (p.kind) {
            case shape::share: p.value = pick(2, 5); break;
            case shape::rate: p.value = pick(1, 200); break;
            case shape::quota:
                p.period = static_cast<std::uint64_t>(pick(10, 60)) * k_s;
                p.value = pick(5, 300);
                break;
            case shape::connections: p.value = pick(1, 16); break;
            case shape::asking: p.value = pick(1, 60); break;
            default: break;
            }
            const std::uint64_t length = static_cast<std::uint64_t>(is_episode(p.kind) ? pick(1, 60) : pick(5, 120)) *
                                         k_s;
            t += length;
            p.until = t;
            if (p.kind == shape::asking) p.until = t = t - length + static_cast<std::uint64_t>(p.value) * k_s;
            server.script.push_back(p);
        }
        // The last shape holds for good, and one that lets units through.
        phase last;
        last.kind = static_cast<shape>(pick(0, 4));
        switch (last.kind) {
        case shape::share: last.value = pick(2, 5); break;
        case shape::rate: last.value = pick(2, 200); break;
        case shape::quota:
            last.period = static_cast<std::uint64_t>(pick(10, 60)) * k_s;
            last.value = pick(20, 300);
            break;
        case shape::connections: last.value = pick(1, 16); break;
        default: break;
        }
        server.script.push_back(last);
        sim.servers.push_back(std::move(server));
    }
    for (int s = 0; s < server_count; ++s)
        for (int r = 0; r < sim.servers[static_cast<std::size_t>(s)].readers; ++r) {
            sim_reader reader;
            reader.server = s;
            sim.readers.push_back(reader);
        }
    return sim;
}

TEST(pace_simulation, every_random_script_of_servers_keeps_the_bounds)
{
    int seeds = 2000;
    std::uint32_t first = 1;
    if (const char* one = std::getenv("TALVOR_PACE_SEED")) {
        first = static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10));
        seeds = 1;
    } else if (const char* many = std::getenv("TALVOR_PACE_SEEDS")) {
        seeds = std::atoi(many);
    }
    int failed = 0;
    for (std::uint32_t seed = first; seed < first + static_cast<std::uint32_t>(seeds); ++seed) {
        simulation sim = random_simulation(seed);
        const std::vector<std::string> broken = run_and_check(sim);
        if (broken.empty()) continue;
        ++failed;
        if (failed <= 20) ADD_FAILURE() << "seed " << seed << ": " << broken.front() << "\n  " << sim.describe();
    }
    EXPECT_EQ(failed, 0) << "of " << seeds << " seeds";
}


// =================================================================================================
// The cases that once went wrong
// =================================================================================================
phase for_seconds(std::uint64_t& t, double seconds, shape kind, double value = 0)
{
    phase p;
    p.kind = kind;
    p.value = value;
    t += static_cast<std::uint64_t>(seconds * 1e6);
    p.until = t;
    return p;
}

simulation one_server(int units, int readers, std::vector<phase> script, std::uint64_t answer_usec = 20 * k_ms,
                      std::uint64_t unit_usec = 20 * k_ms)
{
    simulation sim;
    sim.units = units;
    sim_server server;
    server.readers = readers;
    server.answer_usec = answer_usec;
    server.unit_usec = unit_usec;
    server.script = std::move(script);
    sim.servers.push_back(std::move(server));
    for (int r = 0; r < readers; ++r) sim.readers.push_back(sim_reader{});
    return sim;
}

TEST(pace_simulation, a_share_then_an_episode_leaves_no_pace_that_outlives_it)
{
    struct row {
        const char* name;
        int units;
        double share_seconds, share, episode_seconds;
        double after;  // the share after the episode, 0: none
    };
    const row rows[] = {
        {"every second unit refused for 10 s, every unit for 25 s, then all served", 1000, 10, 2, 25, 0},
        {"every third unit refused, every unit for 30 s, then every third again", 1500, 10, 3, 30, 3},
    };
    for (const row& r : rows) {
        std::uint64_t t = 0;
        std::vector<phase> script;
        script.push_back(for_seconds(t, r.share_seconds, shape::share, r.share));
        script.push_back(for_seconds(t, r.episode_seconds, shape::maintenance));
        phase last;
        last.kind = r.after > 0 ? shape::share : shape::serving;
        last.value = r.after;
        script.push_back(last);
        simulation sim = one_server(r.units, 48, script);
        const std::vector<std::string> broken = run_and_check(sim);
        EXPECT_TRUE(broken.empty()) << r.name << ": " << broken.front();
    }
}

TEST(pace_simulation, a_maintenance_that_asks_for_its_length_is_waited_out_once_and_then_free)
{
    // 200 units, 8 readers at 40 ms a unit: a second's work where nothing limits.
    for (const double w : {10.0, 30.0, 60.0, 120.0}) {
        std::uint64_t t = 0;
        std::vector<phase> script;
        script.push_back(for_seconds(t, 0.2, shape::serving));
        script.push_back(for_seconds(t, w, shape::asking, w));
        script.push_back(phase{});
        simulation sim = one_server(200, 8, script);
        const std::vector<std::string> broken = run_and_check(sim);
        EXPECT_TRUE(broken.empty()) << "W = " << w << ": " << broken.front();
        EXPECT_LT(static_cast<double>(sim.end_time) / 1e6, 0.2 + w + 4) << "W = " << w;
    }
}

TEST(pace_simulation, a_server_that_turns_to_refusing_everything_gets_no_burst_from_a_reader)
{
    // Units served one after another, the narrowest spacing its rate allows, then every request
    // refused: the reader's first second of refusals holds five requests at most.
    for (const double rate : {5.0, 50.0, 500.0}) {
        std::uint64_t t = 0;
        std::vector<phase> script;
        script.push_back(for_seconds(t, 5, shape::rate, rate));
        script.push_back(for_seconds(t, 20, shape::maintenance));
        script.push_back(phase{});
        simulation sim = one_server(static_cast<int>(rate * 5) + 100, 1, script, k_ms, k_ms);
        const std::vector<std::string> broken = run_and_check(sim);
        EXPECT_TRUE(broken.empty()) << "rate " << rate << ": " << broken.front();
    }
}

}  // namespace sim
}  // namespace
