#pragma once
// A fault of the file layer for tests that fail each operation of a write in turn.
#include "core/files/FILE_ops.h"

#include <atomic>
#include <cerrno>

namespace talvor_test {

// Counts the file operations of the process while it lives; the one numbered fail_at fails with
// ENOSPC, as on a disk that has just filled (0 fails none, and only counts).
struct nth_operation_fails {
    static inline std::atomic<int> count{0};
    static inline std::atomic<int> fail_at{0};
    static int fault(FILE_operation, const char*) { return ++count == fail_at.load() ? ENOSPC : 0; }
    explicit nth_operation_fails(int n)
    {
        count = 0;
        fail_at = n;
        FILE_set_fault_hook(&fault);
    }
    ~nth_operation_fails() { FILE_set_fault_hook(nullptr); }
    nth_operation_fails(const nth_operation_fails&) = delete;
    nth_operation_fails& operator=(const nth_operation_fails&) = delete;
};

}  // namespace talvor_test
