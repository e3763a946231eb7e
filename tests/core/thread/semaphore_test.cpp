/*
 * Drives UTL_semaphore through immediate, timed and endless waits, first on one thread and then
 * with releases racing against time-outs. A wait that times out has already lowered the count and
 * must raise it again. The tests therefore compare successful waits plus the remaining count with
 * the number of releases. A testing hook places one release exactly at the moment of a time-out,
 * which the threaded tests can hit only by chance.
 */
#include "core/thread/UTL_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(semaphore, try_wait_takes_only_available_units)
{
    struct row {
        int initial, releases, expected_takes;
    };
    // The last row starts at 1, three releases make it 4, four tries succeed and the fifth fails.
    // That failed try must leave the count at 0, not at -1.
    for (const row& r : {row{0, 0, 0}, row{0, 1, 1}, row{2, 0, 2}, row{1, 3, 4}}) {
        UTL_semaphore sem(r.initial, "test");
        for (int i = 0; i < r.releases; ++i) sem.release();
        int taken = 0;
        while (sem.wait(0)) ++taken;
        EXPECT_EQ(taken, r.expected_takes) << r.initial << " + " << r.releases;
        EXPECT_EQ(sem.count(), 0);
    }
}

TEST(semaphore, timed_wait_on_empty_times_out_and_gives_the_unit_back)
{
    UTL_semaphore sem(0);
    EXPECT_FALSE(sem.wait(30));
    EXPECT_EQ(sem.count(), 0);
    // The given-back unit must not swallow the next release.
    sem.release();
    EXPECT_TRUE(sem.wait(0));
}

void release_once(UTL_semaphore* sem)
{
    // Clears the hook before releasing, so a later time-out does not add a second unit.
    UTL_semaphore::set_timeout_hook_for_testing(nullptr);
    sem->release();
}

TEST(semaphore, release_landing_as_the_wait_times_out_is_taken)
{
    UTL_semaphore sem(0);
    UTL_semaphore::set_timeout_hook_for_testing(&release_once);
    // The release found this waiter still counted and signalled for it: the wait must take that
    // signal, or it would stay behind for an unrelated later waiter.
    EXPECT_TRUE(sem.wait(5));
    UTL_semaphore::set_timeout_hook_for_testing(nullptr);
    EXPECT_EQ(sem.count(), 0);
    // A signal left over from the first wait would make this one succeed.
    EXPECT_FALSE(sem.wait(5));
    EXPECT_EQ(sem.count(), 0);
    sem.release();
    EXPECT_TRUE(sem.wait(0));
}

TEST(semaphore, two_blocked_waiters_are_both_woken)
{
    UTL_semaphore sem(0);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (sem.wait(-1)) ++woken;
        });
    while (sem.count() != -2) std::this_thread::yield();
    sem.release();
    sem.release();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(sem.count(), 0);
}

// Time-outs racing with releases: every release is either taken exactly once or still counted.
TEST(semaphore, timeouts_racing_releases_lose_and_duplicate_nothing)
{
    UTL_semaphore sem(0);
    constexpr int k_releases = 4000;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread waiter([&] {
        while (!done.load()) {
            if (sem.wait(1)) ++taken;
        }
    });
    std::thread releaser([&] {
        std::minstd_rand rng(7);
        for (int i = 0; i < k_releases; ++i) {
            // Delays of 0 to 1999 steps move the release around the waiter's 1 ms time-out. The
            // signal fence keeps the compiler from removing the empty loop.
            for (int spin = static_cast<int>(rng() % 2000); spin > 0; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            if (rng() % 8 == 0) std::this_thread::yield();
            sem.release();
        }
    });
    releaser.join();
    // Set after the releaser has ended, so the waiter may quit with units untaken. They are still
    // in the count: 3990 taken must leave 10.
    done.store(true);
    waiter.join();
    EXPECT_GE(sem.count(), 0);
    EXPECT_EQ(taken.load() + sem.count(), k_releases);
}

TEST(semaphore, many_releasers_and_takers_with_timeouts_balance)
{
    UTL_semaphore sem(0);
    constexpr int k_threads = 4, k_per_thread = 20000, k_total = k_threads * k_per_thread;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < k_threads; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < k_per_thread; ++n) sem.release();
        });
        threads.emplace_back([&, i] {
            // Tries and short time-outs, so that given-back units race with releases.
            for (int n = 0; taken.load() < k_total; ++n) {
                const int timeout = (n + i) % 3 == 0 ? 0 : 1;
                if (sem.wait(timeout)) ++taken;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), k_total);
    EXPECT_EQ(sem.count(), 0);
}

}  // namespace
