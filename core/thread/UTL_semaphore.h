#pragma once
// Counting semaphore: an atomic count for the fast path and a kernel semaphore that is touched
// only when a thread must block or wake a blocked one.
#include <atomic>
#include <cstdint>
#include <semaphore.h>

class UTL_semaphore {
public:
    // The name only documents the caller ("&m_free", "&q->count"); it is not stored.
    explicit UTL_semaphore(int initial_count, const char* name = nullptr);
    ~UTL_semaphore();
    UTL_semaphore(const UTL_semaphore&) = delete;
    UTL_semaphore& operator=(const UTL_semaphore&) = delete;

    // Timeout in milliseconds: 0 tries once and never blocks, -1 waits without limit.
    // True when a unit was taken; a wait that times out or fails never takes one.
    bool wait(int timeout_ms);
    void release();
    // Closes the kernel semaphore and frees the object.
    void destroy() { delete this; }

    // Units free (positive) or minus the threads blocked (negative); a snapshot.
    std::int32_t count() const { return m_count.load(); }

    // Tests: called when a timed wait has expired, before the reserved unit is given back, so
    // that a release can be made to land in that window.
    using timeout_hook = void (*)(UTL_semaphore* semaphore);
    static void set_timeout_hook_for_testing(timeout_hook hook);

private:
    bool kernel_wait_forever();
    // False on time-out.
    bool kernel_wait_for(int timeout_ms);

    std::atomic<std::int32_t> m_count;
    sem_t m_kernel;
};

UTL_semaphore* UTL_create_semaphore(int initial_count, const char* name);
