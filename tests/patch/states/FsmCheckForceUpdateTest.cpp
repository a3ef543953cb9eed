#include "patch/states/FsmCheckForceUpdate.h"

#include "PatchFlowFixture.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/states/FsmCheckVersion.h"
#include "patch/states/VersionText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

namespace zorvik {

namespace {

using namespace testing_support;

const std::string ForcedBox = "游戏版本过低，请前往商店下载最新版本";

struct ForceCase {
    std::string app;
    std::string file;
    bool forced;
    // Lets the test framework print a failing case as readable text instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const ForceCase& c) {
        return out << "app " << c.app << ", file \"" << c.file << "\"";
    }
};

class ForcedUpdateDecision : public PatchFlowFixture, public ::testing::WithParamInterface<ForceCase> {};

// The network check passes; the forced-update answer decides whether the flow goes on.
TEST_P(ForcedUpdateDecision, ForcesWhenTheFileNamesAVersionAtOrAboveTheApp) {
    const ForceCase& c = GetParam();
    // The app version must be in place before the flow starts, since it is the side the file is
    // compared with.
    world.Engine().App().version = c.app;
    ServeVersionFiles("1.0.3", c.file);
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmCheckForceUpdate>(); }));
    // The decision shows itself in one of two ways, leaving the state or sending a message, so the
    // wait ends on whichever comes first.
    ASSERT_TRUE(StepUntil([&] { return !InState<FsmCheckForceUpdate>() || !messages.Types().empty(); }));

    Lines lines = LinesAfter(AfterPrepare);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Head(lines, 3), (Lines{{Info, "发起获取版本请求"},
                                     {Info, "读取版本"},
                                     {Info, std::string(TrimVersionText(c.file))}}));
    if (c.forced) {
        // Gives a flow that wrongly moves on after the message another half second to show it.
        world.StepFor(0.5, 0.1);
        EXPECT_TRUE(InState<FsmCheckForceUpdate>());
        EXPECT_EQ(messages.Types(),
                  std::vector<std::type_index>{typeid(PatchEventDefine::NeedVersionFoceUpdate)});
        EXPECT_EQ(ShownBoxes(), std::vector<std::string>{ForcedBox});
        EXPECT_EQ(lines.size(), 3u);
        // Going on to the version check would ask for VERSION.txt a second time.
        EXPECT_EQ(server.RequestCount(ServerPath("VERSION.txt")), 1) << "only the network check's";
    } else {
        EXPECT_TRUE(InState<FsmCheckVersion>());
        EXPECT_EQ(messages.Types().size(), 0u);
    }
}

// Parts are compared from the left and the first difference decides. For 1.2.0 against 1.1.7 the
// first parts are equal and 2 is above 1, so it forces; for 1.1 the missing third part is 0, below
// 7, so it does not. Blanks around a part and a plus sign are accepted, so the last row reads as
// 1.1.8.
INSTANTIATE_TEST_SUITE_P(
    Versions, ForcedUpdateDecision,
    ::testing::Values(ForceCase{"1.1.7", "1.1.7", true},    // equal still forces
                      ForceCase{"1.1.7", "1.1.6\n", false}, // a line break at the end is fine
                      ForceCase{"1.1.7", "1.2.0", true},    // newer, though its sum is smaller
                      ForceCase{"1.1.7", "0.0.10", false},  // older, though its sum is larger
                      ForceCase{"1.1.7", "1.1.7.0", true},  // a missing part counts as 0
                      ForceCase{"1.1.7", "1.1", false}, ForceCase{"1.1.7", "2", true},
                      ForceCase{"1.10.0", "1.9.9", false}, // parts are numbers, not text
                      ForceCase{"1.1.7", " 1 . 1 . +8 \r\n", true}));

class ForcedUpdateFile : public PatchFlowFixture {};

class ForcedUpdateUnknown : public PatchFlowFixture, public ::testing::WithParamInterface<std::string> {};

// An unreadable file must not lock players out, so the flow goes on. The text is logged first as
// received, apart from trimming, and then quoted in the warning.
TEST_P(ForcedUpdateUnknown, AFileThatIsNotAVersionMeansNoForcedUpdate) {
    ServeVersionFiles("1.0.3", GetParam());
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmCheckVersion>(); }));

    std::string text(TrimVersionText(GetParam()));
    Lines lines = LinesAfter(AfterPrepare);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Head(lines, 4), (Lines{{Info, "发起获取版本请求"},
                                     {Info, "读取版本"},
                                     {Info, text},
                                     {Warning, "强更版本文件不是版本号，视为无需强更：\"" + text + "\""}}));
    EXPECT_EQ(messages.Types().size(), 0u);
}

// "1.1.7-beta" would force the update if only its leading digits were read, so the whole text has
// to be a version. "99999999999.0" has the right form, but its first part does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Texts, ForcedUpdateUnknown,
                         ::testing::Values("", "\n", "abc", "1..7", "1.1.", "1.1.7-beta", "99999999999.0"));

// Only VERSION.txt is served, so the request for the other file gets a 404. The line that
// announces reading the version is absent because no text arrived.
TEST_F(ForcedUpdateFile, MissingMeansNoForcedUpdate) {
    server.Serve(ServerPath("VERSION.txt"), "1.0.3");
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmCheckVersion>(); }));

    Lines lines = LinesAfter(AfterPrepare);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Head(lines, 2),
              (Lines{{Info, "发起获取版本请求"},
                     {Warning, "强更版本文件获取失败，视为无需强更：HTTP/1.1 404 Not Found"}}));
    EXPECT_EQ(messages.Types().size(), 0u);
}

// The held answer names 9.9.9, which would force the update if it were taken into account. The
// state must still be waiting at 2.9 seconds and have moved on at 3.1.
TEST_F(ForcedUpdateFile, NoAnswerWithinThreeSecondsMeansNoForcedUpdate) {
    server.Serve(ServerPath("VERSION.txt"), "1.0.3");
    server.Serve(ServerPath("FORCE_UPDATE_VERSION.txt"),
                 TestServer::Route{200, "9.9.9", TestServer::Fault::Hold});
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return server.HeldCount() == 1; }));

    world.StepFor(2.9, 0.1);
    EXPECT_TRUE(InState<FsmCheckForceUpdate>());
    world.StepFor(0.2, 0.1);

    EXPECT_TRUE(InState<FsmCheckVersion>());
    Lines lines = LinesAfter(AfterPrepare);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Head(lines, 3),
              (Lines{{Info, "发起获取版本请求"},
                     {Info, "获取版本文件失败! 或者无需强更"},
                     {Warning, "强更版本文件获取失败，视为无需强更：no complete answer within 3 seconds"}}));
    EXPECT_EQ(messages.Types().size(), 0u);
    server.Release();
}

// What the server does with the forced-update file, and whether the update is forced. Only a whole 2xx
// answer is judged: a fragment of "9.9.9.9" (the first half, "9.9") must not force the update.
struct ForceFault {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    TestServer::Route route;
    bool forced;
};

class ForcedUpdateFault : public PatchFlowFixture, public ::testing::WithParamInterface<ForceFault> {};

TEST_P(ForcedUpdateFault, OnlyACompleteSuccessfulAnswerIsJudged) {
    server.Serve(ServerPath("VERSION.txt"), "1.0.3");
    server.Serve(ServerPath("FORCE_UPDATE_VERSION.txt"), GetParam().route);
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return InState<FsmCheckForceUpdate>(); }));
    // A stalled answer neither changes the state nor sends a message, so the count of held
    // requests is the third way out of this wait.
    ASSERT_TRUE(StepUntil([&] {
        return !InState<FsmCheckForceUpdate>() || !messages.Types().empty() || server.HeldCount() == 1;
    }));
    // Carries a pending request past the three-second limit before the server lets go. The frames
    // after the release would reveal a late answer that still changes the outcome.
    world.StepFor(3.1, 0.1);
    server.Release();
    world.StepFor(0.2, 0.1);

    if (GetParam().forced) {
        EXPECT_TRUE(InState<FsmCheckForceUpdate>());
        EXPECT_EQ(ShownBoxes(), std::vector<std::string>{ForcedBox});
    } else {
        EXPECT_FALSE(InState<FsmCheckForceUpdate>());
        EXPECT_EQ(messages.Count<PatchEventDefine::NeedVersionFoceUpdate>(), 0u);
        const auto& lines = world.Log().Lines();
        // Searches the whole log for the warning instead of expecting a fixed position, because
        // the lines before it differ from fault to fault.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
            return line.level == Warning && line.text.find("视为无需强更") != std::string::npos;
        }));
    }
    for (const auto& line : world.Log().Lines())
        EXPECT_LT(line.text.size(), 200u) << "a log line quotes at most a prefix of the server's text";
}

// The byte order mark and the digits are separate literals because a hex escape takes in every hex
// digit that follows, so "\xbf9" would be read as one escape. 100u << 20 is 104857600 bytes. The
// 3000 letters of LongGarbage check the limit on quoted text.
INSTANTIATE_TEST_SUITE_P(
    Answers, ForcedUpdateFault,
    ::testing::Values(ForceFault{"PartialThenTimeOut", {200, "9.9.9.9", TestServer::Fault::Stall}, false},
                      ForceFault{"Slow503", {503, "9.9.9.9", TestServer::Fault::Stall}, false},
                      ForceFault{"Quick503", {503, "9.9.9"}, false},
                      ForceFault{"NoContent", {204, ""}, false}, ForceFault{"Empty", {200, ""}, false},
                      ForceFault{"ByteOrderMark",
                                 {200, "\xef\xbb\xbf"
                                       "9.9.9\n"},
                                 true},
                      ForceFault{"Endless", {200, "9.", TestServer::Fault::Endless}, false},
                      ForceFault{"HundredMegabytes", {200, "", TestServer::Fault::Huge, 100u << 20}, false},
                      ForceFault{"LongGarbage", {200, std::string(3000, 'x')}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The sum says nothing about which version is newer: 1.1.7 gives 9 and the newer 1.2.0 gives 3.
// Signs count, so 1, +2 and -3 give 0. Adding 1 to 2147483647 must wrap to the lowest 32-bit
// value, written here as -2147483647 - 1 because 2147483648 does not fit in an int.
TEST(GetTotalVersionNum, AddsThePartsWithoutWeights) {
    FsmCheckForceUpdate state;
    const std::pair<std::string, std::int32_t> sums[] = {
        {"1.1.7", 9},   {"1.2.0", 3},         {"2.0.0", 2}, {"1.10.0", 11},
        {"0.0.10", 10}, {" 1 . +2 .-3\n", 0}, {"7", 7},     {"2147483647.1", -2147483647 - 1}};
    for (const auto& [text, sum] : sums)
        EXPECT_EQ(state.GetTotalVersionNum(text), sum) << text;
    // Called directly, the method throws on text that is not a version, whereas the flow turns
    // such a file into a warning.
    for (const std::string bad : {"", "1..7", "1.1.", "a.b", "1.1.7x"})
        EXPECT_THROW((void)state.GetTotalVersionNum(bad), std::invalid_argument) << bad;
}

} // namespace

} // namespace zorvik
