#include "runtime/engine/MessageQueue.h"

#include "runtime/engine/Engine.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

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

class Bystander : public engine::ComponentOf<Bystander> {};

// The native side posts from its own threads; delivery happens on the main thread at the next frame.
TEST(Messages, PostedFromOtherThreadsAreDeliveredWholeAndInOrderAtTheNextFrame) {
    World world;
    engine::GameObject& object = world.Engine().CreateObject("ZorvikSDKListener");
    object.AddComponent<Bystander>();
    Listener& listener = object.AddComponent<Listener>();
    constexpr int Threads = 4;
    constexpr int PerThread = 250;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&world, t] {
            for (int i = 0; i < PerThread; ++i)
                world.Engine().Messages().Post("ZorvikSDKListener", "onLogin", std::to_string(t * 1000 + i));
        });
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(listener.received.empty());
    world.Step();
    ASSERT_EQ(listener.received.size(), std::size_t(Threads * PerThread));
    std::vector<int> next(Threads, 0);
    for (const std::string& payload : listener.received) {
        int value = std::stoi(payload);
        EXPECT_EQ(value % 1000, next[value / 1000]++) << "out of order for poster " << value / 1000;
    }
    EXPECT_TRUE(world.Log().Lines().empty());
}

struct Undeliverable {
    const char* what;
    const char* object;
    const char* operation;
};

void PrintTo(const Undeliverable& c, std::ostream* out) {
    *out << c.what;
}

class MessagesWithoutReceiver : public testing::TestWithParam<Undeliverable> {};

TEST_P(MessagesWithoutReceiver, AreDroppedWithAWarning) {
    const Undeliverable c = GetParam();
    World world;
    world.Engine().CreateObject("Listener").AddComponent<Listener>();
    world.Engine().CreateObject("Asleep").AddComponent<Listener>();
    world.Engine().Find("Asleep")->SetActive(false);
    world.Engine().Messages().Post(c.object, c.operation, "{}");
    world.Step();
    ASSERT_EQ(world.Log().Lines().size(), 1u) << c.what;
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Warning);
    EXPECT_EQ(world.Log().Lines()[0].text,
              std::string("Message '") + c.operation + "' for '" + c.object + "' has no receiver");
}

INSTANTIATE_TEST_SUITE_P(Cases, MessagesWithoutReceiver,
                         testing::Values(Undeliverable{"no such object", "Nobody", "onLogin"},
                                         Undeliverable{"no such operation", "Listener", "onLogout"},
                                         Undeliverable{"inactive object", "Asleep", "onLogin"}));

TEST(MessageQueue, TakeAllEmptiesTheQueue) {
    engine::MessageQueue queue;
    queue.Post("a", "b", "c");
    EXPECT_EQ(queue.TakeAll().size(), 1u);
    EXPECT_TRUE(queue.TakeAll().empty());
}

} // namespace

} // namespace zorvik
