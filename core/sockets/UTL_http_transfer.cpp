#include "core/sockets/UTL_http_transfer.h"

#include "core/sockets/UTL_http.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_runtime.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

static_assert(UTL_TRANSFER_OK == CURLE_OK && UTL_TRANSFER_FAILED_INIT == CURLE_FAILED_INIT &&
              UTL_TRANSFER_PARTIAL_FILE == CURLE_PARTIAL_FILE && UTL_TRANSFER_WRITE_ERROR == CURLE_WRITE_ERROR &&
              UTL_TRANSFER_TIMED_OUT == CURLE_OPERATION_TIMEDOUT && UTL_TRANSFER_ABORTED == CURLE_ABORTED_BY_CALLBACK &&
              UTL_TRANSFER_FILE_TOO_LARGE == CURLE_FILESIZE_EXCEEDED);

namespace {

constexpr long k_max_redirects = 10;

// Programs the installer starts must not inherit transfer sockets.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address)
{
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// One transfer's way to its sink. An error answer (a 4xx or 5xx: a 503's page, a 404's) is judged
// by its status line as soon as its headers are in: its page is never read, however slowly it
// would come. The page of another answer of 300 or more (a redirect that is not followed) never
// reaches the sink either, and only its first bytes are read, so that the connection can serve the
// next request; past them the answer ends there.
struct delivery {
    CURL* curl = nullptr;
    UTL_http_transfer::sink* out = nullptr;
    std::uint64_t error_body_bytes = 0;
    bool error_body_cut = false;
};

std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* to)
{
    auto* d = static_cast<delivery*>(to);
    const std::size_t n = size * count;
    const bool headers_end = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (!headers_end) return n;
    long status = 0;
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 400) return n;
    // A short count ends the transfer here, with every header (Retry-After among them) read.
    d->error_body_cut = true;
    return 0;
}

std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* to)
{
    auto* d = static_cast<delivery*>(to);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
        d->error_body_bytes += n;
        if (d->error_body_bytes <= UTL_HTTP_ERROR_BODY_LIMIT) return n;
        d->error_body_cut = true;
        return 0;
    }
    // An exception must not cross libcurl; a short count makes it abort the transfer instead.
    try {
        return d->out->on_data(data, n) ? n : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int progress_callback(void* to, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    return static_cast<delivery*>(to)->out->on_progress(total, now) ? 0 : 1;
}


// The network library's start: tried once per process, and whether it worked.
struct library_start {
    std::once_flag once;
    std::atomic<bool> succeeded{false};
};
library_start s_library;
}  // namespace

void UTL_http_init()
{
    std::call_once(s_library.once, [] {
        // Without it every later request would fail with a misleading error: say why here. A test
        // makes the start fail as a machine without network services does.
        const char* refuse = std::getenv("TALVOR_NETWORK_START_FAILS");
        const CURLcode code = refuse && *refuse ? CURLE_FAILED_INIT : curl_global_init(CURL_GLOBAL_ALL);
        if (code != CURLE_OK)
            UTL_log(UTL_LOG_ERROR, "NET", "The network library could not start: %s", curl_easy_strerror(code));
        s_library.succeeded.store(code == CURLE_OK);
    });
}

bool UTL_http_is_initialized() { return s_library.succeeded.load(); }

std::string UTL_http_user_agent()
{
    return std::string("Talvor Installer 4.12r1") + (g_get_beta.load() ? "-beta-" : "-final-") +
           g_runtime_info.m_platform;
}

std::string UTL_transfer_error_text(int code)
{
    const char* text = curl_easy_strerror(static_cast<CURLcode>(code));
    if (!text || !*text || std::strcmp(text, "Unknown error") == 0) return {};
    return text;
}

UTL_http_transfer::UTL_http_transfer() = default;

UTL_http_transfer::~UTL_http_transfer()
{
    if (m_handle) curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

std::int64_t UTL_http_transfer::content_length() const
{
    curl_off_t length = -1;
    if (m_handle) curl_easy_getinfo(static_cast<CURL*>(m_handle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

long UTL_http_transfer::response_status() const
{
    long status = 0;
    if (m_handle) curl_easy_getinfo(static_cast<CURL*>(m_handle), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

UTL_http_transfer::result UTL_http_transfer::perform(const std::string& url, sink& out, long connect_timeout_seconds,
                                                     std::uint64_t max_bytes, const std::string* post_body,
                                                     const char* content_type)
{
    result r;
    UTL_http_init();
    // A library that did not start is not started behind its back, from several threads at once:
    // the request fails.
    if (!UTL_http_is_initialized()) return r;
    if (!m_handle) m_handle = curl_easy_init();
    CURL* curl = static_cast<CURL*>(m_handle);
    if (!curl) return r;
    // Every option is set on every request, since a reused handle keeps the previous ones.
    const bool https_origin = url.compare(0, 8, "https://") == 0;
    curl_easy_setopt(curl, CURLOPT_VERBOSE, UTL_http_is_verbose() ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https_origin ? "https" : "http,https");
    delivery to{curl, &out};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_callback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &to);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &header_callback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &to);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress_callback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &to);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, m_fresh_connections ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, m_fresh_connections ? 1L : 0L);
    std::string proxy;
    UTL_http_get_proxy(proxy);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
    const std::string agent = UTL_http_user_agent();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_sends_user_agent ? agent.c_str() : nullptr);

    curl_slist* headers = nullptr;
    if (post_body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        const std::string header = std::string("Content-Type: ") + (content_type ? content_type : "application/json");
        headers = curl_slist_append(headers, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    }

    r.code = curl_easy_perform(curl);
    // What the error answer had to say is its status; its page is not waited for.
    if (to.error_body_cut) r.code = UTL_TRANSFER_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.http_status);
    // A proxy that refused the tunnel to an https server (its answer to CONNECT: a 429, a 503, a
    // 407) answered: the request ends with its status, not as a connection that never answered.
    long connect_status = 0;
    if (r.code != CURLE_OK && curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status) == CURLE_OK &&
        connect_status >= 300) {
        r.code = UTL_TRANSFER_OK;
        r.http_status = connect_status;
    }
    curl_off_t retry_after = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0)
        r.retry_after_seconds = static_cast<long>(std::min<curl_off_t>(retry_after, 86400));
    if (r.code != CURLE_OK) curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &r.os_errno);
    long connects = 0;
    r.new_connection = curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return r;
}
