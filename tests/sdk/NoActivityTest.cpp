/*
 * Checks that the SDK bridge, when no activity is current, answers each request with a single
 * error line and no callback. Both tests go through the ZorvikSDK singleton, but each builds its
 * own World, so the log and the listener start empty. The same tests serve two programs: with
 * ZORVIK_WITHOUT_JVM defined, main runs them as plain gtest, otherwise inside a JVM host.
 */
#include "RecordingListener.h"
#include "sdk/ZorvikSDK.h"
#include "support/World.h"

#include <gtest/gtest.h>

#ifndef ZORVIK_WITHOUT_JVM
#include "JvmTestHost.h"
#endif

namespace zorvik {

namespace {

using sdk_testing::RecordingListener;
using zorviksdk::ZorvikSDK;

// Run in a VM whose player class holds no activity, and, in the other program, without any VM.
TEST(BridgeWithoutActivity, EveryRequestLogsItsLineAndSendsNothing) {
    testing_support::World world;
    auto& listener = world.Engine().CreateObject("SdkListener").AddComponent<RecordingListener>();
    auto& sdk = ZorvikSDK::getInstance();
    const zorviksdk::RoleInfo role;
    const zorviksdk::PayInfo order;
    // Registering the listener needs the activity too, so this call accounts for the first
    // expected error.
    sdk.setListener(&listener);
    sdk.init();
    sdk.login();
    sdk.submitRoleInfo(&role);
    sdk.pay(&order);
    sdk.downloadArchivesFile(true, "");
    sdk.setAccountChangeClose(true);
    std::vector<std::string> errors;
    for (const auto& line : world.Log().Lines())
        if (line.level == base::Level::Error)
            errors.push_back(line.text);
    // The whole list is compared, so an extra error, a missing one or a changed order fails as
    // well.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "set ZorvikSDKListener error, current activity is null",
                          "call init error, current activity is null",
                          "call login error, current activity is null",
                          "call submitRoleInfo error, current activity is null",
                          "call pay error, current activity is null",
                          "call downloadArchivesFile error, current activity is null",
                          "call setAccountChangeClose error, current activity is null",
                      }));
    // Posted messages reach a listener during a step, so without this one the check below would
    // pass even with a callback still waiting.
    world.Step();
    EXPECT_TRUE(listener.callbacks.empty());
}

TEST(BridgeWithoutActivity, ADestroyedListenerIsReportedBeforeTheMissingActivity) {
    testing_support::World world;
    auto& listener = world.Engine().CreateObject("SdkListener").AddComponent<RecordingListener>();
    world.Engine().DestroyImmediate(listener.Owner());
    ZorvikSDK::getInstance().setListener(&listener);
    // Every log line is compared here, not just the errors, so the absence of the activity line
    // shows that the listener check ends the call.
    EXPECT_EQ(world.Log().Texts(), std::vector<std::string>{"set ZorvikSDKListener error, listener is null"});
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
#ifdef ZORVIK_WITHOUT_JVM
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
#else
    return testing_support::RunJvmTests(argc, argv, testing_support::JvmEnvironment::Activity::None);
#endif
}
