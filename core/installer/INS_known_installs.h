#pragma once
// The known installations as every picker and step sees them: one list (g_known_installs), filled
// from the known-installations file here and nowhere else, and grown here when a folder is
// registered. A picker and a step therefore never disagree about which copies exist. Main thread.
#include <string>

// g_known_installs becomes the registered folders that still exist, in the file's order.
void INS_read_known_installs_again();

// Registers the folder (appended to the file unless listed already) and reads the list again, so
// the new copy is offered at once and a folder gone meanwhile is dropped. False when the folder
// could not be registered; the list is read again either way.
[[nodiscard]] bool INS_register_known_install(const std::string& folder);
