#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_hooks.h"
#include "core/sockets/UTL_http.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Readers read it on their own threads.
std::atomic<INS_usec_clock> s_transfer_clock{&UTL_usec_now};
// A benched or waiting reader looks at the clock again this often: its wait may end by the clock
// alone.
constexpr float k_bench_check_seconds = 0.1f;
// The shortest pause: the penalty box waits whole milliseconds.
constexpr float k_shortest_pause_seconds = 0.001f;

bool starts_with_http(const std::string& path)
{
    if (path.size() < 4) return false;
    for (int i = 0; i < 4; ++i)
        if ((path[i] | 0x20) != "http"[i]) return false;
    return true;
}

std::uint64_t kib_to_bytes(double kib) { return INS_clamp_size_kib(kib) > 0 ? INS_kib_to_bytes(kib) + 1024 : 0; }

}  // namespace

// =================================================================================================
// Rate meter
// =================================================================================================
ins_rate_meter::ins_rate_meter() { add_sample(0, 0); }

void ins_rate_meter::add_sample(float time, float amount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count == 0) {
        m_time[0] = time;
        m_amount[0] = amount;
        m_count = 1;
        return;
    }
    const int prev = (m_count + k_ring - 1) % k_ring;
    if (time == m_time[prev]) return;
    const float rate = (amount - m_amount[prev]) / (time - m_time[prev]);
    m_n += 1;
    const float delta = rate - m_mean;
    m_mean += delta / m_n;
    m_m2 += (rate - m_mean) * delta;
    m_time[m_count % k_ring] = time;
    m_amount[m_count % k_ring] = amount;
    ++m_count;
}

float ins_rate_meter::average_rate() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count < 2) return -1.0f;
    const int first = std::max(0, m_count - k_ring);
    float sum = 0;
    int intervals = 0;
    for (int i = first + 1; i < m_count; ++i) {
        const int a = (i - 1) % k_ring, b = i % k_ring;
        sum += (m_amount[b] - m_amount[a]) / (m_time[b] - m_time[a]);
        ++intervals;
    }
    return sum / static_cast<float>(intervals);
}

void ins_rate_meter::get_moments(float& n, float& mean, float& m2) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    n = m_n;
    mean = m_mean;
    m2 = m_m2;
}

namespace {

using folder_limits = std::unordered_map<std::string, std::uint64_t>;

// The folder archives' sizes of the directory being transferred, computed once per transfer and
// shared by its readers under the lock.
struct folder_limits_cache {
    std::mutex lock;
    std::shared_ptr<const folder_limits> limits;
};
folder_limits_cache s_folder_limits;

std::uint64_t file_limit(const UTL_installer_file& f)
{
    return std::max(kib_to_bytes(f.m_download_size), kib_to_bytes(f.m_disk_size));
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Bytes of every folder archive: each holds every folder-zipped file of its folder, transferred or not.
std::shared_ptr<const folder_limits> compute_folder_limits(const UTL_installer_directory& dir)
{
    auto limits = std::make_shared<folder_limits>();
    for (std::size_t i = 0; i < dir.entry_count(); ++i) {
        const UTL_installer_file& f = dir.current(i);
        if (f.m_compression != INS_COMPRESS_FOLDER) continue;
        std::uint64_t& sum = (*limits)[FILE_get_parent_folder(f.m_path)];
        sum = add_saturating(sum, file_limit(f));
    }
    return limits;
}

std::shared_ptr<const folder_limits> current_folder_limits(const UTL_installer_directory& dir)
{
    std::lock_guard<std::mutex> guard(s_folder_limits.lock);
    if (!s_folder_limits.limits) s_folder_limits.limits = compute_folder_limits(dir);
    return s_folder_limits.limits;
}

}  // namespace

void INS_prepare_download_limits(const UTL_installer_directory& dir)
{
    auto limits = compute_folder_limits(dir);
    std::lock_guard<std::mutex> guard(s_folder_limits.lock);
    s_folder_limits.limits = std::move(limits);
}

void INS_forget_download_limits()
{
    std::lock_guard<std::mutex> guard(s_folder_limits.lock);
    s_folder_limits.limits.reset();
}

bool INS_ticket_streams(const UTL_installer_directory& dir, const ins_index_list& indices)
{
    const std::size_t count = dir.entry_count();
    for (std::int32_t i : indices)
        if (i < 0 || static_cast<std::size_t>(i) >= count) return false;  // no record: nothing to size
    return !indices.empty() && INS_download_limit_bytes(dir, indices) > INS_stream_threshold_bytes();
}

std::uint64_t INS_download_limit_bytes(const UTL_installer_directory& dir, const ins_index_list& indices)
{
    std::uint64_t limit = 0;
    if (indices.empty()) return limit;
    const UTL_installer_file& first = dir.current(static_cast<std::size_t>(indices.front()));
    const std::string folder = first.m_compression == INS_COMPRESS_FOLDER ? FILE_get_parent_folder(first.m_path)
                                                                          : std::string();
    // A folder-zipped file at the root is served as an archive of its own.
    if (folder.empty()) {
        for (std::int32_t i : indices)
            limit = add_saturating(limit, file_limit(dir.current(static_cast<std::size_t>(i))));
        return limit;
    }
    const std::shared_ptr<const folder_limits> limits = current_folder_limits(dir);
    const auto found = limits->find(folder);
    return found == limits->end() ? limit : add_saturating(limit, found->second);
}

// =================================================================================================
// Disc reader
// =================================================================================================
ins_dvd_reader::ins_dvd_reader(const UTL_installer_directory& directory, ins_req_queue* input,
                               ins_encoded_queue* output)
    : UTL_fifo_processor("DVD Read", input, output), m_directory(directory)
{
    start_workers(1);
}

ins_dvd_reader::~ins_dvd_reader() { stop_workers(); }

int ins_dvd_reader::abort()
{
    int expected = 0;
    m_abort.compare_exchange_strong(expected, 1);
    return expected;
}

float ins_dvd_reader::process(ins_req_file*& request, ins_encoded_file*& encoded)
{
    encoded = new ins_encoded_file;
    if (m_abort.load()) {
        encoded->error.set(INS_ERR_CANCELLED, request->path, INS_ERR_CLASS_DISC, INS_TASKS_SOURCE, __LINE__);
        delete request;
        return 0;
    }
    std::string source_file;
    int line = -1;
    UTL_err_code code = 0;
    if (INS_ticket_streams(m_directory, request->indices)) {
        // A large file is unpacked from the disc itself, never held in memory.
        int fd = -1;
        code = FILE_open_regular_file(request->path, fd);
        if (code == 0) {
            ::close(fd);
            encoded->spool = ins_owned_file(request->path, false);
        } else {
            source_file = INS_TASKS_SOURCE;
            line = __LINE__;
        }
    } else {
        code = FILE_read_file(request->path, encoded->bytes, &source_file, &line);
    }
    if (code) {
        encoded->bytes.clear();
        encoded->error.set(code, request->path, INS_ERR_CLASS_DISC, source_file.c_str(), line);
        INS_log_error_block(INS_BLOCK_DISC_READ, encoded->error, request->path);
    } else {
        encoded->source = request->path;
    }
    encoded->indices = std::move(request->indices);
    delete request;
    return 0;
}

// =================================================================================================
// Network reader
// =================================================================================================
long ins_url_reader::set_connect_timeout_seconds(long seconds)
{
    return INS_transfer_limits_in_force().connect_timeout_seconds.exchange(seconds);
}
std::uint64_t ins_url_reader::set_stall_limit_usec(std::uint64_t usec)
{
    return INS_transfer_limits_in_force().stall_limit_usec.exchange(usec);
}

ins_url_reader::ins_url_reader(const UTL_installer_directory& directory, ins_req_queue* input,
                               ins_encoded_queue* output, const std::string& base_url, FILE_root root)
    : ins_url_reader(directory, input, output, std::make_shared<ins_server_gate>(base_url), std::move(root))
{
}

ins_url_reader::ins_url_reader(const UTL_installer_directory& directory, ins_req_queue* input,
                               ins_encoded_queue* output, std::shared_ptr<ins_server_gate> gate, FILE_root root)
    : UTL_fifo_processor("Net Read", input, output), m_directory(directory), m_gate(std::move(gate)),
      m_base_url(m_gate->base_url()), m_root(std::move(root))
{
    UTL_http_init();
    m_gate->add_reader(this);
    m_gate->host().add_reader();
    start_workers(1);
}

ins_url_reader::~ins_url_reader()
{
    abort();
    stop_workers();
    m_gate->remove_reader(this);
}

float ins_url_reader::pause_before_input()
{
    ins_host_connections& host = m_gate->host();
    for (;;) {
        if (m_abort.load()) return 0;
        const std::uint64_t now = INS_transfer_usec_now();
        const ins_host_connections::outlook at_host = host.look(now, m_base_url);
        // This reader's own streak of refusals holds it back, not the server's other readers.
        const std::uint64_t own = m_streak.ready_at();
        const float own_wait = own > now ? static_cast<float>(own - now) / 1e6f : 0.0f;
        const float held = std::max(at_host.wait_seconds, own_wait);
        const float pause = held > 0 ? held : m_gate->pause_for_reader();
        // Whole milliseconds, at least one: the penalty box counts no less.
        if (pause > 0) return std::clamp(pause, k_shortest_pause_seconds, k_bench_check_seconds);
        if (at_host.place_free) return 0;
        host.wait_for_place(m_abort, m_base_url);
    }
}

int ins_url_reader::take_place(ins_req_file*& request)
{
    ins_host_connections& host = m_gate->host();
    while (!m_abort.load()) {
        m_started_usec = INS_transfer_usec_now();
        if (const int held = host.try_take_place(m_started_usec, m_base_url)) {
            m_streak.started(m_started_usec);
            return held;
        }
        // None now: the ticket goes back to the queue, for the readers of other hosts, rather than
        // wait here; without room there it waits here.
        if (give_back(request)) return -1;
        const float wait = host.look(INS_transfer_usec_now(), m_base_url).wait_seconds;
        if (wait > 0) sit_out(std::clamp(wait, k_shortest_pause_seconds, k_bench_check_seconds));
        else host.wait_for_place(m_abort, m_base_url);
    }
    return 0;
}

void ins_url_reader::note_transfer_end(bool whole, int code, long status)
{
    m_receiving_since.store(k_not_receiving, std::memory_order_relaxed);
    if (whole) m_whole_at.store(INS_transfer_usec_now(), std::memory_order_relaxed);
    // A unit's answer cut off, also right after its headers, before a byte of it came.
    else if ((m_served || status == 200) && code != UTL_TRANSFER_OK && code != UTL_TRANSFER_ABORTED &&
             code != UTL_TRANSFER_TIMED_OUT && code != UTL_TRANSFER_WRITE_ERROR)
        m_cut_short.fetch_add(1, std::memory_order_relaxed);
}

int ins_url_reader::abort()
{
    int expected = 0;
    m_abort.compare_exchange_strong(expected, 1);
    close_penalty_box();
    m_gate->host().wake_waiters();
    return expected;
}

float ins_url_reader::current_rate() const
{
    const float time = m_time_total.load(std::memory_order_relaxed);
    if (time == 0) return 0;
    const float average = m_meter.average_rate();
    return average >= 0 ? average : m_amount_total.load(std::memory_order_relaxed) / time;
}

std::string ins_url_reader::url_for(const std::string& base_url, const std::string& path)
{
    std::string url;
    if (starts_with_http(path)) {
        url = path;
    } else {
        url = base_url;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            url += UTL_url_encode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            url += '/';
            start = slash + 1;
        }
    }
    UTL_http_escape_spaces(url);
    return url;
}

bool ins_url_reader::on_data(const char* data, std::size_t n)
{
    // Another answer's page is dropped with the answer: it is no data of the unit, and it never
    // puts off the stall limit.
    if (m_transfer->response_status() != 200) return true;
    // More than the unit holds, announced or arriving, ends the transfer before a byte of it counts
    // as the unit arriving: it would hold off the stall limit and the give-up for nothing.
    if (m_received + n > m_target_limit || announced_past_size()) {
        m_too_large = true;
        return false;
    }
    m_last_data_time = INS_transfer_usec_now();
    if (!m_served) {
        m_served = true;
        m_receiving_since.store(m_transfer_start, std::memory_order_relaxed);
        // A server back from out of reach serves its readers again from its first bytes, not from
        // the end of this unit, even when this transfer was asked before the failure that made it
        // seem gone (a server that drops a share of connections): the bench ends now, as at a unit
        // asked now.
        if (m_gate->host().receiving(m_started_usec, INS_transfer_usec_now(), m_base_url))
            m_gate->report_success(INS_transfer_usec_now());
    }
    m_received += n;
    m_bytes_received.fetch_add(n, std::memory_order_relaxed);
    if (m_spool_fd >= 0) {
        for (std::size_t done = 0; done < n;) {
            const long w = FILE_write(m_spool_fd, data + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                m_spool_errno = w < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        return true;
    }
    if (m_target->empty()) {
        // Reserve the announced size once, so that a large file is not copied while it grows.
        const std::int64_t length = m_transfer->content_length();
        if (length > 0 && static_cast<std::uint64_t>(length) <= m_target_limit)
            m_target->reserve(static_cast<std::size_t>(length));
    }
    m_target->insert(m_target->end(), data, data + n);
    return true;
}

bool ins_url_reader::announced_past_size() const
{
    if (m_transfer->response_status() != 200) return false;
    const std::int64_t length = m_transfer->content_length();
    return length > 0 && static_cast<std::uint64_t>(length) > m_target_limit;
}

bool ins_url_reader::on_progress(std::int64_t, std::int64_t)
{
    // Headers that announce too long a unit end the transfer at once, whether or not its bytes come.
    if (announced_past_size()) {
        m_too_large = true;
        return false;
    }
    if (m_hand_back.load() && m_received == 0) {
        m_handed_back = true;
        return false;
    }
    if (INS_transfer_usec_now() - m_last_data_time <= INS_transfer_limits_in_force().stall_limit_usec.load())
        return !m_abort.load();
    m_no_data_stop = true;
    return false;
}

float ins_url_reader::process(ins_req_file*& request, ins_encoded_file*& encoded)
{
    // A place at the server's host first, so that no more connections go to it than it serves.
    const int connected_at_start = m_abort.load() ? 0 : take_place(request);
    if (connected_at_start < 0) return 0;
    encoded = new ins_encoded_file;
    const std::string url = url_for(m_base_url, request->path);
    if (m_abort.load()) {
        if (connected_at_start > 0) m_gate->host().release_place(false, false, m_started_usec, 0, m_base_url);
        encoded->error.set(INS_ERR_CANCELLED, url, INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, __LINE__);
        delete request;
        return 0;
    }

    if (!m_transfer) {
        m_transfer = std::make_unique<UTL_http_transfer>();
        m_transfer->set_sends_user_agent(false);
    }
    ins_host_connections& host = m_gate->host();
    encoded->bytes.clear();
    m_no_data_stop = false;
    m_too_large = false;
    m_received = 0;
    m_served = false;
    m_spool_errno = 0;
    m_target = &encoded->bytes;
    m_target_limit = INS_download_limit_bytes(m_directory, request->indices);
    // The file on the disk that a full disk or a failed write is about.
    std::string spool_target;
    if (m_root.given() && !request->indices.empty() && INS_ticket_streams(m_directory, request->indices)) {
        // A large download goes to a file beside its first target, so memory stays bounded.
        const std::string& first = m_directory.current(static_cast<std::size_t>(request->indices.front())).m_path;
        spool_target = m_root.path_of(first);
        encoded->spool = ins_owned_file(m_root, FILE_temp_path_for(first));
        m_spool_fd = encoded->spool.open_to_write(O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (m_spool_fd < 0) {
            const int saved = errno;
            encoded->spool.release();
            encoded->error.set(UTL_err_from_errno(saved), spool_target, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE,
                               __LINE__);
            INS_log_error_block(INS_BLOCK_DISK_WRITE, encoded->error, spool_target);
            if (connected_at_start > 0) host.release_place(false, false, m_started_usec, 0, m_base_url);
            encoded->indices = std::move(request->indices);
            delete request;
            return 0;
        }
    }
    m_last_data_time = m_transfer_start = INS_transfer_usec_now();
    m_handed_back = false;
    m_hand_back.store(false);
    m_probing.store(m_gate->benched());
    // The rate meter times the transfer itself on the real clock; the stall limit reads the
    // transfer clock.
    const std::uint64_t start = UTL_usec_now();
    UTL_http_transfer::result transfer;
    transfer.code = UTL_TRANSFER_ABORTED;
    m_transfer->set_fresh_connections(m_gate->fresh_connections());
    if (connected_at_start > 0)
        transfer = m_transfer->perform(url, *this, INS_transfer_limits_in_force().connect_timeout_seconds.load());
    m_probing.store(false);
    int r = transfer.code;
    // An error answer whose page stopped coming is the answer its status says.
    if (r == UTL_TRANSFER_ABORTED && m_no_data_stop && transfer.http_status >= 300) r = UTL_TRANSFER_OK;
    if (r == UTL_TRANSFER_ABORTED && m_no_data_stop) r = UTL_TRANSFER_TIMED_OUT;
    note_transfer_end(r == UTL_TRANSFER_OK && transfer.http_status == 200 && !m_too_large && !m_spool_errno, r,
                      transfer.http_status);
    // Anything but its unit (or our own stop) is a refusal for the reader's streak.
    if (connected_at_start > 0 && r != UTL_TRANSFER_ABORTED)
        m_streak.answered(!m_served && (r != UTL_TRANSFER_OK || transfer.http_status >= 300));
    // The reader's own limit is reported as the write callback's refusal; what counts is m_too_large.
    m_target = nullptr;
    if (m_spool_fd >= 0 && ::close(m_spool_fd) != 0 && !m_spool_errno) m_spool_errno = errno;
    m_spool_fd = -1;
    const float received = static_cast<float>(m_received) / 1000.0f;
    const float time_total = m_time_total.load() + static_cast<float>(UTL_usec_now() - start) / 1000000.0f;
    const float amount_total = m_amount_total.load() + received;
    m_time_total.store(time_total);
    m_amount_total.store(amount_total);
    m_meter.add_sample(time_total, amount_total);

    if (m_spool_errno) {
        // The disk, not the server, failed: the ticket fails with the write's error.
        encoded->spool.reset();
        encoded->error.set(UTL_err_from_errno(m_spool_errno), spool_target, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE,
                           __LINE__);
        INS_log_error_block(INS_BLOCK_DISK_WRITE, encoded->error, spool_target);
    } else if (m_too_large) {
        // More than the directory says the unit holds: the server's failure, named as what it is
        // (a stored file served too long is no damaged archive).
        encoded->bytes = ins_bytes();
        encoded->spool.reset();
        encoded->error.set(INS_ERR_TOO_LONG, url, INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, __LINE__);
    } else if (r == UTL_TRANSFER_ABORTED) {
        encoded->bytes = ins_bytes();
        encoded->spool.reset();
        encoded->error.set(INS_ERR_CANCELLED, url, INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, __LINE__);
    } else if (r != UTL_TRANSFER_OK) {
        // A body cut short (the server's worker restarted, the link dropped) is the connection's
        // fault like a refusal, never a damaged archive: retried, with the server's penalty.
        encoded->bytes = ins_bytes();
        encoded->spool.reset();
        encoded->error.set(UTL_make_err(UTL_ERR_CURL, r), url, INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, __LINE__);
    } else {
        const long status = transfer.http_status;
        if (status == 200) {
            encoded->source = url;
        } else {
            encoded->bytes = ins_bytes();
            encoded->spool.reset();
            encoded->error.set(UTL_make_err(UTL_ERR_HTTP, static_cast<std::int32_t>(status)), url,
                               INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, __LINE__);
        }
    }
    encoded->indices = std::move(request->indices);
    delete request;
    const UTL_err_code code = encoded->error.code;
    const int connected = connected_at_start > 0
                              ? std::max(connected_at_start, host.release_place(m_served, code == 0, m_started_usec,
                                                                                INS_transfer_usec_now(), m_base_url))
                              : 0;
    if (code == 0) {
        m_gate->report_success(m_started_usec);
        return 0;
    }
    // An aborted reader must not sit out a penalty that the abort has already looked past.
    if (m_abort.load()) return 0;
    if (m_handed_back) {
        // Not the unit's fault nor news of the server: the unit goes to the queue again, and the
        // bench goes on.
        encoded->error.turned_away = true;
        return 0;
    }
    const long retry_after = std::min(transfer.retry_after_seconds, INS_longest_asked_seconds);
    if (!m_spool_errno && !m_too_large &&
        INS_answer_turns_away(transfer.code, transfer.http_status, transfer.os_errno) &&
        host.turned_away(connected, r == UTL_TRANSFER_OK, retry_after, m_started_usec, INS_transfer_usec_now(),
                         m_base_url)) {
        // The host paces us, the unit is not at fault: it goes to the queue again, and the host's
        // readers wait for a place and as long as the host makes them. A server that answers is
        // no longer out of reach: its pace, not the bench of its outage, says when to ask it again.
        encoded->error.turned_away = true;
        // Asked to wait, its readers wait as it asked: a probe inside that wait is no probe.
        if (retry_after > 0) m_gate->report_asked_wait(static_cast<float>(retry_after));
        else if (m_gate->benched() && !m_gate->bench_asked()) m_gate->report_success(m_started_usec);
        return 0;
    }
    // A server failing with an HTTP error (5xx or 429; another 4xx while another server may have
    // the file), or serving a unit past its size, is benched like one that refuses, so its readers
    // stop taking the others' tickets.
    const bool http = UTL_err_family_of(code) == UTL_ERR_HTTP;
    const std::int32_t status = static_cast<std::int32_t>(code & 0x0FFFFFFF);
    const bool benches = UTL_is_connection_error(code) || m_too_large || INS_is_malformed_answer(code) ||
                         (http && (status >= 500 || status == 429 || m_gate->has_peers()));
    if (INS_is_malformed_answer(code)) {
        // Whatever else the connection holds would spoil the next answer on it: it is closed.
        m_transfer.reset();
        if (!transfer.new_connection) {
            // Read on a connection kept alive, the bytes may be what an earlier answer sent past its
            // end: no fault of this unit's, which is asked again, and from now on on connections of
            // their own. The server's bench still counts the episode once.
            encoded->error.turned_away = true;
            if (!m_gate->fresh_connections())
                UTL_log(UTL_LOG_WARNING, "INS",
                        "Server %s answered malformed on a connection kept alive; its requests go on connections "
                        "of their own from now on.",
                        m_base_url.c_str());
            m_gate->distrust_kept_connections();
        }
    }
    // One that could not be reached is asked again one request at a time, ever more seldom.
    if (connected > 0 && UTL_is_connection_error(code))
        host.out_of_reach(m_started_usec, INS_transfer_usec_now(), m_base_url, m_received > 0);
    if (benches) m_gate->report_failure(code, static_cast<float>(retry_after), m_started_usec);
    // The pause itself is taken before the next ticket, together with the server's other readers.
    return 0;
}

bool INS_is_malformed_answer(UTL_err_code code)
{
    return code == UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_UNSUPPORTED_PROTOCOL) ||
           code == UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_WEIRD_SERVER_REPLY);
}

// =================================================================================================
// Transfer clock
// =================================================================================================
INS_usec_clock INS_set_transfer_clock(INS_usec_clock clock)
{
    return s_transfer_clock.exchange(clock ? clock : &UTL_usec_now);
}

std::uint64_t INS_transfer_usec_now() { return s_transfer_clock.load()(); }

// =================================================================================================
// Server gate
// =================================================================================================
void INS_log_penalty(const std::string& server, UTL_err_code code, const ins_penalty_step& step, std::int32_t count)
{
    if (step.count_reset)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s had its last error %f seconds ago; resetting error counter.\n",
                server.c_str(), step.since_last_seconds);
    UTL_log(UTL_LOG_ERROR, "INS", "Server %s hit error %s and will time out for %f seconds.  Error count is now %d.\n",
            server.c_str(), FILE_get_error_text(code).c_str(), static_cast<double>(step.penalty_seconds), count);
}


float ins_server_gate::report_failure(UTL_err_code code, float asked_seconds, std::uint64_t started_usec)
{
    ins_server_bench::failure failure;
    std::int32_t count = 0;
    bool waits_longer = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::uint64_t now = INS_transfer_usec_now();
        const std::uint64_t asked_until = m_bench.asked_wait(now).until_usec;
        failure = m_bench.failed(started_usec, now, UTL_frame_clock_seconds(), asked_seconds);
        count = m_bench.error_count();
        waits_longer = m_bench.asked_wait(now).until_usec > asked_until;
    }
    if (failure.counted) INS_log_penalty(m_base_url, code, failure.step, count);
    else if (waits_longer)
        UTL_log(UTL_LOG_INFO, "INS", "Server %s asks to wait %.0f seconds; it is not asked before.", m_base_url.c_str(),
                static_cast<double>(asked_seconds));
    return failure.seconds;
}

void ins_server_gate::report_success(std::uint64_t started_usec)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bench.served(started_usec, INS_transfer_usec_now())) return;
    }
    UTL_log(UTL_LOG_INFO, "INS", "Server %s answers again.", m_base_url.c_str());
    wake_readers();
}

void ins_server_gate::report_asked_wait(float asked_seconds)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bench.asked(INS_transfer_usec_now(), asked_seconds)) return;
    }
    UTL_log(UTL_LOG_INFO, "INS", "Server %s answers again and asks to wait %.0f seconds; it is not asked before.",
            m_base_url.c_str(), static_cast<double>(asked_seconds));
}

void ins_server_gate::allow_probe()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bench.allow_probe(INS_transfer_usec_now())) return;
    }
    wake_readers();
}

void ins_server_gate::hand_back_probes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (ins_url_reader* reader : m_readers) reader->hand_back_probe();
}

bool ins_server_gate::bench_asked() const { return asked_bench(INS_transfer_usec_now()).until_usec != 0; }

ins_asked_wait ins_server_gate::asked_bench(std::uint64_t now_usec) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bench.asked_wait(now_usec);
}

float ins_server_gate::pause_for_reader()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bench.pause(INS_transfer_usec_now());
}

bool ins_server_gate::benched() const { return seconds_benched_left() > 0; }

float ins_server_gate::seconds_benched_left() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bench.seconds_left(INS_transfer_usec_now());
}

std::int32_t ins_server_gate::error_count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bench.error_count();
}

void ins_server_gate::add_reader(ins_url_reader* reader)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_readers.push_back(reader);
}

void ins_server_gate::remove_reader(ins_url_reader* reader)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_readers.erase(std::remove(m_readers.begin(), m_readers.end(), reader), m_readers.end());
}

void ins_server_gate::wake_readers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (ins_url_reader* reader : m_readers) reader->wake();
}

void ins_url_reader::worker_finished() { m_transfer.reset(); }
