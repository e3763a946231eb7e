#pragma once
// What the page says while the run installs: the time left, the rates, the servers that cannot be
// reached or keep turning the installer away, a full disk, and a wait a server asked for.
#include "app/Installer-f/utils/INS_download_runner.h"

#include <string>
#include <utility>
#include <vector>

// One download server's row: its name and rate in thousands of bytes per second (-1 while it sits
// out a penalty, 0 while it is being contacted).
using INS_rate_row = std::pair<std::string, float>;
// The page's subtitle while installing: the time left and the total rate (or, while nothing
// arrives, that the servers are awaited; after a full disk, that it is still full or which files
// are installed again), then one line per server. While every reader waits as its server asked,
// only that, and until when in local time.
std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room = {}, const INS_asked_wait& asked = {});

// A line for each listed server that cannot be reached, or whose host keeps turning the installer
// away (serving nothing for a while), put above the rates; "" when none does.
std::string INS_turned_away_text(const std::vector<INS_server_figures>& servers);
