#pragma once
// What the page says while the run installs: the time left, the rates, the servers that cannot be
// reached or keep turning the installer away, a full disk, and a wait a server asked for.
#include "app/Installer-f/utils/INS_download_runner.h"

#include <string>
#include <vector>

// One download server's row: its name and rate in thousands of bytes per second (-1 while it sits
// out a penalty, 0 while it is being contacted), and whether it cannot be reached.
struct INS_rate_row {
    std::string name;
    float rate = 0;
    bool out_of_reach = false;
};
// The rows of the listed servers, in the order of their figures.
std::vector<INS_rate_row> INS_rate_rows(const std::vector<INS_server_figures>& servers);
// The page's subtitle while installing: the time left and the total rate (or, while nothing
// arrives, that the servers are awaited; after a full disk, that it is still full or which files
// are installed again), then one line per server that says its state once. Only the servers that
// serve are counted. While every reader waits as its server asked, only that, and until when in
// local time.
std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room = {}, const INS_asked_wait& asked = {});

// A line for each listed server whose host keeps turning the installer away (serving nothing for a
// while), put above the rates; "" when none does. A server that cannot be reached has that said
// in its row instead.
std::string INS_turned_away_text(const std::vector<INS_server_figures>& servers);
