#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on an ephemeral port from construction
// to destruction, serves a folder and in-memory answers, records every request, and injects
// faults per path. One thread per connection; every response closes its connection, but one that
// leaves stray bytes after its body (http_fault::stray_after), which keeps it alive.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvor_test {

struct http_request_record {
    std::string method;
    std::string target;  // as sent, still percent-encoded, with the query
    std::string path;    // the target without its query, still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case ignored); "" when absent.
    std::string header(const std::string& name) const;
};

// What to do to a response. Faults are matched on the request's path (without the query).
struct http_fault {
    int status = 0;                      // answer with this status and a short text body
    std::string location;                // with status 3xx: the Location header
    int retry_after_seconds = 0;         // with a status: a Retry-After header of that many seconds
    std::int64_t page_bytes = 0;         // with a status: a body of this many bytes instead (0: a short text)
    bool refuse = false;                 // close the connection at once, before reading the request
    bool stall_after_headers = false;    // send the headers, then nothing until the client leaves
    std::int64_t drop_after_bytes = -1;  // send this many body bytes, then close the connection
    std::int64_t bytes_per_second = 0;   // throttle the body to this rate
    int first_byte_delay_ms = 0;         // wait before sending anything
    bool hold = false;                   // send nothing until the test releases it (release_held)
    // Serve the answer (200) and go on past its end for as long as the client reads, at
    // bytes_per_second: announced as a Content-Length of announced_length when that is above 0,
    // else sent chunked without a last chunk.
    bool body_without_end = false;
    std::int64_t announced_length = 0;
    // Send these bytes as the whole answer, then close: what a client reads when a server's
    // earlier answer ran past its Content-Length on a connection kept alive.
    std::string raw_reply;
    // Serve the answer (200) on a connection kept alive, and send these bytes on it past the body's
    // end in a later write, right before the next answer on that connection: what a client reads
    // there begins with them.
    std::string stray_after_body;

    static http_fault answer_status(int status, std::string location = "")
    {
        http_fault f;
        f.status = status;
        f.location = std::move(location);
        return f;
    }
    static http_fault malformed(std::string bytes)
    {
        http_fault f;
        f.raw_reply = std::move(bytes);
        return f;
    }
    static http_fault stray_after(std::string bytes)
    {
        http_fault f;
        f.stray_after_body = std::move(bytes);
        return f;
    }
    // Turned away (503, 429) with a Retry-After header when retry_after_seconds is above 0.
    static http_fault busy(int status, int retry_after_seconds)
    {
        http_fault f;
        f.status = status;
        f.retry_after_seconds = retry_after_seconds;
        return f;
    }
    // An answer with that status whose page of page_bytes bytes comes at that rate (a page that
    // trickles for ever, at a low rate and a large size).
    static http_fault status_page(int status, std::int64_t page_bytes, std::int64_t bytes_per_second = 0)
    {
        http_fault f;
        f.status = status;
        f.page_bytes = page_bytes;
        f.bytes_per_second = bytes_per_second;
        return f;
    }
    static http_fault refused()
    {
        http_fault f;
        f.refuse = true;
        return f;
    }
    static http_fault stalled()
    {
        http_fault f;
        f.stall_after_headers = true;
        return f;
    }
    static http_fault dropped_after(std::int64_t bytes)
    {
        http_fault f;
        f.drop_after_bytes = bytes;
        return f;
    }
    static http_fault throttled(std::int64_t bytes_per_second)
    {
        http_fault f;
        f.bytes_per_second = bytes_per_second;
        return f;
    }
    static http_fault delayed(int ms)
    {
        http_fault f;
        f.first_byte_delay_ms = ms;
        return f;
    }
    static http_fault held()
    {
        http_fault f;
        f.hold = true;
        return f;
    }
    // A body past its size: a Content-Length of announced_length (0: chunked), then bytes for ever.
    static http_fault body_past_its_size(std::int64_t announced_length, std::int64_t bytes_per_second)
    {
        http_fault f;
        f.body_without_end = true;
        f.announced_length = announced_length;
        f.bytes_per_second = bytes_per_second;
        return f;
    }
};

class test_http_server {
public:
    // Serves files under root_folder (may be empty: only in-memory answers and faults).
    explicit test_http_server(std::string root_folder = "");
    ~test_http_server();
    test_http_server(const test_http_server&) = delete;
    test_http_server& operator=(const test_http_server&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:PORT", for host preferences.
    std::string host() const;
    // "http://127.0.0.1:PORT" + path (path begins with '/').
    std::string url(const std::string& path) const;

    // An in-memory answer (status 200) for any method on that path; wins over the folder.
    void set_response(const std::string& path, std::string body, std::string content_type = "application/octet-stream");
    void set_fault(const std::string& path, const http_fault& fault);
    // A fault for the next request on that path only; queued ones are used in order, before the
    // standing fault of set_fault.
    void push_fault(const std::string& path, const http_fault& fault);
    void clear_faults();
    // Lets the oldest count held responses go on (released before they arrive, they never wait).
    void release_held(int count = 1);

    std::vector<http_request_record> requests() const;
    std::size_t request_count() const;
    // Waits until at least count requests were recorded; false after timeout_ms.
    bool wait_for_requests(std::size_t count, int timeout_ms) const;
    // The most requests that were ever between their arrival and the end of their response.
    int max_in_flight() const { return m_max_in_flight.load(); }

    // Stops accepting, ends every connection (stalls included) and joins every thread. Idempotent.
    void stop();

private:
    struct connection {
        std::thread thread;
        int fd = -1;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void serve(connection* conn);
    bool read_request(int fd, http_request_record& out);
    // Returns whether the connection stays open for another request; stray: bytes owed to the
    // connection before its next answer.
    bool respond(int fd, const http_request_record& request, std::string& stray);
    bool send_all(int fd, const char* bytes, std::size_t size, const http_fault* fault);
    void send_without_end(int fd, const std::string& content_type, std::string body, const http_fault& fault);
    bool wait_ms(int fd, int ms);
    void reap_finished();

    std::string m_root;
    int m_listen_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;

    mutable std::mutex m_lock;
    std::map<std::string, http_fault> m_faults;
    std::map<std::string, std::list<http_fault>> m_once_faults;
    int m_holds_taken = 0;
    std::atomic<int> m_holds_released{0};
    std::atomic<int> m_in_flight{0};
    std::atomic<int> m_max_in_flight{0};
    std::map<std::string, std::pair<std::string, std::string>> m_responses;
    std::vector<http_request_record> m_requests;
    std::list<std::unique_ptr<connection>> m_connections;
};

// A host name whose lookup fails inside the resolver, before any packet leaves the machine (a
// label longer than DNS allows; a plain ".invalid" name would still be asked of the DNS server).
std::string unresolvable_host();

// A port on 127.0.0.1 that refuses connections for the object's life: bound, never listening.
class closed_port {
public:
    closed_port();
    ~closed_port();
    closed_port(const closed_port&) = delete;
    closed_port& operator=(const closed_port&) = delete;
    int port() const { return m_port; }
private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace talvor_test
