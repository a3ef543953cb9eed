#include "patch/states/FsmCheckNetwork.h"

#include "PatchFlowFixture.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "runtime/web/Network.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using namespace testing_support;

class FsmCheckNetworkTest : public PatchFlowFixture {};

TEST_F(FsmCheckNetworkTest, PassesOnWithoutAMessageWhenTheVersionFileAnswers) {
    ServeVersionFiles("1.0.3", "0.0.1");
    Run(assets::EPlayMode::HostPlayMode);
    // Starting the flow only enters the state. No request has reached the server yet, so a caller
    // must step frames before expecting a result.
    EXPECT_TRUE(InState<FsmCheckNetwork>()) << "the check answers in a later frame";
    EXPECT_EQ(server.TotalRequestCount(), 0);

    ASSERT_TRUE(StepUntil([&] { return !InState<FsmCheckNetwork>(); }));
    EXPECT_TRUE(InState<FsmCheckForceUpdate>());
    EXPECT_EQ(messages.Types().size(), 0u);
    // This one line belongs to the next state, so a passing network check leaves nothing in the
    // log.
    EXPECT_EQ(LinesAfter(AfterPrepare), (Lines{{Info, "发起获取版本请求"}}));
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{});
}

TEST_F(FsmCheckNetworkTest, TimesOutAfterThreeSecondsOfFrameTimeEvenIfAnAnswerWouldCome) {
    server.Serve(ServerPath("VERSION.txt"), TestServer::Route{200, "1.0.3", TestServer::Fault::Hold});
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return server.HeldCount() == 1; }));

    world.StepFor(2.9, 0.1);
    EXPECT_EQ(messages.Count<PatchEventDefine::PackageVersionUpdateFailed>(), 0u);
    world.StepFor(0.6, 0.1);
    server.Release();
    world.StepFor(0.5, 0.1);

    EXPECT_TRUE(InState<FsmCheckNetwork>());
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    EXPECT_EQ(
        LinesAfter(AfterPrepare),
        (Lines{{Info, "Timeout!"},
               {Info, "链接出错,无法访问"},
               {Info, "Request aborted"},
               {Warning, "没有网络"},
               {Warning, "the network check got no whole answer from " +
                             HttpHelper::GetHostServerVersionPath("VERSION.txt") + " within 3 seconds"}}));
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});
}

enum class Unreachable { NotFound, DeadPort, ResetConnection };

class FsmCheckNetworkFailure : public PatchFlowFixture, public ::testing::WithParamInterface<Unreachable> {
protected:
    // NotFound uses the normal server with nothing served, so a connection is made and answered
    // with 404. The other two kinds fail at the connection itself and give no HTTP status.
    std::string HostFor(Unreachable kind) {
        switch (kind) {
        case Unreachable::NotFound:
            return server.Host();
        case Unreachable::DeadPort:
            return DeadHost();
        case Unreachable::ResetConnection:
            return resetting.Host();
        }
        // Each enumerator returns above; this line covers a value outside the enumeration, for
        // which the function would otherwise end without a result.
        return {};
    }

    ResettingServer resetting;
};

TEST_P(FsmCheckNetworkFailure, LogsTheRequestErrorAndSendsOneFailure) {
    HttpHelper::HttpHost = HostFor(GetParam());
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return !messages.Types().empty(); }));
    world.StepFor(0.5, 0.1);

    EXPECT_TRUE(InState<FsmCheckNetwork>());
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    Lines lines = LinesAfter(AfterPrepare);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].level, Error);
    if (GetParam() == Unreachable::NotFound) {
        EXPECT_EQ(lines[0].text, "HTTP/1.1 404 Not Found");
    } else {
        EXPECT_FALSE(lines[0].text.empty());
    }
    EXPECT_EQ(lines[1], (LogRecorder::Line{Info, "链接出错,无法访问"}));
    EXPECT_EQ(lines[2], (LogRecorder::Line{Info, lines[0].text}));
    EXPECT_EQ(lines[3], (LogRecorder::Line{Warning, "没有网络"}));
    // The line before the box says what happened.
    EXPECT_EQ(lines[4], (LogRecorder::Line{Warning, "the network check could not get " +
                                                        HttpHelper::GetHostServerVersionPath("VERSION.txt") +
                                                        ": " + lines[0].text}));
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});
}

INSTANTIATE_TEST_SUITE_P(Causes, FsmCheckNetworkFailure,
                         ::testing::Values(Unreachable::NotFound, Unreachable::DeadPort,
                                           Unreachable::ResetConnection));

TEST_F(FsmCheckNetworkTest, FailsWhenTheDeviceReportsNoNetworkThoughTheServerAnswers) {
    ServeVersionFiles("1.0.3", "0.0.1");
    web::Network::SetReachabilityOverride(web::NetworkReachability::NotReachable);
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return !messages.Types().empty(); }));

    EXPECT_EQ(server.RequestCount(ServerPath("VERSION.txt")), 1);
    EXPECT_TRUE(InState<FsmCheckNetwork>());
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    EXPECT_EQ(LinesAfter(AfterPrepare),
              (Lines{{Warning, "没有网络"}, {Warning, "the device reports no network"}}));
}

// Mobile data must pass like any other connection; a check that accepts only a local network would
// keep phone users in this state.
TEST_F(FsmCheckNetworkTest, CarrierDataCountsAsANetwork) {
    ServeVersionFiles("1.0.3", "0.0.1");
    web::Network::SetReachabilityOverride(web::NetworkReachability::ReachableViaCarrierDataNetwork);
    Run(assets::EPlayMode::HostPlayMode);

    ASSERT_TRUE(StepUntil([&] { return !InState<FsmCheckNetwork>(); }));
    EXPECT_TRUE(InState<FsmCheckForceUpdate>());
}

} // namespace

} // namespace zorvik
