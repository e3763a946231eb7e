// The local HTTP server of the tests and the demo.
// Sections: text helpers (case, trimming, percent-decoding, safe paths, reasons, content types);
// set-up and control (responses, faults, recorded requests, stop); connections (accept, serve,
// read a request, send with faults, respond); unreachable hosts and closed ports for tests.
#include "tools/http_server/test_http_server.h"

#include "core/files/FILE_paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace talvor_test {

namespace {

constexpr int k_slice_ms = 20;                  // how often waits look at the stop flag
constexpr std::size_t k_max_connections = 128;  // the installer opens up to 16 per server listed
// With more than this received and still no blank line, read_request gives up and the connection
// ends without an answer.
constexpr std::size_t k_max_header_bytes = 64 * 1024;
constexpr std::size_t k_max_body_bytes = 64 * 1024 * 1024;
// One deadline for the whole request, header and body together. It also ends a kept-alive
// connection on which no further request arrives in this time.
constexpr int k_request_timeout_ms = 10000;

bool equal_no_case(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower((unsigned char)x) == tolower((unsigned char)y);
           });
}

// Strips the blanks around a header name or value, so " 12 " gives "12". Text of blanks alone
// returns early, as there is no last character to measure to.
std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string percent_decode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) && isxdigit((unsigned char)s[i + 2])) {
            // Both characters are known to be hex digits here, so stoi can't throw: "%2e" gives 2
            // * 16 + 14 = 46, a ".".
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A decoded path that stays inside the served folder: no "..", no backslash, no NUL.
bool is_safe_path(const std::string& path)
{
    return path.size() > 1 && path[0] == '/' && FILE_is_safe_relative_path(path.substr(1));
}

// The default keeps the status line complete for a fault with a code that isn't listed.
const char* reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The comparison is case-sensitive: "a.zip" is a zip archive, "a.ZIP" falls through to the general
// binary type.
std::string content_type_for(const std::string& path)
{
    auto ends = [&](const char* ext) {
        std::size_t n = strlen(ext);
        return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
    };
    if (ends(".txt")) return "text/plain";
    if (ends(".zip")) return "application/zip";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

}  // namespace

// The first match wins, whatever its case. An absent header and one sent empty both give "", so
// callers can't tell them apart.
std::string http_request_record::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equal_no_case(key, name)) return value;
    return "";
}

// Trailing slashes come off the root because request paths start with one and the two are simply
// joined. An empty root turns file serving off; only set responses, faults and the POST default
// then give anything but 404.
test_http_server::test_http_server(std::string root_folder) : m_root(std::move(root_folder))
{
    while (!m_root.empty() && m_root.back() == '/') m_root.pop_back();
    m_listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0) throw std::runtime_error("test_http_server: socket failed");
    int one = 1;
    setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several servers can run side by side;
    // getsockname below reads back which one it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen_fd, 64) != 0 ||
        getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor doesn't run when a constructor throws, so the socket is closed here.
        close(m_listen_fd);
        throw std::runtime_error("test_http_server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(addr.sin_port);
    // Started last, since the thread uses the listening socket at once.
    m_acceptor = std::thread([this] { accept_loop(); });
}

test_http_server::~test_http_server() { stop(); }

std::string test_http_server::host() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string test_http_server::url(const std::string& path) const { return "http://" + host() + path; }

// A set response answers every method on its path and goes before a file of the same name, but a
// fault with a status replaces it.
void test_http_server::set_response(const std::string& path, std::string body, std::string content_type)
{
    std::lock_guard lock(m_lock);
    m_responses[path] = {std::move(body), std::move(content_type)};
}

// This fault stays until it is replaced or cleared; respond() uses it only when no queued fault is
// left for the path.
void test_http_server::set_fault(const std::string& path, const http_fault& fault)
{
    std::lock_guard lock(m_lock);
    m_faults[path] = fault;
}

// Queued faults are used up in the order pushed, one per request to that path.
void test_http_server::push_fault(const std::string& path, const http_fault& fault)
{
    std::lock_guard lock(m_lock);
    m_once_faults[path].push_back(fault);
}

// Requests already being answered work on their own copy of the fault, so clearing neither frees a
// held one nor speeds up a slow one.
void test_http_server::clear_faults()
{
    std::lock_guard lock(m_lock);
    m_faults.clear();
    m_once_faults.clear();
}

// Raises the total of releases, which held requests compare with their ticket. A release given
// before any request is held is not lost: it lets a later one straight through.
void test_http_server::release_held(int count) { m_holds_released.fetch_add(count); }

std::vector<http_request_record> test_http_server::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::size_t test_http_server::request_count() const
{
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

// The count is looked at before the clock, so a timeout of 0 still succeeds when enough requests
// are in. Requests are counted once read in full, before their answer is sent.
bool test_http_server::wait_for_requests(std::size_t count, int timeout_ms) const
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (request_count() < count) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void test_http_server::stop()
{
    // Only the first call does the work, so an explicit stop() followed by the destructor closes
    // nothing twice.
    if (m_stopping.exchange(true)) return;
    // The acceptor goes first: once it has ended, no connection can be added behind the swap
    // below.
    if (m_acceptor.joinable()) m_acceptor.join();
    close(m_listen_fd);
    std::list<std::unique_ptr<connection>> connections;
    {
        // The list is taken out under the lock but joined outside it, because a serving thread may
        // still need m_lock in respond() and would otherwise never finish.
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
    }
    for (auto& conn : connections) {
        // Wakes a thread waiting on its socket. The descriptor is closed only after the join,
        // while no thread can still be using it.
        shutdown(conn->fd, SHUT_RDWR);
        conn->thread.join();
        close(conn->fd);
    }
}

// Joins the connections whose thread has set done. It runs on the acceptor thread, which also
// starts those threads, so each thread member is assigned before it is joined here.
void test_http_server::reap_finished()
{
    std::list<std::unique_ptr<connection>> finished;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& conn : finished) {
        conn->thread.join();
        close(conn->fd);
    }
}

void test_http_server::accept_loop()
{
    while (!m_stopping.load()) {
        pollfd p{m_listen_fd, POLLIN, 0};
        // The short timeout brings the loop back to the stop flag; stop() joins this thread before
        // it closes the listening socket, so no event on that socket would wake it.
        if (poll(&p, 1, k_slice_ms) <= 0) continue;
        int fd = accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Ended connections are cleared before the limit is checked, so they don't count against
        // it.
        reap_finished();
        std::lock_guard lock(m_lock);
        // Over the limit the client is accepted and closed at once, with no request read or
        // recorded.
        if (m_connections.size() >= k_max_connections) {
            close(fd);
            continue;
        }
        auto conn = std::make_unique<connection>();
        conn->fd = fd;
        // The connection lives on the heap, so this pointer holds when its owner moves between
        // lists.
        connection* raw = conn.get();
        m_connections.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] { serve(raw); });
    }
}

void test_http_server::serve(connection* conn)
{
    // Bytes an answer leaves to be sent ahead of the next one on this connection; respond() fills
    // and empties it.
    std::string stray;
    // The record is reset after each round, since read_request appends headers to what is there.
    for (http_request_record request; read_request(conn->fd, request); request = {}) {
        // Counts requests being answered, not open connections: the time spent reading a request
        // or idling between two is left out.
        const int in_flight = m_in_flight.fetch_add(1) + 1;
        int seen = m_max_in_flight.load();
        // A failed exchange loads the current mark into seen, so the loop ends once the mark is at
        // least in_flight. With 3 in flight and a mark of 2 it stores 3; if another thread has
        // stored 4 meanwhile, it leaves that.
        while (in_flight > seen && !m_max_in_flight.compare_exchange_weak(seen, in_flight)) {
        }
        const bool keep_alive = respond(conn->fd, request, stray);
        m_in_flight.fetch_sub(1);
        if (!keep_alive) break;
    }
    // The fd itself is closed by whoever joins this thread, so stop() never shuts a reused number.
    shutdown(conn->fd, SHUT_RDWR);
    // Set last: from here on the acceptor may join this thread and free the connection.
    conn->done.store(true);
}

// Sleeps up to ms (forever for ms < 0) in short slices; false when the server stops or the peer
// has gone.
bool test_http_server::wait_ms(int fd, int ms)
{
    // Without a limit (ms < 0) this moment is never looked at.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping.load()) {
        int slice = k_slice_ms;
        if (ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return true;
            slice = static_cast<int>(std::min<long long>(left, k_slice_ms));
        }
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, slice) > 0) {
            // A client that has closed only its sending side counts as gone too.
            if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return false;
            char scratch[512];
            // Whatever the client sends during a wait is read and thrown away; left in the socket,
            // it would make every poll return at once and turn the wait into a busy loop.
            if (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0) return false;
        }
    }
    return false;
}

// Reads one request into out. False means there is nothing to answer (peer gone, deadline passed,
// server stopping, malformed or too large), and serve() then ends the connection without a reply
// or a record.
bool test_http_server::read_request(int fd, http_request_record& out)
{
    std::string data;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_request_timeout_ms);
    auto receive_more = [&]() {
        while (!m_stopping.load() && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, k_slice_ms) <= 0) continue;
            char buffer[16384];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    };

    std::size_t header_end;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > k_max_header_bytes || !receive_more()) return false;
    }

    std::size_t line_end = data.find("\r\n");
    std::string request_line = data.substr(0, line_end);
    // First and last space bound the target: "GET /a?b=1 HTTP/1.1" gives method "GET", target
    // "/a?b=1" and path "/a". With a single space both searches meet and the line is rejected.
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = request_line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    out.method = request_line.substr(0, sp1);
    out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    out.path = out.target.substr(0, out.target.find('?'));

    std::size_t pos = line_end + 2;
    // The last header line ends at header_end itself, so the search for its line break always
    // succeeds. Without headers pos starts past header_end and the loop is skipped.
    while (pos < header_end) {
        std::size_t end = data.find("\r\n", pos);
        std::string line = data.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            out.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        pos = end + 2;
    }

    // A missing length parses as 0, meaning no body; a length that is there but has no leading
    // number is rejected.
    std::string length_text = out.header("Content-Length");
    char* end = nullptr;
    unsigned long long length = strtoull(length_text.c_str(), &end, 10);
    if (end == length_text.c_str() && !length_text.empty()) return false;
    if (length > k_max_body_bytes) return false;
    // Such a client may hold its body back until it gets this interim answer, so it must go out
    // before the body is waited for.
    if (length > 0 && equal_no_case(out.header("Expect"), "100-continue")) {
        static const char k_continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        send_all(fd, k_continue, sizeof k_continue - 1, nullptr);
    }
    std::size_t body_start = header_end + 4;
    while (data.size() - body_start < length) {
        if (!receive_more()) return false;
    }
    out.body = data.substr(body_start, length);
    return true;
}

// Sends everything, or returns false when the server stops or the peer goes. Only the rate of the
// fault is used, and a null fault means full speed.
bool test_http_server::send_all(int fd, const char* bytes, std::size_t size, const http_fault* fault)
{
    std::int64_t rate = fault ? fault->bytes_per_second : 0;
    std::size_t chunk = size;
    int pause_ms = 0;
    if (rate > 0) {
        // About twenty pieces a second: at 100000 bytes per second, 5000 bytes and then 50 ms.
        // Very low rates send single bytes with longer pauses, so 10 per second gives 1 byte every
        // 100 ms.
        chunk = static_cast<std::size_t>(std::max<std::int64_t>(1, rate / 20));
        pause_ms = static_cast<int>(static_cast<std::int64_t>(chunk) * 1000 / rate);
    }
    std::size_t sent = 0;
    while (sent < size) {
        if (m_stopping.load()) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, k_slice_ms) <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR)) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that would
        // end the process. MSG_DONTWAIT keeps a large write from blocking past the checks of the
        // stop flag.
        ssize_t n = send(fd, bytes + sent, std::min(chunk, size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
        if (pause_ms > 0 && !wait_ms(fd, pause_ms)) return false;
    }
    return true;
}

void test_http_server::send_without_end(int fd, const std::string& content_type, std::string body,
                                        const http_fault& fault)
{
    // With an announced length the bytes run on past it; without one the body is chunked and the
    // closing zero-size chunk never comes.
    const bool chunked = fault.announced_length <= 0;
    const std::string head = "HTTP/1.1 200 OK\r\n" +
                             (chunked ? std::string("Transfer-Encoding: chunked\r\n")
                                      : "Content-Length: " + std::to_string(fault.announced_length) + "\r\n") +
                             "Content-Type: " + content_type + "\r\nConnection: close\r\n\r\n";
    if (!send_all(fd, head.data(), head.size(), nullptr)) return;
    const std::int64_t rate = fault.bytes_per_second;
    // Same pacing as in send_all, done here so that a pause falls between whole pieces and not
    // inside a chunk's framing.
    const std::size_t piece = rate > 0 ? static_cast<std::size_t>(std::max<std::int64_t>(1, rate / 20)) : 4096;
    const int pause_ms = rate > 0 ? static_cast<int>(static_cast<std::int64_t>(piece) * 1000 / rate) : 0;
    while (!m_stopping.load()) {
        // The body first, then filler past its end.
        if (body.size() < piece) body.append(piece - body.size(), 'x');
        std::string out = body.substr(0, piece);
        body.erase(0, piece);
        if (chunked) {
            char size[32];
            // The chunk size is written in hex: a piece of 4096 bytes is announced as "1000".
            std::snprintf(size, sizeof size, "%zx\r\n", out.size());
            out = size + out + "\r\n";
        }
        // Until the client leaves.
        if (!send_all(fd, out.data(), out.size(), nullptr)) return;
        if (pause_ms > 0 && !wait_ms(fd, pause_ms)) return;
    }
}

// Answers one request. Returns true only if the connection should stay open for another, which
// happens just for a full 200 answer to a GET with stray bytes to leave behind; every other way
// out ends the connection.
bool test_http_server::respond(int fd, const http_request_record& request, std::string& stray)
{
    http_fault fault;
    bool has_fault = false;
    bool has_response = false;
    std::string body;
    std::string content_type;
    int hold_ticket = -1;
    {
        // Recorded with the fault it meets, under one lock: a test that changes the faults once it
        // has seen a request knows which ones that request met.
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
        // A queued fault goes before the standing one. A queue that has run empty stays in the
        // map, hence the check for it.
        if (auto once = m_once_faults.find(request.path); once != m_once_faults.end() && !once->second.empty()) {
            fault = once->second.front();
            once->second.pop_front();
            has_fault = true;
        } else if (auto it = m_faults.find(request.path); it != m_faults.end()) {
            fault = it->second;
            has_fault = true;
        }
        // Tickets are handed out under the lock, so held requests are released in the order they
        // were recorded.
        if (fault.hold) hold_ticket = m_holds_taken++;
        if (auto it = m_responses.find(request.path); it != m_responses.end()) {
            body = it->second.first;
            content_type = it->second.second;
            has_response = true;
        }
    }

    // What the connection's last answer sent past its end comes first.
    if (!stray.empty() && !send_all(fd, stray.data(), stray.size(), nullptr)) return false;
    stray.clear();
    // A ticket passes once the total of releases exceeds it: with both counters starting at 0,
    // release_held(2) lets tickets 0 and 1 go and keeps 2. Requests without a hold carry -1 and
    // skip the loop.
    while (hold_ticket >= m_holds_released.load()) {
        if (!wait_ms(fd, k_slice_ms)) return false;
    }
    if (fault.first_byte_delay_ms > 0 && !wait_ms(fd, fault.first_byte_delay_ms)) return false;
    // Comes after the hold and the delay, so a refusal can be held or late as well. The request
    // has been recorded all the same.
    if (fault.refuse) return false;
    if (!fault.raw_reply.empty()) {
        (void)send_all(fd, fault.raw_reply.data(), fault.raw_reply.size(), nullptr);
        return false;
    }

    int status = 200;
    std::string file_path;
    std::int64_t length = 0;
    std::string extra_headers;
    // A status fault replaces the whole answer, even a set response; the other faults below work
    // on the answer as it would have been.
    if (fault.status != 0) {
        status = fault.status;
        body = fault.page_bytes > 0 ? std::string(static_cast<std::size_t>(fault.page_bytes), 'p')
                                    : "status " + std::to_string(status) + "\n";
        content_type = "text/plain";
        if (!fault.location.empty()) extra_headers = "Location: " + fault.location + "\r\n";
        if (fault.retry_after_seconds > 0)
            extra_headers += "Retry-After: " + std::to_string(fault.retry_after_seconds) + "\r\n";
    } else if (has_response) {
        // as set
    } else if (request.method == "POST") {
        content_type = "text/plain";
    } else {
        // Decoded before the check, so that is_safe_path judges the very characters stat() gets;
        // "%2e%2e" is seen as "..".
        std::string path = percent_decode(request.path);
        struct stat st {};
        if ((request.method == "GET" || request.method == "HEAD") && !m_root.empty() && is_safe_path(path) &&
            stat((m_root + path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            file_path = m_root + path;
            content_type = content_type_for(path);
            length = st.st_size;
        } else {
            status = 404;
            body = "not found\n";
            content_type = "text/plain";
        }
    }
    if (fault.body_without_end && status == 200 && request.method == "GET") {
        if (!file_path.empty()) {
            std::ifstream in(file_path, std::ios::binary);
            body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        send_without_end(fd, content_type, std::move(body), fault);
        return false;
    }
    // For a file the length came from stat() above.
    if (file_path.empty()) length = static_cast<std::int64_t>(body.size());

    // The connection must look reusable to the client, or the stray bytes would never meet a
    // second answer.
    const bool keep_alive = !fault.stray_after_body.empty() && status == 200 && request.method == "GET";
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n" +
                       "Content-Length: " + std::to_string(length) + "\r\n" + "Content-Type: " + content_type + "\r\n" +
                       extra_headers + (keep_alive ? "" : "Connection: close\r\n") + "\r\n";
    if (!send_all(fd, head.data(), head.size(), nullptr)) return false;
    // HEAD gets the length a GET would announce, but no body.
    if (request.method == "HEAD") return false;
    if (fault.stall_after_headers) {
        // Holds the body back until the client leaves or the server stops.
        wait_ms(fd, -1);
        return false;
    }

    // The header has already announced the full length: with 1000 bytes and a drop after 300, the
    // client is promised 1000 and gets 300. A drop after 0 sends the header alone; a negative
    // value means no cut.
    std::int64_t budget = fault.drop_after_bytes >= 0 ? std::min(fault.drop_after_bytes, length) : length;
    const http_fault* pacing = has_fault ? &fault : nullptr;
    if (file_path.empty()) {
        if (!send_all(fd, body.data(), static_cast<std::size_t>(budget), pacing)) return false;
    } else {
        std::ifstream in(file_path, std::ios::binary);
        std::vector<char> buffer(64 * 1024);
        while (budget > 0 && in) {
            in.read(buffer.data(), static_cast<std::streamsize>(
                                       std::min<std::int64_t>(budget, static_cast<std::int64_t>(buffer.size()))));
            std::size_t got = static_cast<std::size_t>(in.gcount());
            // Nothing read means the file has become shorter since stat(); the announced length
            // can't be met, so the connection ends.
            if (got == 0 || !send_all(fd, buffer.data(), got, pacing)) return false;
            budget -= static_cast<std::int64_t>(got);
        }
    }
    // A body cut short ends its connection.
    if (!keep_alive || fault.drop_after_bytes >= 0) return false;
    // Kept for the next request on this connection, where it goes out ahead of that answer.
    stray = fault.stray_after_body;
    return true;
}


// A DNS label may have at most 63 characters and this one has 70; the "invalid" top-level domain
// is also reserved never to exist.
std::string unresolvable_host() { return std::string(70, 'x') + ".invalid"; }

// Binds a port but never listens on it, so connecting to it is refused, while holding the socket
// keeps the system from giving the port to another program.
closed_port::closed_port()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("closed_port: cannot bind on 127.0.0.1");
    m_port = ntohs(addr.sin_port);
}

// From here on the port may be given out again, so the object must outlive the test's attempts to
// connect.
closed_port::~closed_port() { close(m_fd); }

}  // namespace talvor_test
