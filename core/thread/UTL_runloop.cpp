#include "core/thread/UTL_runloop.h"

#include "core/thread/UTL_clock.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_tunable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

UTL_runloop::UTL_runloop(clock_fn clock) : m_clock(clock ? clock : &UTL_usec_now) {}

UTL_runloop::~UTL_runloop()
{
    // What is left is neither run nor deleted (its owners may keep it), but named with its count,
    // so that whoever posted it after the last pass can be found.
    std::vector<std::pair<std::string, int>> left;
    int count = 0;
    UTL_runloop_task* task = nullptr;
    while (m_queue.try_pop(task)) {
        if (!task) continue;
        ++count;
        const std::string name = task->name();
        auto same = std::find_if(left.begin(), left.end(), [&](const auto& kind) { return kind.first == name; });
        if (same == left.end()) left.emplace_back(name, 1);
        else ++same->second;
    }
    if (count == 0) return;
    std::string text = "WARNING: runloop not empty: " + std::to_string(count) + (count == 1 ? " task" : " tasks") +
                       " left (";
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (i) text += ", ";
        text += left[i].first;
        if (left[i].second > 1) text += " x" + std::to_string(left[i].second);
    }
    text += ").\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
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

int UTL_runloop_run_last_pass()
{
    // Far more than a frame's budget, for what was handed over after the last frame, but bounded
    // for a task that keeps posting itself.
    constexpr int k_tasks = 10000;
    constexpr int k_time_usec = 200000;
    return UTL_runloop_run(k_tasks, k_time_usec);
}

void UTL_runloop_shutdown() { delete s_runloop.exchange(nullptr); }
