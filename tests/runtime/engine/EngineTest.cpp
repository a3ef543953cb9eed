/*
 * Drives the engine frame by frame through a test world and checks what happens in which order,
 * how time adds up and how the run loop ends. Probe components, a front end, frame systems and a
 * coroutine write to one shared journal, whose order is then compared with the expected sequence.
 * Stepping the world runs a single frame with a chosen time, while the run tests let the engine
 * pace itself until something asks it to quit.
 */
#include "runtime/engine/Engine.h"

#include "runtime/engine/FrameWake.h"
#include "runtime/tasks/Scheduler.h"
#include "runtime/tasks/Task.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// Shared by the probes and tests here, so a test that compares it has to clear it first.
std::vector<std::string> journal;

class FrontEndProbe : public engine::FrontEnd {
public:
    void PollInput(engine::Engine& engine) override {
        journal.push_back("poll");
        // The key is pressed during polling and the component sees it down in the same frame,
        // which holds only if presses are taken over after the poll and before the updates.
        engine.Input().Press(engine::Key::Confirm);
    }
    void Present(engine::Engine& engine) override {
        // The lookup shows whether destroyed objects are already gone by the time the frame is
        // presented.
        journal.push_back(engine.Find("Doomed") ? "present (doomed still there)" : "present");
    }
};

class Recorder : public engine::ComponentOf<Recorder> {
public:
    void Start() override { journal.push_back("start"); }
    void Update() override {
        journal.push_back(engine::Engine::Get().Input().GetKeyDown(engine::Key::Confirm)
                              ? "update (confirm down)"
                              : "update");
    }
    bool ReceiveMessage(std::string_view operation, std::string_view payload) override {
        journal.push_back(std::string(operation) + "(" + std::string(payload) + ")");
        return true;
    }
};

// Never finishes by itself. The caller drops the returned task, yet the journal shows a
// continuation in both frames, so the coroutine does not depend on that handle being kept.
tasks::Task<> ResumeEachFrame() {
    for (;;) {
        co_await tasks::NextFrame();
        journal.push_back("continuation");
    }
}

// The frame: input, native messages, starts, updates, singletons, the update phase (pumps, then due
// continuations), removal of destroyed objects, presentation.
TEST(Frame, RunsItsStepsInOrder) {
    World world;
    journal.clear();
    engine::Engine& engine = world.Engine();
    FrontEndProbe frontEnd;
    engine.SetFrontEnd(&frontEnd);
    engine.CreateObject("Receiver").AddComponent<Recorder>();
    engine.Destroy(engine.CreateObject("Doomed"));
    // Added before the singletons system on purpose to be useful as a check: the journal has them
    // the other way round, so the phase decides the order and not the order of adding.
    engine.AddSystem(engine::Engine::Phase::Update, [] { journal.push_back("update system"); });
    engine.AddSystem(engine::Engine::Phase::Singletons, [] { journal.push_back("singletons"); });
    engine.Messages().Post("Receiver", "Hello", "{}");
    (void)ResumeEachFrame();
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"poll", "Hello({})", "start", "update (confirm down)",
                                                 "singletons", "update system", "continuation", "present"}));
    journal.clear();
    // With no front end there is neither poll nor present, and no new key press, so the update
    // reports no confirm. The start and the message were one-time events and do not come back
    // either.
    engine.SetFrontEnd(nullptr);
    world.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "singletons", "update system", "continuation"}));
}

TEST(Frame, TimeAdvancesScaledAndUnscaled) {
    World world;
    engine::Engine& engine = world.Engine();
    // Scaled time is 0.5 × 1 + 0.25 × 0 + 0.25 × 2 = 1.0, and unscaled time is 0.5 + 0.25 + 0.25 =
    // 1.0. The deltas belong to the last frame alone: 0.25 unscaled, 0.5 at scale 2.
    world.Step(0.5);
    engine.SetTimeScale(0);
    world.Step(0.25);
    engine.SetTimeScale(2);
    world.Step(0.25);
    const engine::Time& time = engine.Time();
    EXPECT_EQ(time.frameCount, 3u);
    EXPECT_DOUBLE_EQ(time.unscaledTime, 1.0);
    EXPECT_DOUBLE_EQ(time.time, 1.0);
    EXPECT_DOUBLE_EQ(time.deltaTime, 0.5);
    EXPECT_DOUBLE_EQ(time.unscaledDeltaTime, 0.25);
    // Coroutine delays and components must see the same clocks, so the scheduler is compared with
    // the engine for both kinds of time.
    EXPECT_DOUBLE_EQ(tasks::Scheduler::Main().Time(tasks::TimeKind::Scaled), time.time);
    EXPECT_DOUBLE_EQ(tasks::Scheduler::Main().Time(tasks::TimeKind::Unscaled), time.unscaledTime);
}

TEST(Frame, KeyPressesLastOneFrame) {
    World world;
    engine::Engine& engine = world.Engine();
    engine.Input().Press(engine::Key::Cancel);
    // A press made between frames stays invisible until the next frame begins, and the frame after
    // that clears it.
    EXPECT_FALSE(engine.Input().GetKeyDown(engine::Key::Cancel));
    world.Step();
    EXPECT_TRUE(engine.Input().GetKeyDown(engine::Key::Cancel));
    EXPECT_FALSE(engine.Input().GetKeyDown(engine::Key::Confirm));
    world.Step();
    EXPECT_FALSE(engine.Input().GetKeyDown(engine::Key::Cancel));
}

TEST(Frame, RemovedSystemNoLongerRuns) {
    World world;
    int runs = 0;
    int id = world.Engine().AddSystem(engine::Engine::Phase::Update, [&] { ++runs; });
    world.Step();
    EXPECT_TRUE(world.Engine().HasSystem(id));
    world.Engine().RemoveSystem(id);
    world.Step();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(world.Engine().HasSystem(id));
}

class Quitter : public engine::ComponentOf<Quitter> {
public:
    void Update() override {
        // The third update asks to quit with code 5; that code is what the run returns, and no
        // fourth update follows.
        if (++updates == 3)
            engine::Engine::Get().Quit(5);
    }
    void OnApplicationQuit() override { journal.push_back("quit after " + std::to_string(updates)); }
    int updates = 0;
};

TEST(Run, RunsFramesUntilQuitThenTellsEveryComponent) {
    World world;
    journal.clear();
    engine::Engine& engine = world.Engine();
    engine.App().targetFrameRate = 1000;
    engine.CreateObject("Quitter").AddComponent<Quitter>();
    engine::GameObject& hidden = engine.CreateObject("Hidden");
    // An inactive object gets no updates but is still told about the quit, hence its entry "quit
    // after 0".
    hidden.SetActive(false);
    hidden.AddComponent<Quitter>();
    EXPECT_EQ(engine.Run(), 5);
    EXPECT_EQ(journal, (std::vector<std::string>{"quit after 3", "quit after 0"}));
}

// Frame time between paced frames is the wall time that passed, capped at a third of a second: at one frame
// per second every frame that waited out its period adds that third.
TEST(Run, AWakeFromAnyThreadStartsTheNextFrameAtOnce) {
    World world;
    engine::Engine& engine = world.Engine();
    engine.App().targetFrameRate = 1;
    int frames = 0;
    // The signalling thread is joined inside the frame, so the wake arrives before the engine
    // begins to wait and has to be remembered until then. Three waits lie between the four frames.
    // A single one that ran its full period would add a third of a second and already break the
    // bound of 0.3.
    engine.AddSystem(engine::Engine::Phase::Update, [&] {
        if (++frames == 4)
            engine.Quit();
        else
            std::thread([] { engine::FrameWake::Signal(); }).join();
    });
    EXPECT_EQ(engine.Run(), 0);
    EXPECT_EQ(frames, 4);
    EXPECT_LT(engine.Time().unscaledTime, 0.3);
}

TEST(Engine, OnlyOneAtATime) {
    World world;
    EXPECT_EQ(&engine::Engine::Get(), &world.Engine());
    // The destructor of an object whose constructor threw does not run, so the failed attempt must
    // leave the registered engine untouched; the next line checks that.
    EXPECT_THROW(engine::Engine second, std::logic_error);
    EXPECT_EQ(&engine::Engine::Get(), &world.Engine());
}

} // namespace

} // namespace zorvik
