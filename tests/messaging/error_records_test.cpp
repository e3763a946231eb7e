/*
 * Posts error records from the main thread, from workers and from a thread that throws, then
 * checks which of two queues each one lands in. Kinds 1 to 3 go to the error queue and 4 and 5 to
 * the fatal queue. The fixture creates the thread support and the queues around each test, and
 * tests empty a queue by popping records they then own. The last test does without the fixture and
 * runs in a child process, since it expects that process to end.
 */
#include "messaging/UTL_messages.h"
#include "core/thread/UTL_pool.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Returns the kinds in the order they were popped and leaves the queue empty. A popped record
// belongs to the caller, hence the delete.
std::vector<int> drain_kinds(UTL_locked_queue<exce_class*>* queue)
{
    std::vector<int> kinds;
    exce_class* record = nullptr;
    while (queue->try_pop(record)) {
        kinds.push_back(record->m_kind);
        delete record;
    }
    return kinds;
}

class error_records : public testing::Test {
protected:
    void SetUp() override
    {
        MACIBM_threads_init();
        UTL_error_queues_create();
    }
    void TearDown() override
    {
        MACIBM_threads_shutdown();
        // Also runs after the test that has already destroyed the queues, so a second call has to
        // be accepted.
        UTL_error_queues_destroy();
    }
};

TEST_F(error_records, reports_go_to_the_queue_of_their_kind)
{
    // -1, 0 and 6 lie just outside the accepted range of 1 to 5; they are refused and must show up
    // in neither queue below.
    for (int kind : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        const bool queued = MACIBM_post_thread_error(exce_class("m", "e", "f", "h", "file.cpp", 10, kind));
        EXPECT_EQ(queued, kind >= 1 && kind <= 5) << kind;
    }
    EXPECT_EQ(drain_kinds(MACIBM_error_queue()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drain_kinds(MACIBM_fatal_queue()), (std::vector<int>{4, 5}));
}

TEST_F(error_records, queued_record_is_an_independent_copy)
{
    {
        exce_class original("message", "expr", "func", "hint", "src/a.cpp", 42, 2);
        MACIBM_post_thread_error(original);
        original.m_message = "changed";
    }
    exce_class* record = nullptr;
    ASSERT_TRUE(MACIBM_error_queue()->try_pop(record));
    std::unique_ptr<exce_class> owned(record);
    EXPECT_EQ(owned->m_message, "message");
    EXPECT_EQ(owned->m_hint, "hint");
    EXPECT_STREQ(owned->m_source_file, "src/a.cpp");
    EXPECT_EQ(owned->m_line, 42);
}

TEST_F(error_records, shutdown_frees_records_left_in_the_queues)
{
    // Measured as a difference, so records alive elsewhere do not matter. The temporaries passed
    // below die with their statements, which leaves just the queued copies to count.
    const std::int64_t before = exce_class::live_count();
    MACIBM_post_thread_error(exce_class("a", "", "", "", "f", 1, 1));
    MACIBM_post_thread_error(exce_class("b", "", "", "", "f", 2, 4));
    EXPECT_EQ(exce_class::live_count(), before + 2) << "one copy in each queue";
    UTL_error_queues_destroy();
    EXPECT_EQ(MACIBM_error_queue(), nullptr);
    EXPECT_EQ(MACIBM_fatal_queue(), nullptr);
    EXPECT_EQ(exce_class::live_count(), before) << "shutdown frees what was left in the queues";
}

TEST_F(error_records, worker_alerts_are_queued_and_fatal_ones_left_to_the_reporter)
{
    EXPECT_FALSE(MACIBM_route_thread_alert("main", "", "", "", 1, "f", 1)) << "the main thread reports itself";
    std::vector<bool> handled;
    std::thread worker([&] {
        for (int kind : {0, 1, 3, 4, 5})
            handled.push_back(MACIBM_route_thread_alert("l1", "l2", "l3", "l4", kind, "w.cpp", 7));
    });
    worker.join();
    // The result and the queueing are separate: kind 0 counts as handled but is queued nowhere,
    // while 4 and 5 are queued and still return false.
    EXPECT_EQ(handled, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(drain_kinds(MACIBM_error_queue()), (std::vector<int>{1, 3}));
    EXPECT_EQ(drain_kinds(MACIBM_fatal_queue()), (std::vector<int>{4, 5}));
}

std::uintptr_t throw_report(void*) { throw exce_class("thrown", "", "", "", "t.cpp", 3, 2); }

TEST_F(error_records, report_thrown_by_a_spawned_thread_reaches_the_error_queue)
{
    UTL_thread_handle h, copy;
    std::uint32_t id = 0;
    MACIBM_spawn_thread(&throw_report, nullptr, &h, &id, &copy, false);
    // Joining first ensures the record is queued before the drain. The exit code is 0 although the
    // function threw.
    EXPECT_EQ(UTL_join_thread(copy), 0u);
    EXPECT_EQ(drain_kinds(MACIBM_error_queue()), (std::vector<int>{2}));
}

struct failing_assert_task : UTL_pool_task {
    bool run(int) override
    {
        rel_assert(1 + 1 == 3);
        return true;
    }
    const char* name() const override { return "failing_assert"; }
};

// Without a reporter of its own installed, a fatal assertion on a worker ends the whole process.
TEST(worker_fatal_assert, ends_the_process_with_a_failure_code)
{
    // The threadsafe style runs the binary afresh for the child, which suits a body that starts
    // threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the worker did not end the process, the wait would run out and the exit with 0 would fail
    // the expected code 1.
    EXPECT_EXIT(
        {
            UTL_thread_pool pool(1);
            pool.queue_task(new failing_assert_task);
            UTL_semaphore never(0);
            never.wait(20000);  // the worker ends the process long before
            std::exit(0);
        },
        testing::ExitedWithCode(1), "1 \\+ 1 == 3");
}

}  // namespace
