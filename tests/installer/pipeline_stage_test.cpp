#include "tests/support/test_support.h"
#include "app/Installer-f/ins_tasks/UTL_fifo_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

struct item {
    int value = 0;
};

using item_queue = UTL_fifo<item*>;

// Doubles each value; optionally returns a penalty; counts worker_finished calls.
class doubler : public UTL_fifo_processor<item*, item*> {
public:
    doubler(item_queue* in, item_queue* out, int workers, float penalty = 0.0f, const char* name = "Doubler",
            std::atomic<int>* finished = nullptr)
        : UTL_fifo_processor(name, in, out), m_penalty(penalty), m_finished(finished)
    {
        start_workers(workers);
    }
    ~doubler() { stop_workers(); }

private:
    float process(item*& in, item*& out) override
    {
        out = new item{in->value * 2};
        delete in;
        return m_penalty;
    }
    void worker_finished() override
    {
        if (m_finished) ++*m_finished;
    }

    float m_penalty;
    std::atomic<int>* m_finished;
};

std::chrono::steady_clock::duration elapsed_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start;
}

// Pops with a generous bound; null when nothing came.
item* pop_within(item_queue& q, int ms)
{
    item* it = nullptr;
    return q.pop(ms, it) ? it : nullptr;
}

TEST(pipeline_stage, chained_stages_pass_every_record_exactly_once)
{
    item_queue a(16), b(4), c(16);  // a small middle queue makes the first stage block on output
    std::multiset<int> got;
    {
        doubler first(&a, &b, 2);
        doubler second(&b, &c, 3);
        constexpr int count = 1000;
        std::thread feeder([&] {
            for (int i = 0; i < count; ++i) a.push(new item{i}, -1);
        });
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<item> out(pop_within(c, 10000));
            ASSERT_TRUE(out);
            got.insert(out->value);
        }
        feeder.join();
        // Upstream first, and only when everything issued has come back.
    }
    std::multiset<int> want;
    for (int i = 0; i < 1000; ++i) want.insert(i * 4);
    EXPECT_EQ(got, want);
    item* rest = nullptr;
    EXPECT_FALSE(a.pop(0, rest) || b.pop(0, rest) || c.pop(0, rest)) << "end markers or records left behind";
}

TEST(pipeline_stage, one_worker_sits_out_a_penalty_while_the_other_drains)
{
    item_queue in(64), out(64);
    constexpr int count = 40;
    const auto start = std::chrono::steady_clock::now();
    {
        doubler stage(&in, &out, 2, static_cast<float>(talvor_test::k_never.count()));
        for (int i = 0; i < count; ++i) in.push(new item{i}, -1);
        // If both workers paused, output would stall for the whole penalty after the first two
        // records; the bounds are far from it and far from what load adds.
        constexpr int k_prompt_ms = static_cast<int>(talvor_test::k_prompt_limit.count() * 1000);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<item> it(pop_within(out, k_prompt_ms));
            ASSERT_TRUE(it) << "record " << i << " stalled";
        }
        // The destructor wakes the worker in the box instead of waiting out its penalty.
    }
    EXPECT_LT(elapsed_since(start), talvor_test::k_prompt_limit);
}

TEST(pipeline_stage, destruction_wakes_a_worker_in_a_long_penalty)
{
    // Tear down at every moment of the worker's way into the box: before it takes the seat,
    // while it sits, and right after popping its output.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 30; ++round) {
        item_queue in(4), out(4);
        {
            doubler stage(&in, &out, 1, static_cast<float>(talvor_test::k_never.count()));
            in.push(new item{round}, -1);
            std::unique_ptr<item> it(pop_within(out, 10000));
            ASSERT_TRUE(it);
            if (round % 3 == 1)
                while (!stage.in_penalty_box()) std::this_thread::yield();
            if (round % 3 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_LT(elapsed_since(start), talvor_test::k_prompt_limit);
}

TEST(pipeline_stage, stages_sharing_an_input_queue_stop_together)
{
    item_queue in(16), out(64);
    std::atomic<int> finished{0};
    auto a = std::make_unique<doubler>(&in, &out, 2, 0.0f, "A", &finished);
    auto b = std::make_unique<doubler>(&in, &out, 1, 0.0f, "B", &finished);
    auto c = std::make_unique<doubler>(&in, &out, 2, 0.0f, "C", &finished);
    for (int i = 0; i < 10; ++i) in.push(new item{i}, -1);
    for (int i = 0; i < 10; ++i) delete pop_within(out, 10000);
    a->finish_input();
    b->finish_input();
    c->finish_input();
    a.reset();  // must not queue more end markers: its own are already queued
    b.reset();
    c.reset();
    // Each worker ran the stage's own worker_finished, not the base one.
    EXPECT_EQ(finished.load(), 5);
    item* left = nullptr;
    EXPECT_FALSE(in.pop(0, left)) << "an end marker was queued twice";
}

TEST(pipeline_stage, time_shares_of_an_idle_stage_are_mostly_waiting_for_input)
{
    item_queue in(4), out(4);
    talvor_test::log_capture log;
    {
        doubler stage(&in, &out, 2, 0.0f, "Idle stage");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    {
        doubler at_once(&in, &out, 1, 0.0f, "At once");
    }
    const std::string text = log.text();
    float wait_in = -1, work = -1, wait_out = -1;
    const auto pos = text.find("Idle stage: ");
    ASSERT_NE(pos, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + pos, "Idle stage: %f%% wait input, %f%% work, %f%% wait output.", &wait_in,
                          &work, &wait_out),
              3)
        << text;
    EXPECT_GT(wait_in, 95.0f);
    EXPECT_LT(work + wait_out, 5.0f);
    EXPECT_NE(text.find("At once: "), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

TEST(pipeline_stage, worker_count_is_clamped_to_one_to_eight)
{
    EXPECT_EQ(INS_clamped_worker_count(16), 8);
    EXPECT_EQ(INS_clamped_worker_count(0), 1);
    EXPECT_EQ(INS_clamped_worker_count(-3), 1);
    EXPECT_EQ(INS_clamped_worker_count(3), 3);
}

}  // namespace
