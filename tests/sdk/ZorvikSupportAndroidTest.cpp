#include "JvmTestHost.h"
#include "RecordingListener.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/JavaVm.h"
#include "sdk/ZorvikSDK.h"
#include "support/World.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

using sdk_testing::RecordingListener;
using testing_support::StandIn;
using zorviksdk::ZorvikSDK;
using Calls = std::vector<std::string>;

class BridgeTest : public testing::Test {
protected:
    void SetUp() override {
        StandIn::SetAnswerFailure(false);
        (void)StandIn::TakeCalls();
    }
    // Answers still on their way must not reach the next test's engine.
    void TearDown() override { StandIn::Flush(); }

    // Built before SetUp and destroyed after TearDown, so the Flush in TearDown still runs while
    // this engine exists.
    testing_support::World world;
};

// Each field holds its own name, so two swapped arguments show up as two wrong words in the
// recorded call.
zorviksdk::RoleInfo NamedRoleInfo() {
    zorviksdk::RoleInfo r;
    r.scene = "scene", r.roleId = "roleId", r.roleName = "roleName", r.roleLevel = "roleLevel";
    r.serverId = "serverId", r.serverName = "serverName", r.vipLevel = "vipLevel", r.power = "power";
    r.createTime = "createTime", r.balance = "balance", r.currency = "currency";
    return r;
}

// As in NamedRoleInfo, the values name their fields; productName is Chinese to check that text
// beyond ASCII survives the trip through JNI.
zorviksdk::PayInfo NamedPayInfo() {
    zorviksdk::PayInfo p;
    p.productId = "productId", p.orderId = "orderId", p.channel = "channel", p.extraInfo = "extraInfo";
    p.productName = "商品名称", p.productDesc = "productDesc", p.roleId = "roleId", p.roleName = "roleName";
    p.roleLevel = "roleLevel", p.serverId = "serverId", p.serverName = "serverName", p.vipLevel = "vipLevel";
    p.power = "power", p.balance = "balance", p.currency = "currency";
    // Both flags are set, yet the expected requestSdkPay call lists only the fifteen strings: they
    // are not passed to Java.
    p.onlyClientVerify = true, p.needResultTips = true;
    return p;
}

TEST_F(BridgeTest, EveryRequestReachesTheActivityAsItsJavaCallWithPositionalArguments) {
    auto& sdk = ZorvikSDK::getInstance();
    const auto role = NamedRoleInfo();
    const auto order = NamedPayInfo();
    const zorviksdk::RoleInfo emptyRole;
    const zorviksdk::PayInfo emptyOrder;
    // One null for each of the eleven role fields; the pay case adds four more for its fifteen. An
    // unset field must arrive as Java null, not as an empty string.
    const std::string nulls11 = "null, null, null, null, null, null, null, null, null, null, null";
    struct Case {
        std::function<void()> request;
        std::string call;
    };
    // Optional strings are tried both ways: an empty string must stay "" in Java, while nullopt
    // must become null.
    const Case cases[] = {
        {[&] { sdk.init(); }, "requestSdkInit()"},
        {[&] { sdk.login(); }, "requestSdkLogin()"},
        {[&] { sdk.logout(); }, "requestSdkLogout()"},
        {[&] { sdk.exit(); }, "requestSdkExitGame()"},
        {[&] { sdk.submitRoleInfo(&role); },
         R"(requestSdkSubmitRoleInfo("scene", "roleId", "roleName", "roleLevel", "serverId", "serverName", )"
         R"("vipLevel", "power", "createTime", "balance", "currency"))"},
        {[&] { sdk.submitRoleInfo(&emptyRole); }, "requestSdkSubmitRoleInfo(" + nulls11 + ")"},
        {[&] { sdk.pay(&order); },
         R"(requestSdkPay("productId", "orderId", "channel", "extraInfo", "商品名称", "productDesc", "roleId", )"
         R"("roleName", "roleLevel", "serverId", "serverName", "vipLevel", "power", "balance", "currency"))"},
        {[&] { sdk.pay(&emptyOrder); }, "requestSdkPay(" + nulls11 + ", null, null, null, null)"},
        {[&] { sdk.openUserCenter(); }, "requestSdkUserCenter()"},
        {[&] { sdk.playRewardedAd("placement 😀"); }, R"(requestSdkRewardAd("placement 😀"))"},
        {[&] { sdk.playRewardedAd(std::nullopt); }, "requestSdkRewardAd(null)"},
        {[&] { sdk.playInsterstitialAd(""); }, R"(requestSdkInterstitialAd(""))"},
        {[&] { sdk.uploadArchivesFile("/saves", "slot1.dat"); },
         R"(requestSdkUploadArchivesFile("/saves", "slot1.dat"))"},
        {[&] { sdk.downloadArchivesFile(true, ""); }, R"(requestSdkDownloadArchivesFile(true, ""))"},
        {[&] { sdk.downloadArchivesFile(false, std::nullopt); },
         "requestSdkDownloadArchivesFile(false, null)"},
        {[&] { sdk.closeRightAgeFloatView(); }, "requestSdkCloseRightAgeFloatView()"},
        {[&] { sdk.setAccountChangeClose(true); }, "requestSdkCloseAccountChange(true)"},
        {[&] { sdk.setAccountChangeClose(false); }, "requestSdkCloseAccountChange(false)"},
        {[&] { sdk.submitGameProgressPoint("新手引导", ""); },
         R"(requestSdkGameProgressPoint("新手引导", ""))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        c.request();
        // Taking the calls also empties the record, so each case sees its own call alone, and a
        // request that sent two calls or none fails here.
        EXPECT_EQ(StandIn::TakeCalls(), Calls{c.call});
    }
    EXPECT_TRUE(world.Log().Lines().empty());
}

TEST_F(BridgeTest, SetListenerRegistersEachListenersObjectNameInCallOrder) {
    auto& first = world.Engine().CreateObject("FirstListener").AddComponent<RecordingListener>();
    auto& second = world.Engine().CreateObject("第二 listener").AddComponent<RecordingListener>();
    ZorvikSDK::getInstance().setListener(&first);
    ZorvikSDK::getInstance().setListener(&second);
    // The second registration neither replaces nor withdraws the first on the Java side: both
    // names are sent, in order.
    EXPECT_EQ(StandIn::TakeCalls(), (Calls{R"(setEngineGameObjectName("FirstListener"))",
                                           R"(setEngineGameObjectName("第二 listener"))"}));
}

TEST_F(BridgeTest, SetListenerWithoutALiveListenerLogsAndSendsNothing) {
    // Destroyed within this frame: the component is still in memory but marked destroyed.
    auto& destroyedNow = world.Engine().CreateObject("Gone").AddComponent<RecordingListener>();
    world.Engine().DestroyImmediate(destroyedNow.Owner());
    ZorvikSDK::getInstance().setListener(&destroyedNow);
    // Destroyed in an earlier frame: only a reference that outlived it is left.
    auto& destroyedLater = world.Engine().CreateObject("GoneLater").AddComponent<RecordingListener>();
    // Taken while the component is alive, because the reference has to exist before the object
    // goes away.
    engine::ObjectRef<zorviksdk::ZorvikSDKListener> held(&destroyedLater);
    world.Engine().Destroy(destroyedLater.Owner());
    // Destroy is deferred, unlike DestroyImmediate above; the step carries it out, so the
    // reference now points at nothing.
    world.Step();
    ZorvikSDK::getInstance().setListener(held);
    ZorvikSDK::getInstance().setListener(nullptr);
    EXPECT_TRUE(StandIn::TakeCalls().empty());
    // One line each for the component destroyed in this frame, the outlived reference and the
    // plain nullptr.
    EXPECT_EQ(world.Log().Count("set ZorvikSDKListener error, listener is null"), 3u);
}

TEST_F(BridgeTest, AbsentRecordsLogAndSendNothing) {
    ZorvikSDK::getInstance().submitRoleInfo(nullptr);
    ZorvikSDK::getInstance().pay(nullptr);
    EXPECT_TRUE(StandIn::TakeCalls().empty());
    // Comparing the whole log checks the order too, and that nothing else was logged on the way.
    EXPECT_EQ(world.Log().Texts(), (std::vector<std::string>{"call submitRoleInfo error, roleInfo is null",
                                                             "call pay error, payInfo is null"}));
}

TEST_F(BridgeTest, AnotherFacadeObjectUsesTheSameSingletons) {
    // A separate object on the stack, not the one getInstance returns; its request must still
    // reach the same activity.
    ZorvikSDK other;
    other.init();
    EXPECT_EQ(&ZorvikSDK::getInstance(), &ZorvikSDK::getInstance());
    EXPECT_NE(&other, &ZorvikSDK::getInstance());
    EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkInit()"});
}

TEST_F(BridgeTest, AJavaFailureOfTheCallReachesTheCaller) {
    java::Call(StandIn::Get(), "setThrowing", true);
    EXPECT_THROW(ZorvikSDK::getInstance().login(), java::JavaError);
    // SetUp does not reset this switch, so leaving it on would make the requests of later tests
    // throw as well.
    java::Call(StandIn::Get(), "setThrowing", false);
    ZorvikSDK::getInstance().login();
    EXPECT_EQ(StandIn::TakeCalls(), (Calls{"requestSdkLogin()", "requestSdkLogin()"}));
}

// The whole loop: the request goes to Java, the stand-in answers from its own thread, and the answers reach
// the registered listener's callbacks in the next frame.
TEST_F(BridgeTest, AnswersComeBackToTheRegisteredListener) {
    auto& listener = world.Engine().CreateObject("SdkListener").AddComponent<RecordingListener>();
    // Registered before the first request, so that the answers have an object name to be addressed
    // to.
    ZorvikSDK::getInstance().setListener(&listener);
    ZorvikSDK::getInstance().init();
    StandIn::SetAnswerFailure(true);
    const auto order = NamedPayInfo();
    ZorvikSDK::getInstance().pay(&order);
    StandIn::Flush();
    EXPECT_TRUE(listener.callbacks.empty());
    world.Step();
    // The order id comes back from the request, while productId is null in a failure. The raw
    // string needs the x delimiter because its text contains a parenthesis followed by a quote.
    EXPECT_EQ(
        listener.callbacks,
        (std::vector<std::string>{
            "onInitSuccess()", "onAdInitSuccess()",
            R"x(onPayFailure(orderId="orderId", productId=null, msg="pay failed (desktop stand-in)"))x"}));
}

// The player's current activity, as the app's Java code sets it.
void SetCurrentActivity(jobject activity) {
    JNIEnv& env = java::Vm::Env();
    java::Class player = java::EnginePlayer::PlayerClass();
    // JNI finds a static field by name and type signature together, so both constants must match
    // the Java declaration. Passing a null activity clears the field.
    jfieldID field = env.GetStaticFieldID(player.Get(), java::EnginePlayer::CurrentActivityField,
                                          java::EnginePlayer::CurrentActivityType);
    env.SetStaticObjectField(player.Get(), field, activity);
}

// An activity finished and relaunched in a cached process is another activity: the next run's bridge sends
// to the activity that run started with, not to the finished one.
TEST(BridgeAcrossRuns, EachRunSendsToTheActivityItStartedWith) {
    (void)StandIn::TakeCalls();
    {
        testing_support::World first;
        ZorvikSDK::getInstance().init();
        // Waits for the answers while this run's engine still exists; otherwise they could arrive
        // during the next run.
        StandIn::Flush();
        EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkInit()"});
    }
    // Cleared between the runs, so the second World starts without an activity; a bridge that kept
    // the first run's activity would still send to it.
    SetCurrentActivity(nullptr);
    {
        testing_support::World second;
        ZorvikSDK::getInstance().init();
        EXPECT_TRUE(StandIn::TakeCalls().empty()) << "the finished run's activity got the request";
        // Looks for the line among the others, since starting a run may log lines of its own.
        EXPECT_THAT(second.Log().Texts(), ::testing::Contains("call init error, current activity is null"));
    }
    SetCurrentActivity(StandIn::Get().Get());
    {
        testing_support::World third;
        ZorvikSDK::getInstance().init();
        StandIn::Flush();
        EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkInit()"});
    }
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    return testing_support::RunJvmTests(argc, argv, testing_support::JvmEnvironment::Activity::StandIn);
}
