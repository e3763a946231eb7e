/*
 * Tests how allocation behaves when memory runs out, using an allocator that fails a set number of
 * times. A reserve is put aside first; a failing UTL_malloc or the new handler gives it up so that
 * a retry can succeed. The fixture swaps the allocator in and restores the global state after each
 * test.
 */
#include "core/types/UTL_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
int s_failures_left = 0;
int s_attempts = 0;

// Fails the next s_failures_left attempts, then allocates.
void* flaky_allocator(std::size_t size)
{
    ++s_attempts;
    if (s_failures_left > 0) {
        --s_failures_left;
        return nullptr;
    }
    return std::malloc(size);
}

class memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_reset_memory_for_testing();
        s_attempts = 0;
        m_previous = UTL_set_allocator_for_testing(&flaky_allocator);
    }
    void TearDown() override
    {
        UTL_set_allocator_for_testing(m_previous);
        UTL_reset_memory_for_testing();
        // UTL_reserve_memory installs UTL_new_handler for the whole process, so it is removed here
        // before other tests run.
        std::set_new_handler(nullptr);
    }
    UTL_allocator_fn m_previous = nullptr;
};
}  // namespace

TEST_F(memory, malloc_survives_one_failure_by_releasing_the_reserve)
{
    struct case_t {
        int failures;
        bool gets_block;
        int attempts;
    };
    // With one failure, the reserve is released and the second attempt succeeds, yet the
    // out-of-memory state stays set. With two, there is no third attempt and the result is null.
    for (const case_t c : {case_t{0, true, 1}, case_t{1, true, 2}, case_t{2, false, 2}}) {
        UTL_reset_memory_for_testing();
        UTL_reserve_memory();
        // Cleared after the reserve is made, so the count covers UTL_malloc alone.
        s_attempts = 0;
        s_failures_left = c.failures;
        void* p = UTL_malloc(1000);
        EXPECT_EQ(p != nullptr, c.gets_block) << c.failures;
        EXPECT_EQ(s_attempts, c.attempts) << c.failures;
        EXPECT_EQ(UTL_is_out_of_memory(), c.failures > 0) << c.failures;
        EXPECT_EQ(UTL_has_memory_reserve(), c.failures == 0) << c.failures;
        std::free(p);
    }
}

TEST_F(memory, try_malloc_makes_one_attempt)
{
    UTL_reserve_memory();
    s_failures_left = 1;
    EXPECT_EQ(UTL_try_malloc(64), nullptr);
    EXPECT_EQ(s_attempts, 1);
    EXPECT_TRUE(UTL_is_out_of_memory());
    EXPECT_TRUE(UTL_has_memory_reserve()) << "a single attempt does not touch the reserve";
    void* p = UTL_try_malloc(0);
    EXPECT_NE(p, nullptr) << "zero bytes is no failure";
    std::free(p);
}

TEST_F(memory, out_of_memory_releases_the_reserve_once)
{
    UTL_reserve_memory();
    EXPECT_FALSE(UTL_is_out_of_memory());
    UTL_out_of_memory();
    EXPECT_TRUE(UTL_is_out_of_memory());
    EXPECT_FALSE(UTL_has_memory_reserve());
    // The reserve is already gone, so this call and the next must cope with having nothing to
    // release.
    UTL_out_of_memory();
    UTL_release_memory_reserve();
    EXPECT_TRUE(UTL_is_out_of_memory());
}

TEST_F(memory, new_handler_gives_back_the_reserve_then_throws_bad_allocation)
{
    UTL_reserve_memory();
    EXPECT_EQ(std::get_new_handler(), &UTL_new_handler);
    // Returning tells operator new to try again, which makes sense while there was a reserve to
    // give back. The second call has none and must throw, or operator new would repeat forever.
    EXPECT_NO_THROW(UTL_new_handler());
    EXPECT_TRUE(UTL_is_out_of_memory());
    try {
        UTL_new_handler();
        FAIL() << "no exception without a reserve";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}
