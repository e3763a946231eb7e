#pragma once
// What the user can do when a download server's own file failed the run: one that arrived
// damaged (an archive that cannot be opened or lacks a member), one the server does not have
// (404), one larger than the release lists. Running again at once with that server fails the same
// way: the advice is to try later or with another server. The failure pages and the error of a
// run without a window give it once, beside the technical detail, never inside it.
#include "core/types/UTL_err.h"

#include <string>

// The advice for the failure code of a request for url, translated; "" for any other failure, and
// for a file that did not come from a web server (a disc's) or for the lookup host's server list.
std::string INS_server_file_advice(UTL_err_code code, const std::string& url);
