#pragma once
// The custom dimensions that hits carry: a set of named values, the buckets that turn counts and
// times into coarse labels, and the table of names and their numbers on the wire.
#include <cstdint>
#include <map>
#include <string>

class analytics_dimension_set {
public:
    // Sets or replaces one named value.
    void set(const std::string& name, const std::string& value) { m_values[name] = value; }
    // The value, or "" when the name is absent.
    std::string get(const std::string& name) const;

    // Download figures, bucketed. Non-finite or negative real inputs count as 0.
    void set_file_count(std::int32_t files);
    void set_chunk_count(std::int32_t chunks);
    void set_total_mb(double kibibytes);
    void set_dl_time(double seconds);
    void set_dl_rate(double rate);
    void set_dl_rate_deviation(double deviation);
    void set_retry_count(std::int32_t retries);
    // 0 "None", 1 "Net", 2 "DVD"; any other value "" (not sent).
    void set_dl_source(std::int32_t source);
    void set_product_type(const std::string& type) { set("Product Type", type); }
    void set_dl_complete(bool complete);
    void set_fatal_error_count(std::int32_t count);
    // 0 "New Install", 1 "Update", 2 "Add/Remove Scenery"; any other value "" (not sent).
    void set_installation_type(std::int32_t type);

    // The machine, stored unchanged ("%d" for the memory class).
    void set_active_ab_tests(const std::string& text) { set("Active A/B Tests", text); }
    void set_cpu_class(const std::string& text) { set("CPU Class", text); }
    void set_gpu_class(const std::string& text) { set("GPU Class", text); }
    void set_platform(const std::string& text) { set("Platform", text); }
    void set_ram_class(int gibibytes);

    const std::map<std::string, std::string>& values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

// A set holding "Platform" = "Windows", which the standard dimensions then replace.
analytics_dimension_set GA_new_dimension_set();
std::string GA_dimension_value(const analytics_dimension_set& set, const std::string& name);

// "0" for 0, "1 - 9" below 10 (negatives included), else the ten it falls in ("20 - 29").
std::string GA_bucket_by_ten(std::int64_t n);
// The thirty it falls in ("0 - 29", "30 - 59").
std::string GA_bucket_by_thirty(std::int64_t n);
// "0" below 1, else the power of ten it falls in ("1 - 9", "10 - 99", "1000 - 9999").
std::string GA_bucket_by_decade(std::int64_t n);
// A real count truncated toward zero; NaN, infinities and negatives give 0, huge values clamp.
std::int64_t GA_whole(double value);

struct GA_dimension_row {
    const char* name;
    int index;
};
// In encoding order; 14 and 15 are unused, and a name not listed is never sent.
constexpr GA_dimension_row k_GA_dimension_table[] = {
    {"File Count", 1},        {"Chunk Count", 2},        {"Total MB", 3},           {"DL Time", 4},   {"DL Rate", 5},
    {"DL Rate Deviation", 6}, {"Retry Count", 7},        {"Product Type", 8},       {"DL Source", 9}, {"Screen", 10},
    {"DL Complete?", 11},     {"Fatal Error Count", 12}, {"Installation Type", 13}, {"Platform", 16}, {"CPU Class", 17},
    {"GPU Class", 18},        {"RAM Class", 19},
};

// Appends "&cd<index>=<value>" for every non-empty value of the table, in table order, the value
// percent-encoded.
void GA_encode_dimension_table(const analytics_dimension_set& set, std::string& payload);
