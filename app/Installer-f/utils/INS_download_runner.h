#pragma once
// The install transfer seen from the main thread. The first poll builds the pipeline (bounded
// queues, one disc reader or one network reader per server, the decompressor and the disk
// writer); every poll then, without blocking, re-queues failed tickets, cuts new tickets from the
// files marked for transfer, drains finished ones, retries connection failures and corrupt
// downloads, and says whether the install is busy, done, needs the next disc or failed. Main
// thread only.
#include "app/Installer-f/ins_tasks/INS_give_up_clock.h"
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "core/types/UTL_download_stats.h"
#include "core/types/UTL_err.h"

#include "core/installer/INS_poll.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

class UTL_tunable;
class UTL_installer_directory;
struct INS_engine_state;

using INS_download_stats = UTL_download_stats;

// next: the next file to cut a ticket from; mark: the first file whose transfer has not come back
// (written, or failed without a retry), which readers finishing out of order never move past.
// Both start at 0 for a new install; disc is the current disc, -1 for a network install. On 2
// (another disc) next is the file whose disc is wanted: the next file's, or the first file not
// read from a disc that was taken out, which is asked for once everything in flight is back and
// read again after the caller found it. A full disk (FILE_is_disk_full_error) answers 3 at the
// first write that found no room, whatever is still in flight (once what else is back has been taken
// in), and cuts nothing new: the units that found no room are held, and so is what finds none while
// the caller decides. A caller that goes on (makes room and polls again) gets them fetched and
// written again one at a time, the smallest of all first (ins_full_disk_episode), without another 3, and
// then the rest of the install; a later full disk asks again. A caller that stops aborts the
// pipeline. engine: the state the transfer works on (its directory, server list and installation
// folder), the same at every poll of a run; the pipeline holds it until its teardown.
int INS_poll_install_pipeline(INS_engine_state& engine, std::int32_t& next, std::int32_t disc, std::int32_t& mark);
void INS_setup_install_pipeline(INS_engine_state& engine);
// Only when no ticket is in flight.
void INS_teardown_install_pipeline();
// Stops the transfer, drains what is in flight and tears the pipeline down. Returns true.
bool INS_abort_install_pipeline();
bool INS_install_pipeline_exists();

// The last error of a poll that returned 3 or 4, and its text; clear empties both.
[[nodiscard]] UTL_err_code INS_get_install_error(std::string& out_text, bool clear);
// What the user reads of that error: its text (the code's when it has none) followed by what
// failed, "TEXT (SUBJECT)", or the text alone without a subject.
std::string INS_install_error_text(UTL_err_code code, const std::string& text);
// What that error is about: the URL whose download failed, or the file on the disk; "" for none.
const std::string& INS_install_error_subject();
// Per listed server, in server-list order: the server's display name and its rate, what its
// readers received over the last seconds (thousands of bytes per second, falling while nothing
// arrives; -1 while it sits out a penalty). Amounts in KiB: done counts the finished units and
// what has arrived of the units in flight, and only the written units while the disk is full.
void INS_get_transfer_rates(std::vector<std::pair<std::string, float>>& out_rates, double& out_done, double& out_total);
// The rates above follow the transfer clock (INS_set_transfer_clock, INS_readers.h).

// Where the transfer stands with a full disk, for the page.
struct INS_room_status {
    // A file found no room and is not written yet: the rest of the install waits.
    bool open = false;
    // A file found no room and the caller has not gone on yet: nothing new is fetched meanwhile.
    bool full = false;
    // The caller went on, and a file tried again since found no room either: the next try comes
    // after a pause that grows, until the disk takes one.
    bool still_full = false;
    // still_full: seconds until the next try; 0 while a try is on its way.
    double retry_seconds = 0;
    // Files that found no room, being fetched and written again.
    int refetching = 0;
    // The disk that holds the installation (its mount point, and the device when known), while
    // it is full.
    std::string disk{};
    // KiB the installation still needs on the disk: what it still has to write, and what a large
    // unit holds beside its files while it is unpacked (0: not known).
    double needed_kib = 0;
    // The same for the whole run: what a new run needs once this run's files are gone.
    double run_kib = 0;
};
INS_room_status INS_get_room_status();

// The listed servers the transfer downloads from (not its readers); 0 while no pipeline runs.
int INS_download_server_count();
struct INS_server_figures {
    std::string name;      // the server's display name
    int readers = 0;       // network readers taking its tickets
    float rate = 0;        // thousands of bytes per second its readers received lately
    bool benched = false;  // sitting out a penalty, every reader of it
    std::int32_t error_count = 0;
    double bytes_received = 0;  // downloaded from it so far
    // Its host has turned our readers away for a while and served nothing since.
    bool turned_away = false;
    // It sits out a bench because it could not be reached (refused, reset, cut off or silent):
    // whatever it turned away before, it is gone now, and turned_away is false.
    bool out_of_reach = false;
    // Nothing has come from it in this transfer, no byte and no refusal: as at the start.
    bool silent = false;
};
// Per listed server, in server-list order; empty while no pipeline runs.
void INS_get_server_figures(std::vector<INS_server_figures>& out);
// What the give-up looks at (INS_give_up_clock); false, with zeros, while no pipeline runs.
bool INS_get_transfer_facts(INS_transfer_facts& out);

// Every reader waits out a wait that its server asked for (a Retry-After, honoured up to 310
// seconds), none transferring: until when, on the wall clock, the first of them ends.
struct INS_asked_wait {
    bool every_reader = false;
    std::time_t until = 0;
    int servers = 0;  // the listed servers, all waiting
};
INS_asked_wait INS_get_asked_wait();

// The error of a transfer that ended whole but from a directory that held unsafe records, which
// were refused (program code 20050).
constexpr UTL_err_code INS_ERR_TAMPERED_DIRECTORY = 0x70004E52;

// ---- Giving up ------------------------------------------------------------------------------------
// A run that nobody watches cannot be stopped by anyone while every server stays out of reach or
// cuts every file short: it gives up once nothing has come whole for a set time, however long a
// file that flows takes, and waits out one wait that its servers asked for (INS_give_up_clock).

// The error of a run that gave up that way (program code 20051).
constexpr UTL_err_code INS_ERR_NO_PROGRESS = 0x70004E53;

// The give-up time of an unattended run (--exit_when_done, or no display), after which it gives
// up with status 1 (INS_give_up_clock): "--give_up_after=SECONDS", else the named setting
// "install/give_up_seconds" (300); never under 1.
double INS_unattended_give_up_seconds();
extern UTL_tunable g_install_give_up_seconds;
// The limit of the installer's run step (0 or less: never); the program sets it per run.
void INS_set_run_give_up_seconds(double seconds);
double INS_run_give_up_seconds();

// What a transfer's poller keeps between polls to know when to give up: its give-up clock, and the
// failure that last left every server out of reach, for the message. One per run; every poller of
// the transfer asks it.
class INS_give_up_check {
public:
    // Call with every poll's result. A re-queue takes the install error (clearing it) and keeps it
    // with its URL, logging the first; true once the give-up clock gives up on a busy or re-queued
    // transfer with limit_seconds (> 0) as its time, with what happened and the error text in
    // message(). The caller stops the transfer.
    [[nodiscard]] bool after_poll(int poll_result, double limit_seconds);
    const std::string& message() const { return m_message; }
    // "<error text> (<URL>)" of the last re-queue; "" when there was none.
    const std::string& last_failure() const { return m_last_failure; }
    void reset();

private:
    INS_give_up_clock m_clock;
    std::string m_last_failure;
    std::string m_message;
};

// Network readers per listed server: "--readers_per_server=N", else the named setting
// "install/readers_per_server" (32). The set-up keeps the total at 96 at most; the in-flight
// memory budget bounds what they hold whatever their number.
int INS_readers_per_server();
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
    int servers = 0;            // listed download servers (0 for a disc)
    double rate_now = 0;        // bytes per second arriving lately, summed over the servers, as the page shows
};
void INS_get_transfer_progress(INS_transfer_progress& out);

// Fills a ticket's indices from first on; returns the next index to look at.
std::int32_t INS_collect_ticket_files(const UTL_installer_directory& dir, std::int32_t first, ins_req_file& ticket);
// A unit that arrived as a damaged archive: one that cannot be opened, one that lacks a member or
// ends short, or any zip reader error.
bool INS_is_damaged_unit_error(UTL_err_code code);
// The data arrived but was corrupt (a damaged unit, or a file whose checksum is wrong).
bool INS_is_bad_download(const ins_file_result& result);
// The download unit of a file: "<folder>.zip", "<path>.zip", "<path>.7z" or the path itself.
std::string INS_archive_name_for_file(const UTL_installer_directory& dir, const std::string& path, std::int32_t index);

// The most KiB of tickets (by the directory's sizes) in flight at once, so that memory stays
// bounded whatever the sizes of the files (default 65536). At least one ticket is always in
// flight. Returns the previous value.
double INS_set_install_memory_budget_kib(double kib);
