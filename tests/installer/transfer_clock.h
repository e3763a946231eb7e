#pragma once
// The transfer's clock in a test's hands: it stands still until the test moves it, so server
// benches, the early tries while every server is benched, the waits of a host that paces us, the
// stall limit and the give-up time pass when the test says, not after real seconds (and a loaded
// machine's slow byte is never a stall).
#include "app/Installer-f/ins_tasks/INS_readers.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace talvor_test {

class test_transfer_clock {
public:
    test_transfer_clock() : m_old(INS_set_transfer_clock(&now)) { s_usec = 1000000000; }
    ~test_transfer_clock() { INS_set_transfer_clock(m_old); }
    test_transfer_clock(const test_transfer_clock&) = delete;
    test_transfer_clock& operator=(const test_transfer_clock&) = delete;

    void advance(std::chrono::microseconds by) { s_usec += static_cast<std::uint64_t>(by.count()); }
    static std::uint64_t now() { return s_usec.load(); }

private:
    static inline std::atomic<std::uint64_t> s_usec{0};
    INS_usec_clock m_old;
};

}  // namespace talvor_test
