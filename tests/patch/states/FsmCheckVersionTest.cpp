#include "patch/states/FsmCheckVersion.h"

#include "PatchFlowFixture.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "patch/states/FsmInitialize.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using namespace testing_support;

class FsmCheckVersionTest : public PatchFlowFixture {
protected:
    // Runs the flow up to the version request: the network check has passed and the forced-update file is on
    // its way; what VERSION.txt answers from now on is `route`.
    void RunToTheVersionRequest(TestServer::Route route) {
        // The order matters. The network check needs a good VERSION.txt, so the route under test
        // may replace it only once that check has passed; set earlier, a faulty route would stop
        // the flow one state too soon. The forced-update file says 0.0.1, below the app's version,
        // so it does not hold the flow either.
        ServeVersionFiles("1.0.3", "0.0.1");
        Run(assets::EPlayMode::HostPlayMode);
        ASSERT_TRUE(StepUntil([&] { return InState<FsmCheckForceUpdate>(); }));
        server.Serve(ServerPath("VERSION.txt"), std::move(route));
    }
};

TEST_F(FsmCheckVersionTest, StoresTheServersVersionWithoutTheLineBreak) {
    RunToTheVersionRequest({200, "1.0.3\n"});
    ASSERT_TRUE(StepUntil([&] { return InState<FsmInitialize>(); }));

    EXPECT_EQ(PublicData::Version, "1.0.3");
    // The forced-update state logs its file's text, "0.0.1", as its last line here, so what
    // follows it comes from the version check.
    EXPECT_EQ(Head(LinesAfter("0.0.1"), 3),
              (Lines{{Info, "发起获取版本请求"}, {Info, "读取版本"}, {Info, "1.0.3"}}));
    // One request comes from the network check and one from the version check.
    EXPECT_EQ(server.RequestCount(ServerPath("VERSION.txt")), 2);
}

TEST_F(FsmCheckVersionTest, ATimeOutIsAFailureTheUserCanRetry) {
    RunToTheVersionRequest({200, "1.0.3", TestServer::Fault::Hold});
    // The network check's request was answered earlier, so the one held now is the version
    // request.
    ASSERT_TRUE(StepUntil([&] { return server.HeldCount() == 1; }));
    world.StepFor(3.1, 0.1);
    // Releasing a valid 1.0.3 after the time-out shows that a late answer is not stored.
    server.Release();
    world.StepFor(0.5, 0.1);

    EXPECT_TRUE(InState<FsmCheckVersion>());
    EXPECT_EQ(PublicData::Version, "1.1.7");
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    EXPECT_EQ(
        LinesAfter("0.0.1"),
        (Lines{{Info, "发起获取版本请求"}, {Info, "获取版本文件失败!"}, {Warning, "资源版本获取失败"}}));
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});
}

// Unlike a time-out, an error status puts the request's own error text in the log before the
// common warning.
TEST_F(FsmCheckVersionTest, AFailedRequestIsAFailureTheUserCanRetry) {
    RunToTheVersionRequest({404, "gone"});
    ASSERT_TRUE(StepUntil([&] { return !messages.Types().empty(); }));

    EXPECT_TRUE(InState<FsmCheckVersion>());
    EXPECT_EQ(PublicData::Version, "1.1.7");
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    EXPECT_EQ(LinesAfter("0.0.1"), (Lines{{Info, "发起获取版本请求"},
                                          {Error, "HTTP/1.1 404 Not Found"},
                                          {Warning, "资源版本获取失败"}}));
}

// What the server does with VERSION.txt, and whether a version comes of it. Every failure shows the box, and
// its confirm reads VERSION.txt again.
struct ServerFault {
    const char* name;
    TestServer::Route route;
    // The stored version, or empty when the check must fail.
    std::string version;
};

// Takes the fixture's way of reaching the version request and adds the fault as a parameter.
class VersionFileFault : public FsmCheckVersionTest, public ::testing::WithParamInterface<ServerFault> {};

TEST_P(VersionFileFault, OnlyACompleteAnswerNamingAFolderIsTheVersion) {
    const ServerFault& fault = GetParam();
    RunToTheVersionRequest(fault.route);
    // There are three ways out: the version was accepted, a failure was reported, or the server is
    // holding a stalled answer that only the time-out will end.
    ASSERT_TRUE(StepUntil(
        [&] { return InState<FsmInitialize>() || !messages.Types().empty() || server.HeldCount() == 1; }));
    if (!fault.version.empty()) {
        EXPECT_TRUE(InState<FsmInitialize>());
        EXPECT_EQ(PublicData::Version, fault.version);
        return;
    }
    // A stalled answer ends at the time-out, whatever it sent before.
    world.StepFor(3.1, 0.1);
    server.Release();
    // The message may have been sent before this point, so the wait is for the box, which the
    // confirm below needs.
    ASSERT_TRUE(StepUntil([&] { return !ShownBoxes().empty(); }));
    EXPECT_TRUE(InState<FsmCheckVersion>());
    EXPECT_EQ(PublicData::Version, "1.1.7");
    EXPECT_EQ(ShownBoxes(), std::vector<std::string>{FailureBox});
    for (const auto& line : world.Log().Lines())
        EXPECT_LT(line.text.size(), 200u) << "a log line quotes at most a prefix of the server's text";

    // The good file must be in place before the confirm, because the retry may ask for it at once.
    server.Serve(ServerPath("VERSION.txt"), "1.0.4\n");
    // Counted before the confirm, so a higher number afterwards proves that the retry asked the
    // server again and did not reuse the earlier answer.
    int asked = server.RequestCount(ServerPath("VERSION.txt"));
    Confirm(FailureBox);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmInitialize>(); }));
    EXPECT_EQ(PublicData::Version, "1.0.4");
    EXPECT_GT(server.RequestCount(ServerPath("VERSION.txt")), asked);
}

// Blanks, line breaks and a byte order mark are removed from the ends, and a text with nothing
// left is a failure. What remains must work as one folder name: "..", a slash, a question mark, an
// inner space or a control character is refused, even after a good start such as 1.0.3. The mark
// is a separate literal because the digit 1 would otherwise be read as part of its last hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionFileFault,
    ::testing::Values(ServerFault{"PartialThenTimeOut", {200, "1.0.3.17", TestServer::Fault::Stall}, ""},
                      ServerFault{"Slow503", {503, "1.0.3.17", TestServer::Fault::Stall}, ""},
                      ServerFault{"NoContent", {204, ""}, ""}, ServerFault{"Empty", {200, ""}, ""},
                      ServerFault{"Blank", {200, " \r\n\t\n"}, ""},
                      ServerFault{"ByteOrderMark",
                                  {200, "\xef\xbb\xbf"
                                        "1.0.3\r\n"},
                                  "1.0.3"},
                      ServerFault{"OnlyAByteOrderMark", {200, "\xef\xbb\xbf\n"}, ""},
                      ServerFault{"ParentFolder", {200, ".."}, ""},
                      ServerFault{"Separator", {200, "1.0/../../x"}, ""},
                      ServerFault{"Query", {200, "1.0.3?x=1"}, ""},
                      ServerFault{"InnerSpace", {200, "1.0 3"}, ""},
                      ServerFault{"Escape", {200, "1.0.3\x1b[2J"}, ""},
                      ServerFault{"Endless", {200, std::string(1000, '1'), TestServer::Fault::Endless}, ""},
                      ServerFault{"HundredMegabytes", {200, "", TestServer::Fault::Huge, 100u << 20}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LocalCase {
    assets::EPlayMode mode;
    // How often VERSION.txt is requested in this mode. Such a request can only come from the
    // network check, since the version itself is read from the built-in file.
    int versionRequests;
};

class LocalVersion : public PatchFlowFixture, public ::testing::WithParamInterface<LocalCase> {};

// Editor simulation skips the network check as well; offline mode still checks the network.
TEST_P(LocalVersion, ReadsTheBuiltInFileAndAsksTheServerNothing) {
    // The server's files differ from the built-in one on purpose: 9.9.9 would force an update and
    // 1.0.3 would be stored if either were used, so the stored 2.0.5 shows where the version came
    // from.
    ServeVersionFiles("1.0.3", "9.9.9");
    WriteBuiltinVersion("2.0.5\n");
    Run(GetParam().mode);
    if (GetParam().mode == assets::EPlayMode::EditorSimulateMode) {
        // Nothing is awaited on this road, so all of it happens within the call that starts the flow.
        EXPECT_TRUE(InState<FsmInitialize>());
    }
    ASSERT_TRUE(StepUntil([&] { return InState<FsmInitialize>(); }));

    EXPECT_EQ(PublicData::Version, "2.0.5");
    EXPECT_EQ(server.RequestCount(ServerPath("FORCE_UPDATE_VERSION.txt")), 0);
    EXPECT_EQ(server.RequestCount(ServerPath("VERSION.txt")), GetParam().versionRequests);
    EXPECT_EQ(messages.Count<PatchEventDefine::NeedVersionFoceUpdate>(), 0u);
    // A passing network check logs nothing, so the same two lines come first in both modes,
    // whether or not that check ran.
    EXPECT_EQ(
        Head(LinesAfter("------- 退出 FsmPatchPrepare"), 2),
        (Lines{{Info, "编辑器模拟运行，无需请求强更版本文件"}, {Info, "编辑器模拟运行，无需请求版本文件"}}));
}

TEST_P(LocalVersion, AMissingBuiltInFileIsAFailureTheUserCanRetry) {
    ServeVersionFiles("1.0.3", "9.9.9");
    Run(GetParam().mode);
    ASSERT_TRUE(StepUntil([&] { return !messages.Types().empty(); }));

    EXPECT_TRUE(InState<FsmCheckVersion>());
    EXPECT_EQ(PublicData::Version, "1.1.7");
    EXPECT_EQ(messages.Types(),
              std::vector<std::type_index>{typeid(PatchEventDefine::PackageVersionUpdateFailed)});
    // The marker is the version check's own first line, so exactly two lines must follow: the
    // error with the full path of the file, then the warning shared by the other failures.
    Lines lines = LinesAfter("编辑器模拟运行，无需请求版本文件");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              (LogRecorder::Line{Error, "读取内置版本文件失败：" + (builtinFiles / "VERSION.txt").string()}));
    EXPECT_EQ(lines[1], (LogRecorder::Line{Warning, "资源版本获取失败"}));
}

// The editor mode expects no request and the offline mode one. The mode's name becomes part of the
// test name.
INSTANTIATE_TEST_SUITE_P(Modes, LocalVersion,
                         ::testing::Values(LocalCase{assets::EPlayMode::EditorSimulateMode, 0},
                                           LocalCase{assets::EPlayMode::OfflinePlayMode, 1}),
                         [](const auto& info) { return std::string(assets::PlayModeName(info.param.mode)); });

} // namespace

} // namespace zorvik
