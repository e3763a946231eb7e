// The install transfer: tickets, the pipeline's set-up and teardown, the poll, the figures a
// display reads, and when a run that nobody watches gives up.
//   Tickets               INS_archive_name_for_file, INS_collect_ticket_files, the memory budget
//   Set-up and teardown   INS_setup_install_pipeline, INS_teardown_.., INS_abort_install_pipeline
//   Poll                  INS_poll_install_pipeline
//   Figures               errors, rates, progress, download figures, readers per server
//   Giving up             INS_give_up_check and its limits
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_paths.h"
#include "app/Installer-f/ins_tasks/INS_decompress.h"
#include "app/Installer-f/ins_tasks/INS_disk_room.h"
#include "app/Installer-f/utils/INS_run_room.h"
#include "app/Installer-f/ins_tasks/INS_file_syncer.h"
#include "app/Installer-f/ins_tasks/INS_full_disk_episode.h"
#include "app/Installer-f/ins_tasks/INS_probe_poll.h"
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"
#include "app/Installer-f/ins_tasks/INS_writer.h"
#include "app/Installer-f/utils/INS_answer_texts.h"
#include "app/Installer-f/utils/INS_arrival_rate.h"
#include "app/Installer-f/utils/INS_disk_name.h"
#include "core/types/UTL_hooks.h"
#include "core/sockets/UTL_http.h"
#include "core/installer/UTL_installer.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_tunable.h"
#include "core/thread/UTL_clock.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

using decoded_queue = UTL_fifo<ins_decoded_file*>;
using result_queue = UTL_fifo<ins_file_result*>;

struct install_pipeline {
    explicit install_pipeline(INS_engine_state& e) : engine(e) {}

    // The state the run works on, given by whoever started it: its directory, servers and folder.
    INS_engine_state& engine;
    std::unique_ptr<ins_req_queue> requests;
    std::unique_ptr<ins_encoded_queue> encoded;
    std::unique_ptr<decoded_queue> decoded;
    std::unique_ptr<result_queue> results;
    std::vector<std::unique_ptr<ins_url_reader>> readers;
    // One per listed server, in list order: what the user sees is per server, summed over its
    // readers (readers[first .. first + count)).
    struct server_slot {
        std::string name;
        std::shared_ptr<ins_server_gate> gate;
        std::size_t first = 0;
        std::size_t count = 0;
        INS_arrival_rate arrivals;
    };
    std::vector<server_slot> servers;
    // Per unit (its first file), the servers that failed it: an HTTP error, or more than its size.
    std::map<std::int32_t, std::set<std::size_t>> server_failures;
    // Per unit and server, the malformed answers it brought on connections made for it, in a row.
    std::map<std::int32_t, std::map<std::size_t, int>> malformed_answers;
    ins_probe_poll probes;
    // For the give-up: when the transfer began or last wrote a unit (transfer clock).
    std::uint64_t written_usec = 0;
    // What a host that paces us answered last, and where: a run that gives up while its servers
    // keep turning it away says so, though no server failed.
    std::string last_refusal;
    std::unique_ptr<ins_dvd_reader> disc_reader;
    std::unique_ptr<ins_decompressor> decompressor;
    // Declared before the writer, which hands it every file: it outlives the writer.
    std::unique_ptr<ins_file_syncer> syncer;
    std::unique_ptr<ins_hd_writer> writer;
    std::deque<std::unique_ptr<ins_req_file>> retries;
    // Tickets that failed because their disc was taken out: they wait, with nothing new cut, until
    // every ticket in flight is back; the poll then asks for the disc, and the poll after the disc
    // was found reads them again from wherever it is mounted now, and goes on from resume_next.
    std::deque<std::unique_ptr<ins_req_file>> disc_held;
    std::int32_t resume_next = -1;
    // A full disk: the units that found no room, and when they go out again.
    ins_full_disk_episode room;
    // The disk that holds the installation, named when it first filled.
    std::string room_disk;
    // What large units hold on the disk beyond their files.
    ins_disk_room disk_room;
    // A result that came back while a full disk was being taken in, which would have asked
    // something else: the next poll takes it first.
    std::unique_ptr<ins_file_result> deferred;
    std::int32_t tickets_issued = 0;
    std::int32_t results_received = 0;
    std::int32_t files_done = 0;
    std::int32_t bad_downloads = 0;
    std::int32_t connection_retries = 0;
    // Kept in double: single precision loses whole files' sizes beyond 16 GiB.
    double amount_total = 0;
    double amount_done = 0;
    // KiB on disk of the files to transfer, and of those written.
    double disk_total = 0;
    double disk_done = 0;
    double in_flight_kib = 0;
    double start_time = 0;
    std::int32_t files_total = 0;
    // Per directory entry: its ticket came back for good (written, or failed without a retry).
    // Readers finish out of order, so the first entry not yet back is where the install stands.
    std::vector<std::uint8_t> finished;
};

constexpr int k_request_slots = 400;
constexpr int k_encoded_slots = 400;
constexpr int k_decoded_slots = 32;
// Room for every ticket that can be in flight (the queues above and one in each stage's hands),
// so the writer never waits for the main thread's next poll: the frame rate bounds how often
// progress is shown, not how fast files are installed.
constexpr int k_result_slots = 2048;

// What the transfer keeps between polls: the running pipeline, the last error a poll met (its
// text and the URL or path it happened to), the figures saved at the last teardown, and the run
// step's give-up time that the program sets for the next runs.
struct transfer_state {
    std::unique_ptr<install_pipeline> pipeline;
    UTL_err_code last_error = 0;
    std::string last_error_text;
    std::string last_error_subject;
    INS_download_stats saved_stats;
    double run_give_up_seconds = 0;
};
transfer_state s_transfer;

// A unit that a server answers malformed on a connection made for it is asked again; the server
// fails it only after this many such answers in a row. Answers read on a connection kept alive are
// not counted: an earlier answer may have left those bytes (the reader marks them turned away).
constexpr int k_malformed_tries = 3;
// At most this many reader threads in all, whatever the server list and the setting say: enough
// for the three servers a release lists to get their 32 each, since many small units are bound by
// round trips and each reader has one request in flight.
constexpr int k_max_readers = 96;

UTL_installer_file& record(UTL_installer_directory& dir, std::int32_t index)
{
    return dir.current(static_cast<std::size_t>(index));
}
const UTL_installer_file& record(const UTL_installer_directory& dir, std::int32_t index)
{
    return dir.current(static_cast<std::size_t>(index));
}
std::int32_t file_count(const UTL_installer_directory& dir) { return static_cast<std::int32_t>(dir.entry_count()); }


double transfer_seconds() { return static_cast<double>(INS_transfer_usec_now()) / 1e6; }

double server_bytes(const install_pipeline& p, const install_pipeline::server_slot& server)
{
    double bytes = 0;
    for (std::size_t i = server.first; i < server.first + server.count; ++i)
        bytes += static_cast<double>(p.readers[i]->bytes_received());
    return bytes;
}

// What the server's readers carry now, in thousands of bytes per second.
float server_rate(const install_pipeline& p, const install_pipeline::server_slot& server)
{
    return static_cast<float>(server.arrivals.rate(transfer_seconds(), server_bytes(p, server)));
}

// KiB of the transfer done: the finished units, and what has arrived of the units in flight (retried
// downloads count again, except those of units that found no room; never more than the whole), so
// the time left falls while a large unit downloads. A disc counts finished units only.
double done_kib(const install_pipeline& p)
{
    // While the disk is full only what is written counts: what arrives may find no room.
    if (p.readers.empty() || p.room.open()) return p.amount_done;
    double bytes = 0;
    for (const auto& reader : p.readers) bytes += static_cast<double>(reader->bytes_received());
    return std::min(std::max(bytes / 1024.0 - p.room.wasted_kib(), p.amount_done), p.amount_total);
}

void sample_arrivals(install_pipeline& p)
{
    const double now = transfer_seconds();
    for (auto& server : p.servers) server.arrivals.sample(now, server_bytes(p, server));
}

void mark_finished(install_pipeline& p, const ins_index_list& indices)
{
    for (std::int32_t i : indices)
        if (i >= 0 && static_cast<std::size_t>(i) < p.finished.size()) p.finished[static_cast<std::size_t>(i)] = 1;
}

// Moves the finish cursor past every entry that is not transferred or has come back.
void advance_finish_cursor(const install_pipeline& p, std::int32_t& mark)
{
    const UTL_installer_directory& dir = p.engine.m_directory;
    const std::int32_t count = file_count(dir);
    while (mark < count && (!record(dir, mark).m_transfer || p.finished[static_cast<std::size_t>(mark)])) ++mark;
}

// The memory a ticket holds while it is in flight; one that streams through files holds only
// its buffers.
double ticket_kib(const UTL_installer_directory& dir, const ins_index_list& indices)
{
    if (INS_ticket_streams(dir, indices)) return 2048;
    double kib = 0;
    for (std::int32_t i : indices) kib += std::max(record(dir, i).m_download_size, record(dir, i).m_disk_size);
    return kib;
}

std::string ticket_path(const UTL_installer_directory& dir, std::int32_t index)
{
    const std::string name = INS_archive_name_for_file(dir, record(dir, index).m_path, index);
    const std::string relative = dir.m_remote_folder + "/" + name;
    if (dir.m_mode == INS_MODE_DISC) return dir.m_disc_root + relative;
    return relative;
}

// A unit by its first file; -1 for one without files.
std::int32_t first_index(const ins_index_list& indices)
{
    return indices.empty() ? -1 : *std::min_element(indices.begin(), indices.end());
}
std::int32_t first_index(const ins_req_file& ticket) { return first_index(ticket.indices); }

// What the disk has to spare beyond the run's files, and the most a unit holds beyond its own.
void measure_disk_room(install_pipeline& p)
{
    p.disk_room.measure(p.engine.m_install_folder, p.disk_total);
    p.disk_room.count_unit(INS_largest_unit_room_kib(p.engine.m_directory, p.disk_room.gives_back()));
}

bool push_ticket(install_pipeline& p, std::unique_ptr<ins_req_file>& ticket)
{
    const UTL_installer_directory& dir = p.engine.m_directory;
    const double kib = ticket_kib(dir, ticket->indices);
    const double room_kib = p.disk_room.beyond_files_kib(dir, ticket->indices);
    const std::int32_t first = first_index(*ticket);
    if (!p.requests->push(ticket.get(), 0)) return false;
    ticket.release();
    ++p.tickets_issued;
    p.in_flight_kib += kib;
    p.disk_room.sent(room_kib);
    p.room.sent(first);
    return true;
}

void log_result_errors(const ins_file_result& result)
{
    INS_log_error(result.error);
    for (const ins_file_status& s : result.statuses) INS_log_error(s.error);
}

// The error's text (its number when it has none) and the URL or path it happened to.
void set_last_error(const ins_error_info& error)
{
    s_transfer.last_error = error.code;
    s_transfer.last_error_text = FILE_get_error_text(error.code);
    if (s_transfer.last_error_text.empty())
        s_transfer.last_error_text = UTL_string_printf("error 0x%08X", static_cast<unsigned>(error.code));
    s_transfer.last_error_subject = error.message;
}

// The ticket's own error, else the first of its files'.
const ins_error_info* first_error(const ins_file_result& result)
{
    if (!result.error.empty()) return &result.error;
    for (const ins_file_status& s : result.statuses)
        if (!s.error.empty()) return &s.error;
    return nullptr;
}

// The error of a ticket or of one of its files that says the disk is full, or nullptr.
const ins_error_info* disk_full_error(const ins_file_result& result)
{
    if (FILE_is_disk_full_error(result.error.code)) return &result.error;
    for (const ins_file_status& s : result.statuses)
        if (FILE_is_disk_full_error(s.error.code)) return &s.error;
    return nullptr;
}

// The disc no longer answers where it was found: its marker cannot be read there (a disc taken out
// leaves an empty mount point, or none).
bool disc_taken_out(const UTL_installer_directory& dir)
{
    const std::string& root = dir.m_disc_root;
    return root.empty() || !FILE_file_exists(root + INS_disc_marker_file);
}

bool nothing_in_flight(const install_pipeline& p)
{
    return p.tickets_issued == p.results_received && p.retries.empty();
}

// A unit that found no room: held to be written again, fetched afresh; true when it begins a new
// full disk, which the caller is asked about.
bool hold_for_room(install_pipeline& p, const ins_file_result& result, const ins_full_disk_episode::returned& how)
{
    log_result_errors(result);
    ins_held_unit unit;
    unit.indices = result.indices;
    for (std::int32_t i : result.indices) unit.download_kib += record(p.engine.m_directory, i).m_download_size;
    const auto verdict = p.room.found_no_room(std::move(unit), how, result.write_order);
    if (verdict != ins_full_disk_episode::verdict::ask) return false;
    if (p.room_disk.empty()) p.room_disk = INS_disk_name(p.engine.m_install_folder);
    const ins_error_info* full = disk_full_error(result);
    UTL_log(UTL_LOG_ERROR, "INS", "The disk %s is full (%s): the install waits for room.", p.room_disk.c_str(),
            full->message.c_str());
    set_last_error(*full);
    return true;
}

// A unit that failed for good: the install goes past it when the user goes on.
int fail_unit(install_pipeline& p, const ins_file_result& result, std::int32_t& mark)
{
    mark_finished(p, result.indices);
    advance_finish_cursor(p, mark);
    set_last_error(*first_error(result));
    return INS_POLL_FAILED;
}

// What the full disk lets go out again now.
void send_due_for_room(install_pipeline& p)
{
    for (ins_held_unit& unit : p.room.due(INS_transfer_usec_now())) {
        auto ticket = std::make_unique<ins_req_file>();
        ticket->indices = std::move(unit.indices);
        ticket->path = ticket_path(p.engine.m_directory, first_index(*ticket));
        p.retries.push_back(std::move(ticket));
    }
    while (!p.retries.empty() && push_ticket(p, p.retries.front())) p.retries.pop_front();
}

bool every_server_benched(const install_pipeline& p)
{
    for (const auto& server : p.servers)
        if (!server.gate->benched()) return false;
    return true;
}

// What the poll sees of each listed server now.
std::vector<ins_poll_server> poll_view(const install_pipeline& p, std::uint64_t now)
{
    std::vector<ins_poll_server> view;
    view.reserve(p.servers.size());
    for (const auto& server : p.servers) {
        const ins_host_connections& host = server.gate->host();
        ins_poll_server& seen = view.emplace_back();
        seen.benched = server.gate->benched();
        seen.asked = INS_longer_wait(server.gate->asked_bench(now), host.asked_wait(now, server.gate->base_url()));
        seen.transferring = host.transferring();
        if (!seen.benched) continue;
        seen.probe_due = host.probe_due(now, server.gate->base_url());
        seen.away = host.pace_state(server.gate->base_url()) == ins_pace_state::away;
        seen.bench_seconds_left = server.gate->seconds_benched_left();
    }
    return view;
}

// The benched servers' probes, or their units handed back, as the poll decides.
void probe_benched(install_pipeline& p, bool all_out)
{
    const std::uint64_t now = INS_transfer_usec_now();
    const ins_probe_poll::decision decision = p.probes.look(poll_view(p, now), all_out, p.requests->queued(), now);
    for (const int s : decision.hand_back) p.servers[static_cast<std::size_t>(s)].gate->hand_back_probes();
    for (const int s : decision.probe) p.servers[static_cast<std::size_t>(s)].gate->allow_probe();
}

// The listed server a failed download came from, by its URL; servers.size() when none matches.
std::size_t server_of(const install_pipeline& p, const std::string& url)
{
    for (std::size_t i = 0; i < p.servers.size(); ++i)
        if (url.compare(0, p.servers[i].gate->base_url().size(), p.servers[i].gate->base_url()) == 0) return i;
    return p.servers.size();
}

void live_stats(const install_pipeline& p, INS_download_stats& out)
{
    out.files = p.files_done;
    out.chunks = p.results_received;
    out.kibibytes = static_cast<float>(p.amount_done);
    out.seconds = static_cast<float>(UTL_frame_clock_seconds() - p.start_time);
    out.retries = p.bad_downloads + p.connection_retries;
    double n_sum = 0, weighted = 0, m2_sum = 0, dof = 0;
    for (const auto& reader : p.readers) {
        float n = 0, mean = 0, m2 = 0;
        reader->meter().get_moments(n, mean, m2);
        n_sum += n;
        weighted += static_cast<double>(n) * mean;
        m2_sum += m2;
        if (n > 0) dof += n - 1;
    }
    // Without a measured transfer (a disc install) there is no rate: 0 rather than 0/0.
    out.mean_rate = n_sum > 0 ? static_cast<float>(weighted / n_sum) : 0.0f;
    out.rate_deviation = dof > 0 ? static_cast<float>(std::sqrt(m2_sum / dof)) : 0.0f;
}

}  // namespace

// =================================================================================================
// Tickets
// =================================================================================================
std::string INS_archive_name_for_file(const UTL_installer_directory& dir, const std::string& path, std::int32_t index)
{
    switch (record(dir, index).m_compression) {
    case INS_COMPRESS_FOLDER: {
        const std::string folder = FILE_get_parent_folder(path);
        // A folder-zipped file at the root has no folder archive: it is served as its own.
        if (folder.empty()) return path + ".zip";
        return folder.substr(0, folder.size() - 1) + ".zip";
    }
    case INS_COMPRESS_ZIP: return path + ".zip";
    case INS_COMPRESS_7Z: return path + ".7z";
    default: return path;
    }
}

std::int32_t INS_collect_ticket_files(const UTL_installer_directory& dir, std::int32_t first, ins_req_file& ticket)
{
    ticket.indices.clear();
    const UTL_installer_file& head = record(dir, first);
    const std::string folder = FILE_get_parent_folder(head.m_path);
    if (head.m_compression != INS_COMPRESS_FOLDER || folder.empty()) {
        ticket.indices.push_back(first);
        return first + 1;
    }
    std::int32_t i = first;
    for (; i < file_count(dir); ++i) {
        const UTL_installer_file& f = record(dir, i);
        if (!f.m_transfer) continue;
        if (f.m_compression != INS_COMPRESS_FOLDER || FILE_get_parent_folder(f.m_path) != folder) break;
        ticket.indices.push_back(i);
    }
    return i;
}

bool INS_is_damaged_unit_error(UTL_err_code code)
{
    return code == INS_ERR_ARCHIVE_OPEN || code == INS_ERR_SHORT_MEMBER || code == INS_ERR_MEMBER_MISSING ||
           UTL_err_family_of(code) == UTL_ERR_ZIP;
}

bool INS_is_bad_download(const ins_file_result& result)
{
    auto bad = [](UTL_err_code code) { return INS_is_damaged_unit_error(code) || code == INS_ERR_CHECKSUM; };
    if (bad(result.error.code)) return true;
    for (const ins_file_status& s : result.statuses)
        if (bad(s.error.code)) return true;
    return false;
}

double INS_set_install_memory_budget_kib(double kib)
{
    const double old = INS_transfer_limits_in_force().memory_budget_kib;
    INS_transfer_limits_in_force().memory_budget_kib = kib;
    return old;
}

// =================================================================================================
// Set-up and teardown
// =================================================================================================
bool INS_install_pipeline_exists() { return s_transfer.pipeline != nullptr; }

void INS_setup_install_pipeline(INS_engine_state& engine)
{
    UTL_installer_directory& dir = engine.m_directory;
    // Every stage writes into the folder the run holds, whatever its path leads to later.
    const FILE_root root = engine.m_held_folder.is_open() && engine.m_held_folder.folder() == engine.m_install_folder
                               ? engine.m_held_folder
                               : FILE_root::open(engine.m_install_folder);
    INS_prepare_download_limits(dir);
    auto p = std::make_unique<install_pipeline>(engine);
    p->requests = std::make_unique<ins_req_queue>(k_request_slots);
    p->encoded = std::make_unique<ins_encoded_queue>(k_encoded_slots);
    p->decoded = std::make_unique<decoded_queue>(k_decoded_slots);
    p->results = std::make_unique<result_queue>(k_result_slots);
    if (engine.m_directory.m_mode == INS_MODE_NETWORK) {
        const std::size_t servers = engine.m_server_list.m_servers.size();
        const int per_server = servers == 0 ? 1
                                            : std::clamp(INS_readers_per_server(), 1,
                                                         std::max(1, k_max_readers / static_cast<int>(servers)));
        // Servers on one host share what it serves us at once.
        std::map<std::string, std::shared_ptr<ins_host_connections>> hosts;
        for (const UTL_server_info& server : engine.m_server_list.m_servers) {
            install_pipeline::server_slot slot;
            slot.name = server.m_display_name;
            std::shared_ptr<ins_host_connections>& host = hosts[INS_host_key(server.m_host)];
            if (!host) host = std::make_shared<ins_host_connections>(server.m_host);
            slot.gate = std::make_shared<ins_server_gate>("http://" + server.m_host + server.m_path_prefix, host);
            // Its host answered the server list or the directory: a refusal of its is for our pace.
            if (engine.m_answered_hosts.count(INS_host_key(server.m_host)))
                host->answered_before(slot.gate->base_url());
            slot.gate->set_has_peers(servers > 1);
            slot.first = p->readers.size();
            slot.count = static_cast<std::size_t>(per_server);
            for (int k = 0; k < per_server; ++k)
                p->readers.push_back(
                    std::make_unique<ins_url_reader>(dir, p->requests.get(), p->encoded.get(), slot.gate, root));
            p->servers.push_back(std::move(slot));
        }
    } else if (engine.m_directory.m_mode == INS_MODE_DISC) {
        p->disc_reader = std::make_unique<ins_dvd_reader>(dir, p->requests.get(), p->encoded.get());
    }
    p->decompressor = std::make_unique<ins_decompressor>(dir, p->encoded.get(), p->decoded.get(), root);
    p->syncer = std::make_unique<ins_file_syncer>(ins_file_syncer::k_threads, root);
    p->writer = std::make_unique<ins_hd_writer>(dir, p->decoded.get(), p->results.get(), root, p->syncer.get());
    for (std::int32_t i = 0; i < file_count(dir); ++i) {
        if (!record(dir, i).m_transfer) continue;
        p->amount_total += record(dir, i).m_download_size;
        p->disk_total += record(dir, i).m_disk_size;
        ++p->files_total;
    }
    p->finished.assign(static_cast<std::size_t>(file_count(dir)), 0);
    if (engine.m_directory.m_mode == INS_MODE_NETWORK) measure_disk_room(*p);
    p->start_time = UTL_frame_clock_seconds();
    p->written_usec = INS_transfer_usec_now();
    sample_arrivals(*p);
    s_transfer.pipeline = std::move(p);
}

void INS_teardown_install_pipeline()
{
    if (!s_transfer.pipeline) return;
    install_pipeline& p = *s_transfer.pipeline;
    live_stats(p, s_transfer.saved_stats);
    p.disc_reader.reset();
    // Every reader gets its end markers before any is joined, or one could take another's.
    for (auto& reader : p.readers) reader->finish_input();
    while (!p.readers.empty()) p.readers.pop_back();
    p.decompressor.reset();
    p.writer.reset();
    p.syncer.reset();
    s_transfer.pipeline.reset();
    INS_forget_download_limits();
}

bool INS_abort_install_pipeline()
{
    if (!s_transfer.pipeline) return true;
    install_pipeline& p = *s_transfer.pipeline;
    for (auto& reader : p.readers) reader->abort();
    if (p.disc_reader) p.disc_reader->abort();
    while (p.results_received < p.tickets_issued) {
        ins_file_result* result = nullptr;
        p.results->pop(-1, result);
        log_result_errors(*result);
        delete result;
        ++p.results_received;
    }
    p.retries.clear();
    p.disc_held.clear();
    p.deferred.reset();
    INS_teardown_install_pipeline();
    return true;
}

// =================================================================================================
// Poll
// =================================================================================================
int INS_poll_install_pipeline(INS_engine_state& engine, std::int32_t& next, std::int32_t disc, std::int32_t& mark)
{
    if (!s_transfer.pipeline) {
        UTL_log_raw(UTL_string_printf("Start time: %f\n", UTL_frame_clock_seconds()).c_str());
        std::fflush(stdout);
        INS_setup_install_pipeline(engine);
    }
    install_pipeline& p = *s_transfer.pipeline;
    UTL_installer_directory& dir = p.engine.m_directory;
    const std::int32_t count = file_count(dir);

    if (p.resume_next >= 0) {
        // The caller found the disc that was taken out: its tickets go first, read from where it
        // is mounted now.
        for (auto& ticket : p.disc_held) {
            ticket->path = ticket_path(dir, first_index(*ticket));
            p.retries.push_back(std::move(ticket));
        }
        p.disc_held.clear();
        next = p.resume_next;
        p.resume_next = -1;
    }

    // Asked about a full disk, the caller polls again only to go on.
    if (p.room.current() == ins_full_disk_episode::phase::asked) p.room.go_on();
    if (p.deferred) return fail_unit(p, *std::unique_ptr<ins_file_result>(p.deferred.release()), mark);

    while (!p.retries.empty() && push_ticket(p, p.retries.front())) p.retries.pop_front();

    while (next < count && !record(dir, next).m_transfer) ++next;
    advance_finish_cursor(p, mark);

    // Nothing new while the disk is full: only the held units, until one of them is written.
    while (next < count && p.disc_held.empty() && !p.room.open()) {
        if (record(dir, next).m_disc_number != disc) break;
        if (!record(dir, next).m_transfer) {
            ++next;
            continue;
        }
        auto ticket = std::make_unique<ins_req_file>();
        const std::int32_t after = INS_collect_ticket_files(dir, next, *ticket);
        ticket->path = ticket_path(dir, next);
        // Memory stays bounded by what is in flight, not only by the queues' slot counts.
        if (p.tickets_issued > p.results_received &&
            p.in_flight_kib + ticket_kib(dir, ticket->indices) > INS_transfer_limits_in_force().memory_budget_kib)
            break;
        // And the disk holds what is in flight beside the files the run writes.
        if (!p.disk_room.may_send(p.disk_room.beyond_files_kib(dir, ticket->indices))) break;
        if (!push_ticket(p, ticket)) break;
        next = after;
    }

    probe_benched(p, next >= count && p.retries.empty());
    sample_arrivals(p);

    // A full disk is asked about at once, after what else is back has been taken in, so that the
    // question counts every file already written.
    bool ask_room = false;
    ins_file_result* popped = nullptr;
    while (p.results->pop(0, popped)) {
        std::unique_ptr<ins_file_result> result(popped);
        ++p.results_received;
        p.in_flight_kib = std::max(0.0, p.in_flight_kib - ticket_kib(dir, result->indices));
        p.disk_room.back(p.disk_room.beyond_files_kib(dir, result->indices));
        const std::int32_t unit = first_index(result->indices);
        const ins_full_disk_episode::returned how = p.room.came_back(unit);
        if (disk_full_error(*result)) {
            ask_room = hold_for_room(p, *result, how) || ask_room;
            continue;
        }
        if (p.disc_reader && !result->indices.empty() && first_error(*result) &&
            result->error.code != INS_ERR_CANCELLED && disc_taken_out(dir)) {
            // Not the files' fault: they are read again once the disc is back.
            if (p.disc_held.empty())
                UTL_log(UTL_LOG_WARNING, "DVD", "The disc at %s was taken out before %s was read.",
                        dir.m_disc_root.c_str(), first_error(*result)->message.c_str());
            auto ticket = std::make_unique<ins_req_file>();
            ticket->indices = result->indices;
            p.disc_held.push_back(std::move(ticket));
            continue;
        }
        const bool may_retry_bad = p.bad_downloads < 5 || p.bad_downloads * 50 < p.results_received;
        // Turned away for our number of connections while its host served the others: neither
        // the server's failure nor the unit's, only a retry.
        const bool turned_away = result->error.turned_away;
        const bool connection = result->error.code != 0 && UTL_is_connection_error(result->error.code);
        const bool bad = !connection && !turned_away && INS_is_bad_download(*result);
        // An HTTP error, a unit served past its size or an answer that is no HTTP is the server's:
        // the unit goes to the others, and the run fails only once every listed server has failed
        // it so.
        const bool servers_failure = UTL_err_family_of(result->error.code) == UTL_ERR_HTTP ||
                                     result->error.code == INS_ERR_TOO_LONG ||
                                     INS_is_malformed_answer(result->error.code);
        bool http_retry = false;
        if (servers_failure && !turned_away && !result->indices.empty() && !p.servers.empty()) {
            const std::int32_t smallest = *std::min_element(result->indices.begin(), result->indices.end());
            std::set<std::size_t>& failed = p.server_failures[smallest];
            const std::size_t from = server_of(p, result->error.message);
            const bool malformed = INS_is_malformed_answer(result->error.code) &&
                                   ++p.malformed_answers[smallest][from] < k_malformed_tries;
            // A URL of no listed server (a complete URL in the directory) counts as one more.
            if (!malformed) failed.insert(from < p.servers.size() ? from : p.servers.size() + failed.size());
            http_retry = failed.size() < p.servers.size();
        }

        if ((turned_away || connection || http_retry || (bad && may_retry_bad)) && !result->indices.empty()) {
            // The host's count of places logs what turning readers away changed.
            // A malformed answer on a connection kept alive is asked again like a refusal, but says
            // nothing of the server's pace.
            if (!turned_away || INS_is_malformed_answer(result->error.code)) INS_log_error(result->error);
            else if (result->error.code != INS_ERR_CANCELLED)
                p.last_refusal = INS_http_answer_text(result->error.message, result->error.code);
            if (bad) {
                UTL_log(UTL_LOG_ERROR, "INS", "We will retry the file to see if we can get a clean download.");
                ++p.bad_downloads;
                UTL_log(UTL_LOG_INFO, "INS", "%d bad DLs out of %d total DLs.\n", p.bad_downloads, p.results_received);
            } else {
                ++p.connection_retries;
            }
            auto ticket = std::make_unique<ins_req_file>();
            ticket->indices = result->indices;
            ticket->path = ticket_path(dir, first_index(*ticket));
            // A unit that found no room is still on its way again.
            if (how.refetched) p.room.still_out(unit, ticket->indices.size());
            if (!push_ticket(p, ticket)) p.retries.push_back(std::move(ticket));
            if (!ask_room && (p.servers.empty() || every_server_benched(p))) {
                if (const ins_error_info* error = first_error(*result)) set_last_error(*error);
                return INS_POLL_REQUEUED;
            }
            continue;
        }

        log_result_errors(*result);
        const ins_error_info* error = first_error(*result);
        if (!error) {
            p.room.written(how, result->write_order);
            p.written_usec = INS_transfer_usec_now();
            mark_finished(p, result->indices);
            for (const ins_file_status& s : result->statuses) {
                if (!record(dir, s.index).m_transfer) continue;
                p.amount_done += record(dir, s.index).m_download_size;
                p.disk_done += record(dir, s.index).m_disk_size;
                ++p.files_done;
            }
            continue;
        }
        if (bad)
            UTL_log(UTL_LOG_ERROR, "INS", "Halting on our %d bad DL of %d tickets.\n", p.bad_downloads,
                    p.results_received);
        // The full disk is asked about first; this failure is asked about after it.
        if (ask_room) {
            p.deferred = std::move(result);
            break;
        }
        return fail_unit(p, *result, mark);
    }

    advance_finish_cursor(p, mark);
    if (ask_room) return INS_POLL_FAILED;
    send_due_for_room(p);
    if (p.room.open()) return INS_POLL_BUSY;

    if (!p.disc_held.empty()) {
        if (!nothing_in_flight(p)) return INS_POLL_BUSY;
        // Everything in flight is back: ask for the disc that holds the first file not read.
        p.resume_next = next;
        next = first_index(*p.disc_held.front());
        for (const auto& ticket : p.disc_held) next = std::min(next, first_index(*ticket));
        return INS_POLL_NEXT_DISC;
    }

    if (next == count) {
        if (nothing_in_flight(p)) {
            UTL_log_raw(UTL_string_printf("end time: %f\n", UTL_frame_clock_seconds()).c_str());
            std::fflush(stdout);
            // Done means on disk: most of it went while the transfer ran.
            std::string path;
            const std::uint64_t sync_start = UTL_usec_now();
            const UTL_err_code synced = p.syncer->finish(INS_folders_changed_by_install(dir, p.engine.m_install_folder),
                                                         p.engine.m_install_folder, path);
            UTL_log_raw(
                UTL_string_printf("sync time: %.3f\n", static_cast<double>(UTL_usec_now() - sync_start) / 1e6).c_str());
            INS_teardown_install_pipeline();
            if (synced) {
                ins_error_info error;
                error.set(synced, path, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE, __LINE__);
                INS_log_error(error);
                set_last_error(error);
                return INS_POLL_FAILED;
            }
            return INS_POLL_DONE;
        }
        return INS_POLL_BUSY;
    }
    if (p.tickets_issued == p.results_received && record(dir, next).m_transfer &&
        record(dir, next).m_disc_number != disc)
        return INS_POLL_NEXT_DISC;
    return INS_POLL_BUSY;
}

// =================================================================================================
// Figures
// =================================================================================================
UTL_err_code INS_get_install_error(std::string& out_text, bool clear)
{
    const UTL_err_code code = s_transfer.last_error;
    out_text = s_transfer.last_error_text;
    if (clear) {
        s_transfer.last_error = 0;
        s_transfer.last_error_text.clear();
    }
    return code;
}

const std::string& INS_install_error_subject() { return s_transfer.last_error_subject; }

std::string INS_install_error_text(UTL_err_code code, const std::string& text)
{
    const std::string& subject = s_transfer.last_error_subject;
    // A proxy that failed is named, not the server behind it that was never asked.
    if (!subject.empty() && UTL_is_proxy_connection_error(code, subject)) return INS_proxy_failure_text(subject, code);
    const std::string shown = text.empty() ? FILE_get_error_text(code) : text;
    return subject.empty() ? shown : shown + " (" + subject + ")";
}

INS_room_status INS_get_room_status()
{
    INS_room_status out;
    if (!s_transfer.pipeline) return out;
    const install_pipeline& p = *s_transfer.pipeline;
    if (!p.room.open()) return out;
    out.open = true;
    out.refetching = p.room.files_out();
    out.full = p.room.current() == ins_full_disk_episode::phase::asked;
    out.still_full = p.room.still_full();
    out.retry_seconds = p.room.seconds_to_next_try(INS_transfer_usec_now());
    out.disk = p.room_disk;
    out.needed_kib = std::max(0.0, p.disk_total - p.disk_done) + p.disk_room.peak_kib();
    out.run_kib = p.disk_total + p.disk_room.peak_kib();
    return out;
}

int INS_download_server_count()
{
    return s_transfer.pipeline ? static_cast<int>(s_transfer.pipeline->servers.size()) : 0;
}

void INS_get_server_figures(std::vector<INS_server_figures>& out)
{
    out.clear();
    if (!s_transfer.pipeline) return;
    const install_pipeline& p = *s_transfer.pipeline;
    for (const auto& server : p.servers) {
        INS_server_figures f;
        f.name = server.name;
        f.readers = static_cast<int>(server.count);
        f.benched = server.gate->benched();
        f.error_count = server.gate->error_count();
        f.rate = server_rate(p, server);
        f.bytes_received = server_bytes(p, server);
        const ins_pace_state pace = server.gate->host().pace_state(server.gate->base_url());
        f.out_of_reach = pace == ins_pace_state::away;
        f.silent = f.bytes_received <= 0 && !f.benched && pace == ins_pace_state::free;
        f.turned_away = !f.out_of_reach &&
                        server.gate->host().keeps_turning_away(INS_transfer_usec_now(), server.gate->base_url());
        out.push_back(std::move(f));
    }
}

bool INS_get_transfer_facts(INS_transfer_facts& out)
{
    out = INS_transfer_facts{};
    if (!s_transfer.pipeline) return false;
    const install_pipeline& p = *s_transfer.pipeline;
    out.now_usec = INS_transfer_usec_now();
    out.progress_usec = p.written_usec;
    for (const auto& reader : p.readers) {
        out.progress_usec = std::max(out.progress_usec, reader->whole_at_usec());
        out.receiving_since_usec = std::min(out.receiving_since_usec, reader->receiving_since_usec());
        out.cut_short += reader->cut_short();
        out.unit_bytes += reader->bytes_received();
    }
    const ins_asked_wait wait = INS_first_server_asked(poll_view(p, out.now_usec), out.now_usec);
    out.asked_from_usec = wait.from_usec;
    out.asked_until_usec = wait.until_usec;
    return true;
}

INS_asked_wait INS_get_asked_wait()
{
    INS_asked_wait out;
    if (!s_transfer.pipeline) return out;
    const install_pipeline& p = *s_transfer.pipeline;
    const std::uint64_t now = INS_transfer_usec_now();
    const std::uint64_t until = INS_every_server_asked(poll_view(p, now)).until_usec;
    if (until <= now) return out;
    out.every_reader = true;
    out.servers = static_cast<int>(p.servers.size());
    out.until = std::time(nullptr) + static_cast<std::time_t>((until - now + 999999) / 1000000);
    return out;
}

int INS_readers_per_server()
{
    if (g_command_line.has_option("--readers_per_server")) {
        const long n = std::strtol(g_command_line.get_option("--readers_per_server").c_str(), nullptr, 10);
        if (n >= 1) return static_cast<int>(std::min<long>(n, k_max_readers));
    }
    return std::max(1, static_cast<int>(g_install_readers_per_server.get_float()));
}

UTL_tunable g_install_readers_per_server("install/readers_per_server", 5, 32.0f);

void INS_get_transfer_rates(std::vector<std::pair<std::string, float>>& out_rates, double& out_done, double& out_total)
{
    out_rates.clear();
    out_done = out_total = 0;
    if (!s_transfer.pipeline) return;
    const install_pipeline& p = *s_transfer.pipeline;
    for (const auto& server : p.servers)
        out_rates.emplace_back(server.name, server.gate->benched() ? -1.0f : server_rate(p, server));
    out_done = done_kib(p);
    out_total = p.amount_total;
}

void INS_get_transfer_progress(INS_transfer_progress& out)
{
    out = INS_transfer_progress{};
    if (!s_transfer.pipeline) return;
    const install_pipeline& p = *s_transfer.pipeline;
    out.files_done = p.files_done;
    out.files_total = p.files_total;
    out.bytes_total = p.amount_total * 1024.0;
    out.bytes_received = done_kib(p) * 1024.0;
    out.servers = static_cast<int>(p.servers.size());
    // What the page shows: the rates of the servers not sitting out a penalty.
    for (const auto& server : p.servers)
        if (!server.gate->benched()) out.rate_now += static_cast<double>(server_rate(p, server)) * 1000.0;
    out.seconds = UTL_frame_clock_seconds() - p.start_time;
}

void INS_get_download_stats(INS_download_stats& out)
{
    if (s_transfer.pipeline) live_stats(*s_transfer.pipeline, out);
    else out = s_transfer.saved_stats;
}

// =================================================================================================
// Giving up
// =================================================================================================
UTL_tunable g_install_give_up_seconds("install/give_up_seconds", 5, 300.0f);

double INS_unattended_give_up_seconds()
{
    if (g_command_line.has_option("--give_up_after")) {
        const double seconds = std::strtod(g_command_line.get_option("--give_up_after").c_str(), nullptr);
        if (seconds > 0) return seconds;
    }
    return std::max(1.0, static_cast<double>(g_install_give_up_seconds.get_float()));
}

void INS_set_run_give_up_seconds(double seconds) { s_transfer.run_give_up_seconds = seconds > 0 ? seconds : 0; }

double INS_run_give_up_seconds() { return s_transfer.run_give_up_seconds; }

bool INS_give_up_check::after_poll(int poll_result, double limit_seconds)
{
    if (poll_result == INS_POLL_REQUEUED) {
        // Every server sits out a penalty; the readers try again when it ends, one of them early.
        std::string text;
        const UTL_err_code code = INS_get_install_error(text, true);
        const std::string failure = INS_install_error_text(code, text);
        if (m_last_failure.empty())
            UTL_log(UTL_LOG_WARNING, "INS", "No server can be reached right now (%s); retrying.", failure.c_str());
        m_last_failure = failure;
    }
    if (poll_result != INS_POLL_BUSY && poll_result != INS_POLL_REQUEUED) return false;
    INS_transfer_facts facts;
    if (limit_seconds <= 0 || !INS_get_transfer_facts(facts) ||
        !m_clock.look(facts, static_cast<std::uint64_t>(limit_seconds * 1e6)))
        return false;
    m_message = TRN_format1(TRN_translate("No file could be downloaded for %1:seconds% seconds; giving up."),
                            std::to_string(static_cast<long>(limit_seconds)));
    // Appended in place: g++ 12 takes " " + text for an overlapping copy once it is inlined here.
    const auto add = [this](const std::string& sentence) { m_message.append(1, ' ').append(sentence); };
    using reason = INS_give_up_clock::reason;
    if (m_clock.why() == reason::kept_cutting_short) add(TRN_translate("The server kept cutting the file short."));
    if (m_clock.why() == reason::kept_asking_to_wait) add(TRN_translate("The server kept asking to wait."));
    if (m_clock.why() == reason::arrived_too_slowly)
        add(TRN_translate("The file came slower than 1 KiB a second over that time."));
    if (!m_last_failure.empty()) add(m_last_failure);
    else if (s_transfer.pipeline && !s_transfer.pipeline->last_refusal.empty()) add(s_transfer.pipeline->last_refusal);
    return true;
}

void INS_give_up_check::reset()
{
    m_last_failure.clear();
    m_message.clear();
    m_clock.reset();
}
