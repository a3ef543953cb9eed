#include "demo/ZorvikGameDemo.h"

#include "JvmTestHost.h"
#include "support/World.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

using testing_support::StandIn;
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

class DemoTest : public testing::Test {
protected:
    // The failure switch is static and the last test leaves it on, so it has to be reset before
    // the world steps. Taking the calls after that step keeps start-up traffic out of each test's
    // own expectations.
    void SetUp() override {
        StandIn::SetAnswerFailure(false);
        world.Step();
        calls = StandIn::TakeCalls();
        world.Log().Clear();
    }
    void TearDown() override { StandIn::Flush(); }

    // Lets the stand-in's answers arrive: they are delivered in the next frame.
    void Answer() {
        // The flush has to precede the step, because the step is the frame that delivers. One
        // Answer covers one round: a request sent from inside a callback needs a second Answer.
        StandIn::Flush();
        world.Step();
    }

    // Copies the texts before clearing, so a second call straight after the first returns an empty
    // list.
    Lines Logged() {
        auto texts = world.Log().Texts();
        world.Log().Clear();
        return texts;
    }

    // Must stay declared before demo, since members are initialised in declaration order and demo
    // is created inside this world.
    testing_support::World world;
    ZorvikGameDemo& demo = world.Engine().CreateObject("ZorvikGameDemo").AddComponent<ZorvikGameDemo>();
    // What the first frame sent; SetUp moves it here so that the start-up test can examine it.
    Calls calls;
};

TEST_F(DemoTest, StartingRegistersTheDemoObjectAndNothingElse) {
    EXPECT_EQ(calls, Calls{R"(setEngineGameObjectName("ZorvikGameDemo"))"});
}

// Expected calls are written as the method name with its arguments in brackets, strings quoted and
// booleans bare. Taking the calls after each row means a stray extra call fails the row that
// caused it.
TEST_F(DemoTest, EachRequestSendsItsSampleValues) {
    struct Case {
        std::function<void(ZorvikGameDemo&)> request;
        std::string call;
    };
    // Rows share one demo object. Long calls are split into neighbouring raw strings, which the
    // compiler joins into one. The download row expects true, so it depends on needDownload still
    // having its starting value.
    const Case cases[] = {
        {[](ZorvikGameDemo& d) { d.init(); }, "requestSdkInit()"},
        {[](ZorvikGameDemo& d) { d.login(); }, "requestSdkLogin()"},
        {[](ZorvikGameDemo& d) { d.logout(); }, "requestSdkLogout()"},
        {[](ZorvikGameDemo& d) { d.exit(); }, "requestSdkExitGame()"},
        {[](ZorvikGameDemo& d) { d.submitRoleInfo(); },
         R"(requestSdkSubmitRoleInfo("login", "1", "角色名称", "1", "1", "区服名称", )"
         R"("0", "0", "1234567890", "0", "0"))"},
        {[](ZorvikGameDemo& d) { d.pay(); },
         R"(requestSdkPay("com.xxx.xxx", "1234567890", "1", "0", "商品名称", "商品描述", "1", )"
         R"("角色名称", "角色等级", "1", "区服名称", "0", "0", "0", "0"))"},
        {[](ZorvikGameDemo& d) { d.openUserCenter(); }, "requestSdkUserCenter()"},
        {[](ZorvikGameDemo& d) { d.playRewardedAd(); }, R"(requestSdkRewardAd(""))"},
        {[](ZorvikGameDemo& d) { d.playInsterstitialAd(); }, R"(requestSdkInterstitialAd(""))"},
        {[](ZorvikGameDemo& d) { d.uploadArchivesFile(); }, R"(requestSdkUploadArchivesFile("", ""))"},
        {[](ZorvikGameDemo& d) { d.downloadArchivesFile(); }, R"(requestSdkDownloadArchivesFile(true, ""))"},
        {[](ZorvikGameDemo& d) { d.closeRightAgeFloatView(); }, "requestSdkCloseRightAgeFloatView()"},
        {[](ZorvikGameDemo& d) { d.setAccountChangeClose(); }, "requestSdkCloseAccountChange(false)"},
        {[](ZorvikGameDemo& d) { d.submitGameProgressPoint(); },
         R"(requestSdkGameProgressPoint("新手引导", ""))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        c.request(demo);
        EXPECT_EQ(StandIn::TakeCalls(), Calls{c.call});
    }
    // The table saw this field sent as true; switching it off shows that the first argument
    // follows the field and is not fixed.
    demo.needDownload = false;
    demo.downloadArchivesFile();
    EXPECT_EQ(StandIn::TakeCalls(), Calls{R"(requestSdkDownloadArchivesFile(false, ""))"});
}

// Messages go directly to ReceiveMessage, so no frame has to pass before the log is read.
TEST_F(DemoTest, EachCallbackLogsItsLines) {
    struct Case {
        const char* message;
        std::string payload;
        Lines lines;
    };
    // An empty list means the callback must log nothing. For the two play failures, isDisconnected
    // adds a third line whether it arrives as true or as the string "1"; the interstitial show
    // failure ignores it and stays at two lines.
    const Case cases[] = {
        {"onInitFailure", R"({"msg":"初始化失败"})", {"初始化失败"}},
        {"onAdInitFailure", R"({"msg":"m1"})", {"m1"}},
        {"onLoginFailure", R"({"msg":"m2"})", {"m2"}},
        {"onLogoutFailure", R"({"msg":"m3"})", {"m3"}},
        {"onSubmitRoleInfoFailure", R"({"msg":"m4"})", {"m4"}},
        {"onOpenUserCenterFailure", R"({"msg":"m5"})", {"m5"}},
        {"onGetRealNameStatusFailure", R"({"msg":"m6"})", {"m6"}},
        {"onPayFailure", R"({"orderId":"o","msg":"支付失败"})", {"支付失败"}},
        {"onAdInitSuccess", "{}", {}},
        {"onLoginSuccess", R"({"userId":"u"})", {}},
        {"onCloseUserCenter", "{}", {}},
        {"onPaySuccess", R"({"msg":"m"})", {}},
        {"onDownloadArchivesFileSuccess", R"({"filePath":"f"})", {}},
        {"onSubmitRoleInfoSuccess", "{}", {"角色信息提交成功"}},
        {"onOpenUserCenterSuccess", "{}", {"个人中心打开成功"}},
        {"onRewardedAdStartPlay", "{}", {"激励广告开始播放"}},
        {"onRewardedAdEndPlay", "{}", {"激励广告结束播放"}},
        {"onRewardedAdPlayFailure", R"({"msg":"m"})", {"激励广告播放失败", "m"}},
        {"onRewardedAdPlayFailure",
         R"({"msg":"m","isDisconnected":true})",
         {"激励广告播放失败", "m", "设备未联网"}},
        {"onRewardedAdClicked", "{}", {"激励广告被点击了"}},
        {"onRewardedAdReward", "{}", {"激励广告激励回调"}},
        {"onRewardedAdClosed", "{}", {"激励广告被关闭了"}},
        {"onInterstitialAdStardPlay", "{}", {"插屏广告开始播放"}},
        {"onInterstitialAdEndPlay", "{}", {"插屏广告结束播放"}},
        {"onInterstitialAdPlayFailure", R"({"msg":"m"})", {"插屏广告播放失败", "m"}},
        {"onInterstitialAdPlayFailure",
         R"({"msg":"m","isDisconnected":"1"})",
         {"插屏广告播放失败", "m", "设备未联网"}},
        {"onInterstitialAdShow", "{}", {"插屏广告被展示了"}},
        {"onInterstitialAdShowFailure", R"({"msg":"m","isDisconnected":true})", {"插屏广告展示失败", "m"}},
        {"onInterstitialAdClicked", "{}", {"插屏广告被点击了"}},
        {"onInterstitialAdClosed", "{}", {"插屏广告被关闭了"}},
        {"onUploadArchivesFileSuccess", "{}", {"游戏存档文件上传成功"}},
        {"onUploadArchivesFileFailure", R"({"msg":"m"})", {"游戏存档文件上传失败", "m"}},
        {"onDownloadArchivesFileFailure", R"({"msg":"m"})", {"游戏存档文件获取失败", "m"}},
        {"onSubmitGameProgressPointSuccess", "{}", {"游戏进度打点上报成功"}},
        {"onSubmitGameProgressPointFailure", R"({"msg":"m"})", {"游戏进度打点上报失败", "m"}},
        {"onContinueGame", "{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " <- " + c.payload);
        // Stops at the first message that is not accepted, since comparing its log lines would say
        // nothing useful.
        ASSERT_TRUE(demo.ReceiveMessage(c.message, c.payload));
        EXPECT_EQ(Logged(), c.lines);
    }
    // Checked once for the whole table: none of these callbacks may send a request or quit.
    // Successful init and logout do lead to a login request, so they are tested separately below.
    EXPECT_TRUE(StandIn::TakeCalls().empty());
    EXPECT_FALSE(world.Engine().App().quitRequested);
}

TEST_F(DemoTest, RealNameStatusLines) {
    struct Case {
        std::string payload;
        Lines lines;
    };
    const Case cases[] = {
        {R"({"isReal":false,"isAdult":true,"age":30})",
         {"GameDemo onGetRealNameStatusSuccess -- 1", "用户未实名认证",
          "GameDemo onGetRealNameStatusSuccess -- 2"}},
        {R"({"isReal":true,"isAdult":true,"age":28})",
         {"GameDemo onGetRealNameStatusSuccess -- 1", "用户已实名认证", "用户已成年", "用户年龄：28",
          "GameDemo onGetRealNameStatusSuccess -- 2"}},
        {R"({"isReal":"1","isAdult":"false","age":"-3"})",
         {"GameDemo onGetRealNameStatusSuccess -- 1", "用户已实名认证", "用户未成年", "用户年龄：-3",
          "GameDemo onGetRealNameStatusSuccess -- 2"}},
        {R"({"isReal":true})",
         {"GameDemo onGetRealNameStatusSuccess -- 1", "用户已实名认证", "用户未成年", "用户年龄：0",
          "GameDemo onGetRealNameStatusSuccess -- 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        demo.ReceiveMessage("onGetRealNameStatusSuccess", c.payload);
        EXPECT_EQ(Logged(), c.lines);
    }
}

TEST_F(DemoTest, ReleasingEscapeSendsOneExitRequestPerRelease) {
    auto& input = world.Engine().Input();
    input.Press(engine::Key::Escape);
    world.Step();
    EXPECT_TRUE(StandIn::TakeCalls().empty()) << "pressing alone is not releasing";
    for (int frame = 0; frame < 3; ++frame)
        world.Step();
    EXPECT_TRUE(StandIn::TakeCalls().empty()) << "holding sends nothing";
    // The request belongs to the release: the next step sends it once, and the step after that
    // must be silent.
    input.Release(engine::Key::Escape);
    world.Step();
    EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkExitGame()"});
    world.Step();
    EXPECT_TRUE(StandIn::TakeCalls().empty());
    // Press and release within one frame still count as a release, and another key pressed
    // afterwards in that frame must not hide it.
    input.Press(engine::Key::Escape);
    input.Release(engine::Key::Escape);
    input.Press(engine::Key::Other);
    world.Step();
    EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkExitGame()"});
}

TEST_F(DemoTest, TheAppQuitsOnlyWhenTheNativeSideAnswersExit) {
    // With failure on, the exit request is answered by the callback that continues the game, so
    // the quit flag must stay unset.
    StandIn::SetAnswerFailure(true);
    demo.exit();
    Answer();
    EXPECT_FALSE(world.Engine().App().quitRequested) << "onContinueGame keeps the game running";
    EXPECT_TRUE(Logged().empty());
    StandIn::SetAnswerFailure(false);
    demo.exit();
    Answer();
    EXPECT_TRUE(world.Engine().App().quitRequested);
    // Calls were not taken in between, so both requests are still listed. The extra parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(StandIn::TakeCalls(), (Calls{"requestSdkExitGame()", "requestSdkExitGame()"}));
}

TEST_F(DemoTest, InitLogsInOnSuccessAndLogoutLogsInAgain) {
    demo.init();
    Answer();
    EXPECT_EQ(StandIn::TakeCalls(), (Calls{"requestSdkInit()", "requestSdkLogin()"}));
    // The first Answer delivered the init reply, which sent the login; this second one delivers
    // the login's reply, and the real-name lines follow from it.
    Answer();
    EXPECT_EQ(Logged(), (Lines{"GameDemo onGetRealNameStatusSuccess -- 1", "用户已实名认证", "用户已成年",
                               "用户年龄：28", "GameDemo onGetRealNameStatusSuccess -- 2"}));
    demo.logout();
    Answer();
    EXPECT_EQ(StandIn::TakeCalls(), (Calls{"requestSdkLogout()", "requestSdkLogin()"}));
    // Finishes the second login and discards its log lines, so the failing init below is compared
    // with a log of its own.
    Answer();
    (void)Logged();
    // A failed init logs its message and must not go on to log in, hence the single call.
    StandIn::SetAnswerFailure(true);
    demo.init();
    Answer();
    EXPECT_EQ(StandIn::TakeCalls(), Calls{"requestSdkInit()"});
    EXPECT_EQ(Logged(), Lines{"init failed (desktop stand-in)"});
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    return testing_support::RunJvmTests(argc, argv, testing_support::JvmEnvironment::Activity::StandIn);
}
