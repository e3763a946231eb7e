/*
 * Sends two-word messages to listeners through postcards and broadcasters while the objects at
 * either end are destroyed, copied or re-entered. A probe writes its own address and both words to
 * a shared log, then runs an optional hook, so a test can see the order of delivery and also
 * change the set of objects in the middle of a pass. The postcard tests build their own probes.
 * The broadcaster tests share a fixture that links four probes to one caster, and then compare the
 * logged addresses with the listeners they expect.
 */
#include "messaging/UTL_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct recorded {
    // Held as a bare address and only compared, so an entry stays usable after the probe it names
    // is gone.
    const void* who;
    std::uint64_t message, parameter;
    bool operator==(const recorded&) const = default;
};

// A listener that records what it receives into a shared log and can act while it is called.
struct probe : UTL_listener {
    std::vector<recorded>* log;
    std::function<void()> on_receive;
    explicit probe(std::vector<recorded>* l) : log(l) {}
    void receive(std::uint64_t m, std::uint64_t p) override
    {
        // Logged before the hook runs, because the hook may destroy this very probe.
        log->push_back({this, m, p});
        if (on_receive) on_receive();
    }
};

TEST(postcard, delivers_its_words_and_stops_when_the_listener_is_gone)
{
    std::vector<recorded> log;
    auto listener = std::make_unique<probe>(&log);
    UTL_postcard card(listener.get(), 11, 22);
    EXPECT_FALSE(card.is_empty());
    card.send();
    EXPECT_EQ(log, (std::vector<recorded>{{listener.get(), 11, 22}}));

    listener.reset();
    EXPECT_TRUE(card.is_empty());
    card.send();
    // Still one entry: the second send found nobody to deliver to.
    EXPECT_EQ(log.size(), 1u);

    UTL_postcard unaddressed(nullptr, 1, 2);
    EXPECT_TRUE(unaddressed.is_empty());
    unaddressed.send();
}

TEST(postcard, either_side_may_be_destroyed_first)
{
    std::vector<recorded> log;
    {
        probe listener(&log);
        auto card = std::make_unique<UTL_postcard>(&listener, 1, 2);
        card.reset();
    }  // the listener must not touch the freed postcard
    {
        auto listener = std::make_unique<probe>(&log);
        UTL_postcard card(listener.get(), 1, 2);
        listener.reset();
    }  // the postcard must not touch the freed listener
    EXPECT_TRUE(log.empty());
}

TEST(postcard, copies_reach_every_listener_of_the_original)
{
    std::vector<recorded> log;
    probe a(&log), b(&log);
    UTL_postcard original(&a, 5, 6);
    UTL_postcard first_copy(original);
    UTL_postcard widened(&b, 0, 0);
    widened = first_copy;  // assignment replaces b's link with the original's listeners
    first_copy.send();
    widened.send();
    EXPECT_EQ(log, (std::vector<recorded>{{&a, 5, 6}, {&a, 5, 6}}));

    // Erasing the first of three assigns the later copies forward and destroys the last, so the
    // links must survive assignment as well as copying. Two cards remain and each sends once,
    // taking the log from 2 to 4.
    std::vector<UTL_postcard> kept(3, original);  // copies in containers stay linked
    kept.erase(kept.begin());
    for (auto& c : kept) c.send();
    EXPECT_EQ(log.size(), 4u);
}

struct test_broadcaster : UTL_broadcaster {
    using UTL_broadcaster::link;
};

class broadcast_test : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i) listeners.push_back(std::make_unique<probe>(&log));
        // Ascending addresses: the order in which the broadcaster calls them.
        std::sort(listeners.begin(), listeners.end(), [](auto& x, auto& y) { return x.get() < y.get(); });
        // Links from the highest address down, the reverse of the expected calling order, so a
        // caster that merely kept the order of linking would fail. The index takes 3, 2, 1, 0;
        // testing before the decrement stops the unsigned counter without wrapping.
        for (size_t i = listeners.size(); i-- > 0;) caster->link(listeners[i].get());
    }
    std::vector<const void*> called() const
    {
        std::vector<const void*> who;
        for (auto& r : log) who.push_back(r.who);
        return who;
    }
    // Reads the slots as they are now: one that was reset gives null, not the address it used to
    // hold.
    std::vector<const void*> expected(std::initializer_list<int> indexes) const
    {
        std::vector<const void*> who;
        for (int i : indexes) who.push_back(listeners[i].get());
        return who;
    }
    std::vector<recorded> log;
    std::vector<std::unique_ptr<probe>> listeners;
    // Declared last, so it is destroyed before the listeners, and they before the log they write
    // to.
    std::unique_ptr<test_broadcaster> caster = std::make_unique<test_broadcaster>();
};

TEST_F(broadcast_test, calls_listeners_in_address_order)
{
    caster->broadcast(7, 8);
    EXPECT_EQ(called(), expected({0, 1, 2, 3}));
    EXPECT_EQ(log[2].message, 7u);
    EXPECT_EQ(log[2].parameter, 8u);
}

TEST_F(broadcast_test, listener_destroying_itself_does_not_stop_delivery)
{
    listeners[1]->on_receive = [this] { listeners[1].reset(); };
    // Saved now because the slot is null once the hook has run.
    const void* gone = listeners[1].get();
    caster->broadcast(1, 1);
    EXPECT_EQ(called(), (std::vector<const void*>{listeners[0].get(), gone, listeners[2].get(), listeners[3].get()}));
    log.clear();
    caster->broadcast(1, 1);
    // The second pass shows that the dead listener was unlinked, not just skipped once.
    EXPECT_EQ(called(), expected({0, 2, 3}));
}

TEST_F(broadcast_test, listener_destroying_the_next_listener_skips_it)
{
    listeners[1]->on_receive = [this] { listeners[2].reset(); };
    caster->broadcast(1, 1);
    EXPECT_EQ(called(), expected({0, 1, 3}));
}

TEST_F(broadcast_test, listener_destroying_the_broadcaster_ends_the_broadcast)
{
    listeners[1]->on_receive = [this] { caster.reset(); };
    caster->broadcast(1, 1);
    EXPECT_EQ(called(), expected({0, 1}));
    // Every listener was unlinked: destroying them now touches nothing freed.
    listeners.clear();
}

TEST_F(broadcast_test, nested_broadcast_from_a_listener_is_safe)
{
    // Lets only the first call start a nested broadcast. Listener 0 is called again by the inner
    // pass with depth at 1 and does nothing, so the recursion ends there.
    int depth = 0;
    listeners[0]->on_receive = [&] {
        if (depth++ == 0) caster->broadcast(2, 2);
    };
    listeners[3]->on_receive = [this] { caster.reset(); };
    caster->broadcast(1, 1);
    // The inner pass reaches the end and destroys the broadcaster; the outer pass stops too.
    EXPECT_EQ(called(), expected({0, 0, 1, 2, 3}));
}

}  // namespace
