#include "runtime/assets/AsyncOperation.h"

#include "support/World.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zorvik {

namespace {

class FinishesAtOnce : public assets::AsyncOperationBase {
protected:
    void Work() override { Succeed(); }
};

TEST(AsyncOperation, AFailingCompletionCallbackIsLoggedAndTheOthersStillRun) {
    testing_support::World world;
    auto operation = std::make_shared<FinishesAtOnce>();
    int laterCalls = 0;
    // The throwing callback is added first, so laterCalls can reach 1 only if the exception is
    // caught between the two.
    operation->AddCompleted([](assets::AsyncOperationBase&) { throw std::runtime_error("listener broke"); });
    operation->AddCompleted([&](assets::AsyncOperationBase&) { ++laterCalls; });

    operation->Step();

    EXPECT_EQ(operation->Status(), assets::EOperationStatus::Succeed);
    EXPECT_EQ(operation->Error(), "");
    EXPECT_EQ(laterCalls, 1);
    EXPECT_TRUE(world.Log().Contains("An operation's completion callback failed: listener broke"));
}

} // namespace

} // namespace zorvik
