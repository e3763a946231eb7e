/*
 * Drives a checksum pass by polling it in a loop until it reports done or the deadline passes. The
 * cursor and the progress live in the loop and go into every poll by reference, so each step can
 * continue where the last one stopped.
 */
#include "app/Installer-f/steps/INS_checksum_to_end.h"

#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_poll.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"

bool INS_run_checksum_to_end(INS_engine_state& state, int exists_only, double max_seconds,
                             const INS_checksum_poll& poll)
{
    const INS_checksum_poll engine = [&state](int& cursor, int exists, float& progress) {
        return static_cast<int>(INS_poll_checksum_pass(state, cursor, exists, progress));
    };
    const INS_checksum_poll& step = poll ? poll : engine;
    const std::uint64_t deadline = UTL_usec_now() + static_cast<std::uint64_t>(max_seconds * 1e6);
    int cursor = 0;
    float progress = 0;
    for (;;) {
        const int r = step(cursor, exists_only, progress);
        if (r == INS_POLL_DONE) return true;
        // Tested after the poll, so even a limit of 0 seconds gives the pass one step, and a pass
        // that finishes in a late step still counts as done.
        if (UTL_usec_now() >= deadline) break;
        // The workers need the processor more than this loop does.
        if (r == INS_POLL_BUSY) UTL_sleep_ms(1);
    }
    UTL_log(UTL_LOG_WARNING, "INS", "The scan of the installation folder did not end within %.0f seconds; stopped.",
            max_seconds);
    INS_cancel_checksum_pass();
    return false;
}
