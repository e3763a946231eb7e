#include "core/sockets/UTL_http.h"

#include "core/files/FILE_compress.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_runtime.h"


#include <curl/curl.h>

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr long k_connect_timeout_seconds = 60;
// A response size announced by the server is reserved up to this much; past it the body grows
// as the data really arrives.
constexpr std::uint64_t k_max_reserve = 64ull << 20;

constexpr std::uint64_t k_default_stall_limit_usec = 30'000'000;
constexpr std::uint64_t k_default_max_body_bytes = 1ull << 30;

// What every request of the process takes from the program: the proxy, the trace and the limits.
struct http_settings {
    UTL_critical_section lock;  // guards proxy
    std::string proxy;
    std::atomic<bool> verbose{false};
    std::atomic<std::uint64_t> stall_limit_usec{k_default_stall_limit_usec};
    std::atomic<std::uint64_t> max_body_bytes{k_default_max_body_bytes};
};
http_settings s_settings;

}  // namespace

// ---- Process-wide settings ------------------------------------------------------------------------


void UTL_http_set_proxy(const std::string& proxy)
{
    UTL_lock_guard lock(s_settings.lock);
    s_settings.proxy = proxy;
}

void UTL_http_get_proxy(std::string& out_proxy)
{
    UTL_lock_guard lock(s_settings.lock);
    out_proxy = s_settings.proxy;
}

void UTL_http_set_verbose(bool verbose) { s_settings.verbose.store(verbose); }

bool UTL_http_is_verbose() { return s_settings.verbose.load() || g_command_line.has_option("--http_verbose"); }

std::uint64_t UTL_http_set_stall_limit_usec(std::uint64_t usec) { return s_settings.stall_limit_usec.exchange(usec); }

std::uint64_t UTL_http_set_max_body_bytes(std::uint64_t bytes) { return s_settings.max_body_bytes.exchange(bytes); }

void UTL_http_reset_settings()
{
    UTL_http_set_proxy("");
    s_settings.verbose.store(false);
    s_settings.stall_limit_usec.store(k_default_stall_limit_usec);
    s_settings.max_body_bytes.store(k_default_max_body_bytes);
}

// ---- Helpers --------------------------------------------------------------------------------------

bool UTL_is_connection_error(UTL_err_code code)
{
    switch (code) {
    case 0x10000005:
    case 0x10000006:
    case 0x10000007:
    case 0x10000012:
    case 0x1000001C:
    case 0x10000034:
    case 0x10000037:
    case 0x10000038: return true;
    default: return false;
    }
}

bool UTL_is_proxy_connection_error(UTL_err_code code, const std::string& url)
{
    const bool proxys = code == 0x20000197 || (UTL_is_connection_error(code) && code != 0x10000006);
    return proxys && !UTL_http_proxy_for(url).host.empty();
}

namespace {

// The host and port of a proxy as set or named, whatever its scheme ("socks5://" too).
std::string proxy_host_of(const std::string& proxy)
{
    const std::size_t scheme = proxy.find("://");
    return UTL_url_host("http://" + (scheme == std::string::npos ? proxy : proxy.substr(scheme + 3)));
}

// The URL's host as the transfer library matches it against "no_proxy": no port, an IPv6 address
// without its brackets.
std::string url_host_name(const std::string& url)
{
    std::string name;
    CURLU* parsed = curl_url();
    char* host = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK)
        name = host;
    curl_free(host);
    curl_url_cleanup(parsed);
    if (name.size() > 1 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    return name;
}

// Whether the address falls in the network ("10.0.0.0" with the prefix's length in bits; 0 for
// the whole address).
bool address_in(const std::string& address, std::string network, int family)
{
    int bits = 0;
    if (const std::size_t slash = network.find('/'); slash != std::string::npos) {
        bits = std::atoi(network.c_str() + slash + 1);
        network.resize(slash);
    }
    unsigned char a[16] = {}, n[16] = {};
    if (inet_pton(family, address.c_str(), a) != 1 || inet_pton(family, network.c_str(), n) != 1) return false;
    const int size = family == AF_INET ? 4 : 16;
    if (bits < 0 || bits > size * 8) return false;
    if (bits == 0) bits = size * 8;
    for (int i = 0; i < size && bits > 0; ++i, bits -= 8) {
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] ^ n[i]) & mask) return false;
    }
    return true;
}

// Whether a "no_proxy" list names the host: the list "*"; or an entry (apart by commas or blanks)
// that is the host's name or a domain it is in (one leading and one trailing dot do not count,
// nor does letter case); or, for an address, the address or a network ("/bits") that holds it.
bool no_proxy_names(const std::string& list, std::string name)
{
    if (list == "*") return true;
    const bool v4 = [&] {
        unsigned char a[4];
        return inet_pton(AF_INET, name.c_str(), a) == 1;
    }();
    const bool v6 = !v4 && name.find(':') != std::string::npos;
    if (!v4 && !v6 && !name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    name = lower(name);
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find_first_of(", \t", at);
        std::string entry = lower(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? list.size() : end + 1;
        if (entry.empty()) continue;
        if (v4 || v6) {
            if (address_in(name, entry, v4 ? AF_INET : AF_INET6)) return true;
            continue;
        }
        if (entry.back() == '.') entry.pop_back();
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (name == entry) return true;
        if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace

std::string UTL_http_proxy_host()
{
    std::string proxy;
    UTL_http_get_proxy(proxy);
    return proxy.empty() ? proxy : proxy_host_of(proxy);
}

UTL_http_proxy_use UTL_http_proxy_for(const std::string& url)
{
    UTL_http_proxy_use use;
    // An empty variable counts as none, here as in the transfer library.
    const auto named = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    // The transfer library reads "no_proxy" for a proxy set as much as for one the environment names.
    for (const char* list : {"no_proxy", "NO_PROXY"}) {
        const char* value = named(list);
        if (!value) continue;
        if (no_proxy_names(value, url_host_name(url))) {
            use.direct_by = list;
            return use;
        }
        break;
    }
    use.host = UTL_http_proxy_host();
    const bool https = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
    // Only the lower-case name for http, as the transfer library reads it.
    const std::vector<const char*> names = https ? std::vector<const char*>{"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                                            "ALL_PROXY"}
                                                 : std::vector<const char*>{"http_proxy", "all_proxy", "ALL_PROXY"};
    for (const char* name : names) {
        const char* value = named(name);
        if (!value) continue;
        if (!use.host.empty()) {
            use.then_variables.push_back(name);
            continue;
        }
        use.host = proxy_host_of(value);
        use.variable = name;
    }
    return use;
}

void UTL_http_escape_spaces(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    text.swap(out);
}

std::string UTL_url_host(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string out;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        out = host;
        // Only a port the URL writes: the scheme's default is no part of the server's name.
        if (curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK) out += std::string(":") + port;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return out;
}

std::string UTL_url_encode(const std::string& text)
{
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += k_hex[c >> 4];
            out += k_hex[c & 15];
        }
    }
    return out;
}

// ---- Requests -------------------------------------------------------------------------------------

UTL_http_request::UTL_http_request(const std::string& url, const std::string& destination, bool decompress,
                                   UTL_http_subscriber* subscriber, const char* only_member)
    : m_destination(destination), m_url(url), m_decompress(decompress), m_subscriber(subscriber)
{
    if (only_member) {
        m_only_member = only_member;
        m_has_only_member = true;
    }
    FILE_make_absolute(m_destination);
    start();
}

UTL_http_request::UTL_http_request(const std::string& url, const std::string& post_body,
                                   UTL_http_subscriber* subscriber, std::string content_type)
    : m_url(url), m_post_body(post_body), m_content_type(std::move(content_type)), m_subscriber(subscriber)
{
    start();
}

void UTL_http_request::start()
{
    UTL_http_init();
    UTL_http_escape_spaces(m_url);
    std::uint32_t id = 0;
    UTL_create_thread(&UTL_http_request::thread_entry, this, &m_thread, &id, &m_thread_copy);
    if (!m_thread) {
        m_result.store(UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_FAILED_INIT));
        m_state.store(k_failed, std::memory_order_release);
    }
}

UTL_http_request::~UTL_http_request()
{
    int expected = 0;
    m_cancel.compare_exchange_strong(expected, 1);
    if (!m_thread) return;
    // Deleted by the subscriber on the request's own thread: joining would wait for ourselves.
    if (pthread_equal(pthread_self(), m_thread.thread)) pthread_detach(m_thread.thread);
    else UTL_join_thread(m_thread);
}

int UTL_http_request::get_error_line() const { return is_done() ? m_error_line : -1; }

std::string UTL_http_request::get_error_file() const { return is_done() ? m_error_file : std::string(); }

std::string UTL_http_request::get_error_member() const { return is_done() ? m_error_member : std::string(); }

std::uintptr_t UTL_http_request::thread_entry(void* self)
{
    static_cast<UTL_http_request*>(self)->thread_proc();
    return 0;
}

bool UTL_http_request::on_data(const char* data, std::size_t bytes)
{
    if (m_body.size() + bytes > s_settings.max_body_bytes.load()) {
        m_too_large = true;
        return false;
    }
    m_body.insert(m_body.end(), data, data + bytes);
    m_bytes_received.store(m_body.size(), std::memory_order_relaxed);
    m_last_data_time = UTL_usec_now();
    return true;
}

bool UTL_http_request::on_progress(std::int64_t total, std::int64_t now)
{
    if (m_cancel.load()) return false;
    std::uint64_t time = UTL_usec_now();
    // Only the body's own bytes (on_data) start the stall time again: the page of an error answer,
    // which never reaches on_data however slowly it comes, is no sign of a transfer going on.
    if (time - m_last_data_time > s_settings.stall_limit_usec.load()) return false;
    if (total > 0) {
        std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(total), k_max_reserve);
        try {
            if (m_body.capacity() < want) m_body.reserve(want);
        } catch (const std::bad_alloc&) {
            // the body grows as the data arrives instead
        }
        m_percent_done.store(static_cast<int>(std::clamp<std::int64_t>(now * 100 / total, 0, 100)),
                             std::memory_order_relaxed);
    }
    if (time > m_start_time)
        m_bytes_per_second.store(
            static_cast<float>(static_cast<double>(now) * 1e6 / static_cast<double>(time - m_start_time)),
            std::memory_order_relaxed);
    return true;
}

void UTL_http_request::thread_proc()
{
    m_start_time = m_last_data_time = UTL_usec_now();
    UTL_http_transfer::result r;
    {
        UTL_http_transfer transfer;
        const std::uint64_t before = UTL_usec_now();
        r = transfer.perform(m_url, *this, k_connect_timeout_seconds, s_settings.max_body_bytes.load(),
                             m_post_body.empty() ? nullptr : &m_post_body, m_content_type.c_str());
        const std::uint64_t after = UTL_usec_now();
        if (after != before)
            m_bytes_per_second.store(
                static_cast<float>(static_cast<double>(m_body.size()) * 1e6 / static_cast<double>(after - before)),
                std::memory_order_relaxed);
    }
    m_retry_after_seconds.store(r.retry_after_seconds, std::memory_order_relaxed);
    classify(r.code, r.http_status);
    // The subscriber may delete this request: nothing of it may be touched afterwards.
    if (UTL_http_subscriber* subscriber = m_subscriber) subscriber->request_done();
}

void UTL_http_request::classify(int code, long status)
{
    UTL_err_code result = 0;
    if (code == UTL_TRANSFER_ABORTED) code = UTL_TRANSFER_TIMED_OUT;
    if (m_too_large) code = UTL_TRANSFER_FILE_TOO_LARGE;

    if (code != UTL_TRANSFER_OK) {
        UTL_log(UTL_LOG_ERROR, "NET", "Download failed with error: %d for URL %s", code, m_url.c_str());
        result = UTL_make_err(UTL_ERR_CURL, code);
    } else if (status != 200) {
        UTL_log(UTL_LOG_ERROR, "NET", "Download failed with http error: %ld for URL %s", status, m_url.c_str());
        // A status of 0 must still read as a failure.
        result = status ? UTL_make_err(UTL_ERR_HTTP, static_cast<std::int32_t>(status))
                        : UTL_err_code{UTL_ERR_HTTP << 28};
    } else if (m_destination.empty()) {
        result = 0;
    } else if (m_decompress) {
        result = FILE_unzip_memory(m_body.data(), m_body.size(), FILE_get_parent_folder(m_destination), nullptr,
                                   m_has_only_member ? m_only_member.c_str() : nullptr, &m_error_member);
        if (result)
            UTL_log(UTL_LOG_ERROR, "NET", "Decompression error: %s for URL %s", FILE_get_error_text(result).c_str(),
                    m_url.c_str());
    } else {
        result = FILE_write_file(m_destination, m_body, &m_error_file, &m_error_line);
    }

    m_result.store(result, std::memory_order_release);
    int expected = k_running;
    m_state.compare_exchange_strong(expected, result ? k_failed : k_succeeded, std::memory_order_acq_rel);
}
