#pragma once
// The known installations as every picker and step sees them: one list (the state's known_installs), filled
// from the known-installations file here and nowhere else, and grown here when a folder is
// registered. A picker and a step therefore never disagree about which copies exist. Main thread.
#include <string>

class FILE_lock;
struct INS_engine_state;

// The state's list becomes the registered folders that still exist, in the file's order.
void INS_read_known_installs_again(INS_engine_state& state);

// Registers the folder (appended to the file unless listed already) and reads the list again, so
// the new copy is offered at once and a folder gone meanwhile is dropped. False when the folder
// could not be registered, with what the user is told of it in out_reason (empty for a folder the
// list never holds); the list is read again either way.
// With held, the list's lock that the caller holds already (UTL_register_install).
[[nodiscard]] bool INS_register_known_install(INS_engine_state& state, const std::string& folder,
                                              std::string* out_reason = nullptr, FILE_lock* held = nullptr);
// Takes the folder off the known installations and reads the list again. False when the file
// could not be rewritten, or (without wait) when another installer holds the list.
[[nodiscard]] bool INS_unregister_known_install(INS_engine_state& state, const std::string& folder, bool wait = true);
