#pragma once
// The worker pool: a fixed set of worker threads running queued tasks; and (UTL_runloop.h) the
// main-thread run loop.
#include "core/thread/UTL_locked_queue.h"
#include "core/thread/UTL_runloop.h"
#include "core/thread/UTL_thread.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class UTL_pool_task {
public:
    virtual ~UTL_pool_task() = default;
    // The work, on worker thread worker_index (1 .. N). True: the pool deletes the task afterwards;
    // false: the task lives on with its owner.
    virtual bool run(int worker_index) = 0;
    // For the timeline profiler; must stay valid while the task lives.
    virtual const char* name() const = 0;
    virtual bool profiler_hint() const { return false; }
};

// The timeline profiler's recorder (installed by the graphics layer): kind 2 starts an event, kind 3
// ends it; returns true when the event was recorded on the calling thread.
using UTL_pool_timeline_fn = bool (*)(int kind, int sub_kind, const char* name, const void* object);
void UTL_set_pool_timeline_hook(UTL_pool_timeline_fn hook);

class UTL_thread_pool {
public:
    explicit UTL_thread_pool(int worker_count);
    // Shuts down when that has not happened yet.
    ~UTL_thread_pool();
    UTL_thread_pool(const UTL_thread_pool&) = delete;
    UTL_thread_pool& operator=(const UTL_thread_pool&) = delete;

    void queue_task(UTL_pool_task* task, bool at_front = false);
    // Ends every worker after the tasks it is running and joins them; tasks still queued are
    // dropped, neither run nor deleted.
    void shutdown();

    int worker_count() const { return static_cast<int>(m_handles.size()); }
    // Tasks waiting for a worker (shutdown's end markers included).
    std::size_t queued_tasks() const { return m_queue ? m_queue->size() : 0; }

    // N = P - 1, at least 1 and at most 32, where P is the processor count, or the value of
    // "--num_workers" plus one when that option is given (num_workers null when it is not).
    static int choose_worker_count(int processors, const char* num_workers);

    static std::uintptr_t worker_proc(void* start);

private:
    std::vector<UTL_thread_handle> m_handles;
    std::vector<UTL_thread_handle> m_handle_copies;
    std::vector<std::uint32_t> m_thread_ids;
    UTL_locked_queue<UTL_pool_task*>* m_queue;
};

// Null before MACIBM_start_worker_pool and after MACIBM_threads_shutdown.
UTL_thread_pool* MACIBM_worker_pool();
