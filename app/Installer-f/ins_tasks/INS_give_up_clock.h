#pragma once
// When a run that nobody watches gives up on a transfer that goes nowhere. The give-up time counts
// from the transfer's last progress: its start, a download that ended whole, a unit written. When
// it runs out, the run gives up, except that
//   - a download that began before then and is still receiving its unit holds it off until it
//     ends (a file that keeps arriving is never given up on); the bytes of a download that then
//     fails count for nothing;
//   - a wait that every reader sits out as its server asked, running then, is waited out, and the
//     give-up time counts once more from its end; a wait asked for after that one is not.
// So without progress a run ends at the latest twice the give-up time and one asked wait after it.
// Plain bookkeeping on the transfer clock's microseconds: the caller says what it sees at each look.
#include <cstdint>

// What the transfer shows at one look.
struct INS_transfer_facts {
    std::uint64_t now_usec = 0;
    // The transfer's start, or the last download that ended whole or unit written since.
    std::uint64_t progress_usec = 0;
    // The start of the oldest download in progress that is receiving bytes of its unit; UINT64_MAX
    // when none is.
    std::uint64_t receiving_since_usec = UINT64_MAX;
    // While every reader waits as its server asked: since the last of those waits began, until the
    // first ends; both 0 otherwise.
    std::uint64_t asked_from_usec = 0;
    std::uint64_t asked_until_usec = 0;
    // Downloads so far that received part of their unit and were then cut off.
    std::uint64_t cut_short = 0;
};

class INS_give_up_clock {
public:
    enum class reason { none, nothing_arrived, kept_cutting_short, kept_asking_to_wait };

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
    reason m_why = reason::none;
};
