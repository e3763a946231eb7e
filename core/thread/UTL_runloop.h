#pragma once
// The main-thread run loop: any thread posts a task, the main thread runs queued tasks once per
// frame within a task and a time budget, never waiting.
#include "core/thread/UTL_locked_queue.h"

#include <cstdint>

class UTL_runloop_task {
public:
    virtual ~UTL_runloop_task() = default;
    // Called on the main thread. The run loop never deletes a task: it deletes itself here or
    // its owner keeps it.
    virtual void run() = 0;
    // Names the task in timing messages.
    virtual const char* name() const = 0;
};

class UTL_runloop {
public:
    using clock_fn = std::uint64_t (*)();
    // The clock measures the time budget and times each task (a task over 500 microseconds is
    // printed with its name); tests pass their own.
    explicit UTL_runloop(clock_fn clock = nullptr);
    // Reports the tasks left, by count and name ("WARNING: runloop not empty: 3 tasks left (a x2,
    // b)."), and frees the queue, not the tasks.
    ~UTL_runloop();
    UTL_runloop(const UTL_runloop&) = delete;
    UTL_runloop& operator=(const UTL_runloop&) = delete;

    void post(UTL_runloop_task* task) { m_queue.push(task); }
    // Runs tasks until the queue is empty, task_budget tasks have run or more than time_budget_usec
    // microseconds have passed; returns the number run. A null task ends the pass uncounted.
    int run(int task_budget, int time_budget_usec);

private:
    UTL_locked_queue<UTL_runloop_task*> m_queue;
    clock_fn m_clock;
};

// The process-wide run loop.
void UTL_runloop_init();
void UTL_runloop_post(UTL_runloop_task* task);
int UTL_runloop_run(int task_budget, int time_budget_usec);
// One frame's pass with the named settings "runloop/tasks_per_frame" and "runloop/time_per_frame_usec".
int UTL_runloop_run_frame();
// The last pass, once nothing that posts runs any more: what is ready runs, and what its tasks post,
// within budgets that keep the end of the program bounded. Returns the number run.
int UTL_runloop_run_last_pass();
// Reports what is left (see ~UTL_runloop) and frees the loop.
void UTL_runloop_shutdown();
