#pragma once
// HTTP and HTTPS transfers: one request, one thread, started when the request is built. A request
// downloads into a file (optionally unpacking a zip archive into the file's folder) or keeps the
// response in memory, optionally POSTing a body (JSON unless the caller names another type).
// Owners poll it, or are told on the request's thread when it ends. Also the process-wide proxy
// and the small URL helpers.
//
// Redirects: at most 10, http and https only (https only once the request started on https).
// Certificates are always checked against the system's trust store. libcurl's trace goes to the
// standard error stream only behind "--http_verbose" or UTL_http_set_verbose.
#include "core/types/UTL_err.h"
#include "core/sockets/UTL_http_transfer.h"
#include "core/thread/UTL_thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Told when a request ends, on the request's thread, after its state is final. It must outlive the
// request's thread. Deleting the request from request_done is allowed (its thread is then detached).
class UTL_http_subscriber {
public:
    virtual void request_done() = 0;

protected:
    ~UTL_http_subscriber() = default;
};

class UTL_http_request final : private UTL_http_transfer::sink {
public:
    // Download into destination (made absolute); with decompress the body is unpacked as a zip
    // archive into destination's folder instead, and with only_member only that member is written.
    UTL_http_request(const std::string& url, const std::string& destination, bool decompress,
                     UTL_http_subscriber* subscriber, const char* only_member = nullptr);
    // Response in memory; a non-empty post_body is POSTed with that content type.
    UTL_http_request(const std::string& url, const std::string& post_body, UTL_http_subscriber* subscriber,
                     std::string content_type = "application/json");
    // Cancels a running transfer and waits for its thread.
    ~UTL_http_request();
    UTL_http_request(const UTL_http_request&) = delete;
    UTL_http_request& operator=(const UTL_http_request&) = delete;

    bool is_done() const { return m_state.load(std::memory_order_acquire) != k_running; }
    bool succeeded() const { return m_state.load(std::memory_order_acquire) == k_succeeded; }

    // Final once is_done: 0, 0x1000_0000 | libcurl code, 0x2000_0000 | HTTP status, or the code
    // of the file write or the unpacking.
    UTL_err_code get_result_code() const { return m_result.load(std::memory_order_acquire); }
    // The source line and file a failed file write reported; -1 and "" otherwise (and while running).
    int get_error_line() const;
    std::string get_error_file() const;
    // The archive member the unpacking failed on (refused, or not extracted); "" otherwise.
    std::string get_error_member() const;
    // Readable while running: the mean rate so far, and the percentage (-1 until the size is known).
    float get_bytes_per_second() const { return m_bytes_per_second.load(std::memory_order_relaxed); }
    // The seconds a refusal's Retry-After asked for; 0 when none (read once the request is done).
    long get_retry_after_seconds() const { return m_retry_after_seconds.load(std::memory_order_relaxed); }
    float get_percent_done() const { return static_cast<float>(m_percent_done.load(std::memory_order_relaxed)); }
    std::uint64_t get_bytes_received() const { return m_bytes_received.load(std::memory_order_relaxed); }
    // The response body of an in-memory request; only once is_done.
    const std::vector<char>& get_body() const { return m_body; }
    // The URL as requested (blanks escaped).
    const std::string& get_url() const { return m_url; }
    // Where a download is written (absolute; its folder when it is unpacked); "" in memory.
    const std::string& get_destination() const { return m_destination; }

private:
    static constexpr int k_running = 0;
    static constexpr int k_succeeded = 1;
    static constexpr int k_failed = 2;

    void start();
    static std::uintptr_t thread_entry(void* self);
    void thread_proc();
    void classify(int curl_code, long http_status);
    bool on_data(const char* data, std::size_t size) override;
    bool on_progress(std::int64_t total, std::int64_t now) override;

    std::atomic<int> m_percent_done{-1};
    std::atomic<int> m_state{k_running};
    std::atomic<int> m_cancel{0};
    std::atomic<UTL_err_code> m_result{0};
    int m_error_line = -1;
    std::string m_error_file;
    std::string m_error_member;
    UTL_thread_handle m_thread;
    UTL_thread_handle m_thread_copy;
    std::vector<char> m_body;
    std::string m_destination;
    std::string m_url;
    bool m_decompress = false;
    std::string m_only_member;
    bool m_has_only_member = false;
    std::string m_post_body;
    std::string m_content_type;
    std::uint64_t m_last_data_time = 0;
    std::uint64_t m_start_time = 0;
    bool m_too_large = false;
    std::atomic<float> m_bytes_per_second{0};
    std::atomic<long> m_retry_after_seconds{0};
    std::atomic<std::uint64_t> m_bytes_received{0};
    UTL_http_subscriber* m_subscriber = nullptr;
};

// ---- Process-wide settings ------------------------------------------------------------------------
// Initialises libcurl once and sets the initialised flag; requests call it themselves when needed.
void UTL_http_init();
bool UTL_http_is_initialized();
// The proxy ("host:port", optionally with credentials) of every later request; "" for none.
void UTL_http_set_proxy(const std::string& proxy);
void UTL_http_get_proxy(std::string& out_proxy);
// libcurl's trace on the standard error stream; it can show proxy credentials. Off unless the
// command line has "--http_verbose".
void UTL_http_set_verbose(bool verbose);
bool UTL_http_is_verbose();
// A transfer that receives nothing new for this long is aborted (default 30 s). Returns the previous.
std::uint64_t UTL_http_set_stall_limit_usec(std::uint64_t usec);
// The largest response accepted (default 1 GiB); larger ones fail with 0x1000003F. Returns the previous.
std::uint64_t UTL_http_set_max_body_bytes(std::uint64_t bytes);
// Back to a fresh process's settings: no proxy, no trace, the default limits.
void UTL_http_reset_settings();

// ---- Helpers --------------------------------------------------------------------------------------
// True when the code means that the server cannot be reached (libcurl 5, 6, 7, 18, 28, 52, 55, 56).
bool UTL_is_connection_error(UTL_err_code code);
// True when the failed request to url went through a proxy (UTL_http_proxy_for names one) and the
// code is the proxy's failure: with a proxy, a connection is made to it alone, so it could not be
// reached (libcurl 5, 7), or it accepted and never answered (28, 52, 55, 56), or it asks for a
// sign-in (HTTP 407).
bool UTL_is_proxy_connection_error(UTL_err_code code, const std::string& url);
// The proxy's host with its port, never its user name or password; "" when none is set.
std::string UTL_http_proxy_host();
// The proxy a request to url goes through, chosen as the transfer library chooses it: none when
// "no_proxy" (or, when that is empty or unset, "NO_PROXY") names the URL's host, whether a proxy
// is set or not; else the one set (UTL_http_set_proxy); else the first of the environment's
// variables for the URL's scheme that is not empty ("http_proxy" alone, or "https_proxy" then
// "HTTPS_PROXY"; then "all_proxy", "ALL_PROXY").
struct UTL_http_proxy_use {
    std::string host;      // with its port, never a user name or password; "" for none
    std::string variable;  // the environment variable that names it; "" when set by the program
    // The variables of that order after the one taken that name a proxy too: without the proxy
    // taken, the transfer library takes the next of these, so going without any means unsetting
    // them all.
    std::vector<std::string> then_variables;
    // "no_proxy" or "NO_PROXY" when it names the host: the request goes to the server directly.
    std::string direct_by;
};
UTL_http_proxy_use UTL_http_proxy_for(const std::string& url);
// Every blank becomes "%20", in place.
void UTL_http_escape_spaces(std::string& text);
// Letters, digits and "-._~" stay; every other byte becomes "%XX" (upper-case hex).
std::string UTL_url_encode(const std::string& text);
// The host of a URL with its port when the URL names one ("mirror.example:8080"), never its
// user name or password; "" for a text that is no URL. For messages that name a server.
std::string UTL_url_host(const std::string& url);
