#include "PatchFlowFixture.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "patch/states/FsmCheckNetwork.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/FsmUpdateVersion.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using namespace testing_support;

const std::string NoPackageYet = "资源包DefaultPackage尚未创建，重新检查网络";

class StrandedRetry : public PatchFlowFixture {
protected:
    std::size_t Failures() const { return messages.Count<PatchEventDefine::PackageVersionUpdateFailed>(); }
};

// The failure box of the network check leads to FsmUpdateVersion, before any package exists: the checks run
// again, and the user gets either a new box or the flow goes on.
TEST_F(StrandedRetry, ARetryBeforeAnyPackageRunsTheChecksAgain) {
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return Failures() == 1; }));
    ASSERT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});

    world.Log().Clear();
    Confirm(FailureBox);
    EXPECT_TRUE(InState<FsmCheckNetwork>()) << "back within the button's click";
    EXPECT_EQ(world.Log().Lines().front(), (LogRecorder::Line{Warning, NoPackageYet}));
    ASSERT_TRUE(StepUntil([&] { return Failures() == 2; }));
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});
    EXPECT_EQ(server.RequestCount(ServerPath("VERSION.txt")), 2);

    ServeVersionFiles("1.0.3", "0.0.1");
    Confirm(FailureBox);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmInitialize>(); }));
    EXPECT_EQ(Failures(), 2u);
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{});
    EXPECT_EQ(world.Log().Count(NoPackageYet), 2u);
}

} // namespace

} // namespace zorvik
