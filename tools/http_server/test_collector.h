#pragma once
// The stand-in for the analytics collection service: the local test server at "/collect", with
// every hit's body taken apart into its pairs, in order, duplicates kept. Values are split at
// the first "=" and kept raw; decoding turns "%XX" into its byte and nothing else (a "+" stays a
// plus), so a value that was sent unencoded shows as it was sent.
#include "tools/http_server/test_http_server.h"

#include <string>
#include <utility>
#include <vector>

namespace talvor_test {

struct collected_hit {
    http_request_record request;
    std::vector<std::pair<std::string, std::string>> pairs;  // raw, in body order

    // The raw value of the first pair with that key; "" when absent.
    std::string raw(const std::string& key) const;
    // The same, percent-decoded.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;
};

std::vector<std::pair<std::string, std::string>> split_hit_pairs(const std::string& body);
std::string percent_decode_value(const std::string& text);

class test_collector {
public:
    test_collector() = default;

    // "http://127.0.0.1:PORT/collect"
    std::string url() const { return m_server.url(k_path); }
    static constexpr const char* k_path = "/collect";

    std::vector<collected_hit> hits() const;
    std::size_t hit_count() const { return m_server.request_count(); }
    bool wait_for_hits(std::size_t count, int timeout_ms) const
    {
        return m_server.wait_for_requests(count, timeout_ms);
    }

    // The reply to the next hit only (statuses, holds, stalls, dropped connections).
    void push_reply(const http_fault& fault) { m_server.push_fault(k_path, fault); }
    void release_held(int count = 1) { m_server.release_held(count); }
    int max_in_flight() const { return m_server.max_in_flight(); }
    test_http_server& server() { return m_server; }

private:
    test_http_server m_server;
};

}  // namespace talvor_test
