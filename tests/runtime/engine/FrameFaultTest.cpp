/*
 * Makes component hooks, frame systems and the front end throw, and checks that the failure stays
 * with the part that caused it. A throwing component is disabled and a throwing system is removed,
 * while counters beside them show that the frames go on. A throwing front end instead ends the run
 * with exit code 1. The log is checked in each case, since it is where the failure is reported.
 */
#include "runtime/engine/Engine.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// Throws from the one hook it is told to, and counts every call it gets.
class Thrower : public engine::ComponentOf<Thrower> {
public:
    // Holds the name of a hook exactly as the overrides below pass it; left empty, it matches none
    // of them and nothing throws.
    std::string throwIn;
    // Not owned and may be null. The vector must outlive the last hook call, OnDestroy included.
    std::vector<std::string>* calls = nullptr;

    void Awake() override { Hook("Awake"); }
    void OnEnable() override { Hook("OnEnable"); }
    void Start() override { Hook("Start"); }
    void Update() override { Hook("Update"); }
    void OnDestroy() override { Hook("OnDestroy"); }
    void OnApplicationQuit() override { Hook("OnApplicationQuit"); }
    bool ReceiveMessage(std::string_view, std::string_view) override {
        Hook("ReceiveMessage");
        return true;
    }

private:
    void Hook(const std::string& name) {
        // The call is recorded before the throw, so the failing hook itself appears in the list
        // and the test can search from there.
        if (calls)
            calls->push_back(name);
        if (name == throwIn)
            throw std::runtime_error("boom in " + name);
    }
};

// Counts its updates, to show that the frame went on around the failure.
class Counter : public engine::ComponentOf<Counter> {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

// The parameter is the name of the hook that fails, used both to arm the component and to build
// the expected log line.
class ComponentFault : public ::testing::TestWithParam<std::string> {};

// The failing hook is logged with the object's and the component's names, the component gets no further
// call (OnDestroy aside), and everything else runs on.
TEST_P(ComponentFault, DisablesTheComponentAndTheFrameGoesOn) {
    const std::string hook = GetParam();
    World world;
    std::vector<std::string> calls;
    auto& object = world.Engine().CreateObject("Hero");
    auto& counter = object.AddComponent<Counter>();
    // Set before it is added, so that Awake already knows where to throw.
    auto thrower = std::make_unique<Thrower>();
    thrower->throwIn = hook;
    thrower->calls = &calls;
    // The object takes over the pointer, so the component is reachable only through the returned
    // reference afterwards.
    auto& added = static_cast<Thrower&>(object.AddComponent(std::move(thrower)));
    world.Step();
    // Posted after the first frame, so the message comes in the second, when start and update have
    // already run. A component that failed earlier must not receive it.
    world.Engine().Messages().Post("Hero", "Ping", "{}");
    world.Step();
    world.Step();
    // Destroying the object here makes OnDestroy run while the vector of calls still exists; being
    // declared after the world, the vector is gone before the world is.
    world.Engine().DestroyImmediate(object);

    EXPECT_EQ(counter.updates, 3);
    EXPECT_TRUE(added.Disabled());
    std::string line = hook +
                       " of component (anonymous namespace)::Thrower on object \"Hero\" threw: boom in " +
                       hook + "; the component is disabled";
    ASSERT_FALSE(world.Log().Lines().empty());
    EXPECT_EQ(world.Log().Lines()[0], (testing_support::LogRecorder::Line{base::Level::Error, line}))
        << world.Log().Lines()[0].text;
    auto failed = std::find(calls.begin(), calls.end(), hook);
    // Has to stop the test when the hook was never called, because the next line steps one past
    // the found position.
    ASSERT_NE(failed, calls.end());
    // With Start failing, the calls are Awake, OnEnable, Start, OnDestroy, which leaves only
    // OnDestroy here. When OnDestroy itself fails it is the last call and nothing is left.
    std::vector<std::string> after(failed + 1, calls.end());
    if (hook == "OnDestroy") {
        EXPECT_TRUE(after.empty());
    } else {
        EXPECT_EQ(after, std::vector<std::string>{"OnDestroy"}) << "only OnDestroy after the failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, ComponentFault,
                         ::testing::Values("Awake", "OnEnable", "Start", "Update", "ReceiveMessage",
                                           "OnDestroy"));

TEST(FrameFault, AThrowingFrameHookIsRemovedAndTheOthersRunOn) {
    World world;
    int before = 0;
    int after = 0;
    int failing = 0;
    world.Engine().AddSystem(engine::Engine::Phase::Update, [&] { ++before; });
    // Sits between two healthy systems, so the test notices if removing it in the middle of a
    // phase skips or repeats a neighbour. It runs in the first of the two frames only, while the
    // others count 2.
    int id = world.Engine().AddSystem(engine::Engine::Phase::Update, [&] {
        ++failing;
        throw std::runtime_error("pump broke");
    });
    world.Engine().AddSystem(engine::Engine::Phase::Update, [&] { ++after; });
    world.Step();
    world.Step();

    EXPECT_EQ(failing, 1);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_FALSE(world.Engine().HasSystem(id));
    EXPECT_TRUE(
        world.Log().Contains("frame hook " + std::to_string(id) + " threw: pump broke; it is removed"));
}

class ThrowingFrontEnd : public engine::FrontEnd {
public:
    // Does nothing, so the failure comes from Present, after the updates of that frame.
    void PollInput(engine::Engine&) override {}
    void Present(engine::Engine&) override { throw std::runtime_error("screen gone"); }
};

TEST(FrameFault, AThrowingFrontEndIsLetGoAndTheAppQuitsWithOne) {
    World world;
    ThrowingFrontEnd frontEnd;
    auto& counter = world.Engine().CreateObject("Ticker").AddComponent<Counter>();
    world.Engine().SetFrontEnd(&frontEnd);

    // Nothing here calls Quit: the exception alone ends the loop. The ticker has counted 1 because
    // its update came before the presentation of the only frame.
    EXPECT_EQ(world.Engine().Run(), 1);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_TRUE(world.Log().Contains("front end Present threw: screen gone; the app quits"));
}

} // namespace

} // namespace zorvik
