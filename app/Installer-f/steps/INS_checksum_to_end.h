#pragma once
// Runs the engine's checksum pass to its end on the main thread, for the steps that must know
// what a folder holds before their page is drawn (a new installation's place, its scenery).
// Bounded: a pass that does not end within the time given is cancelled, never waited on forever.
#include <functional>

struct INS_engine_state;

// One poll of the pass: the cursor, existence-only and the progress, as the engine takes them.
using INS_checksum_poll = std::function<int(int& cursor, int exists_only, float& progress)>;

// Polls from cursor 0 until the pass reports done. A single file's read error does not stop it.
// True when it ended; false when the time ran out (the pass is then cancelled). The poll defaults
// to the engine's pass over the state's directory.
[[nodiscard]] bool INS_run_checksum_to_end(INS_engine_state& state, int exists_only, double max_seconds = 10.0,
                                           const INS_checksum_poll& poll = {});
