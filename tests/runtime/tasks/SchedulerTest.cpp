/*
 * Tests delays, frame waits, condition waits, cancellation and shutdown by stepping a World with
 * chosen time steps and counting frames. Calling a coroutine runs it up to its first suspension;
 * what follows runs inside later steps, so the tests look at the state between them. Waits are
 * held by the scheduler behind Scheduler::Main, which outlasts a single World, so the shutdown
 * tests check that it is emptied and reset when a World goes.
 */
#include "runtime/tasks/Scheduler.h"

#include "runtime/tasks/Cancellation.h"
#include "runtime/tasks/Task.h"
#include "support/World.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// The default token cannot be cancelled, so without one the delay ends only by time or by the
// engine going away.
tasks::Task<> DelayFor(double seconds, tasks::TimeKind kind, tasks::CancellationToken token = {}) {
    co_await tasks::Delay(seconds, kind, token);
}

// Frames of `dt` until `task` is done, at most `limit`; the count when done, else nothing.
std::optional<int> FramesUntilDone(World& world, const tasks::Task<>& task, double dt, int limit) {
    // The check comes after the step, so a task that is done on entry still counts as 1 frame.
    for (int frame = 1; frame <= limit; ++frame) {
        world.Step(dt);
        if (task.IsDone())
            return frame;
    }
    return std::nullopt;
}

// frames is the smallest number of steps of dt that reaches seconds. For 3 s in steps of 0.7, four
// steps give 2.8 and five give 3.5, so it is 5.
struct SpanCase {
    double seconds;
    double dt;
    int frames;
};

void PrintTo(const SpanCase& c, std::ostream* out) {
    *out << c.seconds << " s in steps of " << c.dt;
}

class SpanOfFrameTime : public testing::TestWithParam<SpanCase> {};

TEST_P(SpanOfFrameTime, DelayEndsInTheFrameThatCompletesTheSpan) {
    const SpanCase c = GetParam();
    for (tasks::TimeKind kind : {tasks::TimeKind::Scaled, tasks::TimeKind::Unscaled}) {
        World world;
        tasks::Task<> task = DelayFor(c.seconds, kind);
        // The limit lies 5 frames above the expected count, so a delay that ends slightly late
        // shows its real count instead of nothing.
        EXPECT_EQ(FramesUntilDone(world, task, c.dt, c.frames + 5), c.frames);
        EXPECT_TRUE(task.IsSucceeded());
    }
}

TEST_P(SpanOfFrameTime, CancelAfterFiresInTheFrameThatCompletesTheSpan) {
    const SpanCase c = GetParam();
    World world;
    tasks::CancellationSource source;
    source.CancelAfter(c.seconds);
    int frames = 0;
    // The bound keeps the test from looping forever when the cancellation does not come.
    while (!source.IsCancellationRequested() && frames < c.frames + 5) {
        world.Step(c.dt);
        ++frames;
    }
    EXPECT_EQ(frames, c.frames);
}

// Steps such as 1/60 and 0.1 have no exact binary value, so their running sum can miss 3 by a
// rounding error. The scheduler must still finish in frame 180 or 30, not one frame later.
INSTANTIATE_TEST_SUITE_P(Spans, SpanOfFrameTime,
                         testing::Values(SpanCase{3, 1.0 / 60, 180}, SpanCase{3, 0.1, 30},
                                         SpanCase{3, 0.01, 300}, SpanCase{3, 1.0, 3}, SpanCase{3, 0.7, 5},
                                         SpanCase{60, 1.0 / 30, 1800}));

TEST(Delay, ScaledDelayNeverEndsWhileTheTimeScaleIsZero) {
    World world;
    world.Engine().SetTimeScale(0);
    tasks::Task<> scaled = DelayFor(3, tasks::TimeKind::Scaled);
    tasks::Task<> unscaled = DelayFor(3, tasks::TimeKind::Unscaled);
    world.StepFor(10);
    EXPECT_FALSE(scaled.IsDone());
    EXPECT_TRUE(unscaled.IsSucceeded());
    world.Engine().SetTimeScale(1);
    // None of the 10 s spent at scale 0 counted for the scaled delay, so it needs its full 3 s
    // now.
    world.StepFor(3);
    EXPECT_TRUE(scaled.IsSucceeded());
}

TEST(Delay, HalfTimeScaleTakesTwiceTheFrames) {
    World world;
    world.Engine().SetTimeScale(0.5);
    tasks::Task<> task = DelayFor(1, tasks::TimeKind::Scaled);
    // At half scale a step of 0.25 adds 0.125 of scaled time, and 1 / 0.125 is 8 frames.
    EXPECT_EQ(FramesUntilDone(world, task, 0.25, 20), 8);
}

TEST(NextFrame, ResumesInTheNextFrameOnly) {
    World world;
    int resumed = 0;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the task.
    auto body = [&]() -> tasks::Task<> {
        co_await tasks::NextFrame();
        ++resumed;
        co_await tasks::NextFrame();
        ++resumed;
    };
    tasks::Task<> task = body();
    EXPECT_EQ(resumed, 0);
    world.Step();
    EXPECT_EQ(resumed, 1);
    world.Step();
    EXPECT_EQ(resumed, 2);
    EXPECT_TRUE(task.IsSucceeded());
}

// A component's Update comes before the update phase, so its await resumes within the same frame.
TEST(NextFrame, AwaitedInAnUpdateResumesInThatFramesUpdatePhase) {
    struct Starter : engine::ComponentOf<Starter> {
        void Update() override {
            // Update runs every frame; the check on task keeps it from starting a second
            // coroutine.
            if (!task)
                task = std::make_shared<tasks::Task<>>(Body());
        }
        tasks::Task<> Body() {
            co_await tasks::NextFrame();
            resumedInFrame = engine::Engine::Get().Time().frameCount;
        }
        std::shared_ptr<tasks::Task<>> task;
        std::uint64_t resumedInFrame = 0;
    };
    World world;
    Starter& starter = world.Engine().CreateObject("Starter").AddComponent<Starter>();
    world.Step();
    // The first step is frame 1: the coroutine was both started and resumed in it.
    EXPECT_EQ(starter.resumedInFrame, 1u);
}

TEST(WaitUntil, GoesOnAtOnceWhenTheConditionAlreadyHolds) {
    World world;
    auto body = []() -> tasks::Task<> { co_await tasks::WaitUntil([] { return true; }); };
    tasks::Task<> task = body();
    // No step was taken: an await whose condition holds does not suspend.
    EXPECT_TRUE(task.IsSucceeded());
}

TEST(WaitUntil, ResumesInTheFirstFrameInWhichTheConditionHolds) {
    World world;
    int checks = 0;
    bool open = false;
    auto body = [&]() -> tasks::Task<> {
        co_await tasks::WaitUntil([&] {
            ++checks;
            return open;
        });
    };
    tasks::Task<> task = body();
    world.Step();
    world.Step();
    EXPECT_FALSE(task.IsDone());
    open = true;
    world.Step();
    EXPECT_TRUE(task.IsSucceeded());
    // One check during the call and one in each of the three steps.
    EXPECT_EQ(checks, 4);
}

// A broken condition fails the task that waits on it; the frame and other waits go on.
TEST(WaitUntil, ConditionThatThrowsFailsOnlyItsTask) {
    World world;
    bool throwNow = false;
    auto body = [&]() -> tasks::Task<> {
        co_await tasks::WaitUntil([&]() -> bool {
            if (throwNow)
                throw std::runtime_error("bad condition");
            return false;
        });
    };
    tasks::Task<> broken = body();
    // 0.05 s is less than the 0.1 s step, so this delay is due in the very frame in which the
    // condition throws.
    tasks::Task<> other = DelayFor(0.05, tasks::TimeKind::Scaled);
    // Set only after the call, because the condition is checked once during it and would otherwise
    // throw before the task is waiting.
    throwNow = true;
    EXPECT_NO_THROW(world.Step(0.1));
    ASSERT_TRUE(broken.IsFailed());
    EXPECT_THROW(broken.Result(), std::runtime_error);
    EXPECT_TRUE(other.IsSucceeded());
}

TEST(Cancellation, CancelledAwaitEndsWithTheTokenThatCausedIt) {
    World world;
    tasks::CancellationSource timeout;
    tasks::CancellationSource other;
    timeout.CancelAfter(3);
    std::optional<tasks::CancellationToken> caught;
    auto body = [&]() -> tasks::Task<> {
        try {
            co_await tasks::Delay(60, tasks::TimeKind::Scaled, timeout.Token());
        } catch (const tasks::CancelledError& error) {
            caught = error.Token();
        }
    };
    tasks::Task<> task = body();
    // Stops just short of the 3 s timeout, so the next 0.1 s is what triggers it, long before the
    // delay's own 60 s.
    world.StepFor(2.9);
    EXPECT_FALSE(caught);
    world.StepFor(0.1);
    ASSERT_TRUE(caught);
    EXPECT_TRUE(*caught == timeout.Token());
    EXPECT_FALSE(*caught == other.Token());
    // The body caught the cancellation, so the task itself ends normally.
    EXPECT_TRUE(task.IsSucceeded());
}

TEST(Cancellation, CancelAfterInUnscaledTimeIgnoresTheTimeScale) {
    World world;
    world.Engine().SetTimeScale(0);
    tasks::CancellationSource scaled;
    tasks::CancellationSource unscaled;
    scaled.CancelAfter(1, tasks::TimeKind::Scaled);
    unscaled.CancelAfter(1, tasks::TimeKind::Unscaled);
    world.StepFor(1);
    EXPECT_FALSE(scaled.IsCancellationRequested());
    EXPECT_TRUE(unscaled.IsCancellationRequested());
}

TEST(Cancellation, AlreadyCancelledTokenFailsTheAwaitAtOnce) {
    World world;
    tasks::CancellationSource source;
    source.Cancel();
    tasks::Task<> task = DelayFor(1, tasks::TimeKind::Scaled, source.Token());
    // Checked without a step: the await throws inside the call, and the uncaught error becomes the
    // task's failure.
    ASSERT_TRUE(task.IsFailed());
    EXPECT_THROW(task.Result(), tasks::CancelledError);
}

// The second Cancel does not run the first callback again. The callback registered after
// cancellation runs at once, which makes the total 2.
TEST(Cancellation, RegisteredCallbacksRunOnceOnCancel) {
    tasks::CancellationSource source;
    int calls = 0;
    source.Token().Register([&] { ++calls; });
    source.Cancel();
    source.Cancel();
    source.Token().Register([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(tasks::CancellationToken().CanBeCancelled());
}

// The engine goes away with coroutines still suspended: each unwinds (its guards run, its catch blocks see a
// cancellation) and nothing leaks, which the sanitized build checks.
TEST(Shutdown, EngineGoingAwayUnwindsSuspendedCoroutines) {
    // Counts the coroutine bodies that were left, whether by return or by unwinding, since its
    // destructor runs in both cases.
    struct Guard {
        int* released;
        ~Guard() { ++*released; }
    };
    int released = 0;
    int cancellations = 0;
    int awaitsAfterShutdown = 0;
    auto forever = [&]() -> tasks::Task<> {
        Guard guard{&released};
        co_await tasks::WaitUntil([] { return false; });
    };
    auto stubborn = [&]() -> tasks::Task<> {
        Guard guard{&released};
        try {
            co_await tasks::Delay(1e9, tasks::TimeKind::Scaled);
        } catch (const tasks::CancelledError&) {
            ++cancellations;
        }
        // Awaiting again while the engine goes away is refused at once.
        try {
            co_await tasks::NextFrame();
        } catch (const tasks::CancelledError&) {
            ++awaitsAfterShutdown;
        }
    };
    auto chain = [&]() -> tasks::Task<> {
        Guard guard{&released};
        co_await forever();
    };
    {
        // The World is declared before held, so the handle goes first and the World's destruction
        // then finds the coroutines still suspended.
        World world;
        (void)forever();
        (void)stubborn();
        tasks::Task<> held = chain();
        world.Step();
        EXPECT_EQ(released, 0);
    }
    // Four guards: the dropped forever, stubborn, chain, and the second forever that chain awaits.
    EXPECT_EQ(released, 4);
    EXPECT_EQ(cancellations, 1);
    EXPECT_EQ(awaitsAfterShutdown, 1);
    EXPECT_EQ(tasks::Scheduler::Main().PendingCount(), 0u);
}

TEST(Shutdown, NewEngineStartsWithFreshClocks) {
    {
        // Leaves time and frames behind on the shared scheduler, which the next World must not
        // see.
        World world;
        world.StepFor(5);
    }
    World world;
    EXPECT_EQ(tasks::Scheduler::Main().Time(tasks::TimeKind::Scaled), 0);
    EXPECT_EQ(tasks::Scheduler::Main().FrameCount(), 0u);
    tasks::Task<> task = DelayFor(1, tasks::TimeKind::Scaled);
    EXPECT_EQ(FramesUntilDone(world, task, 0.5, 5), 2);
}

} // namespace

namespace {

// The shape of a web request: the wait's condition shares the state with the request that the awaiting
// coroutine owns, and the request goes when that coroutine unwinds.
tasks::Task<> AwaitShared(std::shared_ptr<int> state) {
    auto changed = tasks::WaitUntil([state] { return *state != 0; });
    co_await changed;
}

TEST(Shutdown, WaitConditionMayShareStateWithTheUnwindingCoroutine) {
    std::weak_ptr<int> watch;
    auto owner = [&]() -> tasks::Task<> {
        auto state = std::make_shared<int>(0);
        watch = state;
        co_await AwaitShared(state);
    };
    {
        World world;
        (void)owner();
        // The three owners are the local in owner, the parameter kept in AwaitShared's coroutine
        // frame, and the copy captured by the condition. Shutdown has to release all of them for
        // watch to expire.
        EXPECT_EQ(watch.use_count(), 3);
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace

} // namespace zorvik
