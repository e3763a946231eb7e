#pragma once
// The install transfer seen from the main thread. The first poll builds the pipeline (bounded
// queues, one disc reader or one network reader per server, the decompressor and the disk
// writer); every poll then, without blocking, re-queues failed tickets, cuts new tickets from the
// files marked for transfer, drains finished ones, retries connection failures and corrupt
// downloads, and says whether the install is busy, done, needs the next disc or failed. Main
// thread only.
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "core/types/UTL_download_stats.h"
#include "core/types/UTL_err.h"

#include "core/installer/INS_poll.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>


using INS_download_stats = UTL_download_stats;

// next: the next file to cut a ticket from; mark: one past the highest file written. Both start
// at 0 for a new install; disc is the current disc, -1 for a network install.
int INS_poll_install_pipeline(std::int32_t& next, std::int32_t disc, std::int32_t& mark);
void INS_setup_install_pipeline();
// Only when no ticket is in flight.
void INS_teardown_install_pipeline();
// Stops the transfer, drains what is in flight and tears the pipeline down. Returns true.
bool INS_abort_install_pipeline();
bool INS_install_pipeline_exists();

// The last error of a poll that returned 3 or 4, and its text; clear empties both.
[[nodiscard]] UTL_err_code INS_get_install_error(std::string& out_text, bool clear);
// The URL or path of the error INS_get_install_error returns ("" when it has none).
std::string INS_get_install_error_subject();
// Per listed server, in server-list order: the server's display name and its rate, summed over
// its readers (thousands of bytes per second; -1 while it sits out a penalty). Amounts in KiB.
void INS_get_transfer_rates(std::vector<std::pair<std::string, float>>& out_rates, double& out_done,
                            double& out_total);
// The listed servers the transfer downloads from (not its readers); 0 while no pipeline runs.
int INS_download_server_count();
struct INS_server_figures {
    std::string name;           // the server's display name
    int readers = 0;            // network readers taking its tickets
    float rate = 0;             // thousands of bytes per second, summed over its readers
    bool benched = false;       // sitting out a penalty, every reader of it
    std::int32_t error_count = 0;
    double bytes_received = 0;  // downloaded from it so far
};
// Per listed server, in server-list order; empty while no pipeline runs.
void INS_get_server_figures(std::vector<INS_server_figures>& out);
// Seconds since the transfer last completed a ticket (or started); 0 while no pipeline runs.
double INS_seconds_without_completion();

// Network readers per listed server: "--readers_per_server=N", else the named setting
// "install/readers_per_server" (16). The set-up keeps the total at 64 at most; the in-flight
// memory budget bounds what they hold whatever their number.
int INS_readers_per_server();
class UTL_tunable;
extern UTL_tunable g_install_readers_per_server;

// From the live pipeline, else the figures saved at the last teardown.
void INS_get_download_stats(INS_download_stats& out);

// How far the transfer is, for a progress display; zeros while no pipeline runs.
struct INS_transfer_progress {
    std::int32_t files_done = 0;
    std::int32_t files_total = 0;
    double bytes_received = 0;  // downloaded so far, counted as the bytes arrive
    double bytes_total = 0;     // what the directory says the transfer downloads
    double seconds = 0;         // since the transfer started
};
void INS_get_transfer_progress(INS_transfer_progress& out);

// Fills a ticket's indices from first on; returns the next index to look at.
std::int32_t INS_collect_ticket_files(std::int32_t first, ins_req_file& ticket);
// The data arrived but was corrupt (7/20001, 7/20002, 7/20016 or any zip reader error).
bool INS_is_bad_download(const ins_file_result& result);
// The download unit of a file: "<folder>.zip", "<path>.zip", "<path>.7z" or the path itself.
std::string INS_archive_name_for_file(const std::string& path, std::int32_t index);

// The most KiB of tickets (by the directory's sizes) in flight at once, so that memory stays
// bounded whatever the sizes of the files (default 65536). At least one ticket is always in
// flight. Returns the previous value.
double INS_set_install_memory_budget_kib(double kib);
