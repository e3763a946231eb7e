#pragma once
// What the page says while the run installs: the time left, the rates, the servers that cannot be
// reached or keep turning the installer away, a full disk, and a wait a server asked for.
#include "app/Installer-f/utils/INS_download_runner.h"

#include <string>
#include <vector>

// One download server's row: its name and rate in thousands of bytes per second (-1 while it sits
// out a penalty, 0 while it is being contacted), whether it cannot be reached, and whether it has
// sent nothing yet in this transfer (a row made by hand has).
struct INS_rate_row {
    std::string name;
    float rate = 0;
    bool out_of_reach = false;
    bool never_answered = false;
};
// How long a server that has sent nothing since the transfer began is said to be contacted; after
// that it cannot be reached, as far as the page tells (a connection that is never taken up, a
// server whose readers found nothing to ask for).
inline constexpr double INS_contact_seconds = 10;
// The rows of the listed servers, in the order of their figures, seconds into the transfer.
std::vector<INS_rate_row> INS_rate_rows(const std::vector<INS_server_figures>& servers, double seconds = 0);
// The page's subtitle while installing: the time left and the total rate (or, while nothing
// arrives, that the servers are awaited; after a full disk, that it is still full or which files
// are installed again), then one line per server that says its state once. Only the servers that
// serve are counted: not one that has sent nothing yet, which is being contacted or, after
// INS_contact_seconds, cannot be reached. While every reader waits as its server asked, only that, and until when in
// local time.
std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room = {}, const INS_asked_wait& asked = {});

// A line for each listed server whose host keeps turning the installer away (serving nothing for a
// while), put above the rates; "" when none does. A server that cannot be reached has that said
// in its row instead.
std::string INS_turned_away_text(const std::vector<INS_server_figures>& servers);
