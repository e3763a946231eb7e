#include "app/Installer-f/texts/INS_install_page_texts.h"

#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_full_disk_texts.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <ctime>

namespace {

// The end of a wait as the user's clock shows it, "14:32": the minute in which it has ended, never
// one before it (a wait until 14:31:55 shows 14:32).
std::string local_clock_time(std::time_t until)
{
    std::tm local{};
    char text[16] = "";
    if (!localtime_r(&until, &local)) return "--:--";
    if (local.tm_sec != 0) {
        const std::time_t next_minute = until + (60 - local.tm_sec);
        if (!localtime_r(&next_minute, &local)) return "--:--";
    }
    if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return "--:--";
    return text;
}

// A server that sits out a penalty or cannot be reached serves nothing for now, and one that has
// sent nothing has not served yet.
bool serves(const INS_rate_row& row) { return row.rate >= 0 && !row.out_of_reach && !row.never_answered; }

// Being contacted for the first time: nothing sent yet, nothing known against it.
bool contacted(const INS_rate_row& row) { return row.never_answered && row.rate >= 0 && !row.out_of_reach; }

// The time left and the total rate from the servers that serve, or that they are awaited, or that
// none serves.
std::string rates_line(const std::vector<INS_rate_row>& rows, double done, double total)
{
    double sum = 0;
    int n = 0;
    for (const INS_rate_row& row : rows) {
        if (!serves(row)) continue;
        sum += row.rate;
        ++n;
    }
    if (n == 0 && std::any_of(rows.begin(), rows.end(), contacted))
        return TRN_translate("Waiting for the download servers to answer.");
    if (n == 0)
        return TRN_translate("Unable to download. Please check your internet connection.") + "\n" +
               TRN_translate("The installer will try to download again shortly.") + "\n" +
               TRN_translate("Press the Back button to cancel installation.");
    if (sum <= 0 && done < total) {
        // Nothing arrives: a rate of zero tells no time left.
        return TRN_format1(TRN_translate_plural(n, "Waiting for data from %1:number% download server.",
                                                "Waiting for data from %1:number% download servers."),
                           std::to_string(n));
    }
    // The engine's amounts are KiB and its rates thousands of bytes a second.
    const double seconds = done >= total || sum <= 0 ? 0 : (total - done) * 1.024 / sum;
    return TRN_format3(TRN_translate_plural(n,
                                            "About %1:time% left in the install, downloading at %2:rate% from "
                                            "%3:number% download server.",
                                            "About %1:time% left in the install, downloading at %2:rate% from "
                                            "%3:number% download servers."),
                       INS_format_duration(seconds), INS_format_rate(sum), std::to_string(n));
}

// What one server does, said once: out of reach is why it downloads nothing.
std::string server_line(const INS_rate_row& row)
{
    if (row.out_of_reach)
        return TRN_format1(TRN_translate("The download server %1:server% cannot be reached."), row.name);
    if (row.rate > 0)
        return TRN_format2(TRN_translate("Downloading at %1:rate% from %2:server%."), INS_format_rate(row.rate),
                           row.name);
    if (row.rate < 0) return TRN_format1(TRN_translate("Unable to download from server %1:server%."), row.name);
    return TRN_format1(TRN_translate("Contacting %1:server%."), row.name);
}

}  // namespace

std::vector<INS_rate_row> INS_rate_rows(const std::vector<INS_server_figures>& servers, double seconds)
{
    std::vector<INS_rate_row> rows;
    rows.reserve(servers.size());
    for (const INS_server_figures& server : servers) {
        // Silent since the transfer began, however its connections fare: no longer being contacted.
        const bool gone = server.out_of_reach || (server.silent && seconds >= INS_contact_seconds);
        rows.push_back({server.name, server.benched ? -1.0f : server.rate, gone, server.silent});
    }
    return rows;
}

std::string INS_turned_away_text(const std::vector<INS_server_figures>& servers)
{
    std::string text;
    for (const INS_server_figures& server : servers)
        if (server.turned_away && !server.out_of_reach)
            text += TRN_format1(TRN_translate("The download server %1:server% keeps turning the installer away."),
                                server.name) +
                    "\n";
    return text;
}

std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room, const INS_asked_wait& asked)
{
    // Nothing that arrives while the disk is full can be written: no rate, no server lines.
    if (room.full || room.still_full) return INS_full_disk_page_text(room);
    std::string text;
    if (asked.every_reader && room.refetching == 0) {
        // Nothing is wrong and nothing arrives for a while: the rows would say otherwise.
        // One server or several, whatever the count's grammar: the text shows no number.
        return TRN_format1(TRN_translate(asked.servers == 1 ? "The download server asked to wait until %1:time%."
                                                            : "The download servers asked to wait until %1:time%."),
                           local_clock_time(asked.until)) +
               "\n" + TRN_translate("The installation will go on by itself then.");
    }
    if (room.refetching > 0) {
        // They were downloaded once already: the amounts would tell next to no time left.
        text = TRN_format1(
            TRN_translate_plural(room.refetching, "Installing again %1:number% file that found no room on the disk.",
                                 "Installing again %1:number% files that found no room on the disk."),
            std::to_string(room.refetching));
    } else {
        if (rows.empty()) return TRN_translate("Installing files from DVD.");
        text = rates_line(rows, done, total);
    }
    for (const INS_rate_row& row : rows) text += "\n\n" + server_line(row);
    return text;
}
