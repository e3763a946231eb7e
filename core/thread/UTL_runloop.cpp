#include "core/thread/UTL_runloop.h"

#include "core/thread/UTL_clock.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_tunable.h"

#include <atomic>
#include <cstdio>
#include <string>

UTL_runloop::UTL_runloop(clock_fn clock) : m_clock(clock ? clock : &UTL_usec_now) {}

UTL_runloop::~UTL_runloop()
{
    // Only the front task is examined; it is neither run nor deleted.
    UTL_runloop_task* task = nullptr;
    if (m_queue.try_pop(task) && task) {
        std::printf("WARNING: runloop not empty.\n");
        std::fflush(stdout);
    }
}

int UTL_runloop::run(int task_budget, int time_budget_usec)
{
    if (task_budget <= 0) return 0;
    std::uint64_t checkpoint = m_clock();
    std::int64_t used = 0;
    int ran = 0;
    for (;;) {
        UTL_runloop_task* task = nullptr;
        if (!m_queue.try_pop(task) || !task) break;
        {
            // The task may delete itself inside run: keep its name for the timer, which reads
            // the loop's clock, as the budget does.
            const std::string name = task->name();
            UTL_scope_timer timer(name.c_str(), 500, m_clock);
            task->run();
        }
        const std::uint64_t now = m_clock();
        used += static_cast<std::int64_t>(now - checkpoint);
        checkpoint = now;
        ++ran;
        if (used > time_budget_usec || ran >= task_budget) break;
    }
    return ran;
}

namespace {
std::atomic<UTL_runloop*> s_runloop{nullptr};
}  // namespace

void UTL_runloop_init() { delete s_runloop.exchange(new UTL_runloop()); }

void UTL_runloop_post(UTL_runloop_task* task)
{
    UTL_runloop* loop = s_runloop.load();
    rel_assert(loop != nullptr);
    if (loop) loop->post(task);
}

int UTL_runloop_run(int task_budget, int time_budget_usec)
{
    UTL_runloop* loop = s_runloop.load();
    return loop ? loop->run(task_budget, time_budget_usec) : 0;
}

int UTL_runloop_run_frame()
{
    return UTL_runloop_run(static_cast<int>(g_core_tunables.runloop_tasks_per_frame.get_float()),
                           static_cast<int>(g_core_tunables.runloop_time_per_frame_usec.get_float()));
}

void UTL_runloop_shutdown() { delete s_runloop.exchange(nullptr); }
