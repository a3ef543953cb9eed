#include "runtime/kit/SingletonManager.h"

#include "support/World.h"

#include <any>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

std::vector<std::string> journal;

// A singleton that writes its callbacks into the journal; `onUpdate` lets a case add behaviour to the tick.
template <int N> class Probe : public kit::SingletonInstance<Probe<N>>, public kit::ISingleton {
public:
    tasks::Task<> OnCreate(std::any param) override {
        // The parameter has to be exactly a std::string, or any_cast throws; this is why the test
        // passes std::string("param") and not a bare literal.
        journal.push_back(Name() + ".create" +
                          (param.has_value() ? "(" + std::any_cast<std::string>(param) + ")" : ""));
        co_return;
    }
    tasks::Task<> OnUpdate() override {
        journal.push_back(Name() + ".update");
        // Runs after the entry is written, so whatever the hook causes stands behind this update
        // in the journal.
        if (onUpdate)
            onUpdate();
        co_return;
    }
    tasks::Task<> OnDestroy() override {
        journal.push_back(Name() + ".destroy");
        co_return;
    }
    static std::string Name() { return "P" + std::to_string(N); }
    static inline std::function<void()> onUpdate;
};

// Callbacks that are plain functions: their errors come before any task exists.
class Thrower : public kit::SingletonInstance<Thrower>, public kit::ISingleton {
public:
    tasks::Task<> OnCreate(std::any) override { throw std::runtime_error("create broke"); }
    tasks::Task<> OnUpdate() override {
        ++ticks;
        throw std::runtime_error("tick broke");
    }
    tasks::Task<> OnDestroy() override { throw std::runtime_error("destroy broke"); }
    int ticks = 0;
};

// A coroutine whose tick fails in every frame.
class FailingTick : public kit::SingletonInstance<FailingTick>, public kit::ISingleton {
public:
    tasks::Task<> OnCreate(std::any) override { co_return; }
    tasks::Task<> OnUpdate() override {
        ++ticks;
        throw std::runtime_error("machine broke");
        // Never reached, but it makes the function a coroutine, so the exception is stored in the
        // task instead of being thrown at the caller.
        co_return;
    }
    tasks::Task<> OnDestroy() override { co_return; }
    int ticks = 0;
};

class SingletonManagerTest : public testing::Test {
protected:
    SingletonManagerTest() { journal.clear(); }
    ~SingletonManagerTest() override {
        // A hook left in place would act on the probes of later tests.
        Probe<1>::onUpdate = {};
        Probe<2>::onUpdate = {};
    }
    World world;
};

TEST_F(SingletonManagerTest, CreateCallsOnCreateOnceWithItsParamAndTheInstanceIsReachable) {
    Probe<1>* created = kit::SingletonManager::CreateSingleton<Probe<1>>(0, std::string("param"));
    EXPECT_EQ(Probe<1>::Instance(), created);
    EXPECT_TRUE(kit::SingletonManager::Contains(typeid(Probe<1>)));
    EXPECT_EQ(journal, std::vector<std::string>{"P1.create(param)"});
}

TEST_F(SingletonManagerTest, SecondConstructionIsAnErrorAndTheFirstStays) {
    Probe<1>* first = kit::SingletonManager::CreateSingleton<Probe<1>>();
    EXPECT_THROW(kit::SingletonManager::CreateSingleton<Probe<1>>(), std::logic_error);
    // Constructing the class directly is refused as well, so the rule does not depend on going
    // through the manager.
    EXPECT_THROW(Probe<1>{}, std::logic_error);
    EXPECT_EQ(Probe<1>::Instance(), first);
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.create", "P1.update"}));
}

TEST_F(SingletonManagerTest, TicksOncePerFrameByPriorityHigherFirstThenCreationOrder) {
    kit::SingletonManager::CreateSingleton<Probe<1>>(0);
    kit::SingletonManager::CreateSingleton<Probe<2>>(5);
    kit::SingletonManager::CreateSingleton<Probe<3>>(5);
    kit::SingletonManager::CreateSingleton<Probe<4>>(-1);
    journal.clear();
    world.Step();
    // P2 and P3 share priority 5 and keep their creation order; 0 and then -1 follow.
    EXPECT_EQ(journal, (std::vector<std::string>{"P2.update", "P3.update", "P1.update", "P4.update"}));
}

TEST_F(SingletonManagerTest, DestroyCallsOnDestroyStopsTicksAndFreesTheInstance) {
    kit::SingletonManager::CreateSingleton<Probe<1>>();
    kit::SingletonManager::DestroySingleton<Probe<1>>();
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.create", "P1.destroy"}));
    EXPECT_EQ(Probe<1>::Instance(), nullptr);
    // The slot is free again, so this does not count as a second construction.
    EXPECT_NO_THROW(kit::SingletonManager::CreateSingleton<Probe<1>>());
}

// An error in a per-frame call ends that call's task as failed (logged); the next frame ticks again.
TEST_F(SingletonManagerTest, ErrorInAPerFrameCallLeavesTheNextFrameTicking) {
    auto* coroutine = kit::SingletonManager::CreateSingleton<FailingTick>();
    // Its OnCreate throws already here, yet the singleton stays registered, as the two ticks
    // counted below show.
    auto* plain = kit::SingletonManager::CreateSingleton<Thrower>();
    // The low priority is meant to place it behind the two failing ones, so its entries show that
    // their errors do not cut the frame short.
    kit::SingletonManager::CreateSingleton<Probe<1>>(-10);
    // Removes the line about the failed creation, so that what follows counts only errors from
    // ticks.
    world.Log().Clear();
    journal.clear();
    EXPECT_NO_THROW(world.Step());
    EXPECT_NO_THROW(world.Step());
    EXPECT_EQ(coroutine->ticks, 2);
    EXPECT_EQ(plain->ticks, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.update", "P1.update"}));
    // The errors take two routes. The coroutine's is stored in its task and logged because nobody
    // awaits it; Thrower's leaves the call itself and is logged by name. Two frames make two lines
    // of each.
    EXPECT_EQ(world.Log().Count("A task failed and nobody awaited it: machine broke"), 2u);
    EXPECT_EQ(world.Log().Count("Singleton OnUpdate failed: tick broke"), 2u);
    for (const auto& line : world.Log().Lines())
        EXPECT_EQ(line.level, base::Level::Error);
}

TEST_F(SingletonManagerTest, ErrorsInCreateAndDestroyNeverEscape) {
    EXPECT_NO_THROW(kit::SingletonManager::CreateSingleton<Thrower>());
    EXPECT_NO_THROW(kit::SingletonManager::DestroySingleton<Thrower>());
    EXPECT_EQ(world.Log().Count("Singleton OnCreate failed: create broke"), 1u);
    EXPECT_EQ(world.Log().Count("Singleton OnDestroy failed: destroy broke"), 1u);
}

TEST_F(SingletonManagerTest, SingletonDestroyedByAnEarlierTickIsNotTicked) {
    kit::SingletonManager::CreateSingleton<Probe<1>>(1);
    kit::SingletonManager::CreateSingleton<Probe<2>>(0);
    // P1 ticks first and destroys P2 in the middle of the frame, so the manager has to notice that
    // P2 is gone before its turn comes.
    Probe<1>::onUpdate = [] { kit::SingletonManager::DestroySingleton<Probe<2>>(); };
    journal.clear();
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.update", "P2.destroy"}));
}

TEST_F(SingletonManagerTest, SingletonCreatedDuringATickTicksFromTheNextFrame) {
    kit::SingletonManager::CreateSingleton<Probe<1>>();
    Probe<1>::onUpdate = [] {
        // The hook runs in both frames, and a second creation would throw.
        if (!Probe<2>::Instance())
            kit::SingletonManager::CreateSingleton<Probe<2>>(9);
    };
    journal.clear();
    world.Step();
    world.Step();
    // P2 does not tick in the frame that creates it. In the next one its priority of 9 puts it
    // ahead of P1.
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.update", "P2.create", "P2.update", "P1.update"}));
}

TEST_F(SingletonManagerTest, DestroyAllGoesInReverseTickOrder) {
    kit::SingletonManager::CreateSingleton<Probe<1>>(0);
    kit::SingletonManager::CreateSingleton<Probe<2>>(3);
    journal.clear();
    kit::SingletonManager::Destroy();
    // Ticks would run P2 (3) before P1 (0), so destruction starts with P1.
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.destroy", "P2.destroy"}));
    EXPECT_FALSE(kit::SingletonManager::IsInitialized());
    EXPECT_THROW(kit::SingletonManager::CreateSingleton<Probe<1>>(), std::logic_error);
}

// An engine that went away without taking the manager down must not leave the next engine without ticks.
TEST(SingletonManagerEngines, ManagerTicksInANewEngine) {
    {
        engine::Engine first;
        // The manager is static and stays initialised when this engine is destroyed at the end of
        // the block. The world's engine then has to get the ticks, or "P1.update" would be
        // missing.
        kit::SingletonManager::Initialize();
    }
    World world;
    journal.clear();
    kit::SingletonManager::CreateSingleton<Probe<1>>();
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"P1.create", "P1.update"}));
}

} // namespace

} // namespace zorvik
