#pragma once
// The first stage of the install transfer: a ticket becomes the bytes of one archive or file.
// The disc reader reads it from a disc; each network reader downloads it from one server with
// its own transfer handle, rate meter and error count, and sits out a penalty when its server
// cannot be reached while the other readers take the queued tickets. Aborted readers stop the
// transfer in progress and hand every remaining ticket on at once, marked cancelled.
#include "core/sockets/UTL_http_transfer.h"
#include "app/Installer-f/ins_tasks/INS_host_connections.h"
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/ins_tasks/INS_server_bench.h"
#include "app/Installer-f/ins_tasks/UTL_fifo_processor.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using ins_req_queue = UTL_fifo<ins_req_file*>;
using ins_encoded_queue = UTL_fifo<ins_encoded_file*>;

// ---- Transfer clock -----------------------------------------------------------------------------
// Microseconds on the transfer's clock, a monotonic one by default. The rates, the servers'
// benches, the early tries while every server is benched, the waits of a host that paces us, the
// stall limit and the give-up time all read it, so a test that sets its own steps through
// penalties, waits and stalls instead of waiting them out. Null restores the default; returns the
// previous one.
using INS_usec_clock = std::uint64_t (*)();
INS_usec_clock INS_set_transfer_clock(INS_usec_clock clock);
std::uint64_t INS_transfer_usec_now();

// ---- Rate meter ---------------------------------------------------------------------------------
// The last 20 (time total, amount total) samples of a reader and the running count, mean and
// sum of squared deviations of every per-transfer rate (thousands of bytes per second).
class ins_rate_meter {
public:
    ins_rate_meter();
    // A sample with the same time as the previous one is dropped.
    void add_sample(float time, float amount);
    // Mean rate over the stored intervals (at most 19); -1 with fewer than two samples.
    float average_rate() const;
    // Welford's running figures, for the download statistics.
    void get_moments(float& n, float& mean, float& m2) const;

private:
    static constexpr int k_ring = 20;
    mutable std::mutex m_lock;
    float m_time[k_ring] = {};
    float m_amount[k_ring] = {};
    std::int32_t m_count = 0;
    float m_n = 0, m_mean = 0, m_m2 = 0;
};

class UTL_installer_directory;

// ---- Disc reader --------------------------------------------------------------------------------
class ins_dvd_reader final : public UTL_fifo_processor<ins_req_file*, ins_encoded_file*> {
public:
    // directory: the records of the tickets' files, which outlives the stage.
    ins_dvd_reader(const UTL_installer_directory& directory, ins_req_queue* input, ins_encoded_queue* output);
    ~ins_dvd_reader();
    // From now on tickets pass unread, cancelled. Returns the former state.
    int abort();

private:
    float process(ins_req_file*& request, ins_encoded_file*& encoded) override;

    const UTL_installer_directory& m_directory;
    std::atomic<int> m_abort{0};
};

// ---- Server gate --------------------------------------------------------------------------------
class ins_url_reader;

// What the network readers of one server share: its bench (INS_server_bench.h, under the gate's
// lock), and the places of its host (shared with the other servers on that host). A failure of any
// of them benches them all, once per episode; a unit served since the bench began releases them.
// While every server is benched, the runner lets one reader of one server try a single ticket early
// (a probe), so that an install resumes soon after a server comes back rather than at the end of
// the longest penalty.
class ins_server_gate {
public:
    // host: the places of the server's host; without one the server has a host of its own.
    explicit ins_server_gate(std::string base_url, std::shared_ptr<ins_host_connections> host = nullptr)
        : m_base_url(std::move(base_url)),
          m_host(host ? std::move(host) : std::make_shared<ins_host_connections>(m_base_url))
    {
    }
    ins_server_gate(const ins_server_gate&) = delete;
    ins_server_gate& operator=(const ins_server_gate&) = delete;

    const std::string& base_url() const { return m_base_url; }
    ins_host_connections& host() const { return *m_host; }
    // A failure of a transfer that took its place at started_usec (transfer clock): benches the
    // server for its penalty, or for at least asked_seconds when the server asked for that (its
    // Retry-After, 0: none), and logs it; a failure of the episode under way counts no more.
    // Returns the seconds the server sits out from now.
    float report_failure(UTL_err_code code, float asked_seconds, std::uint64_t started_usec);
    // A transfer that took its place at started_usec was served: ends a bench that began before
    // it, and wakes every reader of the server.
    void report_success(std::uint64_t started_usec);
    // A benched server answered by asking a wait: its readers wait as asked, unprobed.
    void report_asked_wait(float asked_seconds);
    // Lets the next reader that asks try one ticket now; the bench stays for the others. A wait the
    // server asked for is honoured: it gets no early try.
    void allow_probe();
    // A probe in flight that has received nothing yet gives its unit back at once, for the
    // readers of a server that serves: held for a connect time-out, the run's last unit ends the
    // run that much later.
    void hand_back_probes();
    // Whether the server makes its readers wait as it asked (its Retry-After), and that wait while
    // it lasts.
    bool bench_asked() const;
    ins_asked_wait asked_bench(std::uint64_t now_usec) const;
    // Seconds a reader must still wait before taking a ticket (0: go); takes the probe if one is
    // allowed.
    float pause_for_reader();

    bool benched() const;
    // Seconds until the bench ends (0 when not benched).
    float seconds_benched_left() const;
    std::int32_t error_count() const;
    // Whether an HTTP error that may be the file's own (a 404) benches the server too: only when
    // another server may have the file.
    void set_has_peers(bool peers) { m_has_peers.store(peers); }
    bool has_peers() const { return m_has_peers.load(); }
    // An answer on a connection kept alive came malformed (bytes an earlier answer left on it): the
    // server's connections are no longer kept alive, each request goes on a connection of its own.
    void distrust_kept_connections() { m_fresh_connections.store(true); }
    bool fresh_connections() const { return m_fresh_connections.load(); }

    void add_reader(ins_url_reader* reader);
    void remove_reader(ins_url_reader* reader);

private:
    void wake_readers();

    const std::string m_base_url;
    const std::shared_ptr<ins_host_connections> m_host;
    mutable std::mutex m_lock;
    ins_server_bench m_bench;
    std::atomic<bool> m_has_peers{false};
    std::atomic<bool> m_fresh_connections{false};
    std::vector<ins_url_reader*> m_readers;
};

// ---- Network reader -----------------------------------------------------------------------------
class ins_url_reader final : public UTL_fifo_processor<ins_req_file*, ins_encoded_file*>,
                             private UTL_http_transfer::sink {
public:
    // directory: the records of the tickets' files, which outlives the stage. base_url: "http://"
    // + host + path prefix; ticket paths are appended to it. root: the installation folder, beside
    // whose files a large download is written (INS_ticket_streams), through what the run holds;
    // without one every download is kept in memory.
    ins_url_reader(const UTL_installer_directory& directory, ins_req_queue* input, ins_encoded_queue* output,
                   const std::string& base_url, FILE_root root = {});
    // One of several readers of a server, sharing its gate.
    ins_url_reader(const UTL_installer_directory& directory, ins_req_queue* input, ins_encoded_queue* output,
                   std::shared_ptr<ins_server_gate> gate, FILE_root root = {});
    ~ins_url_reader();
    ins_server_gate& gate() const { return *m_gate; }
    // Ends a pause now (the server's bench was lifted); the reader looks at the gate again.
    void wake() { end_penalty(); }
    // The transfer in progress, when it probes its benched server and has received nothing yet,
    // stops at its next progress call and hands its ticket back to the queue (any thread).
    void hand_back_probe()
    {
        if (m_probing.load()) m_hand_back.store(true);
    }

    // Stops the transfer in progress at its next progress call, ends a penalty at once, and from
    // then on hands every ticket on unread, cancelled. Returns the former state.
    int abort();
    // Thousands of bytes per second: 0 before any transfer.
    float current_rate() const;
    const std::string& base_url() const { return m_base_url; }
    const ins_rate_meter& meter() const { return m_meter; }
    std::int32_t error_count() const { return m_gate->error_count(); }
    // Every byte of units received so far, counted as it arrives (any thread); the bodies of other
    // answers (a 503's page) are no data.
    std::uint64_t bytes_received() const { return m_bytes_received.load(std::memory_order_relaxed); }
    // For the give-up, on the transfer clock (any thread): when the last download that ended whole
    // ended (0: none yet); when the download in progress began, once bytes of its unit arrive
    // (k_not_receiving otherwise); how many downloads were answered with their unit and then cut off
    // (right after the headers, too).
    static constexpr std::uint64_t k_not_receiving = UINT64_MAX;
    std::uint64_t whole_at_usec() const { return m_whole_at.load(std::memory_order_relaxed); }
    std::uint64_t receiving_since_usec() const { return m_receiving_since.load(std::memory_order_relaxed); }
    std::uint64_t cut_short() const { return m_cut_short.load(std::memory_order_relaxed); }

    // The URL of a ticket path: a complete "http..." URL as given (blanks escaped), else the base
    // URL followed by the path with every byte outside the unreserved set of each component
    // percent-encoded.
    static std::string url_for(const std::string& base_url, const std::string& path);

    // The time a server may take to accept a connection, and the time a transfer may go without
    // data (60 s each). Tests shorten them. Each returns the previous value.
    static long set_connect_timeout_seconds(long seconds);
    static std::uint64_t set_stall_limit_usec(std::uint64_t usec);

private:
    float process(ins_req_file*& request, ins_encoded_file*& encoded) override;
    void worker_finished() override;
    float pause_before_input() override;
    // A place at the server's host for the ticket: the places held then; -1 when the ticket went
    // back to the queue instead (none free now); 0 on an abort.
    int take_place(ins_req_file*& request);

    bool on_data(const char* data, std::size_t size) override;
    bool on_progress(std::int64_t total, std::int64_t now) override;
    // The unit's answer announces more bytes than the directory lists for it (Content-Length).
    bool announced_past_size() const;
    // A download ended: whole (status 200, every byte), or with the transfer's code and the
    // answer's status.
    void note_transfer_end(bool whole, int code, long status);

    const UTL_installer_directory& m_directory;
    std::atomic<int> m_abort{0};
    std::shared_ptr<ins_server_gate> m_gate;
    std::string m_base_url;
    const FILE_root m_root;
    std::unique_ptr<UTL_http_transfer> m_transfer;  // used and freed on the worker thread only
    ins_rate_meter m_meter;
    std::atomic<float> m_amount_total{0};  // thousands of bytes
    std::atomic<float> m_time_total{0};    // seconds
    ins_bytes* m_target = nullptr;
    int m_spool_fd = -1;               // when set, the download goes to this file instead
    int m_spool_errno = 0;             // a failed write to it
    std::uint64_t m_received = 0;      // bytes of the transfer in progress
    std::uint64_t m_target_limit = 0;  // bytes; a longer answer fails at the server
    bool m_too_large = false;          // the answer announced or brought more
    std::uint64_t m_last_data_time = 0;
    bool m_no_data_stop = false;
    std::atomic<std::uint64_t> m_bytes_received{0};
    bool m_served = false;  // the transfer in progress received data of its unit
    std::uint64_t m_transfer_start = 0;
    std::atomic<std::uint64_t> m_whole_at{0};
    std::atomic<std::uint64_t> m_receiving_since{k_not_receiving};
    std::atomic<std::uint64_t> m_cut_short{0};
    std::uint64_t m_started_usec = 0;      // when it took its place at the host
    ins_reader_streak m_streak;            // its own refusals in a row at its server
    std::atomic<bool> m_probing{false};    // the transfer in progress probes a benched server
    std::atomic<bool> m_hand_back{false};  // asked to hand its ticket back
    bool m_handed_back = false;            // the transfer in progress stopped for that
};

// An answer that is no HTTP answer (bytes where a status line should be, as when a server's earlier
// answer ran past its length on a connection kept alive): the server's failure, never the unit's.
bool INS_is_malformed_answer(UTL_err_code code);

// What the log says of one more episode of a server's failure (INS_next_penalty's step, the count
// after it): the bench's length and count, and a count that started again.
void INS_log_penalty(const std::string& server, UTL_err_code code, const ins_penalty_step& step, std::int32_t count);

// The most bytes a ticket's download may hold: what the directory says its archive holds, each
// file's size (the larger of its download and disk sizes) with 1 KiB of slack (the directory
// gives sizes as KiB figures of limited precision, and an archive adds its headers for each
// member); a file whose record gives 0 KiB adds nothing, slack included. Nothing past it is the
// unit: a broken or hostile server can neither fill memory nor keep a transfer alive on bytes that
// never make one.
// A folder archive's sum is taken from per-folder sums computed once per directory, never by
// reading the directory per ticket.
std::uint64_t INS_download_limit_bytes(const UTL_installer_directory& dir, const ins_index_list& indices);
// Computes the per-folder sums of the directory (when the pipeline is set up, before the readers
// start); without it they are computed at the first use.
void INS_prepare_download_limits(const UTL_installer_directory& dir);
// Drops them (when the pipeline ends, since the directory may change).
void INS_forget_download_limits();

// Whether a ticket goes through files instead of memory: its download may hold more than
// INS_stream_threshold_bytes.
bool INS_ticket_streams(const UTL_installer_directory& dir, const ins_index_list& indices);
