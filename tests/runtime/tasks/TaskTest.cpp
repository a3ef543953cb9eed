#include "runtime/tasks/Scheduler.h"
#include "runtime/tasks/Task.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace {

using testing_support::World;

TEST(Task, RunsSynchronouslyToItsFirstAwait) {
    World world;
    std::vector<int> steps;
    auto body = [&]() -> tasks::Task<int> {
        steps.push_back(1);
        co_await tasks::NextFrame();
        steps.push_back(2);
        co_return 7;
    };
    tasks::Task<int> task = body();
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_FALSE(task.IsDone());
    world.Step();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), 7);
}

} // namespace
