/*
 * Turns the requests recorded by the local test server into hits that a test can query by key.
 * Calling hits() takes a copy of the server's record and splits each body into raw pairs; lookups
 * then scan those pairs in body order and decode only when value() asks for it. Each call parses
 * the record afresh, so hits taken earlier don't grow as requests arrive.
 */
#include "tools/http_server/test_collector.h"

#include <cctype>

namespace talvor_test {

std::vector<std::pair<std::string, std::string>> split_hit_pairs(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // An empty body gives no pairs, but an empty piece counts: "a=1&" gives ("a", "1") and ("",
    // "").
    if (body.empty()) return pairs;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = body.find('&', start);
        const std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) pairs.emplace_back(pair, "");
        else pairs.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pairs;
}

std::string percent_decode_value(const std::string& text)
{
    auto hex = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                           : (std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: "%2F" becomes 2 * 16 + 15 = 47, a "/", while "%2" or "%zz"
        // is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string collected_hit::raw(const std::string& key) const
{
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return "";
}

std::string collected_hit::value(const std::string& key) const { return percent_decode_value(raw(key)); }

bool collected_hit::has(const std::string& key) const
{
    for (const auto& pair : pairs)
        if (pair.first == key) return true;
    return false;
}

std::vector<std::string> collected_hit::keys() const
{
    std::vector<std::string> out;
    for (const auto& pair : pairs) out.push_back(pair.first);
    return out;
}

std::vector<collected_hit> test_collector::hits() const
{
    std::vector<collected_hit> out;
    for (http_request_record& request : m_server.requests()) {
        collected_hit hit;
        // Split before the move below, which takes the body away from the source record.
        hit.pairs = split_hit_pairs(request.body);
        hit.request = std::move(request);
        out.push_back(std::move(hit));
    }
    return out;
}

}  // namespace talvor_test
