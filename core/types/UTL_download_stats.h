#pragma once
// A finished (or running) transfer's figures: what the install engine measures and what usage
// analytics reports. One record for both, so a figure can never land in another's field.
#include <cstdint>

struct UTL_download_stats {
    std::int32_t files = 0;
    std::int32_t chunks = 0;
    float kibibytes = 0;
    float seconds = 0;
    float mean_rate = 0;       // thousands of bytes per second; 0 before any measured transfer
    float rate_deviation = 0;  // 0 before two measured transfers
    std::int32_t retries = 0;
};
