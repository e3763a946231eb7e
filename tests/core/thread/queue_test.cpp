/*
 * Tests the bounded ring and the unbounded locked queue, first with single steps whose results are
 * exact, then under four producers and four consumers. Items are never dereferenced: each pointer
 * value encodes who pushed it and when. In the threaded tests consumers pass what they pop to a
 * shared delivery_check, whose verify() must run after all threads are joined.
 */
#include "core/thread/UTL_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Items are tagged pointers: producer in the high bits, sequence number in the low ones.
using item_t = void*;
// Adding one keeps the first item of producer 0 from being a null pointer: it becomes 1, and
// producer 1 with sequence 1 becomes 0x1000002. The sequence plus one must fit in 24 bits, which
// 20000 does.
item_t make_item(std::uintptr_t producer, std::uintptr_t seq)
{
    return reinterpret_cast<item_t>((producer << 24) | (seq + 1));
}
std::uintptr_t producer_of(item_t p) { return reinterpret_cast<std::uintptr_t>(p) >> 24; }
std::uintptr_t seq_of(item_t p) { return (reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFF) - 1; }

constexpr int k_producers = 4, k_consumers = 4, k_per_producer = 20000;
constexpr int k_total = k_producers * k_per_producer;

// Every item exactly once, and each consumer sees each producer's items in push order.
struct delivery_check {
    // The trailing parentheses start all the counters at zero.
    std::unique_ptr<std::atomic<int>[]> seen { new std::atomic<int>[ k_total ]() };
    std::atomic<int> consumed{0};
    std::atomic<int> order_errors{0};

    struct consumer_state {
        std::uintptr_t last[k_producers];
        // All bits set means that nothing from this producer has been seen yet, as no real
        // sequence number gets that high.
        consumer_state() { std::fill(std::begin(last), std::end(last), ~std::uintptr_t(0)); }
    };
    void take(consumer_state& c, item_t item)
    {
        const std::uintptr_t p = producer_of(item), s = seq_of(item);
        // Both values index arrays below, so a damaged item has to be stopped here.
        ASSERT_LT(p, std::uintptr_t(k_producers));
        ASSERT_LT(s, std::uintptr_t(k_per_producer));
        // Gaps are fine, since other consumers take the items between; only a repeat or a step
        // back is an error.
        if (c.last[p] != ~std::uintptr_t(0) && s <= c.last[p]) ++order_errors;
        c.last[p] = s;
        // Each producer owns a block of 20000 counters: item 5 of producer 2 is counted at 40005.
        seen[p * k_per_producer + s].fetch_add(1);
        ++consumed;
    }
    void verify()
    {
        EXPECT_EQ(consumed.load(), k_total);
        EXPECT_EQ(order_errors.load(), 0);
        int wrong = 0;
        for (int i = 0; i < k_total; ++i) wrong += seen[i].load() != 1;
        EXPECT_EQ(wrong, 0) << "items lost or duplicated";
    }
};

TEST(fifo, single_slot_refuses_second_push_until_popped)
{
    UTL_fifo<item_t> q(1);
    item_t out = nullptr;
    EXPECT_FALSE(q.pop(0, out));
    ASSERT_TRUE(q.push(make_item(0, 1), 0));
    EXPECT_FALSE(q.push(make_item(0, 2), 0));
    // A refusal after waiting must leave the queue as it was, just like the immediate one above.
    EXPECT_FALSE(q.push(make_item(0, 2), 20));
    ASSERT_TRUE(q.pop(0, out));
    EXPECT_EQ(out, make_item(0, 1));
    ASSERT_TRUE(q.push(make_item(0, 2), 0));
    ASSERT_TRUE(q.pop(-1, out));
    EXPECT_EQ(out, make_item(0, 2));
    EXPECT_FALSE(q.pop(20, out));
}

TEST(fifo, indexes_wrap_and_keep_order_across_refills)
{
    UTL_fifo<item_t> q(32);
    std::uintptr_t next_in = 0, next_out = 0;
    // A short round in between moves the wrap to the middle of the ring.
    for (int fill : {32, 20, 32, 32}) {
        for (int i = 0; i < fill; ++i) ASSERT_TRUE(q.push(make_item(0, next_in++), 0));
        if (fill == 32) {
            // The refused item must not turn up later; 999 would break the sequence checked while
            // draining.
            EXPECT_FALSE(q.push(make_item(0, 999), 0));
        }
        item_t out;
        while (q.pop(0, out)) EXPECT_EQ(seq_of(out), next_out++);
    }
    EXPECT_EQ(next_out, next_in);
}

TEST(fifo, producer_blocked_on_full_ring_resumes_after_pop)
{
    UTL_fifo<item_t> q(2);
    ASSERT_TRUE(q.push(make_item(0, 0), 0));
    ASSERT_TRUE(q.push(make_item(0, 1), 0));
    // The ring already holds two items, so this push can succeed only once the pop below has made
    // room.
    std::thread producer([&] { EXPECT_TRUE(q.push(make_item(0, 2), -1)); });
    item_t out;
    ASSERT_TRUE(q.pop(-1, out));
    producer.join();
    for (std::uintptr_t want = 1; want <= 2; ++want) {
        ASSERT_TRUE(q.pop(0, out));
        EXPECT_EQ(seq_of(out), want);
    }
}

TEST(fifo, many_producers_and_consumers_with_timeouts_lose_and_duplicate_nothing)
{
    UTL_fifo<item_t> q(8);  // small ring: producers block often
    delivery_check check;
    std::vector<std::thread> threads;
    for (int p = 0; p < k_producers; ++p) {
        threads.emplace_back([&, p] {
            for (int s = 0; s < k_per_producer; ++s) {
                // Mixes no wait, a short wait and an unlimited one. Producer 0 uses 0, 1, -1, 1
                // for its first four items and then repeats. A push that times out is tried again
                // with the same item, so nothing is skipped.
                const int timeout = (s + p) % 4 == 0 ? 0 : (s % 2 ? 1 : -1);
                while (!q.push(make_item(p, s), timeout)) {
                }
            }
        });
    }
    for (int c = 0; c < k_consumers; ++c) {
        threads.emplace_back([&, c] {
            delivery_check::consumer_state state;
            // Consumers share one total because how many items each will get is not known
            // beforehand.
            for (int n = 0; check.consumed.load() < k_total; ++n) {
                item_t out;
                // No unlimited wait here: a consumer blocked on an empty ring after the last item
                // would never look at the total again.
                if (q.pop((n + c) % 3 == 0 ? 0 : 1, out)) check.take(state, out);
            }
        });
    }
    for (auto& t : threads) t.join();
    check.verify();
    item_t extra;
    EXPECT_FALSE(q.pop(0, extra));
}

TEST(locked_queue, pop_times_out_on_empty_and_wakes_on_push)
{
    UTL_locked_queue<item_t> q;
    item_t out = nullptr;
    EXPECT_FALSE(q.pop(0, out));
    EXPECT_FALSE(q.try_pop(out));
    EXPECT_FALSE(q.pop(20, out));

    std::thread consumer([&] {
        item_t got = nullptr;
        EXPECT_TRUE(q.pop(-1, got));
        EXPECT_EQ(got, make_item(1, 1));
    });
    q.push(make_item(1, 1));
    consumer.join();
    EXPECT_EQ(q.size(), 0u);
}

TEST(locked_queue, front_pushes_overtake_queued_items)
{
    UTL_locked_queue<item_t> q;
    q.push(make_item(0, 1));
    q.push(make_item(0, 2));
    q.push_front(make_item(0, 0));
    // Puts in two null items. Null is an ordinary value for the queue, so pop's return value, not
    // the item, tells whether something was taken.
    q.push_front(nullptr, 2);
    std::vector<item_t> order;
    item_t out;
    while (q.pop(0, out)) order.push_back(out);
    // The latest front push comes out first, while the items pushed at the back keep their order.
    EXPECT_EQ(order, (std::vector<item_t>{nullptr, nullptr, make_item(0, 0), make_item(0, 1), make_item(0, 2)}));
}

TEST(locked_queue, many_producers_and_consumers_with_timeouts_lose_and_duplicate_nothing)
{
    UTL_locked_queue<item_t> q;
    delivery_check check;
    std::vector<std::thread> threads;
    for (int p = 0; p < k_producers; ++p) {
        threads.emplace_back([&, p] {
            // Unlike the ring's push, this one takes no timeout and needs no retry loop.
            for (int s = 0; s < k_per_producer; ++s) q.push(make_item(p, s));
        });
    }
    for (int c = 0; c < k_consumers; ++c) {
        threads.emplace_back([&, c] {
            delivery_check::consumer_state state;
            for (int n = 0; check.consumed.load() < k_total; ++n) {
                item_t out;
                // Mixes the two ways of taking an item; both return without one when the queue
                // stays empty, so the total is checked again.
                const bool got = (n + c) % 3 == 0 ? q.try_pop(out) : q.pop(1, out);
                if (got) check.take(state, out);
            }
        });
    }
    for (auto& t : threads) t.join();
    check.verify();
    EXPECT_EQ(q.size(), 0u);
}

}  // namespace
