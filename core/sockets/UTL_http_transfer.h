#pragma once
// The one configuration that every HTTP transfer of the program goes through: the user agent,
// the proxy, the redirect policy (at most 10, http and https only, never from https down to
// http), close-on-exec sockets, no signals, the connect time-out and the verbose switch. A handle
// may be reused for many requests on one thread, so it keeps its connections alive.
#include <cstddef>
#include <cstdint>
#include <string>

// Transfer-library result codes that callers tell apart (libcurl's numbering, which is stable).
constexpr int UTL_TRANSFER_OK = 0;
constexpr int UTL_TRANSFER_UNSUPPORTED_PROTOCOL = 1;  // also an answer that is no HTTP at all
constexpr int UTL_TRANSFER_FAILED_INIT = 2;
constexpr int UTL_TRANSFER_COULDNT_CONNECT = 7;
constexpr int UTL_TRANSFER_WEIRD_SERVER_REPLY = 8;
constexpr int UTL_TRANSFER_PARTIAL_FILE = 18;
constexpr int UTL_TRANSFER_WRITE_ERROR = 23;
constexpr int UTL_TRANSFER_TIMED_OUT = 28;
constexpr int UTL_TRANSFER_ABORTED = 42;
constexpr int UTL_TRANSFER_GOT_NOTHING = 52;
constexpr int UTL_TRANSFER_SEND_ERROR = 55;
constexpr int UTL_TRANSFER_RECV_ERROR = 56;
constexpr int UTL_TRANSFER_FILE_TOO_LARGE = 63;

// The most bytes read of the body of an answer of 300 or more that is not an error (a redirect
// that is not followed); the page of an error answer (4xx, 5xx) is not read at all: the status
// says what happened, and a page sent on and on must not hold the request.
constexpr std::uint64_t UTL_HTTP_ERROR_BODY_LIMIT = 64 * 1024;

class UTL_http_transfer {
public:
    // Receives a transfer's body and progress on the thread that called perform.
    class sink {
    public:
        // The body's next bytes; false aborts the transfer (UTL_TRANSFER_WRITE_ERROR). The body of
        // an answer of 300 or more never comes here: an error answer (4xx, 5xx) ends with its
        // headers, another is read up to UTL_HTTP_ERROR_BODY_LIMIT and dropped, and one longer ends
        // there; each is reported as the answer it is (UTL_TRANSFER_OK and its status).
        virtual bool on_data(const char* data, std::size_t size) = 0;
        // Bytes expected (0 while unknown) and received so far; false aborts (UTL_TRANSFER_ABORTED).
        virtual bool on_progress(std::int64_t total, std::int64_t now) { return true; }

    protected:
        ~sink() = default;
    };

    struct result {
        int code = UTL_TRANSFER_FAILED_INIT;  // transfer-library code
        long http_status = 0;                 // 0 when no response arrived; a proxy's refusal of a tunnel too
        long retry_after_seconds = 0;         // what a Retry-After header asked for; 0 when none
        long os_errno = 0;                    // the system's error of a failed connection; 0 when none
        // The request went on a connection made for it, not on one an earlier answer kept alive
        // (whose leftovers, bytes an answer sent past its end, would be read as this answer).
        bool new_connection = false;
    };

    UTL_http_transfer();
    ~UTL_http_transfer();
    UTL_http_transfer(const UTL_http_transfer&) = delete;
    UTL_http_transfer& operator=(const UTL_http_transfer&) = delete;

    // GET url, or POST post_body with that content type when it is given. A response larger than
    // max_bytes (0: no limit) fails with UTL_TRANSFER_FILE_TOO_LARGE.
    result perform(const std::string& url, sink& out, long connect_timeout_seconds, std::uint64_t max_bytes = 0,
                   const std::string* post_body = nullptr, const char* content_type = "application/json");

    // The pipeline's readers identify themselves with no user agent; every other request does.
    void set_sends_user_agent(bool sends) { m_sends_user_agent = sends; }
    // Each request on a connection of its own, closed after its answer: for a server whose
    // connections kept alive cannot be trusted.
    void set_fresh_connections(bool fresh) { m_fresh_connections = fresh; }

    // The length the server announced for the response in progress; -1 when it did not.
    std::int64_t content_length() const;
    // The status of the response in progress (its body is arriving); 0 before any.
    long response_status() const;

private:
    void* m_handle = nullptr;
    bool m_sends_user_agent = true;
    bool m_fresh_connections = false;
};

// The transfer library's text for one of its codes; "" when it has none.
std::string UTL_transfer_error_text(int code);

// The user agent of every request: the installer, its version, final or beta, and the platform.
std::string UTL_http_user_agent();
