// Sections: constants; seeds; what the state allows; our requests; events; a reader's streak;
// reading an answer.
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include "core/sockets/UTL_http_transfer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <unistd.h>

namespace {

constexpr std::uint64_t k_ms = 1000;
constexpr std::uint64_t k_s = 1000 * k_ms;

// The window of answers, and how long a refusal is remembered: two seconds. Within it our starts
// come no faster than this multiple of the answers the server accepted.
constexpr std::uint64_t k_memory_usec = 2 * k_s;
constexpr std::uint64_t k_accepted_multiple = 3;
// Nothing is held back while our requests over the window are fewer than this many halves of the
// answers it accepted (2.5 times them): a steady share of refusals (up to three in five), whose
// accepted answers grow with our requests.
constexpr std::uint64_t k_share_halves = 2;
constexpr std::uint64_t k_share_multiple_halves = 5;
// Fewer accepted over the window than this (units longer than it, one reader on a slow link) tell
// no share: it is judged over the last minute instead, where that holds this many. Over a minute
// in which it never refused everything, fewer than k_share_sure_accepted tell a share only by
// chance (a random half refuses 6 of one reader's first 10 requests in three windows of eight),
// and the minute judges.
constexpr std::uint32_t k_share_least_accepted = 4;
constexpr std::uint32_t k_share_sure_accepted = 8;
// A limit is told from a share by how it holds us: a share of up to a half, whose accepted answers
// grow with our requests, never keeps our requests at the multiple above; a limit does. Held there
// for a second, with this many accepted over the window or more, the server is taken for a steady
// limit, and our starts are held to five quarters of the rate it accepts (about one refusal for
// four accepted, where three times cost two for one) for k_limit_hold_usec; then it is judged afresh,
// so that a share taken for a limit, which that hold slows, has its rate back within seconds. Fewer
// accepted (a limit of one or two connections with long units), and a hold that close to its rate
// would leave its connections idle between units: it stays at the multiple above, and a limit of
// connections is found from what was in flight instead (tells_places).
constexpr std::uint64_t k_limit_multiple_quarters = 5;
constexpr std::uint64_t k_limit_judged_usec = 1 * k_s;
constexpr std::uint64_t k_limit_hold_usec = 16 * k_s;
constexpr std::uint32_t k_limit_least_accepted = 16;
// While it has refused within the window, no wider spacing than this comes of a slow answer rate:
// a server that answers at all is asked at least once a second.
constexpr std::uint64_t k_widest_throttle_usec = 1 * k_s;
// Refusing everything for this long: the spacing is the time it has refused over k_refusing_share
// (so 125 ms at first, below 20 starts a second), at most the widest, so that the server is found
// again within seconds of its return.
constexpr std::uint64_t k_refusing_after_usec = 1 * k_s;
// ... and, while the climb after a wait goes on, refused this many requests in a row: a share
// refused at random, asked once a second as a climb begins, refuses two in a row a second apart by
// chance.
constexpr int k_refusing_run = 5;
// ... or refused this many requests asked since its first refusal came, accepting none since: a
// quota spent while we asked at its pace, or one that many readers spent at once, is asked ever
// less within moments, not at three times the rate it accepted while it lasted for a second.
// Requests asked before that refusal came (a burst of readers that started together) do not count.
// Where the server has lately refused a share of requests at random, the run must also be longer
// than that share gives by chance once in 4,096 requests (ins_reader_streak's rule, over every
// answer of the server's): a share of a half would otherwise turn to refusing every few dozen
// requests, and a fast run to one reader slow to a fraction.
constexpr int k_refusing_asked_run = 5;
constexpr std::uint64_t k_refusing_share = 8;
constexpr std::uint64_t k_widest_refusing_usec = 4 * k_s;
// Out of reach: the probe interval is the time it has been away over k_away_share, from the first
// to the longest; each is drawn from its upper half. A server that has been gone for minutes costs
// one connection every half minute or so, and one back after a short outage is found within seconds.
constexpr std::uint64_t k_away_share = 4;
constexpr std::uint64_t k_first_probe_usec = 3 * k_s;
constexpr std::uint64_t k_longest_probe_usec = 30 * k_s;
// A spell of refusing everything that comes within k_spells_usec of the end of another (a quota
// come round) is asked at most k_tally_multiple times as often as it accepted units over the last
// k_tally_usec: few refusals a unit, a quota's new turn found within that spacing, and a limit of a
// few requests a minute still found at its rate (asked only as often as it accepts, a pace slowed
// once would stay so).
constexpr std::uint64_t k_tally_usec = 60 * k_s;
constexpr std::uint64_t k_tally_multiple = 2;
constexpr std::uint64_t k_spells_usec = ins_quota_turn::k_again_usec;
// A slow rate limit (a few requests a minute) is found from the gaps after the start of each unit
// it accepted: it refuses whatever comes sooner than its spacing and accepts whatever comes later,
// so the widest gap refused stays below the narrowest accepted. Where both are known, in that
// order, and the narrowest accepted is this wide or more, the next request comes that long after
// the last unit's start (half way between the two while they are more than an eighth of it apart):
// about one refusal for each unit while it is found, none once it is. Two seconds hold too few of
// such a limit's answers to tell it from a share, and the throttle from them would ask it a few
// times for each unit. A share or a quota soon gives a gap refused wider than one accepted: the
// gaps are counted afresh from there.
constexpr std::uint64_t k_slow_limit_usec = 1 * k_s;
constexpr std::uint64_t k_slow_found_share = 8;
// Gaps accepted before the limit is taken for one: a quota that came round accepts a first unit
// long after the last, and the next at once.
constexpr int k_slow_gaps_accepted = 2;
// After as many units in a row as the gap gives in k_slow_lift_found_usec (k_slow_probe_after at
// the least), one request at half the gap: a limit that lifted is found within that time where
// its spacing allows, at the cost of one refusal in so many units while it holds.
constexpr std::uint64_t k_slow_probe_after = 2;
constexpr std::uint64_t k_slow_lift_found_usec = 10 * k_s;
// After a wait it asked, our rate climbs from one request a second (or the last step it accepted),
// doubling at each unit served whole that began at a step that held a start back, until the
// spacing is below a millisecond. Once a step was refused with a wait, no step toward it comes
// before this many times that wait has passed after it: a steady limit that asks a wait costs one
// wait in five of its time at most.
constexpr std::uint64_t k_climb_first_usec = 1 * k_s;
constexpr std::uint64_t k_climb_done_usec = 1 * k_ms;
constexpr double k_hold_multiple = 4;
// Each gap of a step is this share of its spacing longer: at a limit of one request a second,
// 31 ms, more than its clock's millisecond and a request that reaches it a few milliseconds sooner
// after its start than the one before (on a connection kept open, where that one opened one).
constexpr std::uint64_t k_climb_margin_share = 32;
// What the page calls a server that keeps refusing.
constexpr std::uint64_t k_keeps_refusing_usec = 10 * k_s;
// A reader's streak: after this many refusals in a row, its next request waits until a second
// after the first of them.
constexpr std::uint64_t k_streak_window_usec = 1 * k_s + 1;
// At a share refused at random, the run that starts a reader's pause is one the share gives by
// chance once in 2^k_streak_chance_bits requests, judged from at least k_streak_answers_judged of
// its answers, and no longer than k_longest_chance_run (a share past a half is a limit, which the
// pace holds): a server that turns from such a share to refusing everything gets that many
// requests from the reader before it keeps five a second.
constexpr double k_streak_chance_bits = 12;
constexpr int k_streak_answers_judged = 16;
constexpr double k_longest_chance_run = 12;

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
// Seeds
// =================================================================================================
std::uint32_t INS_pace_seed(const std::string& server)
{
    // The process and the moment it began, so that installers that lost a server together probe it
    // at moments of their own.
    static const auto began = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t process = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ began;
    const std::uint64_t mixed = process ^ std::hash<std::string>{}(server);
    const auto seed = static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
    return seed ? seed : 1;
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
    // Paced, each gap is drawn around the spacing: against a limit of requests a second, a gap a
    // little short of the limit's would otherwise be refused at every turn and the next served
    // only at twice it.
    std::uint64_t gap = m_state == ins_pace_state::away    ? m_probe_gap
                        : m_state == ins_pace_state::paced ? m_spacing * m_gap_share / 1024
                                                           : m_spacing;
    // Climbing back after a wait it asked, or at a slow limit: each spacing is kept, never drawn
    // short. A step of the climb keeps a little more: one as fast as a rate limit (a request a
    // second at a limit of one) would reach it a millisecond early now and then, on its clock of
    // whole milliseconds, and each refusal there costs a wait.
    std::uint64_t from = m_last_start;
    if ((m_climb.on || m_slow.on) && m_state == ins_pace_state::paced) {
        gap = m_spacing + (m_climb.on ? m_spacing / k_climb_margin_share : 0);
        // A limit counts its gaps from when each request reached it: one that came late (over a
        // new connection), followed by one on a connection kept open, would be closer to it there
        // than the step's gap.
        if (m_climb.on) from = std::max(from, m_climb.reached);
    }
    // Held at a limit, whose spacing is close to the limit's own: each gap is drawn within a tenth
    // of it. A rate limit refuses a request that comes sooner than its spacing after the last it
    // accepted, and takes the first one after: a gap drawn as short as half of it is refused, one
    // drawn long wastes the limit's turn, and the units it accepts fall to two thirds of its rate.
    else if (m_limit_until && m_state == ins_pace_state::paced)
        gap = m_spacing * (922 + (m_gap_share - 512) / 5) / 1024;
    // A quota's turn spent: the rest no faster than a spell's first probes.
    if (m_turn.spent() && (m_state == ins_pace_state::free || m_state == ins_pace_state::paced))
        gap = std::max(gap, k_refusing_after_usec / k_refusing_share);
    const std::uint64_t at = std::max(m_wait_until, m_started ? from + gap : 0);
    return m_places.places() && m_in_flight >= m_places.found() ? std::max(at, m_places.wider_from()) : at;
}

int ins_server_pace::places() const { return one_at_a_time() ? 1 : m_places.places(); }

bool ins_server_pace::may_start(std::uint64_t now_usec) const
{
    if (places() > 0 && m_in_flight >= places()) return false;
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
    return m_refusing_since != 0 && INS_usec_since(now_usec, m_refusing_since) >= k_keeps_refusing_usec;
}

// =================================================================================================
// Our requests
// =================================================================================================
void ins_server_pace::start(std::uint64_t now_usec)
{
    if (!m_started) m_counting_since = now_usec;
    // The climb's step holds us back when a start comes as soon as it allows.
    if (m_climb.on && m_started && now_usec >= m_climb.step_began &&
        INS_usec_since(now_usec, m_last_start) < 2 * m_climb.spacing)
        m_climb.bound_at = now_usec;
    m_started = true;
    m_last_start = now_usec;
    m_starts.add(now_usec);
    // Asked while it refused everything, or out of reach: no share's answers.
    if (m_state == ins_pace_state::refusing || m_state == ins_pace_state::away) m_minute_spell_starts.add(now_usec);
    else m_minute_starts.add(now_usec);
    m_places.started(now_usec, m_in_flight);
    m_turn.started(now_usec, m_in_flight);
    ++m_in_flight;
    m_gap_share = 512 + draw() % 1024;
    if (m_state == ins_pace_state::away) {
        // The next probe comes within the upper half of the interval, drawn now, so that the
        // probes of many clients of the server do not come together.
        const std::uint64_t half = m_probe_interval / 2;
        m_probe_gap = half + (half ? draw() % (half + 1) : 0);
    }
}

std::uint64_t ins_server_pace::draw()
{
    m_random = m_random * 1103515245u + 12345u;
    return m_random >> 8;
}

void ins_server_pace::end(std::uint64_t started_usec)
{
    if (m_in_flight > 0) --m_in_flight;
    m_places.ended(started_usec);
}

// =================================================================================================
// Events
// =================================================================================================
void ins_server_pace::count_from(std::uint64_t now_usec)
{
    m_accepts.clear();
    m_starts.clear();
    m_counting_since = now_usec;
}

void ins_server_pace::accept_window::add(std::uint64_t now_usec)
{
    total(now_usec);
    ++counts[(now_usec / slot_usec) % k_slots];
}

std::uint32_t ins_server_pace::accept_window::total(std::uint64_t now_usec)
{
    // Slots whose turn has come round again start empty.
    const std::uint64_t slot = now_usec / slot_usec;
    if (slot >= slot_of_first + 2 * k_slots) {
        clear();
    } else {
        for (std::uint64_t s = slot_of_first + k_slots; s <= slot; ++s) counts[s % k_slots] = 0;
    }
    if (slot >= slot_of_first + k_slots) slot_of_first = slot + 1 - k_slots;
    std::uint32_t sum = 0;
    for (const std::uint32_t c : counts) sum += c;
    return sum;
}

std::uint64_t ins_server_pace::refusing_spacing(std::uint64_t refused_for, std::uint64_t now_usec)
{
    // Refusing after fewer than a second of refusals: as after one.
    std::uint64_t spacing = std::min(std::max(refused_for, k_refusing_after_usec) / k_refusing_share,
                                     k_widest_refusing_usec);
    // A good citizen: a spell that came again within minutes of another (a quota that comes
    // round) is asked no more than twice as often as the server accepted units over the
    // minute, up to the longest probe interval. A first spell may be a maintenance, whose end
    // is found within seconds.
    // Over as much of the minute as has passed since the first unit we counted: a run that began
    // in a maintenance has no rate to tell of before it.
    const std::uint32_t accepted = m_minute_accepts.total(now_usec);
    const std::uint64_t counted = std::min(k_tally_usec,
                                           INS_usec_since(now_usec, std::max(m_counting_since, m_first_accepted)));
    if (accepted && m_spell_ended && INS_usec_since(now_usec, m_spell_ended) < k_spells_usec)
        spacing = std::max(spacing, std::min(k_longest_probe_usec, counted / (k_tally_multiple * accepted)));
    // So is a quota whose turn is spent again, by what its last turn accepted in its time,
    // whatever kind its last spell was (one that drops connections is out of reach between).
    if (m_turn.over() && m_turn.last() && m_turn.turn_usec())
        spacing = std::max(spacing,
                           std::min(k_longest_probe_usec, m_turn.turn_usec() / (k_tally_multiple * m_turn.last())));
    return spacing;
}

void ins_server_pace::settle(std::uint64_t now_usec)
{
    if (m_state == ins_pace_state::away || m_state == ins_pace_state::resuming) return;
    if (m_state == ins_pace_state::waiting) {
        if (now_usec < m_wait_until) return;
        // The wait counts as refusals until its end.
        m_last_refusal = std::max(m_last_refusal, m_wait_until);
        if (m_refusing_since) m_refusing_since = m_wait_until;
    }
    // A slow rate limit: paced from the gaps it refused and accepted, rather than forgotten between
    // its turns (asked at once after each unit, it would be refused until the next). One that asked
    // a wait shorter than its spacing is asked at its spacing, not at the wait's end.
    m_slow.on = false;
    if (const std::uint64_t gap = m_slow.gap()) {
        // A climb after a wait it asked has no step to find at a limit that now refuses plainly
        // what comes sooner than its spacing: each unit would double it.
        m_climb = {};
        m_slow.on = true;
        m_state = ins_pace_state::paced;
        m_held_since = m_limit_until = 0;
        // From the last unit's start; once a request went at that gap, from it as if accepted.
        const std::uint64_t due = m_slow.last_accepted_start + gap;
        m_spacing = m_last_start < due ? due - m_last_start : gap;
        return;
    }
    if (m_state == ins_pace_state::waiting) {
        // After the wait the server is asked one request at a time, then as it accepts them.
        m_state = ins_pace_state::resuming;
        // From the wait's end the rate climbs again from the last step it accepted, or from one
        // request a second.
        m_climb.on = true;
        m_climb.spacing = m_climb.good ? m_climb.good : k_climb_first_usec;
        m_climb.past_kept = 0;
        m_climb.accepted = false;
        // A server that asks a wait at every first request after one, accepting nothing since the
        // first (a maintenance or a spent quota that asks a short wait), is asked as one that
        // refuses everything: no sooner than the spacing the time from its first such refusal to
        // its last gives, from our last request. One wait, however long, is no such spell.
        const std::uint64_t asked_for = m_asking_since ? INS_usec_since(m_wait_from, m_asking_since) : 0;
        m_spacing = asked_for >= k_refusing_after_usec ? refusing_spacing(asked_for, now_usec) : 0;
        m_climb.step_began = std::max(m_wait_until, m_last_start + m_spacing);
        return;
    }
    // Refusals are forgotten two seconds after the last, once it has accepted one since; a server
    // that has accepted nothing since it began to refuse stays refusing, however seldom asked.
    if (!m_climb.on &&
        (m_last_refusal == 0 || (m_refusing_since == 0 && INS_usec_since(now_usec, m_last_refusal) >= k_memory_usec))) {
        m_state = ins_pace_state::free;
        m_spacing = 0;
        m_refusing_since = 0;
        m_refused_in_a_row = 0;
        m_refused_asked_since = 0;
        m_held_since = m_limit_until = 0;
        // What was in flight at answers before a spell without refusals tells nothing of a limit
        // of connections to come; one found is held all the same (it refuses nothing while held).
        if (!m_places.places()) m_places.reset();
        return;
    }
    const std::uint64_t refused_for = m_refusing_since ? INS_usec_since(now_usec, m_refusing_since) : 0;
    if (m_refusing_since &&
        (refused_for >= k_refusing_after_usec || m_turn.over() ||
         m_refused_asked_since >= std::max(k_refusing_asked_run, m_runs.run_that_pauses())) &&
        (!m_climb.on || m_refused_in_a_row >= k_refusing_run)) {
        if (m_state != ins_pace_state::refusing) m_turn.spell_began(now_usec);
        m_state = ins_pace_state::refusing;
        // A limit judged, or being judged, stays so: at a few connections that long units hold,
        // what we ask while they are busy is refused five times over within moments, again and
        // again, and the judging would otherwise never see its second.
        m_spacing = refusing_spacing(refused_for, now_usec);
        return;
    }
    m_state = ins_pace_state::paced;
    // The rate it accepted over the window, or over as much of it as has passed since we began to
    // count: a run's first refusals judge the rate by its first moments, not by two seconds.
    const std::uint32_t accepted_lately = m_accepts.total(now_usec);
    const std::uint64_t accepted = std::max<std::uint32_t>(1, accepted_lately);
    const std::uint64_t span = std::clamp(INS_usec_since(now_usec, m_counting_since), k_ms, k_memory_usec);
    m_spacing = std::min(k_widest_throttle_usec, span / (k_accepted_multiple * accepted));
    // After a wait it asked, the climb paces, and refusals that ask no wait as before, unless they
    // are a share's and the server has accepted a unit since the wait (the window's answers from
    // before it tell nothing of a server that turned to refusing everything).
    // Over the minute, what we asked while it refused everything tells nothing of a share: a
    // maintenance's probes would otherwise take the share after it for a limit for a minute.
    const std::uint32_t accepted_in_minute = m_minute_accepts.total(now_usec);
    const std::uint32_t asked_in_minute = m_minute_starts.total(now_usec);
    const std::uint32_t judged_from = m_minute_spell_starts.total(now_usec) ? k_share_least_accepted
                                                                            : k_share_sure_accepted;
    const bool a_share = accepted_lately < judged_from && accepted_in_minute >= k_share_least_accepted
                             ? k_share_halves * asked_in_minute < k_share_multiple_halves * accepted_in_minute
                             : k_share_halves * m_starts.total(now_usec) < k_share_multiple_halves * accepted_lately;
    if (m_climb.on) {
        const bool refused_lately = m_plain_refusal && INS_usec_since(now_usec, m_plain_refusal) < k_memory_usec;
        m_spacing = refused_lately && !(a_share && m_climb.accepted) ? std::max(m_spacing, m_climb.spacing)
                                                                     : m_climb.spacing;
        return;
    }
    // Taken for a steady limit: held to five quarters of its rate, whatever the window's share
    // (the window counts our requests at that pace, fewer than a share's).
    // A limit accepts as much while we hold to it; a share accepts a part of what we ask, and a hold
    // at five quarters of that would slow us by a third every two seconds: once what it accepts has
    // fallen by a quarter since the hold began, the hold ends, and the server is judged afresh.
    if (now_usec < m_limit_until && 4 * accepted_lately < 3 * m_limit_accepted) m_limit_until = m_held_since = 0;
    if (now_usec < m_limit_until) {
        m_spacing = std::min(k_widest_throttle_usec, 4 * span / (k_limit_multiple_quarters * accepted));
        return;
    }
    // The limit's hold is over: judged afresh from the window's answers.
    if (m_limit_until) m_limit_until = m_held_since = 0;
    // Our requests over the window fewer than five for each two it accepted (a share of up to
    // three in five refused steadily, at random or not): nothing to hold back. Held to the multiple
    // of its rate instead, a reader's coarse sleeps would slow the run to a fraction of what the
    // share allows. A limit, whose accepted requests do not grow with ours, is held, and once held
    // for a second, taken for a limit.
    if (a_share) {
        m_held_since = 0;
        m_spacing = 0;
        return;
    }
    if (m_held_since == 0) m_held_since = now_usec;
    else if (INS_usec_since(now_usec, m_held_since) >= k_limit_judged_usec &&
             accepted_lately >= k_limit_least_accepted) {
        m_limit_until = now_usec + k_limit_hold_usec;
        m_limit_accepted = accepted_lately;
    }
}

std::uint64_t ins_server_pace::slow_gaps::gap() const
{
    // Both known within a factor of two: a unit accepted after we asked nothing for a while tells
    // no limit's spacing.
    if (accepted_count < k_slow_gaps_accepted || accepted < k_slow_limit_usec || 2 * refused < accepted ||
        refused >= accepted)
        return 0;
    std::uint64_t gap = accepted;
    if (accepted - refused > accepted / k_slow_found_share) gap = refused + (accepted - refused) / 2;
    // A wait asked as long as the spacing or longer keeps us from asking too soon by itself, and the
    // climb after it finds the rate.
    if (asked_usec >= gap) return 0;
    // A probe of whether the limit lifted: accepted, its gap is below the widest refused, and the
    // gaps are counted afresh.
    const int probe_after = static_cast<int>(std::max<std::uint64_t>(k_slow_probe_after, k_slow_lift_found_usec / gap));
    return std::max<std::uint64_t>(1, gap >> std::clamp(in_a_row - probe_after + 1, 0, 16));
}

void ins_server_pace::slow_gaps::answered(std::uint64_t started_usec, bool was_accepted)
{
    if (last_accepted_start == 0 || started_usec <= last_accepted_start) {
        if (was_accepted) last_accepted_start = std::max(last_accepted_start, started_usec);
        return;
    }
    const std::uint64_t gap = started_usec - last_accepted_start;
    if (was_accepted) {
        accepted = accepted ? std::min(accepted, gap) : gap;
        ++accepted_count;
        last_accepted_start = started_usec;
    } else {
        refused = std::max(refused, gap);
    }
    // No rate limit answers so: counted afresh from this answer.
    if (accepted && refused >= accepted) {
        accepted = was_accepted ? gap : 0;
        refused = was_accepted ? 0 : gap;
        accepted_count = was_accepted ? 1 : 0;
    }
}

void ins_server_pace::slow_gaps::accepted_unit(std::uint64_t started_usec, std::uint64_t last_refusal_usec)
{
    if (started_usec > last_refusal_usec) ++in_a_row;
    answered(started_usec, true);
}

void ins_server_pace::slow_gaps::refused_unit(std::uint64_t started_usec, std::uint64_t wait_usec)
{
    answered(started_usec, false);
    in_a_row = 0;
    asked_usec = wait_usec;
}

void ins_server_pace::slow_gaps::reset()
{
    last_accepted_start = 0;
    refused = accepted = 0;
    accepted_count = 0;
    on = false;
}

bool ins_server_pace::tells_places(std::uint64_t started_usec, std::uint64_t now_usec)
{
    // Where it accepts enough to be held close to its rate, that hold meets a limit of
    // connections too; where it accepts fewer, its connections would idle between units.
    return m_held_since != 0 && started_usec >= m_held_since && m_limit_until == 0 &&
           m_accepts.total(now_usec) < k_limit_least_accepted;
}

void ins_server_pace::climb_asked(std::uint64_t started_usec, std::uint64_t now_usec, std::uint64_t until_usec,
                                  double seconds)
{
    // Refused at the climb's step: that rate is too fast, the one accepted before it is good.
    // A refusal before anything was accepted since the wait tells of an episode, not of a rate.
    if (m_climb.on && m_climb.accepted) {
        // The step the refused request started at, and the one before it: its refusal may come
        // steps later, once the connections of a step that was too fast have added up.
        const auto [refused_at, below] = m_climb.step_of(started_usec);
        if (refused_at) {
            m_climb.ceiling = std::max(m_climb.ceiling, refused_at);
            // Refused at the first step after a wait, with no step below it known: a quarter
            // slower, and the more so at each such refusal in a row (n refusals: n * n quarters),
            // so that a limit far below the rate it refused is found within a few waits. The
            // refusals of the step's other requests in flight come within the wait the first one
            // asked: one refusal of the step.
            if (below == 0 && m_wait_until <= now_usec) ++m_climb.first_steps_refused;
            const auto n = static_cast<std::uint64_t>(std::max(1, m_climb.first_steps_refused));
            if (m_climb.good <= m_climb.ceiling)
                m_climb.good = below > m_climb.ceiling ? below : m_climb.ceiling + m_climb.ceiling * n * n / 4;
            // No step toward it before the hold has passed after the wait. An episode's wait
            // holds nothing: it told of no rate.
            const auto hold = static_cast<std::uint64_t>(k_hold_multiple * seconds * 1e6);
            m_climb.hold_until = std::max(m_climb.hold_until, until_usec + hold);
        }
    } else if (!m_climb.on && m_climb.suspect == 0) {
        // Refused at our own rate, no step of a climb: a limit refused that rate, or an episode
        // began. The climb after the wait will not pass it unasked.
        const std::uint32_t starts = m_starts.total(now_usec);
        const std::uint64_t span = std::clamp(INS_usec_since(now_usec, m_counting_since), k_ms, k_memory_usec);
        if (starts > 1) m_climb.suspect = std::max<std::uint64_t>(1, span / starts);
    }
}

std::pair<std::uint64_t, std::uint64_t> ins_server_pace::climb::step_of(std::uint64_t started_usec) const
{
    // Index past_kept stands for the step now.
    const auto began = [&](int i) { return i == past_kept ? step_began : past[static_cast<std::size_t>(i)].began; };
    const auto at = [&](int i) { return i == past_kept ? spacing : past[static_cast<std::size_t>(i)].spacing; };
    for (int i = past_kept; i >= 0; --i)
        if (started_usec >= began(i)) return {at(i), i ? at(i - 1) : 0};
    return {0, 0};
}

void ins_server_pace::climb_served(std::uint64_t started_usec, std::uint64_t now_usec)
{
    // A step is proved by a unit that began at it and was served whole: its first bytes come
    // before the connections its step adds up to have been counted by a limit of connections.
    if (!m_climb.on || started_usec < m_climb.step_began) return;
    m_climb.good = m_climb.spacing;
    m_climb.first_steps_refused = 0;
    // A step that holds nothing back is not made faster; once the hold is over and it has held
    // nothing back for the memory's length, the climb is done.
    if (m_climb.bound_at < m_climb.step_began) {
        if (now_usec >= m_climb.hold_until &&
            INS_usec_since(now_usec, std::max(m_climb.bound_at, m_climb.step_began)) >= k_memory_usec)
            m_climb = {};
        return;
    }
    std::uint64_t next = m_climb.spacing / 2;
    if (m_climb.ceiling) {
        if (m_climb.spacing <= m_climb.ceiling) {
            // Accepted as fast as it once refused: the limit has lifted.
            m_climb.ceiling = m_climb.suspect = 0;
        } else {
            next = std::max(next, (m_climb.spacing + m_climb.ceiling) / 2);
            // Within a twentieth of it, the step tries the rate it refused: accepted, the limit
            // has lifted.
            if (next - m_climb.ceiling < m_climb.ceiling / 20) next = m_climb.ceiling;
            // Once it refused a step, the next waits for the hold: each refusal costs a wait.
            if (now_usec < m_climb.hold_until) next = m_climb.spacing;
        }
    } else if (m_climb.suspect) {
        // The rate refused before the climb is a step of its own: accepted there, the refusal
        // was an episode's (or the limit has lifted); refused, it is the ceiling.
        if (m_climb.spacing <= m_climb.suspect) m_climb.suspect = 0;
        else next = std::max(next, m_climb.suspect);
    }
    if (next != m_climb.spacing) {
        if (m_climb.past_kept == static_cast<int>(m_climb.past.size())) {
            std::copy(m_climb.past.begin() + 1, m_climb.past.end(), m_climb.past.begin());
            --m_climb.past_kept;
        }
        m_climb.past[static_cast<std::size_t>(m_climb.past_kept++)] = {m_climb.step_began, m_climb.spacing};
        m_climb.spacing = next;
        m_climb.step_began = now_usec;
    }
    // Below a millisecond the climb is done, unless it has yet to try a rate that was refused.
    if (m_climb.spacing < k_climb_done_usec && !m_climb.ceiling && !m_climb.suspect) m_climb = {};
}

void ins_server_pace::note_refusal(std::uint64_t now_usec)
{
    m_last_refusal = std::max(m_last_refusal, now_usec);
    if (m_refusing_since == 0) m_refusing_since = now_usec;
    ++m_refused_in_a_row;
}

void ins_server_pace::accepted(std::uint64_t started_usec, std::uint64_t now_usec)
{
    m_answered = true;
    if (m_state == ins_pace_state::away) {
        // Its first bytes came since it seemed out of reach: it answers, whenever the request
        // began, unless it cut a body short in the outage. A server that cuts every body would
        // otherwise bring back a wave of readers with each wave's first bytes.
        if (started_usec <= m_away_since && m_away_cut_short) return;
        back_from_away();
        m_turn.spell_ended(now_usec);
    }
    if (m_state == ins_pace_state::waiting) return;
    if (m_state == ins_pace_state::resuming) m_state = ins_pace_state::paced;
    m_accepts.add(now_usec);
    m_minute_accepts.add(now_usec);
    if (m_first_accepted < m_counting_since) m_first_accepted = now_usec;
    m_runs.answered(false);
    m_slow.accepted_unit(started_usec, m_last_refusal);
    m_places.accepted(started_usec, tells_places(started_usec, now_usec));
    if (m_climb.on && started_usec >= m_climb.step_began) m_climb.accepted = true;
    // A unit whose first bytes took longer than the quickest answer reached the server that much
    // later than it began (a new connection's handshake, where the next request reuses one).
    note_answer_time(started_usec, now_usec);
    if (m_climb.on) m_climb.reached = std::max({m_climb.reached, started_usec, now_usec - m_quickest_answer});
    // A unit asked before the refusals began tells nothing of now: many readers' units in flight
    // when a server turns to refusing would otherwise bring them all back together.
    const bool ends_spell = started_usec >= m_refusing_since;
    if (ends_spell && m_state == ins_pace_state::refusing) m_turn.spell_ended(now_usec);
    m_turn.accepted(started_usec);
    if (started_usec >= m_asking_since) m_asking_since = 0;
    if (ends_spell) {
        if (m_state == ins_pace_state::refusing) m_spell_ended = now_usec;
        m_refusing_since = 0;
        m_refused_in_a_row = 0;
        m_refused_asked_since = 0;
    }
    settle(now_usec);
}

void ins_server_pace::served(std::uint64_t started_usec, std::uint64_t now_usec)
{
    m_answered = true;
    if (m_state == ins_pace_state::away && started_usec > m_away_since) back_from_away();
    if (m_state != ins_pace_state::waiting && m_state != ins_pace_state::away)
        m_places.served(now_usec, k_memory_usec / std::max<std::uint32_t>(1, m_starts.total(now_usec)));
    if (m_state == ins_pace_state::waiting || m_state == ins_pace_state::away || !m_climb.on) return;
    climb_served(started_usec, now_usec);
    settle(now_usec);
}

void ins_server_pace::answered(std::uint64_t started_usec, std::uint64_t now_usec)
{
    m_answered = true;
    if (started_usec == 0) return;
    accepted(started_usec, std::max(now_usec, started_usec));
}

void ins_server_pace::refused(std::uint64_t started_usec, std::uint64_t now_usec)
{
    switch (m_state) {
    case ins_pace_state::waiting: return;
    case ins_pace_state::away: {
        // It answers again, but refuses: it has refused us since it went away, and is asked as a
        // server that has refused that long.
        const std::uint64_t since = m_away_since;
        back_from_away();
        m_refusing_since = since;
        m_refused_in_a_row = std::max(m_refused_in_a_row, k_refusing_run - 1);
        break;
    }
    case ins_pace_state::resuming: m_state = ins_pace_state::paced; break;
    default: break;
    }
    // A server that asked waits with its refusals and now refuses without one is no longer the
    // limit the hold was for: the climb goes on toward the rate it refused as soon as it may.
    if (m_climb.on && m_climb.hold_until > now_usec) m_climb.hold_until = now_usec;
    m_plain_refusal = now_usec;
    m_slow.refused_unit(started_usec, 0);
    m_places.refused(started_usec, tells_places(started_usec, now_usec));
    m_turn.refused(started_usec);
    note_refusal(now_usec);
    // Asked once the refusals had begun, and refused too.
    if (started_usec > m_refusing_since) ++m_refused_asked_since;
    m_runs.answered(true);
    settle(now_usec);
}

void ins_server_pace::note_answer_time(std::uint64_t started_usec, std::uint64_t now_usec)
{
    const std::uint64_t took = INS_usec_since(now_usec, started_usec);
    m_quickest_answer = m_quickest_answer ? std::min(m_quickest_answer, took) : took;
}

void ins_server_pace::refused_asking(double seconds, std::uint64_t started_usec, std::uint64_t now_usec)
{
    if (m_state == ins_pace_state::away) back_from_away();
    // An answer as quick as a unit's first bytes: a refusal on a connection kept open tells the
    // time of one, where every unit so far opened its own.
    note_answer_time(started_usec, now_usec);
    note_refusal(now_usec);
    if (m_asking_since == 0) m_asking_since = now_usec;
    const std::uint64_t until = now_usec + static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6);
    climb_asked(started_usec, now_usec, until, std::max(0.0, seconds));
    // A wait asked for again while one lasts goes on from when the first began: one wait.
    if (m_wait_until <= now_usec) m_wait_from = now_usec;
    // The climb after the wait finds the rate: a limit taken before it is judged afresh.
    m_held_since = m_limit_until = 0;
    // A slow limit may ask a wait shorter than its spacing: its gaps are kept.
    m_slow.refused_unit(started_usec, until - now_usec);
    // One request at a time after the wait, then the climb: no count of connections to keep.
    m_places.reset();
    m_wait_until = std::max(m_wait_until, until);
    m_state = ins_pace_state::waiting;
    m_spacing = 0;
}

void ins_server_pace::back_from_away()
{
    // What the outage interrupted comes back: the spacing from before, and no memory of refusals
    // older than the outage.
    m_state = ins_pace_state::free;
    m_probe_interval = m_probe_gap = 0;
    m_refusing_since = 0;
    m_refused_in_a_row = 0;
    m_refused_asked_since = 0;
    m_held_since = m_limit_until = 0;
    // A unit's gap after one from before the outage tells nothing of a limit.
    m_slow.reset();
    m_places.reset();
    m_spacing = 0;
    count_from(m_last_start);
}

void ins_server_pace::unreachable(std::uint64_t started_usec, std::uint64_t now_usec, bool cut_short)
{
    switch (m_state) {
    case ins_pace_state::waiting: return;
    case ins_pace_state::away:
        if (cut_short) m_away_cut_short = true;
        // A probe failed; requests that began before the outage are its first wave, not probes.
        if (started_usec > m_away_since)
            m_probe_interval = std::clamp(INS_usec_since(now_usec, m_away_since) / k_away_share, k_first_probe_usec,
                                          k_longest_probe_usec);
        return;
    default: break;
    }
    m_state = ins_pace_state::away;
    m_turn.spell_began(now_usec);
    m_away_since = now_usec;
    m_away_cut_short = cut_short;
    m_probe_interval = k_first_probe_usec;
    // The first probe comes after the interval from the request that failed, as any after it.
    m_probe_gap = k_first_probe_usec;
    m_last_start = std::max(m_last_start, now_usec);
    m_started = true;
    m_spacing = 0;
}

void ins_server_pace::time_passes(std::uint64_t now_usec) { settle(now_usec); }

// =================================================================================================
// A reader's streak
// =================================================================================================
void ins_reader_streak::started(std::uint64_t now_usec)
{
    m_starts[static_cast<std::size_t>(m_next)] = now_usec;
    m_next = (m_next + 1) % k_kept;
}

void ins_reader_streak::answered(bool refused)
{
    if (refused) {
        ++m_refused_in_a_row;
        return;
    }
    // The run of refusals ends: it and the answer that ended it join the answers kept.
    const int run = std::min(m_refused_in_a_row, 62);
    m_answers = (m_answers << (run + 1)) | (((std::uint64_t{1} << run) - 1) << 1);
    m_answers_kept = std::min(64, m_answers_kept + run + 1);
    m_refused_in_a_row = 0;
    m_run_that_pauses = k_kept;
    if (m_answers_kept < k_streak_answers_judged) return;
    // Bits past the answers kept were never set. A share that began lately shows in the latest
    // answers long before it fills the 64.
    const int refused_kept = std::popcount(m_answers);
    if (refused_kept == 0) return;
    const int refused_lately = std::popcount(m_answers & ((std::uint64_t{1} << k_streak_answers_judged) - 1));
    // The shortest run the share gives by chance no more than once in 2^k_streak_chance_bits.
    const double share = std::max(static_cast<double>(refused_kept) / m_answers_kept,
                                  static_cast<double>(refused_lately) / k_streak_answers_judged);
    const double run_by_chance = std::ceil(k_streak_chance_bits / -std::log2(share));
    m_run_that_pauses = static_cast<int>(std::clamp<double>(run_by_chance, k_kept, k_longest_chance_run));
}

std::uint64_t ins_reader_streak::ready_at() const
{
    if (m_refused_in_a_row < m_run_that_pauses) return 0;
    // The oldest of the five starts kept: the first of the five refused in a row.
    return m_starts[static_cast<std::size_t>(m_next)] + k_streak_window_usec;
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
