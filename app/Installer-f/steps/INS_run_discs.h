#pragma once
// The run's wait for the disc that holds the next file.
struct INS_engine_state;

// The disc wait: the disc of the entry that the pipeline asks for (the engine state's
// m_disc_request_entry).
int INS_eject_for_next_disc(INS_engine_state& engine, bool eject);
bool INS_find_needed_disc(INS_engine_state& engine);
float INS_entry_progress_start(const INS_engine_state& engine, int entry);
