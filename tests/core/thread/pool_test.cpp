/*
 * Tests the worker pool, its timeline hook and the thread services around them. Small task types
 * report from the workers through atomics, semaphores or a locked vector, and the test thread
 * waits on these before it checks results. What run() returns settles ownership: true hands a heap
 * task to the pool for deletion, false leaves it with the test. Shutdown drops queued tasks, so
 * tests that need all their tasks to run wait for them first.
 */
#include "core/thread/UTL_pool.h"

#include "core/types/UTL_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(thread_pool, worker_count_follows_processors_or_option)
{
    struct row {
        int processors;
        const char* option;
        int expected;
    };
    // Without an option the count is the processors less one, held between 1 and 32: 8 gives 7, 1
    // gives 1, 64 gives 32. An option replaces the processor count but keeps the same limits, so
    // "40" gives 32 even on one processor, and text that is no number gives 1.
    const row rows[] = {
        {8, nullptr, 7},
        {1, nullptr, 1},
        {2, nullptr, 1},
        {64, nullptr, 32},
        {8, "3", 3},
        {8, "0", 1},
        {8, "-5", 1},
        {8, "abc", 1},
        {8, "", 1},
        {1, "40", 32},
        {8, "99999999999999999999", 32},
    };
    for (const row& r : rows)
        EXPECT_EQ(UTL_thread_pool::choose_worker_count(r.processors, r.option), r.expected)
            << r.processors << " " << (r.option ? r.option : "(none)");
}

// Kept outside the tasks because it is read after they are gone.
std::atomic<int> g_deleted{0};

struct counting_task : UTL_pool_task {
    std::atomic<int>* runs;
    std::atomic<int>* bad_index;
    int workers;
    counting_task(std::atomic<int>* r, std::atomic<int>* b, int w) : runs(r), bad_index(b), workers(w) {}
    ~counting_task() override { ++g_deleted; }
    bool run(int worker_index) override
    {
        // Worker indexes start at 1, so a pool of three may pass 1, 2 or 3.
        if (worker_index < 1 || worker_index > workers) ++*bad_index;
        ++*runs;
        return true;
    }
    const char* name() const override { return "counting_task"; }
};

// Blocks its worker until opened; tells when it has started.
struct gate_task : UTL_pool_task {
    // The worker releases started and the test releases open, so each side waits for the other
    // once.
    UTL_semaphore started{0};
    UTL_semaphore open{0};
    bool run(int) override
    {
        started.release();
        open.wait(-1);
        // The gate is a member of the fixture, so the pool must not delete it.
        return false;
    }
    const char* name() const override { return "gate"; }
};

struct order_task : UTL_pool_task {
    int id;
    std::vector<int>* order;
    std::mutex* lock;
    UTL_semaphore* done;
    order_task(int i, std::vector<int>* o, std::mutex* l, UTL_semaphore* d) : id(i), order(o), lock(l), done(d) {}
    bool run(int) override
    {
        {
            std::lock_guard g(*lock);
            order->push_back(id);
        }
        // Released after the id is stored, so a test that has waited on done finds the id in
        // order. Null when nobody waits for the task.
        if (done) done->release();
        return false;  // lives on the test's stack: the pool must not delete it
    }
    const char* name() const override { return "order_task"; }
};

TEST(thread_pool, runs_every_task_once_and_deletes_those_that_ask)
{
    g_deleted = 0;
    std::atomic<int> runs{0}, bad_index{0};
    constexpr int k_tasks = 2000;
    {
        UTL_thread_pool pool(3);
        ASSERT_EQ(pool.worker_count(), 3);
        std::vector<std::thread> producers;
        for (int p = 0; p < 4; ++p)
            producers.emplace_back([&] {
                // Four producers queue 500 tasks each, 2000 in all.
                for (int i = 0; i < k_tasks / 4; ++i) pool.queue_task(new counting_task(&runs, &bad_index, 3));
            });
        for (auto& t : producers) t.join();
        while (runs.load() < k_tasks) std::this_thread::yield();
        // A task counts its run before run() returns, and so before it is deleted. The deletions
        // are therefore checked only after the pool has shut down.
        pool.shutdown();
    }
    EXPECT_EQ(runs.load(), k_tasks);
    EXPECT_EQ(g_deleted.load(), k_tasks);
    EXPECT_EQ(bad_index.load(), 0);
}

// One worker, held inside a gate task, so the test controls what is queued behind it.
class blocked_worker : public testing::Test {
protected:
    void SetUp() override
    {
        pool.queue_task(&gate);
        // Once the gate has started, the single worker is busy and later tasks stay queued until
        // the gate opens.
        ASSERT_TRUE(gate.started.wait(-1));
    }
    void TearDown() override
    {
        gate.open.release();  // never leave the worker stuck, even after a failed assertion
        // Tests that have already shut the pool down make this a second call, which has to be
        // harmless.
        pool.shutdown();
    }
    order_task make(int id, UTL_semaphore* done) { return order_task(id, &order, &lock, done); }

    gate_task gate;
    std::vector<int> order;
    std::mutex lock;
    // Declared last and so destroyed first, while the gate, the order and the lock that its tasks
    // use still exist.
    UTL_thread_pool pool{1};
};

// A worker's name keeps its number within the system's 15 bytes.
TEST(thread_pool, workers_are_named_with_their_number)
{
    struct name_task : UTL_pool_task {
        std::string* seen;
        UTL_semaphore* done;
        name_task(std::string* s, UTL_semaphore* d) : seen(s), done(d) {}
        bool run(int) override
        {
            char buf[32] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            *seen = buf;
            done->release();
            return false;
        }
        const char* name() const override { return "name_task"; }
    };
    std::string seen;
    UTL_semaphore done{0};
    name_task task(&seen, &done);
    // Declared after the task, the string and the semaphore, so it is destroyed before them.
    UTL_thread_pool pool(1);
    pool.queue_task(&task);
    ASSERT_TRUE(done.wait(-1));
    pool.shutdown();
    EXPECT_EQ(seen, "pool worker 1");
}

TEST_F(blocked_worker, front_task_overtakes_earlier_back_tasks)
{
    UTL_semaphore done(0);
    order_task b1 = make(1, &done), b2 = make(2, &done), f = make(3, &done);
    pool.queue_task(&b1);
    pool.queue_task(&b2);
    pool.queue_task(&f, true);
    gate.open.release();
    // Each of the three tasks releases done once, so three waits mean that all have run.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(done.wait(-1));
    pool.shutdown();
    // Task 3 was queued last but at the front; 1 and 2 keep their own order behind it.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST_F(blocked_worker, shutdown_finishes_the_running_task_and_drops_queued_ones)
{
    order_task left1 = make(1, nullptr), left2 = make(2, nullptr);
    pool.queue_task(&left1);
    pool.queue_task(&left2);

    // Shutdown waits for the running gate task, and this thread is the one that opens the gate.
    // Calling it directly here would block for good.
    std::thread stopper([&] { pool.shutdown(); });
    // The end marker goes in front of the two queued tasks before the gate opens.
    while (pool.queued_tasks() < 3) std::this_thread::yield();
    // Three entries are the two tasks and the end marker. Opened any earlier, the gate could let
    // the worker run left1 before it met the marker.
    gate.open.release();
    stopper.join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(pool.worker_count(), 0);
}

std::mutex g_events_lock;
std::vector<std::string> g_events;

bool record_timeline(int kind, int sub_kind, const char* name, const void*)
{
    // The hook is called on worker threads, so the list needs a lock.
    std::lock_guard g(g_events_lock);
    g_events.push_back(std::to_string(kind) + "/" + std::to_string(sub_kind) + " " + name);
    return true;
}

struct hinted_task : UTL_pool_task {
    UTL_semaphore* done;
    explicit hinted_task(UTL_semaphore* d) : done(d) {}
    bool run(int) override
    {
        done->release();
        return true;
    }
    const char* name() const override { return "hinted"; }
    bool profiler_hint() const override { return true; }
};

TEST(thread_pool, timeline_hook_brackets_each_task)
{
    g_events.clear();
    UTL_set_pool_timeline_hook(&record_timeline);
    {
        UTL_thread_pool pool(1);
        UTL_semaphore done(0);
        pool.queue_task(new hinted_task(&done));
        ASSERT_TRUE(done.wait(-1));
    }  // the destructor shuts the pool down
    // Removed after the pool is gone, when no worker is left to call it.
    UTL_set_pool_timeline_hook(nullptr);
    // The second event follows run(), which is where done is released, so it may arrive after the
    // test's wait has ended. Reading the list after the pool's destructor makes both certain to be
    // there.
    EXPECT_EQ(g_events, (std::vector<std::string>{"2/6 hinted", "3/6 hinted"}));
}

struct main_thread_probe : UTL_pool_task {
    std::atomic<int>* on_main;
    UTL_semaphore* done;
    main_thread_probe(std::atomic<int>* m, UTL_semaphore* d) : on_main(m), done(d) {}
    bool run(int) override
    {
        if (MACIBM_is_main_thread()) ++*on_main;
        done->release();
        return true;
    }
    const char* name() const override { return "probe"; }
};

TEST(thread_services, start_run_and_shut_down_the_shell_pool)
{
    MACIBM_threads_init();
    ASSERT_TRUE(MACIBM_threads_running());
    EXPECT_TRUE(MACIBM_is_main_thread());
    g_command_line.parse_text("--num_workers=2");
    MACIBM_start_worker_pool();
    // The option has to be set when the pool starts; clearing it afterwards keeps it from later
    // tests.
    g_command_line.clear();
    UTL_thread_pool* pool = MACIBM_worker_pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->worker_count(), 2);

    std::atomic<int> on_main{0};
    UTL_semaphore done(0);
    for (int i = 0; i < 20; ++i) pool->queue_task(new main_thread_probe(&on_main, &done));
    // A probe updates on_main before it releases done, so the count is final after twenty waits.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(done.wait(-1));
    EXPECT_EQ(on_main.load(), 0);

    MACIBM_threads_shutdown();
    EXPECT_FALSE(MACIBM_threads_running());
    EXPECT_EQ(MACIBM_worker_pool(), nullptr);
}

struct spawn_probe {
    std::atomic<bool> started{false};
    UTL_semaphore finish{0};
};

std::uintptr_t spawned(void* p)
{
    auto* probe = static_cast<spawn_probe*>(p);
    probe->started = true;
    probe->finish.wait(-1);
    // An arbitrary value that the join must hand back.
    return 9;
}

// "--lock_main_thread" keeps the thread that starts the services on processor 0 and logs the
// mask it had before.
TEST(thread_services, lock_main_thread_pins_the_starting_thread_to_processor_0)
{
    talvor_test::log_capture log;
    g_command_line.parse_text("--lock_main_thread");
    cpu_set_t after;
    CPU_ZERO(&after);
    // Affinity belongs to a thread, so the services start on a throwaway one and the test's own
    // thread is not pinned. The mask is read on that same thread for the same reason.
    std::thread starter([&] {
        MACIBM_threads_init();
        pthread_getaffinity_np(pthread_self(), sizeof after, &after);
    });
    starter.join();
    g_command_line.clear();
    MACIBM_threads_shutdown();
    EXPECT_EQ(CPU_COUNT(&after), 1);
    EXPECT_TRUE(CPU_ISSET(0, &after));
    const std::string text = log.text();
    EXPECT_NE(text.find("Thread affinity was "), std::string::npos) << text;
    // The mask is logged as a number: processor 0 alone is bit 0, which is 1.
    EXPECT_NE(text.find(" is now 1.\n"), std::string::npos) << text;
}

TEST(thread_services, spawn_returns_once_the_thread_runs)
{
    spawn_probe probe;
    UTL_thread_handle h, copy;
    std::uint32_t id = 0;
    MACIBM_spawn_thread(&spawned, &probe, &h, &id, &copy, true);
    ASSERT_TRUE(h && copy);
    EXPECT_NE(id, 0u);
    // The handshake happens before the routine runs, so wait for the routine itself.
    while (!probe.started.load()) std::this_thread::yield();
    // The routine blocks on finish, so the release has to come before the join. The join in turn
    // has to end before probe leaves the stack.
    probe.finish.release();
    EXPECT_EQ(UTL_join_thread(copy), 9u);
}

}  // namespace
