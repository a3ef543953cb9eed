#include "runtime/lifetime/Runtime.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/engine/Component.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/ObjectPoolService.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/tasks/Scheduler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace runtime_lifetime_test {

std::vector<std::string> journal;

struct Ping : kit::IEventMessage {};

// A run's world as the launcher builds it: a singleton with a listener and a coroutine suspended in the state
// it owns, an object whose component lets go of what it holds when destroyed, the asset system and the pool.
class Keeper : public kit::SingletonInstance<Keeper>, public kit::ISingleton {
public:
    tasks::Task<> OnCreate(std::any) override {
        _group.AddListener<Ping>([](const kit::IEventMessage&) {});
        _waiting = Wait();
        co_return;
    }
    tasks::Task<> OnUpdate() override { co_return; }
    tasks::Task<> OnDestroy() override {
        journal.push_back(std::string("singleton destroyed, bus up: ") +
                          (kit::EventBus::IsInitialized() ? "yes" : "no"));
        _group.RemoveAllListener();
        co_return;
    }

private:
    tasks::Task<> Wait() {
        try {
            co_await tasks::Delay(3600);
        } catch (const tasks::CancelledError&) {
            journal.push_back(std::string("coroutine unwound, singleton alive: ") +
                              (Keeper::Instance() ? "yes" : "no"));
            throw;
        }
    }
    kit::EventGroup _group;
    tasks::Task<> _waiting;
};

class Holder : public engine::ComponentOf<Holder> {
public:
    void OnDestroy() override {
        journal.push_back(std::string("object destroyed, singletons left: ") +
                          (Keeper::Instance() ? "yes" : "no"));
    }
};

void BuildRun(lifetime::Runtime& runtime) {
    assets::AssetSystem::Initialize();
    kit::ObjectPoolService::Initialize();
    kit::SingletonManager::CreateSingleton<Keeper>();
    runtime.Engine().CreateObject("Holder").AddComponent<Holder>();
    lifetime::Runtime::AtTeardown([] {
        journal.push_back(std::string("teardown hook, asset system up: ") +
                          (assets::AssetSystem::IsInitialized() ? "yes" : "no"));
    });
    runtime.Engine().Step(1.0 / 60);
}

TEST(Runtime, TearsTheServicesDownInOneOrder) {
    journal.clear();
    {
        lifetime::Runtime runtime(lifetime::Runtime::Start::WithKit);
        BuildRun(runtime);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "coroutine unwound, singleton alive: yes",
                           "singleton destroyed, bus up: yes",
                           "teardown hook, asset system up: no",
                           "object destroyed, singletons left: no",
                       }));
    EXPECT_FALSE(engine::Engine::Exists());
    EXPECT_FALSE(engine::Engine::PostToCurrent("Holder", "late", "")) << "no post reaches a run that ended";
    EXPECT_FALSE(lifetime::Runtime::Exists());
    EXPECT_FALSE(kit::EventBus::IsInitialized());
    EXPECT_FALSE(kit::SingletonManager::IsInitialized());
    EXPECT_FALSE(assets::AssetSystem::IsInitialized());
    EXPECT_FALSE(kit::ObjectPoolService::IsInitialized());
}

// A second run in the same process (an activity relaunched in a cached process) builds the same world again.
TEST(Runtime, ASecondRunStartsClean) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        journal.clear();
        lifetime::Runtime runtime(lifetime::Runtime::Start::WithKit);
        ASSERT_NO_THROW(BuildRun(runtime));
        EXPECT_NE(Keeper::Instance(), nullptr);
        EXPECT_EQ(kit::EventBus::ListenerCount(typeid(Ping)), 1u);
        EXPECT_TRUE(journal.empty()) << journal.front();
    }
}

TEST(Runtime, OneAtATime) {
    lifetime::Runtime runtime;
    EXPECT_THROW(lifetime::Runtime second, std::logic_error);
    EXPECT_TRUE(engine::Engine::Exists()) << "the refused runtime took nothing down";
}

} // namespace runtime_lifetime_test

} // namespace zorvik
