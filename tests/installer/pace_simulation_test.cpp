// Sections: servers and their scripts; readers; the run; what a run must keep; random scripts;
// the cases that once went wrong; the fetch of the server list and the directory (its pace and
// give-up, ins_fetch_pace, against the same scripts).
//
// The hosts of listed servers (ins_host_connections: each server's pace, places and the judging of
// its answers), their gates' benches (ins_server_bench) and the give-up of a run nobody watches
// (INS_give_up_clock) against simulated servers in simulated time. Each server follows a script of
// shapes (serving, a steady share of refusals, every n-th or at random, a rate limit, a quota, a
// limit of connections, each refusing with an answer, with an answer that asks a wait, or by
// dropping the connection; a maintenance with or without Retry-After, an outage, silence);
// several listed servers may share one host. Readers take units from one queue and call their
// host and their bench exactly as the program's readers do (look, the streak, the bench's pause,
// try_take_place, receiving, release_place, turned_away, out_of_reach, failed, asked, served),
// and the runner's poll (ins_probe_poll, fed what the runner gathers) allows probes and hands a
// probe's unit back once none is left to take, then looks at the give-up. Every run must keep:
//   (a) once a server serves every request, the run's rate from it is back to 80 % of its free
//       rate within 10 s, and into a share or a steady limit to 80 % of the rate the phase allows;
//       after an outage, counted from its first answered probe;
//   (b) at a server that refuses everything, no reader asks more than 5 times in any second (past
//       the run of refusals that the share its last answers refused gives by chance once in 4,096
//       requests, at most 12: a share refused at random is no server that refuses everything),
//       and all its readers together no more than 20 times a second after the first second;
//   (c) the run takes at most 1.5 times what its servers allow, plus 10 s, where an episode counts
//       once, as time at zero rate (and the time a client that keeps (b) and probes as it should
//       needs to find its end: past a silence, its requests' time-out and a probe; past a phase
//       that asks waits, the last wait it asked), and a steady limit at its rate, after two of its waits where its
//       refusals ask one (its first refusal, and the step past its rate that finds it); where the
//       servers' shapes change with time, the bound is no less than the time a client that gets
//       two thirds of what each phase allows takes (such a client meets an episode after a limit
//       that one at the limit's full rate would have missed);
//   (d) a server's limit never takes another's places: a reader of a free server finds a place
//       while its server's readers hold fewer than their number (or than a limit of connections
//       its own pace found);
//   (e) a wait a server asked for is kept by every request to it, and ends when the longest ask
//       ends; the give-up never ends a run within its time of a unit, and ends a run that gets no
//       unit within its time plus one asked wait;
//   (h) (on request, see k_check_refusals) at a server that holds a steady rate, quota or limit of
//       connections, after its first 10 s, refused requests are at most as many as accepted ones
//       (a quota's by whole turns).
// Thousands of random seeds run; a seed that breaks one is printed, to be run alone with
// TALVOR_PACE_SEED=N (TALVOR_PACE_SEEDS=N runs that many from TALVOR_PACE_FIRST_SEED;
// TALVOR_PACE_TRACE=MS prints each server's state every MS milliseconds of simulated time).
#include "app/Installer-f/ins_tasks/INS_fetch_pace.h"
#include "app/Installer-f/ins_tasks/INS_give_up_clock.h"
#include "app/Installer-f/ins_tasks/INS_host_connections.h"
#include "app/Installer-f/ins_tasks/INS_probe_poll.h"
#include "app/Installer-f/ins_tasks/INS_server_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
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
// A real reader that may not start yet looks again at least this often.
constexpr std::uint64_t k_look_again_usec = 100 * k_ms;
// The runner polls its servers (probes, hand-backs, the give-up) this often.
constexpr std::uint64_t k_poll_usec = 50 * k_ms;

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
bool is_steady_limit(shape s) { return s == shape::rate || s == shape::quota || s == shape::connections; }
// The phases into which (a) is checked: all but episodes (a wait asked into a limit, its first
// waits, or an outage before it move where it is counted from; see check_recovery). A fixed case may
// check a free phase only.
bool recovery_into(shape s, bool into_limits) { return s == shape::serving || (into_limits && !is_episode(s)); }

struct phase {
    std::uint64_t until = UINT64_MAX;  // on the simulated clock
    shape kind = shape::serving;
    // share: every n-th request refused; rate: requests a second; quota: units a period;
    // connections: at once; asking: the Retry-After, seconds.
    double value = 0;
    // share: one in n refused at random, as a balancer that sends a share of its clients to a
    // node that refuses, rather than every n-th.
    bool at_random = false;
    std::uint64_t period = 10 * k_s;  // quota
    // How a limit refuses: with a Retry-After of this many seconds (0: none), or by dropping the
    // connection.
    double asks = 0;
    bool drops = false;
};

struct sim_server {
    std::vector<phase> script;
    std::uint64_t answer_usec = k_ms;      // until a refusal, or a unit's first bytes
    std::uint64_t unit_usec = k_ms;        // from the first bytes to the unit's end
    std::uint64_t silence_usec = 3 * k_s;  // until a silent server's request gives up
    // Up to how much later than it began a request reaches the server (a loaded client, a link's
    // queues), whose clock counts whole milliseconds; 0: at once, to the microsecond.
    std::uint64_t late_usec = 0;
    // How much later a request on a new connection reaches the server, and its answer comes, than
    // one on a connection kept open (a link's handshake); a reader's connection is new after a
    // connection dropped or a second idle.
    std::uint64_t set_up_usec = 0;
    int readers = 1;
    int host = 0;
    std::string name;  // its base URL

    // The server's own state.
    std::uint64_t requests = 0;
    std::uint64_t last_accept = 0;
    bool accepted_any = false;
    std::uint64_t quota_period = UINT64_MAX;
    int quota_used = 0;
    int serving_now = 0;
    int held = 0;  // our places at it, as the simulation counts them
    std::uint64_t next_tick = UINT64_MAX;
    std::mt19937 dice{7};  // a share at random
    std::mt19937 lateness{11};
    // Its gate's bench, fed as the readers feed it.
    ins_server_bench bench;
    std::vector<int> reader_ids;

    const phase& at(std::uint64_t t) const
    {
        for (const phase& p : script)
            if (t < p.until) return p;
        return script.back();
    }
    std::uint64_t begins(const phase& p) const
    {
        std::uint64_t from = 0;
        for (const phase& q : script) {
            if (&q == &p) break;
            from = q.until;
        }
        return from;
    }
    std::uint64_t free_round() const { return answer_usec + unit_usec; }
};

// What reaches the reader: its unit; a refusal answered (with a wait asked or none); a connection
// refused or dropped; silence until the request gives up.
enum class answer { accept, refuse, drop, silent };

answer decide(sim_server& s, std::uint64_t t, double& asked)
{
    if (s.late_usec) t = (t + std::uniform_int_distribution<std::uint64_t>(0, s.late_usec)(s.lateness)) / k_ms * k_ms;
    const phase& p = s.at(t);
    ++s.requests;
    bool ok = true;
    switch (p.kind) {
    case shape::serving: break;
    case shape::share:
        ok = p.at_random ? std::uniform_int_distribution<int>(1, static_cast<int>(p.value))(s.dice) != 1
                         : s.requests % static_cast<std::uint64_t>(p.value) != 0;
        break;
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
    case shape::asking: asked = p.value; return answer::refuse;
    case shape::outage: return answer::drop;
    case shape::silence: return answer::silent;
    }
    if (!ok) {
        asked = p.asks;
        return p.drops ? answer::drop : answer::refuse;
    }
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
    case shape::connections:
        return std::min(free, std::min<double>(s.readers, p.value) * 1e6 / static_cast<double>(s.free_round()));
    default: return 0;
    }
}

// " shape(value, ...) from..until" for each phase, then ";".
void describe_script(std::ostream& out, const std::vector<phase>& script)
{
    std::uint64_t from = 0;
    for (const phase& p : script) {
        out << " " << shape_name(p.kind) << "(" << p.value;
        if (p.kind == shape::quota) out << " per " << p.period / k_s << " s";
        if (p.asks > 0) out << ", asking " << p.asks << " s";
        if (p.drops) out << ", dropping";
        if (p.at_random) out << ", at random";
        out << ") " << from / k_ms << "..";
        if (p.until != UINT64_MAX) out << p.until / k_ms;
        from = p.until;
    }
    out << ";";
}

// =================================================================================================
// Readers
// =================================================================================================
// A reader told to wait sits out at least a millisecond, as the program's readers do.
std::uint64_t pause_usec(float seconds)
{
    return seconds > 0 ? std::max<std::uint64_t>(k_ms, static_cast<std::uint64_t>(std::ceil(seconds * 1e6))) : 0;
}
struct sim_request {
    int reader = 0;
    std::uint64_t started = 0;
    int held = 0;  // places held when it took its own
    answer what = answer::accept;
    double asked = 0;
    bool handed_back = false;
    bool probing = false;    // its server sat out a bench when it began: the runner may hand it back
    bool receiving = false;  // its unit's first bytes came
    std::size_t record = 0;  // its start_record
};

struct sim_reader {
    int server = 0;
    bool busy = false;
    int request = -1;  // the request in flight, while busy
    ins_reader_streak streak;
    bool connected = false;       // its connection is open
    std::uint64_t idle_from = 0;  // since its last request ended
    // The starts of its current run of refusals, and its last 64 answers before that run (true:
    // refused).
    std::vector<std::uint64_t> run;
    std::deque<bool> answers;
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
    std::vector<std::unique_ptr<ins_host_connections>> hosts;
    int units = 0;
    // The probes' jitter of the hosts' paces, so that a seed runs again as it ran (the program draws
    // one per process).
    std::uint32_t jitter_seed = 1;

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
    // Per server: the end of the longest wait it asked, on the pace's clock.
    std::vector<std::uint64_t> asked_until;
    std::uint64_t longest_asked_usec = 0;    // the longest wait any server asked
    ins_probe_poll probes;                   // the runner's poll of benched servers
    bool check_recovery_into_limits = true;  // (a) into shares and limits too
    // The give-up of a run nobody watches (0: none), counted from the last unit that came whole.
    std::uint64_t give_up_usec = 0;
    INS_give_up_clock give_up;
    std::uint64_t progress = 0;
    bool gave_up = false;

    void push(std::uint64_t at, int kind, int id) { events.push({at, order++, kind, id}); }
    ins_host_connections& host_of(const sim_server& s) { return *hosts[static_cast<std::size_t>(s.host)]; }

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

    // Every idle reader of the server does what a real one does before its next unit: it looks at
    // its host, waits out what it is told (or its own streak), and takes a place when one is free.
    void dispatch(int s)
    {
        sim_server& server = servers[static_cast<std::size_t>(s)];
        ins_host_connections& host = host_of(server);
        const std::uint64_t clock = now + k_origin;
        std::uint64_t wake = UINT64_MAX;
        // What the host says changes only when a place is taken: each reader's look reads it then.
        ins_host_connections::outlook seen = host.look(clock, server.name);
        for (const int r : server.reader_ids) {
            // A wait the host says holds every reader: each looks again by then.
            if (queued == 0 || seen.wait_seconds > 0) {
                if (seen.wait_seconds > 0)
                    wake = std::min(wake, now + std::min(pause_usec(seen.wait_seconds), k_look_again_usec));
                break;
            }
            sim_reader& reader = readers[static_cast<std::size_t>(r)];
            if (reader.busy) continue;
            // As the reader's pause before its next unit: what its host says, its own streak, then
            // its gate's bench (which hands out a probe to the first reader that looks).
            const std::uint64_t own = reader.streak.ready_at();
            const float own_wait = own > clock ? static_cast<float>(own - clock) / 1e6f : 0.0f;
            const float held_back = std::max(seen.wait_seconds, own_wait);
            const float pause = held_back > 0 ? held_back : server.bench.pause(clock);
            if (pause > 0) {
                wake = std::min(wake, now + std::min(pause_usec(pause), k_look_again_usec));
                continue;
            }
            // Without a free place the reader waits for the host's signal: a place given back.
            if (!seen.place_free) {
                check_places(s);
                continue;
            }
            const int held = host.try_take_place(clock, server.name);
            if (held == 0) {
                // The reader sits out what its host says now, or waits for its signal.
                const float wait = host.look(clock, server.name).wait_seconds;
                if (wait > 0) wake = std::min(wake, now + pause_usec(wait));
                check_places(s);
                continue;
            }
            start(r, held);
            seen = host.look(clock, server.name);
        }
        if (queued > 0) schedule_tick(s, std::min(wake, now + k_look_again_usec));
    }

    // (d): a reader of a free server that finds no place while its server's readers hold fewer
    // places than their number lost one to another server's limit.
    void check_places(int s)
    {
        sim_server& server = servers[static_cast<std::size_t>(s)];
        ins_host_connections& host = host_of(server);
        if (host.pace_state(server.name) != ins_pace_state::free ||
            server.held >= std::min(server.readers, host.places(server.name)) ||
            server.at(now).kind != shape::serving || host.asked_wait(now + k_origin, server.name).until_usec != 0)
            return;
        std::ostringstream out;
        out << "(d) a reader of server " << s << " found no place at t=" << now / k_ms << " ms with " << server.held
            << " of its " << server.readers << " places held";
        broken.push_back(out.str());
    }

    void start(int r, int held)
    {
        sim_reader& reader = readers[static_cast<std::size_t>(r)];
        sim_server& server = servers[static_cast<std::size_t>(reader.server)];
        set_queued(queued - 1);
        reader.busy = true;
        reader.streak.started(now + k_origin);
        ++server.held;
        sim_request q;
        q.reader = r;
        q.started = now;
        q.held = held;
        q.probing = server.bench.benched(now + k_origin);
        q.record = starts[static_cast<std::size_t>(reader.server)].size();
        const std::uint64_t set_up = reader.connected && now - reader.idle_from < k_s ? 0 : server.set_up_usec;
        q.what = decide(server, now + set_up, q.asked);
        if (q.what == answer::accept) ++server.serving_now;
        const std::uint64_t after = (q.what == answer::silent ? server.silence_usec : server.answer_usec) + set_up;
        requests.push_back(q);
        reader.request = static_cast<int>(requests.size() - 1);
        starts[static_cast<std::size_t>(reader.server)].push_back(
            {now, r, q.what != answer::accept, q.what == answer::accept, now + after, q.asked});
        push(now + after, 0, static_cast<int>(requests.size() - 1));
    }

    // (b) for one reader: past the run of refusals that its last answers' share of refusals gives
    // by chance once in 4,096 requests (five when it refused none, at most 12), no six refused
    // requests within a second.
    void note_history(sim_reader& reader, std::uint64_t started, bool refused)
    {
        if (!refused) {
            for (std::size_t i = 0; i < reader.run.size(); ++i) reader.answers.push_back(true);
            reader.answers.push_back(false);
            while (reader.answers.size() > 64) reader.answers.pop_front();
            reader.run.clear();
            return;
        }
        reader.run.push_back(started);
        const std::size_t k = reader.run.size();
        if (k < 6 || reader.run[k - 1] - reader.run[k - 6] > k_s || k <= by_chance(reader.answers)) return;
        std::ostringstream out;
        out << "(b) a reader asked a refusing server 6 times within a second, from t=" << reader.run[k - 6] / k_ms
            << " ms, " << k << " refusals in a row";
        broken.push_back(out.str());
        reader.run.clear();
    }
    static std::size_t by_chance(const std::deque<bool>& answers)
    {
        const auto refused = static_cast<double>(std::count(answers.begin(), answers.end(), true));
        if (answers.size() < 16 || refused == 0) return 5;
        const auto lately = static_cast<double>(std::count(answers.end() - 16, answers.end(), true));
        const double share = std::max(refused / static_cast<double>(answers.size()), lately / 16);
        return static_cast<std::size_t>(std::clamp(std::ceil(12 / -std::log2(share)), 5.0, 12.0));
    }

    // Every server of the host looks again: a place was given back, or a server came back.
    void dispatch_host(int h)
    {
        for (int s = 0; s < static_cast<int>(servers.size()); ++s)
            if (servers[static_cast<std::size_t>(s)].host == h) dispatch(s);
    }

    // A probe's reader gives its unit back before a byte of it came, as on the runner's word.
    void hand_back(int s)
    {
        sim_server& server = servers[static_cast<std::size_t>(s)];
        for (const int r : server.reader_ids) {
            sim_reader& reader = readers[static_cast<std::size_t>(r)];
            if (!reader.busy || reader.request < 0) continue;
            sim_request& q = requests[static_cast<std::size_t>(reader.request)];
            if (!q.probing || q.receiving || q.handed_back) continue;
            q.handed_back = true;
            if (q.what == answer::accept) --server.serving_now;
            start_record& record = starts[static_cast<std::size_t>(s)][q.record];
            record.accepted = record.refused = false;
            --server.held;
            (void)host_of(server).release_place(false, false, q.started + k_origin, 0, server.name);
            reader.busy = false;
            reader.request = -1;
            set_queued(queued + 1);
        }
    }

    // What the runner's poll sees of each server, as the runner gathers it.
    std::vector<ins_poll_server> poll_view(std::uint64_t clock)
    {
        std::vector<ins_poll_server> view;
        for (const sim_server& server : servers) {
            ins_host_connections& host = host_of(server);
            ins_poll_server& seen = view.emplace_back();
            seen.benched = server.bench.benched(clock);
            seen.asked = INS_longer_wait(server.bench.asked_wait(clock), host.asked_wait(clock, server.name));
            seen.transferring = host.transferring();
            if (!seen.benched) continue;
            seen.probe_due = host.probe_due(clock, server.name);
            seen.away = host.pace_state(server.name) == ins_pace_state::away;
            seen.bench_seconds_left = server.bench.seconds_left(clock);
        }
        return view;
    }

    // The runner's poll: probes of benched servers (or, once no unit is left to take while a server
    // serves, their units handed back), then the give-up of a run nobody watches.
    void poll()
    {
        const std::uint64_t clock = now + k_origin;
        const ins_probe_poll::decision decision = probes.look(poll_view(clock), true, static_cast<std::size_t>(queued),
                                                              clock);
        for (const int s : decision.hand_back) hand_back(s);
        // An allowed probe wakes the server's readers.
        for (const int s : decision.probe)
            if (servers[static_cast<std::size_t>(s)].bench.allow_probe(clock)) dispatch(s);
        // Units handed back go to every server's readers.
        if (!decision.hand_back.empty() && queued > 0)
            for (int s = 0; s < static_cast<int>(servers.size()); ++s) dispatch(s);
        look_at_give_up();
    }

    // What the give-up sees at the poll, as the runner gathers it.
    void look_at_give_up()
    {
        if (give_up_usec == 0) return;
        INS_transfer_facts facts;
        facts.now_usec = now + k_origin;
        facts.progress_usec = progress + k_origin;
        for (const sim_reader& reader : readers) {
            if (!reader.busy || reader.request < 0) continue;
            const sim_request& q = requests[static_cast<std::size_t>(reader.request)];
            if (q.receiving) facts.receiving_since_usec = std::min(facts.receiving_since_usec, q.started + k_origin);
        }
        const ins_asked_wait wait = INS_first_server_asked(poll_view(now + k_origin), now + k_origin);
        facts.asked_from_usec = wait.from_usec;
        facts.asked_until_usec = wait.until_usec;
        facts.unit_bytes = static_cast<std::uint64_t>(done) * 100000;
        if (give_up.look(facts, give_up_usec)) {
            gave_up = true;
            if (now - progress < give_up_usec) {
                std::ostringstream out;
                out << "(e) the run gave up at t=" << now / k_ms << " ms, " << (now - progress) / k_ms
                    << " ms after a unit came, within its give-up time";
                broken.push_back(out.str());
            }
            return;
        }
        // Past its give-up time, one asked wait and a unit's round, the run should have ended.
        std::uint64_t longest_unit = 0;
        for (const sim_server& server : servers)
            longest_unit = std::max(longest_unit, server.free_round() + server.silence_usec);
        if (now > progress + give_up_usec + longest_asked_usec + longest_unit + 2 * k_poll_usec) {
            std::ostringstream out;
            out << "(e) no unit came from t=" << progress / k_ms << " ms to t=" << now / k_ms
                << " ms and the run goes on, past its give-up time of " << give_up_usec / k_ms
                << " ms and one asked wait of " << longest_asked_usec / k_ms << " ms";
            broken.push_back(out.str());
        }
    }

    void on_answer(int id)
    {
        sim_request& q = requests[static_cast<std::size_t>(id)];
        if (q.handed_back) return;
        sim_reader& reader = readers[static_cast<std::size_t>(q.reader)];
        const int s = reader.server;
        sim_server& server = servers[static_cast<std::size_t>(s)];
        ins_host_connections& host = host_of(server);
        const std::uint64_t clock = now + k_origin, started = q.started + k_origin;
        if (q.what == answer::accept) {
            q.receiving = true;
            const ins_pace_state before = host.pace_state(server.name);
            // A server back from out of reach serves again from its first bytes, whenever their
            // unit was asked: its bench ends, as at a unit asked now.
            if (host.receiving(started, clock, server.name)) (void)server.bench.served(clock, clock);
            push(now + server.unit_usec, 1, id);
            note_history(reader, q.started, false);
            reader.streak.answered(false);
            // A server back from an episode wakes the host's waiting readers.
            if (host.pace_state(server.name) != before) dispatch_host(server.host);
            return;
        }
        reader.streak.answered(true);
        note_history(reader, q.started, true);
        reader.connected = q.what == answer::refuse;
        reader.idle_from = now;
        --server.held;
        const int connected = std::max(q.held, host.release_place(false, false, started, 0, server.name));
        reader.busy = false;
        reader.request = -1;
        if (q.what == answer::refuse && q.asked > 0) {
            asked_until[static_cast<std::size_t>(s)] = std::max(asked_until[static_cast<std::size_t>(s)],
                                                                clock + static_cast<std::uint64_t>(q.asked * 1e6));
            longest_asked_usec = std::max(longest_asked_usec, static_cast<std::uint64_t>(q.asked * 1e6));
        }
        set_queued(queued + 1);
        // As the reader judges the transfer's end: a refusal answered (503, 429) or a connection
        // refused or dropped may pace us; silence (a time-out) never does.
        if (q.what != answer::silent && host.turned_away(connected, q.what == answer::refuse,
                                                         static_cast<long>(q.asked), started, clock, server.name)) {
            if (q.asked > 0) (void)server.bench.asked(clock, static_cast<float>(q.asked));
            else if (server.bench.benched(clock) && server.bench.asked_wait(clock).until_usec == 0)
                (void)server.bench.served(started, clock);
        } else {
            // Benched like a server that failed: a refusal answered, a connection error or silence.
            if (q.what != answer::refuse) host.out_of_reach(started, clock, server.name, false);
            (void)server.bench.failed(started, clock, static_cast<double>(now) / 1e6, static_cast<float>(q.asked));
        }
        for (int other = 0; other < static_cast<int>(servers.size()); ++other) dispatch(other);
    }

    void on_unit_end(int id)
    {
        sim_request& q = requests[static_cast<std::size_t>(id)];
        sim_reader& reader = readers[static_cast<std::size_t>(q.reader)];
        sim_server& server = servers[static_cast<std::size_t>(reader.server)];
        --server.serving_now;
        --server.held;
        (void)host_of(server).release_place(true, true, q.started + k_origin, now + k_origin, server.name);
        (void)server.bench.served(q.started + k_origin, now + k_origin);
        reader.busy = false;
        reader.request = -1;
        reader.connected = true;
        reader.idle_from = now;
        ++done;
        progress = now;
        dispatch_host(server.host);
    }

    void check_asked_wait_now()
    {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const ins_asked_wait wait = host_of(servers[s]).asked_wait(now + k_origin, servers[s].name);
            if (wait.until_usec > asked_until[s]) {
                std::ostringstream out;
                out << "(e) server " << s << " is waited for until t=" << (wait.until_usec - k_origin) / k_ms
                    << " ms, past the longest wait it asked";
                broken.push_back(out.str());
            }
        }
    }

    void run(std::uint64_t limit)
    {
        starts.assign(servers.size(), {});
        asked_until.assign(servers.size(), 0);
        std::vector<int> readers_of_host;
        for (sim_server& server : servers) {
            if (static_cast<std::size_t>(server.host) >= hosts.size()) {
                hosts.resize(static_cast<std::size_t>(server.host) + 1);
            }
            if (!hosts[static_cast<std::size_t>(server.host)])
                hosts[static_cast<std::size_t>(server.host)] = std::make_unique<ins_host_connections>(
                    std::string("h").append(std::to_string(server.host)),
                    jitter_seed * 7919u + static_cast<std::uint32_t>(server.host) + 1u);
            ins_host_connections& host = host_of(server);
            for (int r = 0; r < server.readers; ++r) host.add_reader();
            // The server list and the directory came from every host: what they refuse is our pace.
            host.answered_before(server.name);
        }
        set_queued(units);
        for (int s = 0; s < static_cast<int>(servers.size()); ++s) dispatch(s);
        push(k_poll_usec, 3, 0);
        const bool trace = std::getenv("TALVOR_PACE_TRACE") != nullptr;
        const std::uint64_t step = trace ? std::strtoull(std::getenv("TALVOR_PACE_TRACE"), nullptr, 10) * k_ms : k_s;
        std::uint64_t traced = 0;
        while (done < units && !events.empty() && broken.empty() && !gave_up) {
            const event e = events.top();
            events.pop();
            now = e.at;
            if (trace && now >= traced + step) {
                traced = now - now % step;
                for (std::size_t s = 0; s < servers.size(); ++s) {
                    ins_host_connections& host = host_of(servers[s]);
                    std::printf("t=%llu s%zu %s bench=%s spacing=%llu held=%d of %d queued=%d done=%d\n",
                                static_cast<unsigned long long>(now / k_ms), s,
                                INS_pace_state_name(host.pace_state(servers[s].name)),
                                INS_bench_state_name(servers[s].bench.state(now + k_origin)),
                                static_cast<unsigned long long>(host.pace_usec(servers[s].name)), servers[s].held,
                                host.places(servers[s].name), queued, done);
                }
            }
            if (now > limit) break;
            switch (e.kind) {
            case 0: on_answer(e.id); break;
            case 1: on_unit_end(e.id); break;
            case 3:
                poll();
                check_asked_wait_now();
                push(now + k_poll_usec, 3, 0);
                break;
            default:
                if (servers[static_cast<std::size_t>(e.id)].next_tick == now) {
                    servers[static_cast<std::size_t>(e.id)].next_tick = UINT64_MAX;
                    dispatch(e.id);
                }
            }
        }
        end_time = now;
        if (empty_since != UINT64_MAX) queue_empty.emplace_back(empty_since, now);
        if (done < units && broken.empty() && !gave_up)
            broken.push_back("the run did not end within " + std::to_string(limit / k_s) + " s");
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
            for (std::size_t i = 1; i < server.script.size(); ++i) {
                const phase& p = server.script[i];
                if (!recovery_into(p.kind, check_recovery_into_limits)) continue;
                const phase& before = server.script[i - 1];
                const std::uint64_t begins = server.begins(p);
                // A wait it asked for, which ran into this phase, is kept to its end, and remembered
                // for four times its length after.
                std::uint64_t serves_from = begins;
                for (const start_record& st : starts[s])
                    if (st.asked > 0 && st.at < begins)
                        serves_from = std::max(serves_from,
                                               st.answered_at + static_cast<std::uint64_t>(5 * st.asked * 1e6));
                // A limit that asks a wait with its refusals is found past two of its waits (its first
                // refusal, and the step past its rate), each remembered as any other.
                if (p.asks > 0) {
                    int waits = 0;
                    std::uint64_t wait_ends = 0;
                    for (const start_record& st : starts[s]) {
                        if (st.at < begins || st.asked <= 0 || st.answered_at < wait_ends) continue;
                        wait_ends = st.answered_at + static_cast<std::uint64_t>(st.asked * 1e6);
                        serves_from = std::max(serves_from,
                                               st.answered_at + static_cast<std::uint64_t>(5 * st.asked * 1e6));
                        if (++waits == 2) break;
                    }
                }
                // Out of reach: from its first answered probe.
                // A limit that drops the connections of a host that serves nothing else of ours is
                // out of reach to the pace too.
                if (before.kind == shape::outage || before.kind == shape::silence || before.drops) {
                    const auto first = std::find_if(starts[s].begin(), starts[s].end(), [&](const start_record& st) {
                        return st.at >= begins && st.accepted;
                    });
                    if (first == starts[s].end()) continue;
                    serves_from = std::max(serves_from, first->at);
                }
                // Into a share or a limit after an episode, from its first accepted request: a server
                // that refused everything is asked seldom, and a share's chance refusals may meet
                // those few requests.
                if (p.kind != shape::serving && is_episode(before.kind)) {
                    const auto first = std::find_if(starts[s].begin(), starts[s].end(), [&](const start_record& st) {
                        return st.at >= begins && st.accepted;
                    });
                    if (first == starts[s].end()) continue;
                    serves_from = std::max(serves_from, first->at);
                }
                // Ten seconds after the server began to serve as the phase allows, the rate of the
                // phase over four seconds (two periods of a quota). Readers that began together
                // end together: a round of them may fall either side of the window's end.
                const std::uint64_t length = p.kind == shape::quota ? std::max(4 * k_s, 2 * p.period) : 4 * k_s;
                const std::uint64_t a = serves_from + 10 * k_s, b = a + length;
                if (p.until < b || end_time < b || queue_empty_within(a, b)) continue;
                int accepted = 0;
                for (const start_record& st : starts[s])
                    if (st.at >= a && st.at < b && st.accepted) ++accepted;
                // A quota's turn comes round at once and is found within the spacing of a server that
                // refuses everything: one turn may fall past the window's end.
                const std::uint64_t counted = p.kind == shape::quota ? length - p.period : length;
                const double expected = allowed_rate(server, p) * static_cast<double>(counted) / 1e6;
                if (accepted < 0.8 * expected - server.readers) {
                    std::ostringstream out;
                    out << "(a) server " << s << " started " << accepted << " units in [" << a / k_ms << ", "
                        << b / k_ms << ") ms where its " << shape_name(p.kind) << " phase allows " << expected;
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
                if (!a.refused || a.asked <= 0) continue;
                const std::uint64_t until = a.answered_at + static_cast<std::uint64_t>(a.asked * 1e6);
                // The starts are in the order of time: the first one after the answer.
                const auto b = std::upper_bound(starts[s].begin(), starts[s].end(), a.answered_at,
                                                [](std::uint64_t t, const start_record& r) { return t < r.at; });
                if (b != starts[s].end() && b->at < until) {
                    std::ostringstream out;
                    out << "(e) server " << s << " was asked at t=" << b->at / k_ms
                        << " ms within the wait it asked at t=" << a.answered_at / k_ms << " ms";
                    broken.push_back(out.str());
                    return;
                }
            }
        }
    }

    // A good citizen: at a steady limit that holds for good, after its first 10 s, no more
    // refused requests than accepted ones. A quota is counted by whole turns, from the first that
    // begins after those 10 s: each turn's units come at its start and its refusals after them.
    void check_refusals()
    {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const sim_server& server = servers[s];
            const phase& last = server.script.back();
            if (!is_steady_limit(last.kind)) continue;
            std::uint64_t from = server.begins(last) + 10 * k_s;
            if (last.kind == shape::quota) from = (from + last.period - 1) / last.period * last.period;
            int refused = 0, accepted = 0;
            for (const start_record& st : starts[s]) {
                if (st.at < from) continue;
                if (st.accepted) ++accepted;
                else ++refused;
            }
            if (refused > accepted) {
                std::ostringstream out;
                out << "(h) server " << s << " refused " << refused << " requests and accepted " << accepted
                    << " from t=" << from / k_ms << " ms at its steady " << shape_name(last.kind);
                broken.push_back(out.str());
            }
        }
    }

    // A client cannot know that an episode ended before it asks again, and at a server that has
    // refused for long it asks seldom (an eighth of the time it refused, up to 4 s); a server out
    // of reach it probes less and less (a quarter of the time it was away, from 3 s up to 30 s):
    // the episode lasts that much longer for any client that keeps the bounds on bursts and probes.
    // A silence holds the requests that began in it until they give up, which may be past its end;
    // a wait that a refusal asked late in a phase that asks waits runs past its end by up to its
    // length.
    static std::uint64_t discovery(const sim_server& s, const phase& episode)
    {
        const std::uint64_t from = s.begins(episode);
        const std::uint64_t length = episode.until - from;
        if (episode.kind == shape::outage || episode.kind == shape::silence) {
            const std::uint64_t probed = std::clamp<std::uint64_t>(length / 4, 3 * k_s, 30 * k_s);
            const std::uint64_t given_up = episode.kind == shape::silence ? s.silence_usec + 3 * k_s : 0;
            return std::max(probed, given_up > length ? given_up - length : 0) + s.answer_usec;
        }
        if (episode.kind == shape::asking)
            return std::max(std::min<std::uint64_t>(4 * k_s, length / 8),
                            static_cast<std::uint64_t>(episode.value * 1e6)) +
                   s.answer_usec;
        // A quota refuses everything for up to its period once it is spent.
        const std::uint64_t refused = episode.kind == shape::quota ? std::min(episode.period, episode.until - from)
                                                                   : episode.until - from;
        return std::min<std::uint64_t>(4 * k_s, refused / 8) + s.answer_usec;
    }
    static bool refuses_for_a_while(shape s) { return is_episode(s) || s == shape::quota; }
    // A steady limit whose refusals ask a wait, and that refuses what we ask freely (a rate limit
    // refuses two readers' requests that come together, whatever its rate): no client knows of it
    // before its first refusal, nor its rate before a step past it is refused, and each refusal's
    // wait is kept. Until when, at t in phase p, the server is still in those waits (t itself when
    // it is not): two where the limit holds us below our free rate, one where only our first
    // requests coming together are refused.
    static std::uint64_t first_waits_end(const sim_server& s, const phase& p, std::uint64_t t)
    {
        if (!is_steady_limit(p.kind) || p.asks <= 0) return t;
        const bool below_free = allowed_rate(s, p) < allowed_rate(s, phase{});
        const int waits = below_free ? 2 : p.kind == shape::rate && s.readers > 1 ? 1 : 0;
        const std::uint64_t ends = s.begins(p) + static_cast<std::uint64_t>(waits * p.asks * 1e6);
        return std::max(t, ends);
    }
    // Until when the server is still being found again at t (t itself when it is not).
    static std::uint64_t found_again(const sim_server& s, std::uint64_t t)
    {
        for (const phase& q : s.script)
            if (refuses_for_a_while(q.kind) && q.until != UINT64_MAX && t >= q.until && t < q.until + discovery(s, q))
                return q.until + discovery(s, q);
        return t;
    }

    // What the servers allow: every unit at the sum of their rates, phase by phase; an episode is
    // time at zero rate, once, and so is the time a client that keeps (b) needs to find its end.
    // share: of each rate, for a client that gets only that share of what each phase allows.
    double allowed_seconds(double share = 1) const
    {
        double left = units;
        std::uint64_t t = 0;
        for (int step = 0; step < 1000 && left > 0; ++step) {
            std::uint64_t next = UINT64_MAX;
            double rate = 0;
            for (const sim_server& s : servers) {
                const phase& p = s.at(t);
                const std::uint64_t found = std::max(found_again(s, t), first_waits_end(s, p, t));
                if (found > t) {
                    next = std::min(next, found);
                    continue;
                }
                rate += share * allowed_rate(s, p);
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

    // 1.5 times what the servers allow, plus 10 s; where their shapes change with time, no less
    // than a client that gets two thirds of what each phase allows takes (it meets an episode
    // that one at the full rate of a limit before it would have missed).
    double time_bound() const { return std::max(1.5 * allowed_seconds(), allowed_seconds(2.0 / 3)) + 10; }

    void check_time()
    {
        const double took = static_cast<double>(end_time) / 1e6;
        const double bound = time_bound();
        if (took > bound) {
            std::ostringstream out;
            out << "(c) the run took " << took << " s where its servers allow " << allowed_seconds() << " s";
            broken.push_back(out.str());
        }
    }

    std::string describe() const
    {
        std::ostringstream out;
        out << units << " units;";
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const sim_server& server = servers[s];
            out << " server " << s << " (host " << server.host << ", " << server.readers << " readers, answer "
                << server.answer_usec / k_ms << " ms, unit " << server.unit_usec / k_ms << " ms):";
            describe_script(out, server.script);
        }
        return out.str();
    }
};

// Runs a simulation and returns what it broke; (h) only where asked, since today's pace still
// gets more refusals than units at some limits (a few connections that many readers outrun, a
// quota that many readers spend at once).
std::vector<std::string> run_and_check(simulation& sim, bool good_citizen = false)
{
    sim.run(4 * 3600 * k_s);
    if (sim.broken.empty()) {
        sim.check_bursts();
        sim.check_asked_waits();
        // A run that gave up (within its time, as look_at_give_up checked) has no end to time.
        if (!sim.gave_up) {
            sim.check_recovery();
            if (good_citizen) sim.check_refusals();
            sim.check_time();
        }
    }
    return sim.broken;
}

void add_readers(simulation& sim)
{
    for (int s = 0; s < static_cast<int>(sim.servers.size()); ++s) {
        sim.servers[static_cast<std::size_t>(s)].name = "http://h" +
                                                        std::to_string(sim.servers[static_cast<std::size_t>(s)].host) +
                                                        "/s" + std::to_string(s) + "/";
        for (int r = 0; r < sim.servers[static_cast<std::size_t>(s)].readers; ++r) {
            sim_reader reader;
            reader.server = s;
            sim.servers[static_cast<std::size_t>(s)].reader_ids.push_back(static_cast<int>(sim.readers.size()));
            sim.readers.push_back(reader);
        }
    }
}

// =================================================================================================
// Random scripts
// =================================================================================================
// (h), refused requests at most as many as accepted ones at a steady limit, is checked only when
// asked (TALVOR_PACE_CHECK_REFUSALS=1): today's pace holds a steady limit to five quarters of
// what it accepts once it has told it from a share, a limit of a few connections with long units
// to the connections it found, and a quota that many readers spend to its turns, but not yet a
// rate limit of a few requests a second that many readers outrun, a limit of many connections
// that accepts too many units to be held to them, nor the first turns of a slow limit: 9 of the
// 2,000 seeds fail it.
const bool k_check_refusals = std::getenv("TALVOR_PACE_CHECK_REFUSALS") != nullptr;

simulation random_simulation(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Whether a share refuses at random is drawn apart, so that every other draw of a seed stays
    // as it was before shares at random were drawn.
    std::mt19937 coins(seed ^ 0x5eedu);
    const auto at_random = [&] { return std::uniform_int_distribution<int>(0, 1)(coins) == 1; };
    // So are limits of a few requests a minute, and the units of a run that meets one.
    std::mt19937 slow_dice(seed ^ 0x5107u);
    const auto slow_pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(slow_dice); };
    bool slow_limit = false;
    simulation sim;
    // TALVOR_PACE_JITTER=N runs the seeds with other moments of the probes.
    const char* jitter = std::getenv("TALVOR_PACE_JITTER");
    sim.jitter_seed = seed ^
                      (jitter ? static_cast<std::uint32_t>(std::strtoul(jitter, nullptr, 10)) * 2654435761u : 0u);
    const int server_count = pick(1, 3);
    // Listed servers on one host (path prefixes of one server), or each on its own.
    const bool one_host = pick(0, 2) == 0;
    int readers_left = pick(server_count, 96);
    sim.units = pick(50, 1500);
    // How a limit refuses: an answer, an answer asking a wait, a dropped connection.
    const auto refusing_way = [&](phase& p) {
        switch (pick(0, 3)) {
        case 1: p.asks = pick(1, 10); break;
        case 2: p.drops = true; break;
        default: break;
        }
    };
    for (int s = 0; s < server_count; ++s) {
        sim_server server;
        server.host = one_host ? 0 : s;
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
            case shape::share:
                p.value = pick(2, 5);
                p.at_random = at_random();
                break;
            case shape::rate: p.value = pick(1, 200); break;
            case shape::quota:
                p.period = static_cast<std::uint64_t>(pick(10, 60)) * k_s;
                p.value = pick(5, 300);
                break;
            case shape::connections: p.value = pick(1, 16); break;
            case shape::asking: p.value = pick(1, 60); break;
            default: break;
            }
            if (is_steady_limit(p.kind) || p.kind == shape::maintenance) refusing_way(p);
            // A share refuses by an answer or a dropped connection, never asking a wait.
            if (p.kind == shape::share) p.drops = pick(0, 1) == 1;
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
        case shape::share:
            last.value = pick(2, 5);
            last.at_random = at_random();
            break;
        case shape::rate:
            last.value = pick(2, 200);
            if (slow_pick(0, 5) == 0) {
                last.value = slow_pick(2, 40) / 60.0;
                slow_limit = true;
            }
            break;
        case shape::quota:
            last.period = static_cast<std::uint64_t>(pick(10, 60)) * k_s;
            last.value = pick(20, 300);
            break;
        case shape::connections: last.value = pick(1, 16); break;
        default: break;
        }
        if (is_steady_limit(last.kind)) refusing_way(last);
        // A slow limit refuses with an answer: one that drops connections between its turns is
        // taken for a server out of reach, which this pace does not yet meet at its rate.
        if (last.kind == shape::rate && last.value < 1) last.drops = false;
        if (last.kind == shape::share) last.drops = pick(0, 1) == 1;
        server.script.push_back(last);
        sim.servers.push_back(std::move(server));
    }
    // A run that meets a slow limit alone has some minutes' worth of units.
    if (slow_limit && server_count == 1) sim.units = std::min(sim.units, slow_pick(50, 100));
    add_readers(sim);
    // A run nobody watches gives up after its time without a unit: mostly the default, sometimes
    // shorter than an episode.
    sim.give_up_usec = static_cast<std::uint64_t>(pick(0, 3) == 0 ? pick(10, 60) : 300) * k_s;
    return sim;
}

// The seeds run in blocks, each a test of its own, so that they run side by side.
constexpr std::uint32_t k_seed_blocks = 4;
constexpr std::uint32_t k_seeds_a_block = 500;

class pace_simulation_seeds : public testing::TestWithParam<std::uint32_t> {};

TEST_P(pace_simulation_seeds, every_random_script_of_servers_keeps_the_bounds)
{
    std::uint32_t first = 1 + GetParam() * k_seeds_a_block, seeds = k_seeds_a_block;
    if (const char* one = std::getenv("TALVOR_PACE_SEED")) {
        // One seed alone, in the first block only.
        if (GetParam() != 0) return;
        first = static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10));
        seeds = 1;
    } else if (const char* many = std::getenv("TALVOR_PACE_SEEDS")) {
        // That many seeds from TALVOR_PACE_FIRST_SEED (1 unless given), in the first block only.
        if (GetParam() != 0) return;
        const char* from = std::getenv("TALVOR_PACE_FIRST_SEED");
        first = from ? static_cast<std::uint32_t>(std::strtoul(from, nullptr, 10)) : 1;
        seeds = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
    }
    int failed = 0;
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
        simulation sim = random_simulation(seed);
        const std::vector<std::string> broken = run_and_check(sim, k_check_refusals);
        if (broken.empty()) continue;
        ++failed;
        if (failed <= 20) ADD_FAILURE() << "seed " << seed << ": " << broken.front() << "\n  " << sim.describe();
    }
    EXPECT_EQ(failed, 0) << "of " << seeds << " seeds from " << first;
}
INSTANTIATE_TEST_SUITE_P(blocks, pace_simulation_seeds, testing::Range<std::uint32_t>(0, k_seed_blocks));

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

phase for_good(shape kind, double value = 0, double asks = 0, std::uint64_t period = 10 * k_s)
{
    phase p;
    p.kind = kind;
    p.value = value;
    p.asks = asks;
    p.period = period;
    return p;
}

// The phase, its refusals dropped connections rather than answers.
phase dropping(phase p)
{
    p.drops = true;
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
    add_readers(sim);
    return sim;
}

// Two listed servers on one host, answering and serving in 10 ms.
simulation two_servers_of_a_host(int units, int readers, std::vector<phase> first, std::vector<phase> second)
{
    simulation sim;
    sim.units = units;
    for (std::vector<phase>* script : {&first, &second}) {
        sim_server server;
        server.readers = readers;
        server.answer_usec = server.unit_usec = 10 * k_ms;
        server.script = std::move(*script);
        sim.servers.push_back(std::move(server));
    }
    add_readers(sim);
    return sim;
}

std::string first_of(const std::vector<std::string>& broken) { return broken.empty() ? "" : broken.front(); }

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
        script.push_back(for_good(r.after > 0 ? shape::share : shape::serving, r.after));
        simulation sim = one_server(r.units, 48, script);
        const std::vector<std::string> broken = run_and_check(sim);
        EXPECT_TRUE(broken.empty()) << r.name << ": " << first_of(broken);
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
        EXPECT_TRUE(broken.empty()) << "W = " << w << ": " << first_of(broken);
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
        EXPECT_TRUE(broken.empty()) << "rate " << rate << ": " << first_of(broken);
    }
}

// A quota that many readers spend: once it has come round, each turn starts as many requests at
// once as the last turn accepted and the rest slower, and one past them refused begins the spell
// at once, so that the readers the turn leaves over are not all refused at once, and again at
// once; and the spell is asked no more than twice as often as the turn accepted units. Counted by
// whole turns, no more refusals than units (where each turn refused more than all its readers).
TEST(pace_simulation, a_quota_that_many_readers_spend_refuses_no_more_than_it_accepts)
{
    std::uint64_t t = 0;
    const phase outage = for_seconds(t, 13, shape::outage);
    const struct {
        const char* name;
        std::vector<phase> script;
        int units, readers;
        std::uint64_t answer_ms, unit_ms;
    } rows[] = {
        {"57 per 17 s, 91 readers, units of 2 ms", {for_good(shape::quota, 57, 0, 17 * k_s)}, 500, 91, 30, 2},
        {"21 per 57 s dropping the others, 92 readers",
         {dropping(for_good(shape::quota, 21, 0, 57 * k_s))},
         150,
         92,
         13,
         93},
        {"after an outage, 118 per 15 s, 38 readers, units of 300 ms",
         {outage, for_good(shape::quota, 118, 0, 15 * k_s)},
         1200,
         38,
         80,
         300},
        // Each refusal asks a wait shorter than the rest of the turn: asked once a second as it
        // asks, it refuses more than the turn accepts.
        {"21 per 24 s asking a wait of 1 s, 66 readers", {for_good(shape::quota, 21, 1, 24 * k_s)}, 700, 66, 54, 454},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        simulation sim = one_server(r.units, r.readers, r.script, r.answer_ms * k_ms, r.unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim, true)), "");
    }
}

// A steady quota, one reader: the run takes what the quota allows, within the bound on time, and
// once the quota has come round, each time it is spent it is asked no more than twice as often as
// it accepted units: past the first second of each spell of refusals, at most twice as many
// refusals as units (where a pace that forgets the spell asks it every few seconds).
TEST(pace_simulation, a_quota_with_one_reader_is_met_within_the_bound_on_time)
{
    for (const double per_minute : {12.0, 6.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << per_minute << " a minute");
        simulation sim = one_server(static_cast<int>(per_minute) * 8, 1,
                                    {for_good(shape::quota, per_minute, 0, 60 * k_s)});
        EXPECT_EQ(first_of(run_and_check(sim)), "");
        int accepted = 0, refused_past_first_second = 0;
        std::uint64_t spell_began = 0;
        for (const start_record& st : sim.starts[0]) {
            if (st.accepted) spell_began = 0;
            if (st.at < 60 * k_s) continue;
            if (st.accepted) ++accepted;
            if (!st.refused || st.accepted) continue;
            if (spell_began == 0) spell_began = st.at;
            if (st.at >= spell_began + k_s) ++refused_past_first_second;
        }
        EXPECT_LE(refused_past_first_second, 2 * accepted);
    }
}

// A steady rate limit that asks a wait with each refusal: the run climbs back to its rate after
// each wait and stays below it, rather than going back to full speed and being refused again. Its
// first wave is refused, and finding the rate costs one more asked wait: the run takes what the
// bound on time allows, plus that one wait. A request that reaches the server a millisecond or two
// later than it began (a loaded client, a link's queues), counted on the server's clock in whole
// milliseconds, costs no more waits: a step of the climb as fast as the limit would otherwise be
// refused now and then, each refusal a wait. Nor does a link whose new connections reach the server
// 100 ms later than those kept open: a unit on a new connection followed by one on a kept one would
// reach it closer together than the step's gap (at ten a second, twice the time it took on time).
TEST(pace_simulation, a_rate_limit_that_asks_a_wait_is_met_at_its_rate)
{
    const struct {
        double rate, asks;
        int units, readers;
    } rows[] = {{10, 5, 100, 8}, {1, 10, 12, 8}, {10, 5, 1000, 8}, {1, 10, 100, 4}};
    const struct {
        std::uint64_t late_usec, set_up_usec;
    } links[] = {{0, 0}, {2 * k_ms, 0}, {0, 100 * k_ms}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " a second, asking " << r.asks << " s, " << r.units << " units");
        double on_time = 0;
        int refused_on_time = 0;
        for (const auto& link : links) {
            SCOPED_TRACE(testing::Message() << "reaching it up to " << link.late_usec << " us late, "
                                            << link.set_up_usec << " us later on a new connection");
            simulation sim = one_server(r.units, r.readers, {for_good(shape::rate, r.rate, r.asks)});
            sim.servers[0].late_usec = link.late_usec;
            sim.servers[0].set_up_usec = link.set_up_usec;
            sim.run(3600 * k_s);
            sim.check_bursts();
            sim.check_asked_waits();
            sim.check_recovery();
            EXPECT_EQ(first_of(sim.broken), "");
            const double took = static_cast<double>(sim.end_time) / 1e6;
            const auto refused = static_cast<int>(std::count_if(sim.starts[0].begin(), sim.starts[0].end(),
                                                                [](const start_record& st) { return st.refused; }));
            EXPECT_LE(took, sim.time_bound());
            if (link.late_usec) {
                EXPECT_LE(took, 1.05 * on_time);
            } else if (link.set_up_usec) {
                // The first unit on a kept connection may be refused before its answer told the
                // quickest time: the rate found then is the step below it.
                EXPECT_LE(refused, refused_on_time) << took << " s where " << on_time << " s on time";
            } else {
                on_time = took;
                refused_on_time = refused;
            }
        }
    }
}

// A steady limit refused plainly (no wait asked), which a few readers would outrun: past its first
// 10 s the run gets no more refusals than units, where a pace that asks it at three times what it
// accepts has two of every three requests refused. The run still takes what the bound on time
// allows; found after an outage, within 10 s of its first answer the run gets 80 % of the rate the
// limit allows, held close to that rate rather than at one and a half times it with gaps drawn
// wide (two thirds of a rate limit's rate).
TEST(pace_simulation, a_steady_limit_refusing_plainly_refuses_no_more_than_it_accepts)
{
    std::uint64_t t = 0;
    const phase outage = for_seconds(t, 5, shape::outage);
    const struct {
        const char* name;
        phase limit;
        int units, readers;
        std::uint64_t unit_ms;
        bool after_an_outage;
    } rows[] = {
        {"20 requests a second, 4 readers", for_good(shape::rate, 20), 800, 4, 20, false},
        {"50 requests a second, 12 readers", for_good(shape::rate, 50), 2000, 12, 20, false},
        {"50 requests a second dropping the others, 12 readers", dropping(for_good(shape::rate, 50)), 2000, 12, 20,
         false},
        {"4 connections, 16 readers, 200 ms a unit", for_good(shape::connections, 4), 600, 16, 200, false},
        {"8 connections, 32 readers, 100 ms a unit", for_good(shape::connections, 8), 1500, 32, 100, false},
        {"8 connections, 60 readers, 300 ms a unit", for_good(shape::connections, 8), 800, 60, 300, false},
        {"after an outage, 50 requests a second, 12 readers", for_good(shape::rate, 50), 1500, 12, 20, true},
        {"after an outage, 71 requests a second, 24 readers", for_good(shape::rate, 71), 2000, 24, 91, true},
        {"after an outage, 8 connections, 32 readers", for_good(shape::connections, 8), 1500, 32, 100, true},
        // Too few accepted to be held close to the rate: held to the connections found instead.
        {"one connection, 22 readers, 180 ms a unit", for_good(shape::connections, 1), 300, 22, 180, false},
        {"one connection dropping the others, 54 readers, 480 ms a unit", dropping(for_good(shape::connections, 1)),
         120, 54, 480, false},
        {"after an outage, 2 connections, 31 readers, 290 ms a unit", for_good(shape::connections, 2), 300, 31, 290,
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<phase> script = {r.limit};
        if (r.after_an_outage) script.insert(script.begin(), outage);
        simulation sim = one_server(r.units, r.readers, script, 20 * k_ms, r.unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim, true)), "");
    }
}

// A limit of a few requests a minute: its acceptances come seconds apart, too few over two seconds
// to tell it from a share, and after each unit the run must not go back to asking at once and be
// refused again and again until the limit's next turn. Past its first turns (a limit of one or two
// a minute, whose first turn is asked as a maintenance's end, still costs more refusals than units
// within a run of a few), no more refusals than units; a limit of one connection with long units
// is met the same way, and so is a limit whose refusals ask a wait shorter than its spacing (asked
// again at the wait's end, it would refuse again until its turn).
TEST(pace_simulation, a_limit_of_a_few_requests_a_minute_refuses_no_more_than_it_accepts)
{
    const auto for_good_at = [](double per_minute) { return for_good(shape::rate, per_minute / 60); };
    const struct {
        const char* name;
        std::vector<phase> script;
        int units, readers;
        std::uint64_t unit_ms;
    } rows[] = {
        {"12 requests a minute, 1 reader", {for_good_at(12)}, 13, 1, 200},
        {"6 requests a minute, 1 reader", {for_good_at(6)}, 13, 1, 200},
        {"12 requests a minute, 4 readers", {for_good_at(12)}, 20, 4, 200},
        {"6 requests a minute, 4 readers", {for_good_at(6)}, 20, 4, 200},
        {"30 requests a minute, 1 reader", {for_good_at(30)}, 40, 1, 200},
        {"40 requests a minute, 8 readers", {for_good_at(40)}, 40, 8, 200},
        {"55 requests a minute, 3 readers", {for_good_at(55)}, 80, 3, 200},
        {"one connection, units of 4 s, 3 readers", {for_good(shape::connections, 1)}, 40, 3, 4000},
        {"6 a minute, asking waits of 5 s, 4 readers", {for_good(shape::rate, 0.1, 5)}, 20, 4, 200},
        {"6 a minute, asking waits of 2 s, 1 reader", {for_good(shape::rate, 0.1, 2)}, 20, 1, 200},
        {"4 a minute, asking waits of 5 s, 2 readers", {for_good(shape::rate, 4.0 / 60, 5)}, 16, 2, 200},
        {"12 a minute, asking waits of 10 s, 3 readers", {for_good(shape::rate, 0.2, 10)}, 20, 3, 200},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        simulation sim = one_server(r.units, r.readers, r.script, 20 * k_ms, r.unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim, true)), "");
    }
}

// A steady limit that turns into a share of refusals: the hold at the limit's rate is left once
// what the server accepts falls while we hold to it (a share accepts a part of what we ask, and a
// hold at five quarters of it would slow our rate by a third every two seconds).
TEST(pace_simulation, a_limit_that_turns_into_a_share_is_held_no_longer)
{
    for (const bool at_random : {false, true}) {
        SCOPED_TRACE(at_random ? "a random half" : "every second request");
        std::uint64_t t = 0;
        const phase limit = for_seconds(t, 20, shape::rate, 100);
        phase share = for_good(shape::share, 2);
        share.at_random = at_random;
        simulation sim = one_server(12000, 16, {limit, share}, 5 * k_ms, 20 * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim)), "");
    }
}

// Cases of one server each: its script, units, readers, and the times of its answers and units.
struct one_server_case {
    const char* name;
    std::vector<phase> script;
    int units, readers;
    std::uint64_t answer_ms, unit_ms;
};
void expect_each_keeps_the_bounds(const std::vector<one_server_case>& cases)
{
    for (const one_server_case& c : cases) {
        SCOPED_TRACE(c.name);
        simulation sim = one_server(c.units, c.readers, c.script, c.answer_ms * k_ms, c.unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim)), "");
    }
}

// What tells a slow limit is the gaps after each unit it accepted; a share refused at random to one
// reader with units of seconds, whose gaps fall as they may, is no slow limit, and is asked as
// fast as the reader asks (where a window of two seconds holds a unit or none, the share is judged
// over the minute). A slow limit that lifts is asked at the free rate within 10 s.
TEST(pace_simulation, neither_a_slow_share_nor_a_lifted_slow_limit_is_held_as_a_slow_limit)
{
    phase share = for_good(shape::share, 2);
    share.at_random = true;
    std::uint64_t t = 0;
    const phase limit = for_seconds(t, 60, shape::rate, 0.2);
    expect_each_keeps_the_bounds({
        {"a random half, 1 reader, units of 3 s", {share}, 100, 1, 20, 3000},
        {"12 requests a minute for a minute, then free, 1 reader", {limit, for_good(shape::serving)}, 60, 1, 20, 200},
        {"12 requests a minute for a minute, then free, 4 readers", {limit, for_good(shape::serving)}, 60, 4, 20, 200},
    });
}

// A share of long units after a maintenance or an outage is asked at the rate it allows within
// 10 s. Two seconds hold too few of its units to tell a share, and the minute judges it: what was
// asked in the maintenance, or of a server out of reach, tells nothing of the share, and counted,
// it would hold the share as a limit until those requests left the minute.
TEST(pace_simulation, a_share_of_long_units_after_an_episode_is_asked_as_it_allows)
{
    std::uint64_t t = 0;
    const phase maintenance = for_seconds(t, 13, shape::maintenance);
    t = 0;
    const phase outage = for_seconds(t, 30, shape::outage);
    phase at_random = for_good(shape::share, 2);
    at_random.at_random = true;
    expect_each_keeps_the_bounds({
        {"after a maintenance, every second request refused, 1 reader, units of 600 ms",
         {maintenance, for_good(shape::share, 2)},
         60,
         1,
         12,
         600},
        {"after a maintenance, a random half, 2 readers, units of 1.5 s", {maintenance, at_random}, 60, 2, 12, 1500},
        {"after an outage, every second request refused, 1 reader, units of 600 ms",
         {outage, for_good(shape::share, 2)},
         60,
         1,
         12,
         600},
    });
}

// A limit of a few requests a minute after a maintenance of a minute: its spells of refusals are
// asked as often as it accepted units since its first (a tally over the minute before it, which
// holds none, would ask it every 30 s).
TEST(pace_simulation, a_slow_limit_after_a_maintenance_is_asked_as_it_accepts_since)
{
    std::uint64_t t = 0;
    const phase maintenance = for_seconds(t, 60, shape::maintenance);
    expect_each_keeps_the_bounds({
        {"a maintenance of a minute, then 40 requests a minute, 71 readers",
         {maintenance, for_good(shape::rate, 40.0 / 60)},
         52,
         71,
         53,
         383},
    });
}

// A limit of connections whose refusals ask a wait: the climb after the first wait must not go
// back to full speed once its steps are under a millisecond apart, nor outrun the refusals of a
// step whose connections add up only over a unit's time, nor creep back from far above the limit
// (a rate limit's pace before it) a quarter at a time, one wait each.
TEST(pace_simulation, a_limit_of_connections_that_asks_a_wait_is_met_after_two_waits)
{
    const auto asking = [](phase p, double seconds) {
        p.asks = seconds;
        return p;
    };
    std::uint64_t t = 0;
    const phase rate_limit = asking(for_seconds(t, 12, shape::rate, 160), 8);
    expect_each_keeps_the_bounds({
        {"16 connections, asking 10 s, 18 readers", {asking(for_good(shape::connections, 16), 10)}, 342, 18, 5, 10},
        {"10 connections, asking 10 s, 60 readers", {asking(for_good(shape::connections, 10), 10)}, 608, 60, 52, 221},
        {"a rate limit asking 8 s, then one connection asking 9 s",
         {rate_limit, asking(for_good(shape::connections, 1), 9)},
         400,
         68,
         22,
         213},
    });
}

// A limit that asked waits and then refuses without asking one is no longer the limit whose rate
// the climb holds to for four times its wait; and the refusals of a climb's first step that come
// while its wait lasts (the step's other requests in flight) slow the next try once, not once each.
TEST(pace_simulation, a_limit_that_asks_a_wait_is_left_as_soon_as_the_server_changes)
{
    std::uint64_t t = 0;
    phase limit = for_seconds(t, 15, shape::rate, 16);
    limit.asks = 7;
    t = 0;
    const phase episode = for_seconds(t, 15, shape::asking, 15);
    phase quota = for_seconds(t, 10, shape::quota, 64);
    quota.period = 30 * k_s;
    expect_each_keeps_the_bounds({
        {"a rate limit asking 7 s, then every third request refused",
         {limit, for_good(shape::share, 3)},
         1214,
         25,
         69,
         71},
        {"asking 15 s, a quota, then a rate limit asking 10 s",
         {episode, quota, for_good(shape::rate, 138, 10)},
         830,
         32,
         35,
         375},
    });
}

// A share of a half refused at random, one reader on a fast link: its runs of refusals in a row
// by chance are no quota spent, and do not turn the server to refusing every few dozen requests.
TEST(pace_simulation, a_share_refused_at_random_to_one_fast_reader_is_no_quota_spent)
{
    phase share = for_good(shape::share, 2);
    share.at_random = true;
    simulation sim = one_server(20000, 1, {share}, 500, 500);
    EXPECT_EQ(first_of(run_and_check(sim)), "");
}

// A share of refusals right after a wait a server asked for: the climb after the wait is not held
// to three times what the share accepts, and two refusals in a row a second apart, as the climb
// begins at one request a second, are no spell of refusing everything.
TEST(pace_simulation, a_share_right_after_an_asked_wait_costs_only_its_refused_round_trips)
{
    const struct {
        double asks;
        bool at_random;
        int units, readers;
        std::uint64_t answer_ms, unit_ms;
    } rows[] = {{1, false, 1198, 84, 75, 35}, {17, true, 440, 49, 31, 166}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "asking " << r.asks << " s, then every second request refused"
                                        << (r.at_random ? " at random" : ""));
        std::uint64_t t = 0;
        phase share = for_good(shape::share, 2);
        share.at_random = r.at_random;
        simulation sim = one_server(r.units, r.readers, {for_seconds(t, r.asks, shape::asking, r.asks), share},
                                    r.answer_ms * k_ms, r.unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim)), "");
    }
}

// A steady share of refusals costs its refused round trips and nothing more, also to one reader
// over a fast link, and also when the share is refused at random, where runs of refusals in a row
// come by chance.
TEST(pace_simulation, a_steady_share_costs_only_its_refused_round_trips)
{
    for (const bool at_random : {false, true}) {
        for (const int readers : {1, 4}) {
            SCOPED_TRACE(testing::Message() << readers << " readers" << (at_random ? ", at random" : ""));
            phase share = for_good(shape::share, 2);
            share.at_random = at_random;
            simulation sim = one_server(3000, readers, {share}, 200, 300);
            EXPECT_EQ(first_of(run_and_check(sim)), "");
        }
    }
}

// A share refused by dropping connections: a drop while the server serves us (a unit's first bytes
// arriving, or one served moments ago, also to a lone reader) is its pace, not the server gone, and
// the first bytes of a unit asked before a drop show it in reach: no bench, no probes.
TEST(pace_simulation, a_share_that_drops_connections_costs_no_bench)
{
    const struct {
        int readers;
        double every;  // one in this many dropped
        bool at_random;
    } rows[] = {{1, 4, false}, {1, 2, true}, {60, 2, true}, {8, 3, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.readers << " readers, one in " << r.every
                                        << (r.at_random ? " at random" : ""));
        phase share = for_good(shape::share, r.every);
        share.drops = true;
        share.at_random = r.at_random;
        simulation sim = one_server(600, r.readers, {share}, 40 * k_ms, 60 * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim)), "");
        // At most the first drop, before any answer, counted as the server gone, and its bench
        // ended by the first bytes that came since: the time the share allows, no bench's 10 s.
        EXPECT_LE(sim.servers[0].bench.error_count(), 1);
        EXPECT_LE(static_cast<double>(sim.end_time) / 1e6, 1.5 * sim.allowed_seconds() + 1);
    }
}

// Many readers refused together, each five times in its first second, come back spread out, not
// together a second later.
TEST(pace_simulation, many_readers_refused_together_come_back_spread_out)
{
    for (const std::uint64_t unit_ms : {20u, 300u, 900u}) {
        SCOPED_TRACE(testing::Message() << unit_ms << " ms a unit");
        std::uint64_t t = 0;
        std::vector<phase> script;
        script.push_back(for_seconds(t, 3, shape::serving));
        script.push_back(for_seconds(t, 20, shape::maintenance));
        script.push_back(phase{});
        simulation sim = one_server(3000, 96, script, 5 * k_ms, unit_ms * k_ms);
        EXPECT_EQ(first_of(run_and_check(sim)), "");
    }
}

// Two listed servers on one host: one that asks a wait or refuses plainly, the other serving.
TEST(pace_simulation, a_limit_on_one_server_of_a_host_holds_back_only_that_server)
{
    for (const double asks : {0.0, 5.0}) {
        SCOPED_TRACE(testing::Message() << "asking " << asks << " s");
        simulation sim = two_servers_of_a_host(1000, 16, {for_good(shape::rate, 5, asks)}, {for_good(shape::serving)});
        EXPECT_EQ(first_of(run_and_check(sim)), "");
    }
}

// A run nobody watches at a server that refuses for good ends within its give-up time, plus one
// wait the server asked; it waits out no second one.
TEST(pace_simulation, a_run_nobody_watches_gives_up_within_its_time_and_one_asked_wait)
{
    const struct {
        double asks;  // the server's Retry-After (0: a plain refusal)
        int give_up;  // seconds
    } rows[] = {{0, 10}, {0, 30}, {5, 10}, {40, 30}, {40, 10}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "asking " << r.asks << " s, giving up after " << r.give_up << " s");
        std::uint64_t t = 0;
        std::vector<phase> script;
        script.push_back(for_seconds(t, 0.5, shape::serving));
        script.push_back(r.asks > 0 ? for_good(shape::asking, r.asks) : for_good(shape::maintenance));
        simulation sim = one_server(1000, 8, script);
        sim.give_up_usec = static_cast<std::uint64_t>(r.give_up) * k_s;
        EXPECT_EQ(first_of(run_and_check(sim)), "");
        EXPECT_TRUE(sim.gave_up);
        const double since_progress = static_cast<double>(sim.end_time - sim.progress) / 1e6;
        EXPECT_GE(since_progress, r.give_up);
        EXPECT_LE(since_progress, r.give_up + r.asks + 1);
    }
}

// A wait one server asked holds the give-up while another server refuses plainly: the one that
// asked said when it serves again.
TEST(pace_simulation, a_wait_one_server_asked_holds_the_give_up_while_another_refuses)
{
    std::uint64_t a = 0, b = 0;
    simulation sim = two_servers_of_a_host(
        400, 8, {for_seconds(a, 0.2, shape::serving), for_seconds(a, 30, shape::asking, 30), phase{}},
        {for_seconds(b, 0.2, shape::serving), for_seconds(b, 60, shape::maintenance), phase{}});
    sim.give_up_usec = 20 * k_s;
    EXPECT_EQ(first_of(run_and_check(sim)), "");
    EXPECT_FALSE(sim.gave_up);
}

// A server out of reach beside one that serves: its bench and its probes, one at a time and ever
// more seldom, cost it a few connections a minute, and its first answered probe brings it back.
TEST(pace_simulation, a_server_out_of_reach_beside_a_serving_one_is_probed_ever_more_seldom)
{
    simulation sim;
    sim.units = 3000;
    for (int s = 0; s < 2; ++s) {
        sim_server server;
        server.host = s;
        server.readers = 4;
        server.answer_usec = 20 * k_ms;
        server.unit_usec = 150 * k_ms;
        std::uint64_t t = 0;
        if (s == 0) server.script.push_back(for_seconds(t, 70, shape::outage));
        server.script.push_back(phase{});
        sim.servers.push_back(std::move(server));
    }
    add_readers(sim);
    EXPECT_EQ(first_of(run_and_check(sim)), "");
    // Its readers' first requests, then probes one at a time, at least 1.5 s apart (half of the
    // shortest interval, its jitter's least), growing apart as it stays away.
    const std::vector<start_record>& st = sim.starts[0];
    std::vector<std::uint64_t> gaps;
    for (std::size_t i = 5; i < st.size() && st[i].at < 70 * k_s; ++i) gaps.push_back(st[i].at - st[i - 1].at);
    ASSERT_GE(gaps.size(), 3u);
    EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 1500 * k_ms);
    EXPECT_GE(gaps.back(), 4 * k_s) << "probes after a minute away";
    EXPECT_GE(st.size(), 500u) << "back once it serves";
}


// =================================================================================================
// The fetch of the server list and the directory
// =================================================================================================
// One request at a time, to the lookup host for the server list, then to the directory's host,
// each answering by its own script (a request that would be accepted is answered whole); the
// fetch's pace (ins_fetch_pace) decides, as the program's fetch does, when a refused request goes
// again and when the fetch gives up, looked at once a poll. Shapes that cut a connection end a
// fetch at once as its failure, and are not drawn here.
struct fetch_simulation {
    // The lookup host, then the directory's; whether each answered a request of the run before.
    std::array<sim_server, 2> hosts;
    std::array<bool, 2> answered_before{};
    std::uint64_t give_up_usec = 60 * k_s;

    enum class outcome { running, done, failed, gave_up };
    outcome result = outcome::running;
    std::uint64_t end_time = 0;
    // Each request: its host, when it went out, and the wait its refusal asked (-1: accepted).
    struct request {
        int host;
        std::uint64_t at;
        double asked;
    };
    std::vector<request> requests;
    // When the give-up last counted afresh (the start, the server list's arrival).
    std::uint64_t progress = 0;
    std::vector<std::string> broken;

    void run(std::uint64_t limit_usec)
    {
        ins_fetch_pace pace;
        pace.began(0, give_up_usec);
        int stage = 0;
        std::uint64_t now = 0;
        bool waiting = false;
        while (now < limit_usec) {
            if (waiting) {
                const ins_fetch_pace::turn turn = pace.look(now);
                if (turn == ins_fetch_pace::turn::give_up) {
                    end(outcome::gave_up, now);
                    return;
                }
                if (turn != ins_fetch_pace::turn::ask) {
                    now += k_poll_usec;
                    continue;
                }
                waiting = false;
            }
            sim_server& host = hosts[static_cast<std::size_t>(stage)];
            const std::string key = stage ? "directory" : "lookup";
            pace.asked(key, answered_before[static_cast<std::size_t>(stage)], now);
            double asked = 0;
            const answer a = decide(host, now, asked);
            requests.push_back({stage, now, a == answer::accept ? -1.0 : asked});
            if (a == answer::accept) {
                now += host.free_round();
                pace.answered(key, answered_before[static_cast<std::size_t>(stage)], now);
                if (stage == 1) {
                    end(outcome::done, now);
                    return;
                }
                stage = 1;
                progress = now;
                pace.progressed(now);
                continue;
            }
            now += host.answer_usec;
            if (!pace.refused(key, answered_before[static_cast<std::size_t>(stage)],
                              static_cast<long>(std::lround(asked)), now)) {
                end(outcome::failed, now);
                return;
            }
            if (pace.gives_up(now)) {
                end(outcome::gave_up, now);
                return;
            }
            waiting = true;
            // The program looks at its next frame.
            now += k_poll_usec;
        }
        broken.push_back("the fetch went on past " + std::to_string(limit_usec / k_s) + " s");
    }

    void end(outcome o, std::uint64_t now)
    {
        result = o;
        end_time = now;
    }

    // A wait asked is kept: no request to the host before it ends.
    void check_asked_waits()
    {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const request& r = requests[i];
            if (r.asked <= 0) continue;
            const std::uint64_t until = r.at + hosts[static_cast<std::size_t>(r.host)].answer_usec +
                                        static_cast<std::uint64_t>(r.asked * 1e6);
            for (std::size_t j = i + 1; j < requests.size() && requests[j].host == r.host; ++j)
                if (requests[j].at < until)
                    broken.push_back("(e) asked at t=" + std::to_string(requests[j].at / k_ms) +
                                     " ms within the wait asked at t=" + std::to_string(r.at / k_ms) + " ms");
        }
    }

    // No burst: of six requests in a row to a host, all refused, the last comes a second or more
    // after the first.
    void check_bursts()
    {
        for (std::size_t i = 5; i < requests.size(); ++i) {
            bool run = true;
            for (std::size_t j = i - 5; j <= i; ++j)
                run = run && requests[j].asked >= 0 && requests[j].host == requests[i].host;
            if (run && requests[i].at - requests[i - 5].at < k_s)
                broken.push_back("(b) six refused requests within " +
                                 std::to_string((requests[i].at - requests[i - 5].at) / k_ms) +
                                 " ms from t=" + std::to_string(requests[i - 5].at / k_ms) + " ms");
        }
    }

    // The give-up ends the fetch no sooner than its time after the last progress, nor than the end
    // of a wait asked that ran then, and no later than that plus the longest wait asked and a
    // poll's look.
    void check_give_up()
    {
        if (result != outcome::gave_up) return;
        double longest = 0;
        std::uint64_t held_until = progress + give_up_usec;
        for (const request& r : requests) {
            longest = std::max(longest, r.asked);
            if (r.asked <= 0) continue;
            const std::uint64_t from = r.at + hosts[static_cast<std::size_t>(r.host)].answer_usec;
            const std::uint64_t until = from + static_cast<std::uint64_t>(r.asked * 1e6);
            if (from <= progress + give_up_usec && until > progress + give_up_usec) held_until = until;
        }
        const std::uint64_t latest = progress + give_up_usec + static_cast<std::uint64_t>(longest * 1e6) +
                                     2 * k_poll_usec + std::max(hosts[0].answer_usec, hosts[1].answer_usec);
        if (end_time < held_until || end_time > latest)
            broken.push_back("(e) gave up at t=" + std::to_string(end_time / k_ms) + " ms; its time ran from t=" +
                             std::to_string(progress / k_ms) + " ms for " + std::to_string(give_up_usec / k_ms) +
                             " ms, the longest wait asked " + std::to_string(longest) + " s");
    }

    // Recovery: a host whose last phase serves everything gives the fetch its answer within the
    // refusing spacing's widest (4 s) of that phase's start (or of the first request to it), or at
    // the end of a wait it asked, unless the give-up came first.
    void check_recovery()
    {
        if (result == outcome::gave_up || result == outcome::failed) return;
        for (int h = 0; h < 2; ++h) {
            const sim_server& host = hosts[static_cast<std::size_t>(h)];
            if (host.script.back().kind != shape::serving || host.script.size() < 2) continue;
            const std::uint64_t serves_from = host.begins(host.script.back());
            std::uint64_t bound = 0;
            std::uint64_t answered = 0;
            for (const request& r : requests) {
                if (r.host != h) continue;
                // The directory's host is asked once the server list came.
                if (bound == 0) bound = std::max(serves_from, r.at) + 4 * k_s;
                if (r.asked > 0)
                    bound = std::max(bound, r.at + host.answer_usec + static_cast<std::uint64_t>(r.asked * 1e6));
                if (r.asked < 0) answered = r.at;
            }
            bound += 2 * k_poll_usec + host.answer_usec;
            if (answered > bound)
                broken.push_back("(a) host " + std::to_string(h) +
                                 " serves from t=" + std::to_string(serves_from / k_ms) +
                                 " ms and was asked with success at t=" + std::to_string(answered / k_ms) + " ms");
        }
    }

    std::string describe() const
    {
        std::ostringstream out;
        out << "giving up after " << give_up_usec / k_s << " s;";
        for (std::size_t h = 0; h < 2; ++h) {
            const sim_server& server = hosts[h];
            out << (h ? " directory" : " server list") << (answered_before[h] ? " (answered before)" : "")
                << ", answer " << server.answer_usec / k_ms << " ms:";
            describe_script(out, server.script);
        }
        return out.str();
    }
};

std::vector<std::string> run_and_check(fetch_simulation& fetch)
{
    fetch.run(3 * 3600 * k_s);
    fetch.check_asked_waits();
    fetch.check_bursts();
    fetch.check_give_up();
    fetch.check_recovery();
    return fetch.broken;
}

fetch_simulation random_fetch(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    fetch_simulation fetch;
    for (std::size_t h = 0; h < 2; ++h) {
        sim_server& host = fetch.hosts[h];
        host.answer_usec = static_cast<std::uint64_t>(pick(1, 80)) * k_ms;
        host.unit_usec = static_cast<std::uint64_t>(pick(1, 500)) * k_ms;
        fetch.answered_before[h] = pick(0, 1) == 1;
        std::uint64_t t = 0;
        const int phases = pick(0, 3);
        for (int i = 0; i < phases; ++i) {
            const shape kinds[] = {shape::share, shape::rate, shape::quota, shape::maintenance, shape::asking};
            phase p;
            p.kind = kinds[pick(0, 4)];
            switch (p.kind) {
            case shape::share:
                p.value = pick(2, 5);
                p.at_random = pick(0, 1) == 1;
                break;
            case shape::rate: p.value = pick(1, 60) / 60.0; break;
            case shape::quota:
                p.period = static_cast<std::uint64_t>(pick(10, 60)) * k_s;
                p.value = pick(1, 3);
                break;
            case shape::asking: p.value = pick(1, 60); break;
            default: break;
            }
            if (p.kind != shape::share && p.kind != shape::asking && pick(0, 1) == 1) p.asks = pick(1, 60);
            t += static_cast<std::uint64_t>(p.kind == shape::asking ? p.value : pick(1, 120)) * k_s;
            p.until = t;
            host.script.push_back(p);
        }
        // Then it serves, refuses for good (asking a wait or not), or, a few times in ten, holds a
        // limit for good.
        phase last;
        switch (pick(0, 9)) {
        case 0: last.kind = shape::maintenance; break;
        case 1:
            last.kind = shape::asking;
            last.value = pick(1, 60);
            break;
        case 2:
            last.kind = shape::rate;
            last.value = pick(1, 30) / 60.0;
            last.asks = pick(0, 1) ? pick(1, 60) : 0;
            break;
        default: break;
        }
        host.script.push_back(last);
    }
    fetch.give_up_usec = static_cast<std::uint64_t>(pick(0, 1) ? pick(10, 120) : 300) * k_s;
    return fetch;
}

// Each random script of the two hosts keeps the bounds.
TEST(fetch_simulation, every_random_script_of_the_server_list_and_the_directory_keeps_the_bounds)
{
    std::uint32_t first = 1, seeds = 2000;
    if (const char* one = std::getenv("TALVOR_FETCH_SEED")) {
        first = static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10));
        seeds = 1;
    }
    int failed = 0;
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
        fetch_simulation fetch = random_fetch(seed);
        const std::vector<std::string> broken = run_and_check(fetch);
        if (broken.empty()) continue;
        if (++failed <= 20) ADD_FAILURE() << "seed " << seed << ": " << broken.front() << "\n  " << fetch.describe();
    }
    EXPECT_EQ(failed, 0) << "of " << seeds << " seeds from " << first;
}

// The shapes a real directory and lookup host showed: a wait asked for ever ends in the give-up
// within its time and one wait; a first answer that asks a wait is waited out, a first plain
// refusal is the fetch's failure; plain refusals for ever end in the give-up.
TEST(fetch_simulation, the_give_up_ends_a_fetch_refused_for_ever_and_a_wait_asked_first_is_kept)
{
    using outcome = fetch_simulation::outcome;
    std::uint64_t t = 0;
    const phase asks_5_s_for_12_s[] = {for_seconds(t, 12, shape::asking, 5), phase{}};
    const struct {
        const char* name;
        std::vector<phase> list, directory;
        bool answered_before;
        int give_up;  // seconds
        outcome result;
        double at_least, at_most;  // seconds
    } rows[] = {
        {"the directory asks 40 s for ever",
         {phase{}},
         {for_good(shape::asking, 40)},
         true,
         30,
         outcome::gave_up,
         30,
         71},
        {"the directory asks 40 s for ever, giving up after 10 s",
         {phase{}},
         {for_good(shape::asking, 40)},
         true,
         10,
         outcome::gave_up,
         10,
         51},
        {"the server list's first answers ask 5 s for 12 s",
         {std::begin(asks_5_s_for_12_s), std::end(asks_5_s_for_12_s)},
         {phase{}},
         false,
         30,
         outcome::done,
         12,
         16},
        {"the server list refuses its first request plainly",
         {for_good(shape::maintenance)},
         {phase{}},
         false,
         30,
         outcome::failed,
         0,
         1},
        {"the directory refuses plainly for ever",
         {phase{}},
         {for_good(shape::maintenance)},
         true,
         30,
         outcome::gave_up,
         30,
         31},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fetch_simulation fetch;
        fetch.hosts[0].script = r.list;
        fetch.hosts[1].script = r.directory;
        fetch.hosts[0].answer_usec = fetch.hosts[1].answer_usec = 20 * k_ms;
        fetch.answered_before = {r.answered_before, r.answered_before};
        fetch.give_up_usec = static_cast<std::uint64_t>(r.give_up) * k_s;
        EXPECT_EQ(first_of(run_and_check(fetch)), "");
        EXPECT_EQ(fetch.result, r.result);
        EXPECT_GE(static_cast<double>(fetch.end_time) / 1e6, r.at_least);
        EXPECT_LE(static_cast<double>(fetch.end_time) / 1e6, r.at_most);
    }
}

}  // namespace sim
}  // namespace
