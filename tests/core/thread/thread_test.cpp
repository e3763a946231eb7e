/*
 * Checks the thread layer (handles, ids, exit codes, names and per-thread slots) along with the
 * clock, the scope timer and the random range helper. Thread functions take one pointer and return
 * an integer, so a test passes its input through the pointer and reads the result from
 * UTL_join_thread. Joining also makes it valid to read what the thread wrote into the test's local
 * variables. The scope timer is tested mainly with a hand-driven clock, so its threshold can be
 * checked to the microsecond.
 */
#include "core/thread/UTL_thread.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

std::uintptr_t return_parameter(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(thread, join_returns_the_exit_code_and_ids_are_distinct)
{
    UTL_thread_handle a, a_copy, b;
    std::uint32_t id_a = 0, id_b = 0;
    UTL_create_thread(&return_parameter, reinterpret_cast<void*>(42), &a, &id_a, &a_copy);
    UTL_create_thread(&return_parameter, reinterpret_cast<void*>(7), &b, &id_b, nullptr);
    ASSERT_TRUE(a && a_copy && b);
    EXPECT_NE(id_a, 0u);
    EXPECT_NE(id_a, id_b);
    EXPECT_NE(id_a, UTL_current_thread_id());
    // Joins through the second handle, which must yield the same exit code as the first would and
    // is empty afterwards.
    EXPECT_EQ(UTL_join_thread(a_copy), 42u);
    EXPECT_EQ(UTL_join_thread(b), 7u);
    EXPECT_FALSE(a_copy);
}

std::uintptr_t report_own_id(void* out)
{
    *static_cast<std::uint32_t*>(out) = UTL_current_thread_id();
    return 0;
}

TEST(thread, a_thread_sees_the_id_its_creator_was_given)
{
    std::uint32_t seen = 0, given = 0;
    UTL_thread_handle h;
    UTL_create_thread(&report_own_id, &seen, &h, &given, nullptr);
    // The thread writes into a local of this test, so the join must come before the read and
    // before the test returns.
    UTL_join_thread(h);
    EXPECT_EQ(seen, given);
}

// Has no return statement and relies on UTL_exit_thread not coming back. The 5 takes the place of
// a return value.
std::uintptr_t exit_early(void*) { UTL_exit_thread(5); }

TEST(thread, exit_thread_ends_with_its_code)
{
    UTL_thread_handle h;
    UTL_create_thread(&exit_early, nullptr, &h, nullptr, nullptr);
    EXPECT_EQ(UTL_join_thread(h), 5u);
}

struct name_case {
    const char* given;
    const char* expected;
};

// Runs on the new thread, names it and reads the name back through pthread. The match is reported
// as exit code 1 and checked by the creator.
std::uintptr_t name_self(void* c)
{
    const name_case& n = *static_cast<const name_case*>(c);
    UTL_set_thread_name(n.given);
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return std::string(buf) == n.expected ? 1 : 0;
}

TEST(thread, long_names_are_cut_to_fifteen_bytes)
{
    // "\xc3\xa9" is one two-byte character; the second case would split it at byte 15.
    const name_case cases[] = {{"Thread pool worker (12)", "Thread pool wor"},
                               {"Main Thread", "Main Thread"},
                               {"Worker d\xc3\xa9j\xc3\xa0 vu ok", "Worker d\xc3\xa9j\xc3\xa0 v"},
                               {"Worker abcdefg\xc3\xa9", "Worker abcdefg"}};
    // Linux holds 15 bytes of name plus the terminator. The last name has 14 plain bytes before
    // its two-byte character, so keeping byte 15 would leave half a character, and the cut falls
    // at 14.
    for (const name_case& c : cases) {
        UTL_thread_handle h;
        UTL_create_thread(&name_self, const_cast<name_case*>(&c), &h, nullptr, nullptr);
        EXPECT_EQ(UTL_join_thread(h), 1u) << c.given;
    }
}

TEST(thread, tls_slots_hold_one_value_per_thread)
{
    const UTL_tls_index slot = UTL_tls_allocate();
    int mine = 1, theirs = 2;
    UTL_tls_set(slot, &mine);
    std::thread other([&] {
        // The creator has already stored its pointer, yet a new thread must start with null in the
        // same slot.
        EXPECT_EQ(UTL_tls_get(slot), nullptr);
        UTL_tls_set(slot, &theirs);
        EXPECT_EQ(UTL_tls_get(slot), &theirs);
    });
    other.join();
    EXPECT_EQ(UTL_tls_get(slot), &mine);
}

TEST(clock, usec_now_is_monotonic_and_follows_sleep)
{
    // Microseconds: never less than the sleep, never more than the standard clock saw around it
    // (however long a loaded machine took).
    const auto outer_start = std::chrono::steady_clock::now();
    // Both readings lie inside the outer pair, so their difference cannot really exceed the outer
    // span.
    const std::uint64_t t0 = UTL_usec_now();
    UTL_sleep_ms(20);
    UTL_sleep_ms(0);
    UTL_sleep_ms(-5);
    const std::uint64_t t1 = UTL_usec_now();
    const auto outer = std::chrono::steady_clock::now() - outer_start;
    EXPECT_GE(t1 - t0, 20000u);
    // The extra 1 covers rounding down: stamps of 10.9 and 11.0 usec read as 10 and 11, a
    // difference of 1, while the outer span may be cut to 0.
    EXPECT_LE(t1 - t0,
              static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(outer).count()) + 1);
}

// A clock that moves only when the scope says so.
std::uint64_t s_scope_usec = 0;
std::uint64_t scope_clock() { return s_scope_usec; }

TEST(clock, scope_timer_reports_only_slow_scopes)
{
    testing::internal::CaptureStdout();
    {
        UTL_scope_timer at_threshold("fast_scope", 500, &scope_clock);
        // Exactly at the limit of 500 nothing is printed, while 501 below is reported. The timer
        // reports when its scope closes, so each one needs its own braces before the output is
        // read.
        s_scope_usec += 500;
    }
    {
        UTL_scope_timer over("over_scope", 500, &scope_clock);
        s_scope_usec += 501;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "over_scope: 501 usec\n");
    // The real clock by default: a sleep always takes at least its time.
    testing::internal::CaptureStdout();
    {
        UTL_scope_timer slow("slow_scope", 500);
        UTL_sleep_ms(2);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("fast_scope"), std::string::npos);
    // A search from the end limited to position 0 is a prefix test. It must stop the test on
    // failure, since std::stoi below would throw on other text.
    ASSERT_EQ(out.rfind("slow_scope: ", 0), 0u) << out;
    EXPECT_GE(std::stoi(out.substr(std::strlen("slow_scope: "))), 2000);
    EXPECT_EQ(out.substr(out.size() - 6), " usec\n");
}

TEST(int_rand_range, stays_within_bounds)
{
    EXPECT_EQ(int_rand_range(7, 7), 7);
    std::set<int> seen;
    // With even draws, the chance that 200 of them miss one of the two values is about 1 in 2^199.
    for (int i = 0; i < 200; ++i) seen.insert(int_rand_range(0, 1));
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
    for (int i = 0; i < 200; ++i) {
        // The span is 2^32 - 1. Every int lies within these bounds, so there is nothing to compare
        // and the call just has to return.
        const int wide = int_rand_range(INT_MIN, INT_MAX);  // the span does not fit an int
        (void)wide;
        const int neg = int_rand_range(-3, -1);
        EXPECT_TRUE(neg >= -3 && neg <= -1);
    }
}

TEST(int_rand_range, reversed_bounds_are_fatal)
{
    talvor_test::alert_recorder alerts;
    // The recorder takes the alert, so the call goes on and returns the lower argument, 2.
    EXPECT_EQ(int_rand_range(2, 1), 2);
    const auto got = alerts.alerts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 5);
    EXPECT_EQ(got[0].lines[0], "int rand range negative!");
    EXPECT_EQ(got[0].lines[1], "lo=2 hi=1");
}

}  // namespace
