#pragma once
// Where the last directory fetch found the directory. The server list names the directory's
// server, so without a hint the two requests wait for each other, one round trip after the
// other; with one, the directory is asked for beside the server list and kept only when the
// fresh server list names the same address.
#include <string>

// The file in the installer's data folder: one line "lookup host<TAB>final|beta<TAB>address".
inline constexpr const char* INS_directory_hint_file = "talvor_directory_hint.txt";

// The address the last fetch from this lookup host, for final or beta releases, took the
// directory from; "" when there is none, or the file is unreadable or not of this form.
std::string INS_read_directory_hint(const std::string& lookup_host, bool use_betas);
// Remembers the address for the next fetch; false when the file could not be written (the next
// fetch then waits for the server list, as without a hint).
bool INS_write_directory_hint(const std::string& lookup_host, bool use_betas, const std::string& url);
