/*
 * Covers the queue that carries messages for named objects from foreign threads to components on
 * the main thread. Posting only stores a message; a frame takes out what is stored, finds the
 * object by name and offers the message to its components. The world tests check delivery and the
 * warnings for messages that reach nobody or were dropped. The plain queue tests check the limits
 * on count and text without an engine.
 */
#include "runtime/engine/MessageQueue.h"

#include "runtime/engine/Engine.h"
#include "support/World.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// Takes one operation and refuses the others by returning false, which is how a message to an
// existing object can still end up without a receiver. The payload is copied into a string because
// a view does not keep its text alive.
class Listener : public engine::ComponentOf<Listener> {
public:
    bool ReceiveMessage(std::string_view operation, std::string_view payload) override {
        if (operation != "onLogin")
            return false;
        received.emplace_back(payload);
        return true;
    }
    std::vector<std::string> received;
};

// Added ahead of the listener on the same object, so delivery has to go on past a component that
// does not take the message.
class Bystander : public engine::ComponentOf<Bystander> {};

// The native side posts from its own threads; delivery happens on the main thread at the next frame.
TEST(Messages, PostedFromOtherThreadsAreDeliveredWholeAndInOrderAtTheNextFrame) {
    World world;
    engine::GameObject& object = world.Engine().CreateObject("ZorvikSDKListener");
    object.AddComponent<Bystander>();
    Listener& listener = object.AddComponent<Listener>();
    constexpr int Threads = 4;
    // Four threads with 250 messages make 1000, which stays below the queue's limit of 1024, so
    // none may be dropped.
    constexpr int PerThread = 250;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&world, t] {
            for (int i = 0; i < PerThread; ++i)
                world.Engine().Messages().Post("ZorvikSDKListener", "onLogin", std::to_string(t * 1000 + i));
        });
    for (auto& poster : posters)
        poster.join();
    // All posters have finished, yet nothing has arrived: posting never calls a component itself.
    EXPECT_TRUE(listener.received.empty());
    world.Step();
    ASSERT_EQ(listener.received.size(), std::size_t(Threads * PerThread));
    std::vector<int> next(Threads, 0);
    for (const std::string& payload : listener.received) {
        int value = std::stoi(payload);
        // A payload of 2007 is message 7 of poster 2. Only the order within one poster is fixed;
        // 2000, 3000, 2001 passes, while 2001 ahead of 2000 fails.
        EXPECT_EQ(value % 1000, next[value / 1000]++) << "out of order for poster " << value / 1000;
    }
    EXPECT_TRUE(world.Log().Lines().empty());
}

struct Undeliverable {
    const char* what;
    const char* object;
    const char* operation;
};

// GoogleTest finds this overload through the type's namespace and prints the case by its
// description.
void PrintTo(const Undeliverable& c, std::ostream* out) {
    *out << c.what;
}

class MessagesWithoutReceiver : public testing::TestWithParam<Undeliverable> {};

TEST_P(MessagesWithoutReceiver, AreDroppedWithAWarning) {
    const Undeliverable c = GetParam();
    World world;
    // Both listeners exist in each case, so the outcome depends only on the posted name and
    // operation.
    world.Engine().CreateObject("Listener").AddComponent<Listener>();
    world.Engine().CreateObject("Asleep").AddComponent<Listener>();
    // The object can still be found and has a listener for the operation; being inactive is the
    // only reason it gets nothing.
    world.Engine().Find("Asleep")->SetActive(false);
    world.Engine().Messages().Post(c.object, c.operation, "{}");
    world.Step();
    // Exactly one line is expected, so the three reasons give the same single warning.
    ASSERT_EQ(world.Log().Lines().size(), 1u) << c.what;
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Warning);
    EXPECT_EQ(world.Log().Lines()[0].text,
              std::string("Message '") + c.operation + "' for '" + c.object + "' has no receiver");
}

INSTANTIATE_TEST_SUITE_P(Cases, MessagesWithoutReceiver,
                         testing::Values(Undeliverable{"no such object", "Nobody", "onLogin"},
                                         Undeliverable{"no such operation", "Listener", "onLogout"},
                                         Undeliverable{"inactive object", "Asleep", "onLogin"}));

// While no frame runs the queue keeps the oldest messages up to its limits and drops the rest, counted.
TEST(MessageQueue, KeepsTheOldestUpToItsLimitsAndCountsWhatItDrops) {
    struct Case {
        const char* what;
        std::vector<std::size_t> payloadSizes;
        // What Post should return for the payload at the same position.
        std::vector<bool> accepted;
    };
    // In the third case 60 and 30 make 90, 20 more would pass 100 and is refused, but 5 still fits
    // at 95: a refusal does not close the queue to smaller messages. In the last case an empty
    // queue takes even a 500-byte message, and then has no room for one more byte.
    const Case cases[] = {
        {"within both limits", {10, 10, 10}, {true, true, true}},
        {"one message more than it keeps", {1, 1, 1, 1, 1}, {true, true, true, false, false}},
        {"more text than it keeps", {60, 30, 20, 5}, {true, true, false, true}},
        {"a single message larger than the text limit", {500, 1}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for 3 messages and 100 bytes of text.
        engine::MessageQueue queue({3, 100});
        std::vector<bool> accepted;
        for (std::size_t size : c.payloadSizes)
            accepted.push_back(queue.Post("", "", std::string(size, 'p')));
        EXPECT_EQ(accepted, c.accepted);
        std::size_t dropped = 0;
        auto taken = queue.TakeAll(&dropped);
        // Nothing gets lost uncounted: each post is either taken or in the dropped count.
        EXPECT_EQ(taken.size() + dropped, c.payloadSizes.size());
        EXPECT_EQ(taken.size(), static_cast<std::size_t>(std::count(accepted.begin(), accepted.end(), true)));
        // 99 bytes fit only if the take also reset the text total; left at 30 from the first case,
        // it would come to 129.
        EXPECT_TRUE(queue.Post("", "", std::string(99, 'p'))) << "a take makes room again";
    }
}

// The engine's queue: what was dropped while no frame ran is one warning at the next frame, before delivery.
TEST(Messages, DroppedWhileNoFrameRanAreOneWarningAtTheNextFrame) {
    World world;
    Listener& listener = world.Engine().CreateObject("Listener").AddComponent<Listener>();
    // Read from the engine's queue, so the loop follows a changed limit. The warning expected
    // below spells out 1024 and 256 MiB and has to be changed along with it.
    const std::size_t limit = world.Engine().Messages().Bounds().messages;
    for (std::size_t i = 0; i < limit + 2; ++i)
        (void)world.Engine().Messages().Post("Listener", "onLogin", std::to_string(i));
    world.Step();
    ASSERT_EQ(listener.received.size(), limit);
    // With a limit of 1024 the payloads run from 0 to 1025, and the last two are the ones refused.
    EXPECT_EQ(listener.received.front(), "0") << "the oldest are kept";
    EXPECT_EQ(listener.received.back(), std::to_string(limit - 1));
    ASSERT_EQ(world.Log().Lines().size(), 1u);
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Warning);
    EXPECT_EQ(world.Log().Lines()[0].text,
              "2 messages for named objects were dropped while no frame ran: the queue "
              "keeps at most 1024 messages and 256 MiB of text");
}

TEST(MessageQueue, TakeAllEmptiesTheQueue) {
    engine::MessageQueue queue;
    queue.Post("a", "b", "c");
    EXPECT_EQ(queue.TakeAll().size(), 1u);
    EXPECT_TRUE(queue.TakeAll().empty());
}

} // namespace

} // namespace zorvik
