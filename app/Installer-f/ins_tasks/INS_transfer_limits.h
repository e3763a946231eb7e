#pragma once
// The limits the install transfer works within, in one object: how long a network reader waits
// for a connection and for data, the size above which a ticket goes through files instead of
// memory, and the in-flight memory budget. The program keeps the defaults; tests tighten them
// through the setters beside each stage (ins_url_reader::set_connect_timeout_seconds,
// INS_set_stream_threshold_bytes, INS_set_install_memory_budget_kib, INS_set_spool_trimming) and
// put them back.
#include <atomic>
#include <cstdint>

struct INS_transfer_limits {
    // Read by the readers on their own threads.
    std::atomic<long> connect_timeout_seconds{60};
    std::atomic<std::uint64_t> stall_limit_usec{60000000};
    std::atomic<std::uint64_t> stream_threshold_bytes{2u << 20};
    // Unpacking a large download gives back the part it has read, where the file system can.
    std::atomic<bool> spool_trimming{true};
    // KiB of tickets in flight at once; main thread only.
    double memory_budget_kib = 65536;
};

// The transfer's limits, for every transfer of the process.
INS_transfer_limits& INS_transfer_limits_in_force();

// Turns the trimming of large downloads off (a file system that cannot punch holes) or on again;
// returns the setting before.
bool INS_set_spool_trimming(bool on);
