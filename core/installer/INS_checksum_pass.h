#pragma once
// The checksum pass: finds out what is installed by hashing, on worker threads, the installed
// file of every directory entry that passes the file filter. Polled once per frame from the main
// thread; one pass at a time.
#include "core/types/UTL_err.h"

#include "core/installer/INS_poll.h"

#include <string>

struct INS_engine_state;

// cursor: the next entry to hand out, 0 when a pass starts (owned by the caller).
// exists_only 1: only test that each file exists. progress: entries handed out / entries.
// Busy while running, done when complete (stages gone), failed when a file could not be read
// (stages kept until INS_cancel_checksum_pass; polling again goes on with the pass).
INS_poll_result INS_poll_checksum_pass(INS_engine_state& state, int& cursor, int exists_only, float& progress);

// The code of the first failed result of the pass, and its message.
[[nodiscard]] UTL_err_code INS_get_checksum_error(std::string& out_message);
// The failure's text for the user, naming what could not be read: the folder on the way to the
// file that cannot be entered, else the file.
std::string INS_checksum_error_text(UTL_err_code code, const std::string& path);

// Waits for every result still owed, frees them and the stages and queues. Nothing when no pass
// runs. Returns true.
bool INS_cancel_checksum_pass();
