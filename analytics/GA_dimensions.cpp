/*
 * Turns raw figures into coarse text labels kept by name in a map, and writes those the table
 * knows into a hit's payload. Real figures pass through GA_whole, which makes them finite and
 * non-negative, before they reach a bucket function; numeric codes are looked up in small arrays.
 * An out-of-range code stores an empty text, which the encoder skips just like an absent name.
 */
#include "analytics/GA_dimensions.h"

#include "core/sockets/UTL_http.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::string range_text(std::int64_t lo, std::int64_t hi)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld - %lld", static_cast<long long>(lo), static_cast<long long>(hi));
    return buffer;
}

}  // namespace

std::string analytics_dimension_set::get(const std::string& name) const
{
    // Uses find because operator[] would insert the missing name and cannot be called on a const
    // map.
    auto it = m_values.find(name);
    return it == m_values.end() ? std::string() : it->second;
}

void analytics_dimension_set::set_file_count(std::int32_t files) { set("File Count", GA_bucket_by_decade(files)); }

void analytics_dimension_set::set_chunk_count(std::int32_t chunks) { set("Chunk Count", GA_bucket_by_decade(chunks)); }

// Divides before bucketing: 51200 gives 50, labelled "10 - 99", while 512 gives 0.5, truncated to
// "0".
void analytics_dimension_set::set_total_mb(double kibibytes)
{
    set("Total MB", GA_bucket_by_decade(GA_whole(kibibytes / 1024.0)));
}

// In whole minutes.
void analytics_dimension_set::set_dl_time(double seconds)
{
    set("DL Time", GA_bucket_by_thirty(GA_whole(seconds / 60.0)));
}

void analytics_dimension_set::set_dl_rate(double rate) { set("DL Rate", GA_bucket_by_decade(GA_whole(rate))); }

void analytics_dimension_set::set_dl_rate_deviation(double deviation)
{
    set("DL Rate Deviation", GA_bucket_by_decade(GA_whole(deviation)));
}

void analytics_dimension_set::set_retry_count(std::int32_t retries)
{
    set("Retry Count", GA_bucket_by_decade(retries));
}

void analytics_dimension_set::set_dl_source(std::int32_t source)
{
    static const char* const k_sources[] = {"None", "Net", "DVD"};
    set("DL Source", source >= 0 && source < 3 ? k_sources[source] : "");
}

void analytics_dimension_set::set_dl_complete(bool complete)
{
    set("DL Complete?", complete ? "Complete" : "Incomplete");
}

void analytics_dimension_set::set_fatal_error_count(std::int32_t count)
{
    set("Fatal Error Count", GA_bucket_by_ten(count));
}

void analytics_dimension_set::set_installation_type(std::int32_t type)
{
    static const char* const k_types[] = {"New Install", "Update", "Add/Remove Scenery"};
    set("Installation Type", type >= 0 && type < 3 ? k_types[type] : "");
}

void analytics_dimension_set::set_ram_class(int gibibytes) { set("RAM Class", std::to_string(gibibytes)); }

analytics_dimension_set GA_new_dimension_set()
{
    analytics_dimension_set set;
    set.set_platform("Windows");
    return set;
}

std::string GA_dimension_value(const analytics_dimension_set& set, const std::string& name) { return set.get(name); }

std::string GA_bucket_by_ten(std::int64_t n)
{
    if (n == 0) return "0";
    if (n < 10) return "1 - 9";
    // Integer division drops the last digit: 27 becomes 20, giving "20 - 29".
    const std::int64_t lo = n / 10 * 10;
    return range_text(lo, lo + 9);
}

std::string GA_bucket_by_thirty(std::int64_t n)
{
    // 75 / 30 is 2, so the label is "60 - 89". Zero has no label of its own here and falls into "0
    // - 29".
    const std::int64_t lo = n / 30 * 30;
    return range_text(lo, lo + 29);
}

// Whole-number powers, so counts just below a power of ten stay in the lower bucket.
std::string GA_bucket_by_decade(std::int64_t n)
{
    if (n < 1) return "0";
    // For 999, n / 10 is 99 and the loop stops at 100, giving "100 - 999"; for 1000 it is 100, so
    // one more step reaches 1000.
    std::int64_t lo = 1;
    while (lo <= n / 10) lo *= 10;
    return range_text(lo, lo * 10 - 1);
}

std::int64_t GA_whole(double value)
{
    if (!std::isfinite(value) || value <= 0) return 0;
    // The clamp keeps the result within 32 bits; infinity never reaches it, being turned into 0
    // above.
    constexpr double k_max = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(value >= k_max ? k_max : value);
}

void GA_encode_dimension_table(const analytics_dimension_set& set, std::string& payload)
{
    for (const GA_dimension_row& row : k_GA_dimension_table) {
        const std::string value = set.get(row.name);
        if (value.empty()) continue;
        payload += "&cd" + std::to_string(row.index) + "=" + UTL_url_encode(value);
    }
}
