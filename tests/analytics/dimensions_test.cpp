// Buckets, the download dimensions' mappings and the encoding of the dimension table.
#include "analytics/GA_dimensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The checks run from tables: one for the bucket functions that turn counts into range labels, one
// for the setters that convert units and codes before storing a label. A last test encodes a whole
// set of dimensions into payload pairs. Each setter result depends on its unit conversion, on the
// bucket function behind it and on how it treats values that are not finite or have no mapping.
// Nothing here needs a client, a store or a collector.
struct bucket_case {
    // "ten" and "thirty" pick their functions; any other text falls through to the decade one, so
    // a misspelt name goes unnoticed.
    const char* function;
    std::int64_t n;
    const char* expected;
};

TEST(analytics_dimensions, buckets_give_the_labels_of_their_ranges)
{
    // Zero has a label of its own by ten and by decade but shares the first range by thirty.
    // Negative counts differ too: -5 by ten gives "1 - 9", while -3 by decade gives "0".
    const std::vector<bucket_case> cases = {
        {"ten", 0, "0"},
        {"ten", 3, "1 - 9"},
        {"ten", -5, "1 - 9"},
        {"ten", 10, "10 - 19"},
        {"ten", 27, "20 - 29"},
        {"thirty", 0, "0 - 29"},
        {"thirty", 1, "0 - 29"},
        {"thirty", 30, "30 - 59"},
        {"thirty", 31, "30 - 59"},
        {"decade", 0, "0"},
        {"decade", -3, "0"},
        {"decade", 1, "1 - 9"},
        {"decade", 5, "1 - 9"},
        {"decade", 9, "1 - 9"},
        {"decade", 10, "10 - 99"},
        {"decade", 12, "10 - 99"},
        {"decade", 999, "100 - 999"},
        {"decade", 1000, "1000 - 9999"},
        {"decade", 1500, "1000 - 9999"},
        // Just below a power of ten stays below it; the largest count does not overflow.
        {"decade", 9999999, "1000000 - 9999999"},
        {"decade", 99999999, "10000000 - 99999999"},
        {"decade", 2147483647, "1000000000 - 9999999999"},
    };
    for (const bucket_case& c : cases) {
        const std::string f = c.function;
        const std::string got = f == "ten"      ? GA_bucket_by_ten(c.n)
                                : f == "thirty" ? GA_bucket_by_thirty(c.n)
                                                : GA_bucket_by_decade(c.n);
        // Names the function and the count, as the labels alone would not tell which row failed.
        EXPECT_EQ(got, c.expected) << f << "(" << c.n << ")";
    }
}

struct setter_case {
    const char* what;
    std::function<void(analytics_dimension_set&)> set;
    // The name the setter is expected to store under, used to look the value up again.
    const char* name;
    const char* expected;
};

TEST(analytics_dimensions, download_setters_bucket_in_their_units_and_map_their_codes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Units are converted first and the fraction dropped: 1900 s is 31 whole minutes, which lands
    // in "30 - 59", and 1023 KiB is 0 MiB, hence "0". A NaN rate and a NaN time both count as
    // zero, but rates go by decade and times by thirty, so they read "0" and "0 - 29".
    const std::vector<setter_case> cases = {
        {"0 files", [](auto& s) { s.set_file_count(0); }, "File Count", "0"},
        {"12 chunks", [](auto& s) { s.set_chunk_count(12); }, "Chunk Count", "10 - 99"},
        {"2048 KiB is 2 MiB", [](auto& s) { s.set_total_mb(2048); }, "Total MB", "1 - 9"},
        {"1023 KiB is 0 MiB", [](auto& s) { s.set_total_mb(1023); }, "Total MB", "0"},
        {"95 s is 1 minute", [](auto& s) { s.set_dl_time(95); }, "DL Time", "0 - 29"},
        {"1900 s is 31 minutes", [](auto& s) { s.set_dl_time(1900); }, "DL Time", "30 - 59"},
        {"850.7 rate", [](auto& s) { s.set_dl_rate(850.7); }, "DL Rate", "100 - 999"},
        {"NaN rate of a disc install", [nan](auto& s) { s.set_dl_rate(nan); }, "DL Rate", "0"},
        {"infinite rate", [inf](auto& s) { s.set_dl_rate(inf); }, "DL Rate", "0"},
        {"NaN deviation", [nan](auto& s) { s.set_dl_rate_deviation(nan); }, "DL Rate Deviation", "0"},
        {"NaN time", [nan](auto& s) { s.set_dl_time(nan); }, "DL Time", "0 - 29"},
        {"negative time", [](auto& s) { s.set_dl_time(-4000); }, "DL Time", "0 - 29"},
        {"huge size clamps", [](auto& s) { s.set_total_mb(1e300); }, "Total MB", "1000000000 - 9999999999"},
        {"3 retries", [](auto& s) { s.set_retry_count(3); }, "Retry Count", "1 - 9"},
        {"source 0", [](auto& s) { s.set_dl_source(0); }, "DL Source", "None"},
        {"source 1", [](auto& s) { s.set_dl_source(1); }, "DL Source", "Net"},
        {"source 2", [](auto& s) { s.set_dl_source(2); }, "DL Source", "DVD"},
        {"source 7", [](auto& s) { s.set_dl_source(7); }, "DL Source", ""},
        {"source -1", [](auto& s) { s.set_dl_source(-1); }, "DL Source", ""},
        {"complete", [](auto& s) { s.set_dl_complete(true); }, "DL Complete?", "Complete"},
        {"incomplete", [](auto& s) { s.set_dl_complete(false); }, "DL Complete?", "Incomplete"},
        {"27 fatal errors", [](auto& s) { s.set_fatal_error_count(27); }, "Fatal Error Count", "20 - 29"},
        {"type 0", [](auto& s) { s.set_installation_type(0); }, "Installation Type", "New Install"},
        {"type 1", [](auto& s) { s.set_installation_type(1); }, "Installation Type", "Update"},
        {"type 2", [](auto& s) { s.set_installation_type(2); }, "Installation Type", "Add/Remove Scenery"},
        {"type 5", [](auto& s) { s.set_installation_type(5); }, "Installation Type", ""},
        {"16 GiB", [](auto& s) { s.set_ram_class(16); }, "RAM Class", "16"},
    };
    for (const setter_case& c : cases) {
        // A new set for each row, so a value stored by an earlier setter cannot pass for this
        // one's.
        analytics_dimension_set set;
        c.set(set);
        EXPECT_EQ(GA_dimension_value(set, c.name), c.expected) << c.what;
    }
    // A set from GA_new_dimension_set() already carries a platform, unlike a default-constructed
    // one, which adds no dimension pairs to a hit.
    EXPECT_EQ(GA_dimension_value(GA_new_dimension_set(), "Platform"), "Windows");
}

TEST(analytics_dimensions, encoding_follows_the_table_and_leaves_out_empty_and_unknown_names)
{
    analytics_dimension_set set;
    // Set in reverse table order, with names the table does not have.
    set.set_ram_class(8);
    // Holds a space, &, =, % and +, each of which has a meaning in a form body and must come out
    // as a percent code.
    set.set_gpu_class("GL & co = 100%+");
    // The accented letter is two UTF-8 bytes, and encoding goes byte by byte to %C3%A9.
    set.set_cpu_class("Caf\xc3\xa9 CPU");
    set.set_platform("LIN6.1_64_64bit");
    set.set("Screen", "");
    // Neither this nor "Unlisted" has a pair in the expected text: a name missing from the table
    // is skipped without an error.
    set.set_active_ab_tests("Test A, Group 1");
    set.set("Unlisted", "x");
    set.set_dl_source(1);
    set.set_total_mb(2048);
    set.set_file_count(12);

    // The text already there must survive, as the encoder appends and starts every pair with its
    // own ampersand.
    std::string payload = "start";
    GA_encode_dimension_table(set, payload);
    // The order is that of the table and not of the calls above. 12 files read "10 - 99", 2048 KiB
    // read "1 - 9", and the memory class goes out as the plain number 8.
    EXPECT_EQ(payload,
              "start&cd1=10%20-%2099&cd3=1%20-%209&cd9=Net&cd16=LIN6.1_64_64bit&cd17=Caf%C3%A9%20CPU"
              "&cd18=GL%20%26%20co%20%3D%20100%25%2B&cd19=8");

    set.set_dl_source(1);
    // Storing under the same name overwrites, so the earlier "Net" must not remain behind the code
    // that has no label.
    set.set_dl_source(9);  // replaced by an unmapped code: no longer sent
    payload.clear();
    GA_encode_dimension_table(set, payload);
    EXPECT_EQ(payload.find("&cd9="), std::string::npos);
}

}  // namespace
