#include "core/thread/UTL_semaphore.h"

#include "core/types/UTL_hooks.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

std::atomic<UTL_semaphore::timeout_hook> s_timeout_hook{nullptr};

void report_wait_failure(int error)
{
    std::printf("WaitForSingleObject: %d\n", error);
    std::fflush(stdout);
    // A failed wait cannot be counted as a taken unit: the caller would read an empty slot.
    rel_assert(error == 0);
}

timespec deadline_after(int timeout_ms)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeout_ms / 1000;
    t.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

}  // namespace

UTL_semaphore::UTL_semaphore(int initial_count, const char*) : m_count(initial_count) { sem_init(&m_kernel, 0, 0); }

UTL_semaphore::~UTL_semaphore() { sem_destroy(&m_kernel); }

UTL_semaphore* UTL_create_semaphore(int initial_count, const char* name)
{
    return new UTL_semaphore(initial_count, name);
}

bool UTL_semaphore::kernel_wait_forever()
{
    for (;;) {
        if (sem_wait(&m_kernel) == 0) break;
        if (errno == EINTR) continue;
        report_wait_failure(errno);
        return false;
    }
    // The kernel wait is invisible to thread checkers; this acquire pairs with the releaser's increment.
    (void)m_count.load(std::memory_order_acquire);
    return true;
}

bool UTL_semaphore::kernel_wait_for(int timeout_ms)
{
    const timespec deadline = deadline_after(timeout_ms);
    for (;;) {
        if (sem_clockwait(&m_kernel, CLOCK_MONOTONIC, &deadline) == 0) break;
        if (errno == EINTR) continue;
        if (errno != ETIMEDOUT) report_wait_failure(errno);
        return false;
    }
    (void)m_count.load(std::memory_order_acquire);
    return true;
}

bool UTL_semaphore::wait(int timeout_ms)
{
    if (timeout_ms == 0) {
        std::int32_t c = m_count.load();
        while (c > 0) {
            if (m_count.compare_exchange_weak(c, c - 1)) return true;
        }
        return false;
    }

    if (m_count.fetch_sub(1) >= 1) return true;

    if (timeout_ms < 0 ? kernel_wait_forever() : kernel_wait_for(timeout_ms)) return true;
    if (timeout_hook hook = s_timeout_hook.load(std::memory_order_relaxed)) hook(this);

    // Timed out (or the wait failed): give back the unit reserved above. When the count is no
    // longer negative, a releaser has already signalled the kernel semaphore for this waiter.
    for (;;) {
        std::int32_t c = m_count.load();
        while (c < 0) {
            if (m_count.compare_exchange_weak(c, c + 1)) return false;
        }
        return kernel_wait_forever();
    }
}

void UTL_semaphore::set_timeout_hook_for_testing(timeout_hook hook) { s_timeout_hook.store(hook); }

void UTL_semaphore::release()
{
    if (m_count.fetch_add(1) < 0) sem_post(&m_kernel);
}
