/*
 * Runs queued tasks on a fixed set of threads that share one blocking queue. The constructor
 * starts the workers, each of which loops in worker_proc, taking a task, running it and deleting
 * it if run says so. A null task is the signal to end, and shutdown queues one per worker, joins
 * them all and only then frees the queue.
 */
#include "core/thread/UTL_pool.h"

#include "core/types/UTL_string.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::atomic<UTL_pool_timeline_fn> s_timeline{nullptr};

// Allocated by the constructor for one worker, which copies what it needs and deletes it.
struct worker_start {
    UTL_thread_pool* pool;
    UTL_locked_queue<UTL_pool_task*>* queue;
    int index;
};

}  // namespace

void UTL_set_pool_timeline_hook(UTL_pool_timeline_fn hook) { s_timeline.store(hook); }

UTL_thread_pool::UTL_thread_pool(int worker_count) : m_queue(new UTL_locked_queue<UTL_pool_task*>(nullptr))
{
    const int n = std::max(worker_count, 1);
    // Sized before any thread starts, because each spawn receives the addresses of its elements.
    m_handles.resize(n);
    m_handle_copies.resize(n);
    m_thread_ids.resize(n);
    for (int i = 0; i < n; ++i) {
        MACIBM_spawn_thread(&UTL_thread_pool::worker_proc, new worker_start{this, m_queue, i + 1}, &m_handles[i],
                            &m_thread_ids[i], &m_handle_copies[i], true);
    }
}

UTL_thread_pool::~UTL_thread_pool() { shutdown(); }

// Call only before shutdown, which leaves m_queue null.
void UTL_thread_pool::queue_task(UTL_pool_task* task, bool at_front)
{
    if (at_front) m_queue->push_front(task);
    else m_queue->push(task);
}

void UTL_thread_pool::shutdown()
{
    if (!m_queue) return;
    // Null tasks at the front: every worker meets one before any task still queued.
    m_queue->push_front(nullptr, static_cast<int>(m_handles.size()));
    // Workers still pop from the queue until they end, so every join must come before the delete.
    for (UTL_thread_handle& copy : m_handle_copies) {
        if (copy) UTL_join_thread(copy);
    }
    delete m_queue;
    m_queue = nullptr;
    m_handles.clear();
    m_handle_copies.clear();
    m_thread_ids.clear();
}

std::uintptr_t UTL_thread_pool::worker_proc(void* start_record)
{
    auto* start = static_cast<worker_start*>(start_record);
    UTL_locked_queue<UTL_pool_task*>* queue = start->queue;
    const int index = start->index;
    delete start;
    // "Thread pool worker (12)" would lose its number to the system's 15-byte cut; debuggers
    // and top -H should tell the workers apart.
    UTL_set_thread_name(UTL_string_printf("pool worker %d", index).c_str());

    for (;;) {
        UTL_pool_task* task = nullptr;
        // The result can be ignored: if the wait fails, task stays null and the worker ends.
        queue->pop(-1, task);
        if (!task) return 0;

        const char* name = task->name();
        const int sub_kind = task->profiler_hint() ? 6 : 2;
        // Loaded once per task, so that the start and end events go to the same hook even if it is
        // replaced meanwhile.
        const UTL_pool_timeline_fn timeline = s_timeline.load();
        const bool recorded = timeline && timeline(2, sub_kind, name, task);
        const bool delete_after = task->run(index);
        if (recorded) timeline(3, sub_kind, name, task);
        if (delete_after) delete task;
    }
}

int UTL_thread_pool::choose_worker_count(int processors, const char* num_workers)
{
    long long p = processors;
    if (num_workers) {
        // A decimal integer; anything else counts as 0.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(num_workers, &end, 10);
        if (end == num_workers) v = 0;
        // Clamping to int range first keeps the + 1 from overflowing; the - 1 below cancels it, so
        // option "4" gives 4 workers.
        p = std::clamp<long long>(v, INT_MIN, INT_MAX) + 1;
    }
    // 8 processors give 7 workers, 1 processor is raised from 0 to 1, and option "100" is cut to
    // 32.
    return static_cast<int>(std::clamp<long long>(p - 1, 1, 32));
}
