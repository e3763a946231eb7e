#pragma once
// The client id that ties one machine's hits together: 32 lower-case hexadecimal digits, kept
// under "uuid" in the preference store so that it stays the same from run to run. Only asked
// for once the user has opted in, since making one stores it.
#include <string>

class sim_prefs;

// The stored id, or a new one (the digest of the machine's identifier and random characters),
// stored and saved.
std::string GA_get_client_id(sim_prefs& store);
// From 20 to 30 characters, each a printable code from 32 to 126.
std::string GA_random_text();
// A text that stays the same for this machine (its machine id, else its host name); it leaves
// the process only inside a digest.
std::string GA_machine_identifier();
