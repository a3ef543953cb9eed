/*
 * Tests how a Task handle relates to the coroutine behind it: when the body runs, how its value or
 * exception reaches the reader, and what happens when the handle is dropped or moved. TwoSteps and
 * FailAfterFrames are the bodies most tests share, and World::Step resumes them. A failure is
 * reported in the log only if nobody read it, so several tests end by looking at the World's log.
 */
#include "runtime/tasks/Task.h"

#include "runtime/tasks/Scheduler.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// steps is held by reference, so the vector must outlive the coroutine, even where the handle has
// been dropped.
tasks::Task<int> TwoSteps(std::vector<int>& steps) {
    steps.push_back(1);
    co_await tasks::NextFrame();
    steps.push_back(2);
    co_return 7;
}

// With 0 frames it throws during the call itself, and the exception still lands in the task, not
// at the caller. The text is taken by value so that it lives in the coroutine frame across the
// awaits.
tasks::Task<> FailAfterFrames(int frames, std::string error) {
    for (int i = 0; i < frames; ++i)
        co_await tasks::NextFrame();
    throw std::runtime_error(error);
}

TEST(Task, RunsSynchronouslyToItsFirstAwaitWithinTheCall) {
    World world;
    std::vector<int> steps;
    tasks::Task<int> task = TwoSteps(steps);
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_FALSE(task.IsDone());
    world.Step();
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(task.Result(), 7);
}

TEST(Task, WithoutSuspensionIsDoneWhenTheCallReturns) {
    World world;
    // A unique_ptr result cannot be copied, so this also shows that tasks carry move-only values.
    auto body = []() -> tasks::Task<std::unique_ptr<int>> { co_return std::make_unique<int>(3); };
    tasks::Task<std::unique_ptr<int>> task = body();
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(*task.Result(), 3);
}

TEST(Task, AwaitingAFailedTaskRethrowsItsErrorAndCountsAsSeen) {
    World world;
    std::string caught;
    auto outer = [&]() -> tasks::Task<> {
        try {
            co_await FailAfterFrames(1, "broken pipe");
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    };
    tasks::Task<> task = outer();
    world.Step();
    EXPECT_EQ(caught, "broken pipe");
    EXPECT_TRUE(task.IsSucceeded());
    // Drops the handle before the log is read, so a report made on dropping would show up.
    task = {};
    EXPECT_TRUE(world.Log().Lines().empty());
}

TEST(Task, ResultOfAFailedTaskRethrows) {
    World world;
    tasks::Task<> task = FailAfterFrames(0, "no disk");
    ASSERT_TRUE(task.IsFailed());
    EXPECT_THROW(task.Result(), std::runtime_error);
}

// A failure nobody reads is logged once at error level, whether the task is dropped before or after it ends.
TEST(Task, DroppedFailedTaskIsLoggedOnce) {
    const std::string line = "A task failed and nobody awaited it: lost";
    // With 0 the task has already failed when it is dropped; with 2 it is dropped while suspended
    // and fails in the second step.
    for (int frames : {0, 2}) {
        SCOPED_TRACE(frames);
        World world;
        { (void)FailAfterFrames(frames, "lost"); }
        world.Step();
        world.Step();
        ASSERT_EQ(world.Log().Lines().size(), 1u);
        EXPECT_EQ(world.Log().Lines()[0], (testing_support::LogRecorder::Line{base::Level::Error, line}));
    }
}

TEST(Task, DroppedTaskWhoseFailureWasReadIsNotLogged) {
    World world;
    {
        tasks::Task<> task = FailAfterFrames(0, "seen");
        // Reading the failure is enough to mark it as seen; it need not be rethrown.
        EXPECT_TRUE(task.Failure() != nullptr);
    }
    EXPECT_TRUE(world.Log().Lines().empty());
}

TEST(Task, DroppedCancelledTaskIsNotAFault) {
    World world;
    tasks::CancellationSource source;
    // The token is a parameter, not a capture, so the coroutine frame keeps its own copy.
    auto body = [](tasks::CancellationToken token) -> tasks::Task<> { co_await tasks::NextFrame(token); };
    (void)body(source.Token());
    source.Cancel();
    world.Step();
    EXPECT_TRUE(world.Log().Lines().empty());
}

// Like an async method nobody awaits: dropping the handle neither stops nor leaks the coroutine.
TEST(Task, DroppedWhileSuspendedStillRunsToItsEnd) {
    World world;
    std::vector<int> steps;
    (void)TwoSteps(steps);
    EXPECT_EQ(steps, std::vector<int>{1});
    world.Step();
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(tasks::Scheduler::Main().PendingCount(), 0u);
}

TEST(Task, AwaiterResumesWhenTheAwaitedTaskEndsInALaterFrame) {
    World world;
    std::vector<int> steps;
    auto outer = [&]() -> tasks::Task<int> {
        int inner = co_await TwoSteps(steps);
        steps.push_back(3);
        co_return inner * 2;
    };
    tasks::Task<int> task = outer();
    EXPECT_FALSE(task.IsDone());
    // One step is enough for both: TwoSteps ends with 7, and outer goes on in the same frame and
    // returns 14.
    world.Step();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(task.Result(), 14);
}

TEST(Task, MovedHandleKeepsTheOutcome) {
    World world;
    std::vector<int> steps;
    tasks::Task<int> first = TwoSteps(steps);
    tasks::Task<int> second = std::move(first);
    // The moved-from handle no longer refers to the coroutine, which goes on and reports to
    // second.
    EXPECT_FALSE(first.IsValid());
    world.Step();
    ASSERT_TRUE(second.IsSucceeded());
    EXPECT_EQ(second.Result(), 7);
}

} // namespace

} // namespace zorvik
