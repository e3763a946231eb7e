#include "core/thread/UTL_runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A clock that only the tasks move, so budgets do not depend on the machine's load.
std::atomic<std::uint64_t> g_fake_usec{1000000};
std::uint64_t fake_clock() { return g_fake_usec.load(); }

struct timed_task : UTL_runloop_task {
    std::uint64_t cost;
    int* runs;
    timed_task(std::uint64_t c, int* r) : cost(c), runs(r) {}
    void run() override
    {
        g_fake_usec += cost;
        ++*runs;
    }
    const char* name() const override { return "timed_task"; }
};

TEST(runloop, budgets_split_the_backlog_across_frames)
{
    struct row {
        int tasks;
        std::uint64_t cost_usec;
        int task_budget, time_budget;
        std::vector<int> passes;
    };
    const row rows[] = {
        {20, 100, 15, 5000, {15, 5, 0}},  // task budget
        {3, 3000, 15, 5000, {2, 1, 0}},   // time budget: stops once more than 5000 are used
        {4, 2500, 15, 5000, {3, 1, 0}},   // exactly 5000 is not more than the budget
        {5, 100, 0, 5000, {0, 0}},        // no task budget, nothing runs
    };
    for (const row& r : rows) {
        int runs = 0;
        std::vector<timed_task> tasks(r.tasks, timed_task(r.cost_usec, &runs));
        UTL_runloop loop(&fake_clock);
        for (auto& t : tasks) loop.post(&t);
        std::vector<int> passes;
        for (size_t i = 0; i < r.passes.size(); ++i) passes.push_back(loop.run(r.task_budget, r.time_budget));
        EXPECT_EQ(passes, r.passes) << r.tasks << " tasks of " << r.cost_usec;
        while (loop.run(100, 1 << 30) > 0) {
        }
    }
}

struct reposting_task : UTL_runloop_task {
    UTL_runloop* loop;
    int remaining;
    int* runs;
    reposting_task(UTL_runloop* l, int n, int* r) : loop(l), remaining(n), runs(r) {}
    void run() override
    {
        ++*runs;
        if (--remaining > 0) loop->post(this);
    }
    const char* name() const override { return "reposting"; }
};

TEST(runloop, task_posted_during_a_pass_runs_in_that_pass)
{
    UTL_runloop loop(&fake_clock);
    int runs = 0;
    reposting_task t(&loop, 4, &runs);
    loop.post(&t);
    EXPECT_EQ(loop.run(15, 5000), 4);
    EXPECT_EQ(loop.run(15, 5000), 0);
}

struct self_deleting_task : UTL_runloop_task {
    std::string m_name;
    int* runs;
    explicit self_deleting_task(int* r) : m_name(std::string(40, 'x')), runs(r) {}
    void run() override
    {
        ++*runs;
        g_fake_usec += 2000;  // slow: its name gets printed
        delete this;
    }
    const char* name() const override { return m_name.c_str(); }
};

TEST(runloop, slow_task_that_deletes_itself_is_reported_by_name)
{
    UTL_runloop loop(&fake_clock);
    int runs = 0;
    loop.post(new self_deleting_task(&runs));
    testing::internal::CaptureStdout();
    EXPECT_EQ(loop.run(15, 1000000), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(40, 'x') + ": 2000 usec\n");
    EXPECT_EQ(runs, 1);
}

// The slow-task report reads the loop's clock, as its budget does: what a task costs there, not
// how long the machine took to run it, decides whether it is printed.
TEST(runloop, slow_tasks_are_timed_on_the_loops_clock)
{
    int runs = 0;
    timed_task quick(500, &runs), slow(501, &runs);
    testing::internal::CaptureStdout();
    UTL_runloop loop(&fake_clock);
    loop.post(&quick);
    loop.post(&slow);
    EXPECT_EQ(loop.run(15, 5000), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "timed_task: 501 usec\n");
}

struct named_task : UTL_runloop_task {
    const char* m_name;
    explicit named_task(const char* n) : m_name(n) {}
    void run() override {}
    const char* name() const override { return m_name; }
};

// What is left when the loop goes is named, each kind with its count, in the order first posted;
// a null task left is nothing to report, and nothing left is not reported.
TEST(runloop, null_task_ends_the_pass_and_leftovers_are_named_with_their_counts)
{
    int runs = 0;
    timed_task a(1, &runs), b(1, &runs);
    named_task relay("relay"), other("other");
    const struct {
        const char* name;
        std::vector<UTL_runloop_task*> left;
        std::string warning;
    } rows[] = {
        {"one", {&b}, "WARNING: runloop not empty: 1 task left (timed_task).\n"},
        {"kinds and counts",
         {&relay, &b, nullptr, &relay, &other, &relay},
         "WARNING: runloop not empty: 5 tasks left (relay x3, timed_task, other).\n"},
        {"a null task", {nullptr}, ""},
        {"nothing", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        runs = 0;
        testing::internal::CaptureStdout();
        {
            UTL_runloop loop(&fake_clock);
            loop.post(&a);
            loop.post(nullptr);
            for (UTL_runloop_task* task : row.left) loop.post(task);
            EXPECT_EQ(loop.run(15, 5000), 1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.warning);
        EXPECT_EQ(runs, 1);
    }
}

// The last pass runs what was handed over after the last frame, beyond a frame's budget, and what
// those tasks post; a task that posts itself for ever ends it all the same, and is named.
TEST(runloop, the_last_pass_runs_what_is_ready_within_a_bound)
{
    UTL_runloop_init();
    int runs = 0;
    std::vector<timed_task> ready(40, timed_task(0, &runs));
    for (auto& t : ready) UTL_runloop_post(&t);
    int chained = 0;
    struct global_reposting : reposting_task {
        using reposting_task::reposting_task;
        void run() override
        {
            ++*runs;
            if (--remaining > 0) UTL_runloop_post(this);
        }
    } posts_more(nullptr, 5, &chained);
    UTL_runloop_post(&posts_more);
    EXPECT_EQ(UTL_runloop_run_last_pass(), 45);
    EXPECT_EQ(runs, 40);
    EXPECT_EQ(chained, 5);
    testing::internal::CaptureStdout();
    UTL_runloop_shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    UTL_runloop_init();
    int forever_runs = 0;
    global_reposting forever(nullptr, 1 << 30, &forever_runs);
    UTL_runloop_post(&forever);
    EXPECT_GT(UTL_runloop_run_last_pass(), 0);
    testing::internal::CaptureStdout();
    UTL_runloop_shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: runloop not empty: 1 task left (reposting).\n");
}

struct counting_runloop_task : UTL_runloop_task {
    std::atomic<int>* runs;
    std::atomic<int>* elsewhere;
    std::thread::id drainer;
    counting_runloop_task(std::atomic<int>* r, std::atomic<int>* e, std::thread::id d)
        : runs(r), elsewhere(e), drainer(d)
    {
    }
    void run() override
    {
        if (std::this_thread::get_id() != drainer) ++*elsewhere;
        ++*runs;
        delete this;
    }
    const char* name() const override { return "counting"; }
};

TEST(runloop, posts_from_many_threads_all_run_on_the_draining_thread)
{
    UTL_runloop_init();
    std::atomic<int> runs{0}, elsewhere{0};
    const std::thread::id drainer = std::this_thread::get_id();
    constexpr int k_threads = 4, k_each = 5000;
    std::vector<std::thread> posters;
    for (int i = 0; i < k_threads; ++i)
        posters.emplace_back([&] {
            for (int n = 0; n < k_each; ++n) UTL_runloop_post(new counting_runloop_task(&runs, &elsewhere, drainer));
        });
    int frames = 0;
    while (runs.load() < k_threads * k_each) {
        const int ran = UTL_runloop_run_frame();
        EXPECT_LE(ran, 15);
        ++frames;
    }
    for (auto& t : posters) t.join();
    EXPECT_EQ(UTL_runloop_run(15, 5000), 0);
    EXPECT_GE(frames, k_threads * k_each / 15);
    EXPECT_EQ(elsewhere.load(), 0);
    UTL_runloop_shutdown();
}

}  // namespace
