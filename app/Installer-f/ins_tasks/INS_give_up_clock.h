#pragma once
// When a run that nobody watches gives up on a transfer that goes nowhere. The give-up time counts
// from the transfer's last progress: its start, a download that ended whole, a unit written. When
// it runs out, the run gives up, except that
//   - a download that began before then and is still receiving its unit holds it off, one
//     give-up time at a time, for as long as units arrive at INS_GIVE_UP_FLOOR_BYTES_PER_SECOND or
//     faster over the last give-up time (a file that keeps arriving is not given up on, a trickle
//     is); the bytes of a download that then fails count for no progress;
//   - a wait that a server asked for, running then, is waited out and not counted (also while the
//     other servers refuse plainly: the one that asked said when it serves again): the give-up
//     time goes on from its end with what was left of it when the wait began; a wait asked for
//     after that one is not waited out.
// So without progress a run ends at the latest the give-up time and one asked wait after it,
// unless units keep arriving at the floor or faster.
// Plain bookkeeping on the transfer clock's microseconds: the caller says what it sees at each look.
#include <cstdint>

// The slowest arrival that holds the give-up off: 1 KiB a second.
constexpr std::uint64_t INS_GIVE_UP_FLOOR_BYTES_PER_SECOND = 1024;

// What the transfer shows at one look.
struct INS_transfer_facts {
    std::uint64_t now_usec = 0;
    // The transfer's start, or the last download that ended whole or unit written since.
    std::uint64_t progress_usec = 0;
    // The start of the oldest download in progress that is receiving bytes of its unit; UINT64_MAX
    // when none is.
    std::uint64_t receiving_since_usec = UINT64_MAX;
    // While a server waits as it asked: the wait that ends first, from when it began until then;
    // both 0 otherwise.
    std::uint64_t asked_from_usec = 0;
    std::uint64_t asked_until_usec = 0;
    // Downloads so far that were answered with their unit and then cut off.
    std::uint64_t cut_short = 0;
    // Bytes of units received so far, by every download.
    std::uint64_t unit_bytes = 0;
};

class INS_give_up_clock {
public:
    enum class reason { none, nothing_arrived, kept_cutting_short, kept_asking_to_wait, arrived_too_slowly };

    // True once the run should give up, with limit_usec (> 0) as its give-up time; why() then says
    // what happened.
    [[nodiscard]] bool look(const INS_transfer_facts& facts, std::uint64_t limit_usec);
    reason why() const { return m_why; }
    // Forgets everything: the next look counts from its progress.
    void reset() { *this = INS_give_up_clock{}; }

private:
    bool give_up(reason why);

    bool m_started = false;
    std::uint64_t m_progress = 0;
    std::uint64_t m_deadline = 0;
    // The end of the asked wait that was waited out past the give-up time; 0 for none.
    std::uint64_t m_honoured_until = 0;
    std::uint64_t m_cut_short_at_progress = 0;
    // The give-up time over which a download holding the give-up off is measured: its start, and
    // the unit bytes received then.
    std::uint64_t m_measured_from = 0;
    std::uint64_t m_bytes_at_measure = 0;
    reason m_why = reason::none;
};
