// Its own program: the built-in answers FsmInitialize asks for are cached for the process, and this case
// needs the activity to be asked.
#include "CountingActivity.h"
#include "FsmInitializeFixture.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using testing_support::MessageRecorder;

class FsmInitializeEmptyErrorTest : public testing_support::FsmInitializeFixture {};

TEST_F(FsmInitializeEmptyErrorTest, AnErrorWithoutTextLogsAnEmptyWarningAndStillReports) {
    auto& activity = testing_support::CountingActivity::Installed();
    activity.Throw = "";
    auto messages = MessageRecorder::For<PatchEventDefine::InitializeFailed>();
    Enter(assets::EPlayMode::HostPlayMode);
    AwaitOutcome(messages);
    activity.Throw.reset();
    EXPECT_EQ(messages.Count<PatchEventDefine::InitializeFailed>(), 1u);
    EXPECT_EQ(_machine->CurrentNodeName(), "FsmInitialize");
    ASSERT_FALSE(_world.Log().Lines().empty());
    EXPECT_EQ(_world.Log().Lines().back(), (testing_support::LogRecorder::Line{base::Level::Warning, ""}));
    EXPECT_EQ(Package()->InitializeStatus(), assets::EOperationStatus::Failed);
}

} // namespace

} // namespace zorvik
