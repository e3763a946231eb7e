#pragma once
// What a poll of the engine's long work answers (the checksum pass, the install pipeline). The
// frame polls; nothing here ever blocks it.
enum INS_poll_result {
    INS_POLL_BUSY = 0,
    INS_POLL_DONE = 1,       // finished; the work's threads are gone
    INS_POLL_NEXT_DISC = 2,  // the next file lies on another disc
    INS_POLL_FAILED = 3,     // failed for good; the work's own error call says why
    INS_POLL_REQUEUED = 4,   // a ticket was queued again while no network reader can take it
};
