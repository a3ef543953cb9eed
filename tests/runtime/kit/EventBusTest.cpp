/*
 * Checks how the event bus routes messages and how groups own their listeners. A group registers
 * listeners by message class, and a send calls the matching ones before it returns. The harder
 * cases change the listeners while a send is running. The bus is static, so each test opens a
 * World first and lets its groups go out of scope before it.
 */
#include "runtime/kit/EventBus.h"

#include "support/World.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

struct Ping : kit::IEventMessage {
    int value = 0;
};
struct Pong : kit::IEventMessage {};
// Derives from Ping, yet is a class of its own for the bus.
struct LoudPing : Ping {};

// Routing goes by the exact class, not by inheritance: LoudPing is a Ping, yet the Ping listener
// hears only the second send.
TEST(EventBus, DeliversToListenersOfExactlyTheMessageClass) {
    World world;
    std::vector<std::string> heard;
    kit::EventGroup group;
    group.AddListener<Ping>([&](const kit::IEventMessage&) { heard.push_back("ping"); });
    group.AddListener<LoudPing>([&](const kit::IEventMessage&) { heard.push_back("loud"); });
    group.AddListener<Pong>([&](const kit::IEventMessage&) { heard.push_back("pong"); });
    kit::EventBus::SendMessage(LoudPing{});
    kit::EventBus::SendMessage(Ping{});
    EXPECT_EQ(heard, (std::vector<std::string>{"loud", "ping"}));
}

TEST(EventBus, DeliversSynchronouslyToEveryListenerInRegistrationOrder) {
    World world;
    std::vector<int> heard;
    kit::EventGroup group;
    for (int i = 0; i < 3; ++i)
        group.AddListener<Ping>([&heard, i](const kit::IEventMessage& message) {
            // The cast is valid because this listener is called for Ping alone. With value 5 the
            // listeners add 5, 15 and 25, which shows their order.
            heard.push_back(i * 10 + static_cast<const Ping&>(message).value);
        });
    Ping ping;
    ping.value = 5;
    kit::EventBus::SendMessage(ping);
    EXPECT_EQ(heard, (std::vector<int>{5, 15, 25}));
}

TEST(EventBus, SendingWithNobodyListeningIsNoError) {
    World world;
    EXPECT_NO_THROW(kit::EventBus::SendMessage(Pong{}));
    EXPECT_TRUE(world.Log().Lines().empty());
}

// The bus doesn't catch what a listener throws, so a sender has to expect it.
TEST(EventBus, ListenerErrorPropagatesIntoTheSend) {
    World world;
    kit::EventGroup group;
    group.AddListener<Ping>([](const kit::IEventMessage&) { throw std::runtime_error("listener broke"); });
    EXPECT_THROW(kit::EventBus::SendMessage(Ping{}), std::runtime_error);
}

// Three Pings are sent. The other group hears them all; this one hears only the first, since the
// second follows its removal and the third its destruction.
TEST(EventGroup, RemovesAllItsListenersAndOnlyThose) {
    World world;
    int mine = 0;
    int theirs = 0;
    kit::EventGroup other;
    other.AddListener<Ping>([&](const kit::IEventMessage&) { ++theirs; });
    {
        kit::EventGroup group;
        group.AddListener<Ping>([&](const kit::IEventMessage&) { ++mine; });
        group.AddListener<Pong>([&](const kit::IEventMessage&) { ++mine; });
        kit::EventBus::SendMessage(Ping{});
        group.RemoveAllListener();
        kit::EventBus::SendMessage(Ping{});
        kit::EventBus::SendMessage(Pong{});
        group.AddListener<Ping>([&](const kit::IEventMessage&) { ++mine; });
    }
    // The group's destruction removed the listener added after RemoveAllListener.
    kit::EventBus::SendMessage(Ping{});
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(theirs, 3);
    // Only the other group's listener is left.
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(Ping)), 1u);
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(Pong)), 0u);
}

TEST(EventBus, ListenerAddedDuringASendWaitsForTheNextOne) {
    World world;
    int late = 0;
    kit::EventGroup group;
    // Adds another listener on every send. The one added in the first send runs in the second,
    // while the one added in the second still waits, hence 1 and not 2.
    group.AddListener<Ping>([&](const kit::IEventMessage&) {
        group.AddListener<Ping>([&](const kit::IEventMessage&) { ++late; });
    });
    kit::EventBus::SendMessage(Ping{});
    EXPECT_EQ(late, 0);
    kit::EventBus::SendMessage(Ping{});
    EXPECT_EQ(late, 1);
}

// The patch window removes its listeners when it is destroyed, possibly by a listener of the same message.
TEST(EventBus, ListenerRemovedDuringASendIsNotCalledAfterwards) {
    World world;
    int second = 0;
    kit::EventGroup first;
    // Held by pointer so that a listener can destroy the group in the middle of a send. The
    // destroying listener is registered first and so runs before the one it removes.
    auto later = std::make_unique<kit::EventGroup>();
    first.AddListener<Ping>([&](const kit::IEventMessage&) { later.reset(); });
    later->AddListener<Ping>([&](const kit::IEventMessage&) { ++second; });
    kit::EventBus::SendMessage(Ping{});
    EXPECT_EQ(second, 0);
}

TEST(EventBus, AddingBeforeInitializeIsAMistake) {
    World world;
    kit::EventBus::Destroy();
    EXPECT_FALSE(kit::EventBus::IsInitialized());
    kit::EventGroup group;
    EXPECT_THROW(group.AddListener<Ping>([](const kit::IEventMessage&) {}), std::logic_error);
    // Brings the bus back before the group and the world are torn down.
    kit::EventBus::Initialize();
}

} // namespace

} // namespace zorvik
