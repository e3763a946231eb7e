/*
 * Creates and destroys members around calls to UTL_notify_all and checks who was reached. Members
 * are found without being registered by the tests, newest first, and drop out when destroyed, even
 * in the middle of a pass.
 */
#include "messaging/UTL_notifiable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct member : UTL_notifiable {
    int id;
    std::vector<int>* log;
    std::function<void()> on_notify;
    member(int i, std::vector<int>* l) : id(i), log(l) {}
    void notify(std::uint32_t code, std::uint32_t sub_code, std::int64_t value) override
    {
        // Logs only when all three arguments arrive intact, so a mixed-up one shows as a missing
        // id.
        if (code == 2 && sub_code == 9 && value == 0) log->push_back(id);
        if (on_notify) on_notify();
    }
};

TEST(notifiable, all_live_members_are_notified_newest_first)
{
    std::vector<int> log;
    UTL_notify_all(2, 9, 0);  // no members: nothing happens
    auto a = std::make_unique<member>(1, &log);
    auto b = std::make_unique<member>(2, &log);
    auto c = std::make_unique<member>(3, &log);
    UTL_notify_all(2, 9, 0);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));

    // Unlinking the head, the middle and the tail keeps the list whole.
    log.clear();
    b.reset();
    UTL_notify_all(2, 9, 0);
    c.reset();
    UTL_notify_all(2, 9, 0);
    auto d = std::make_unique<member>(4, &log);
    a.reset();
    UTL_notify_all(2, 9, 0);
    // By pass: 3 and 1 with b gone, 1 with c gone too, then 4 alone.
    EXPECT_EQ(log, (std::vector<int>{3, 1, 1, 4}));
}

TEST(notifiable, member_may_destroy_others_while_notified)
{
    std::vector<int> log;
    auto oldest = std::make_unique<member>(1, &log);
    auto middle = std::make_unique<member>(2, &log);
    auto newest = std::make_unique<member>(3, &log);
    // Member 3 is called first and destroys 2, the next in turn; the pass must still reach 1.
    newest->on_notify = [&] { middle.reset(); };
    UTL_notify_all(2, 9, 0);
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
}

}  // namespace
