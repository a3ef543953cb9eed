/*
 * Tests the way from a message's name and JSON payload to a typed callback, and the rules by which
 * payload values become texts, booleans and integers. The fixture's tests use a fresh World with
 * one RecordingListener: some call ReceiveMessage directly, one posts through the engine's message
 * queue and needs a step for delivery. Results are read back from the listener's recorded lines
 * and from the World's log. The last test calls the boolean and integer readers on their own,
 * without a World.
 */
#include "RecordingListener.h"
#include "sdk/JsonPayload.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace {

using sdk_testing::RecordingListener;

// One row of the table below: the payload handed to the receiver, the exact line the listener must
// then record, and whether a warning is due. The warning flag defaults to false, so only rows with
// unreadable payloads name it.
struct ReceiverCase {
    const char* receiver;
    std::string payload;
    std::string callback;
    bool warns = false;
};

// Builds the complete expected warning, for the test that compares the reason in parentheses as
// well.
std::string Warning(const std::string& receiver, const std::string& problem) {
    return receiver + " payload is not a JSON object or array (" + problem + "); every key reads as missing";
}

class ReceiverTest : public testing::Test {
protected:
    // Must stay declared before the listener: members are initialised in declaration order, and
    // the listener is created inside this world.
    testing_support::World world;
    RecordingListener& listener =
        world.Engine().CreateObject("SdkListener").AddComponent<RecordingListener>();

    // Picks out only warning lines, in log order, so that lines of other levels do not disturb the
    // comparisons.
    std::vector<std::string> Warnings() {
        std::vector<std::string> warnings;
        for (const auto& line : world.Log().Lines())
            if (line.level == base::Level::Warning)
                warnings.push_back(line.text);
        return warnings;
    }
};

// Values pass through text before they get their type, which explains the less obvious rows. A
// JSON null becomes the text "null", and as that is neither empty nor "false", isReal reads as
// true. The number 16.0 keeps its decimal point as text, is not an integer, and gives age 0. A
// nested object becomes the empty text and so reads as false.
TEST_F(ReceiverTest, EachReceiverBuildsItsRecordFromThePayload) {
    const ReceiverCase cases[] = {
        // A missing key reads as the empty text, never as absent; keys the receiver does not read stay
        // absent.
        {"onLoginSuccess", "{}", R"(onLoginSuccess(userId="", userName="", vsign="", time=""))"},
        {"onLoginSuccess", R"({"userId":"u1","userName":"名字😀","vsign":"s\"q","time":1700000000,"x":1})",
         R"(onLoginSuccess(userId="u1", userName="名字😀", vsign="s"q", time="1700000000"))"},
        {"onPaySuccess", R"({"orderId":"A1","productId":"p","msg":"m"})",
         R"(onPaySuccess(orderId="A1", productId="p", msg="m"))"},
        {"onPayFailure", R"({"orderId":"A1","msg":"m","productId":"p"})",
         R"(onPayFailure(orderId="A1", productId=null, msg="m"))"},
        {"onRewardedAdStartPlay", R"({"placementId":"p","msg":"m","isDisconnected":true})",
         R"(onRewardedAdStartPlay(msg=null, placementId="p", isDisconnected=false))"},
        {"onRewardedAdPlayFailure", R"({"placementId":"p","msg":"m","isDisconnected":"true"})",
         R"(onRewardedAdPlayFailure(msg="m", placementId="p", isDisconnected=true))"},
        {"onInterstitialAdPlayFailure", R"({"placementId":"p"})",
         R"(onInterstitialAdPlayFailure(msg="", placementId="p", isDisconnected=false))"},
        {"onInterstitialAdShowFailure", R"({"placementId":"p","msg":"m","isDisconnected":true})",
         R"(onInterstitialAdShowFailure(msg="m", placementId="p", isDisconnected=false))"},
        {"onInterstitialAdStardPlay", R"({"placementId":7})",
         R"(onInterstitialAdStardPlay(msg=null, placementId="7", isDisconnected=false))"},
        {"onDownloadArchivesFileSuccess", R"({"downloadAddress":"d","filePath":"f"})",
         R"(onDownloadArchivesFileSuccess(downloadAddress="d", filePath="f"))"},
        // Booleans and integers are read from the value's text.
        {"onGetRealNameStatusSuccess", R"({"isReal":"1","isAdult":"0","age":"x"})",
         "onGetRealNameStatusSuccess(isReal=true, isAdult=true, age=0)"},
        {"onGetRealNameStatusSuccess", R"({"isReal":true,"isAdult":false,"age":16})",
         "onGetRealNameStatusSuccess(isReal=true, isAdult=false, age=16)"},
        {"onGetRealNameStatusSuccess", R"({"isReal":" FALSE ","isAdult":"True","age":" -17 "})",
         "onGetRealNameStatusSuccess(isReal=false, isAdult=true, age=-17)"},
        {"onGetRealNameStatusSuccess", R"({"isReal":"","isAdult":{"a":1},"age":"+42"})",
         "onGetRealNameStatusSuccess(isReal=false, isAdult=false, age=42)"},
        {"onGetRealNameStatusSuccess", R"({"isReal":null,"age":16.0})",
         "onGetRealNameStatusSuccess(isReal=true, isAdult=false, age=0)"},
        {"onGetRealNameStatusSuccess", R"({"age":2147483647})",
         "onGetRealNameStatusSuccess(isReal=false, isAdult=false, age=2147483647)"},
        {"onGetRealNameStatusSuccess", R"({"age":"-2147483649"})",
         "onGetRealNameStatusSuccess(isReal=false, isAdult=false, age=0)"},
        {"onGetRealNameStatusSuccess", "{}",
         "onGetRealNameStatusSuccess(isReal=false, isAdult=false, age=0)"},
        // A number or literal reads as written; a nested object or array as the empty text.
        {"onInitFailure", R"({"msg":1.50e3})", R"(onInitFailure(msg="1.50e3"))"},
        {"onInitFailure", R"({"msg" : -0 })", R"(onInitFailure(msg="-0"))"},
        {"onInitFailure", R"({"msg":1e400})", R"(onInitFailure(msg="1e400"))"},
        {"onInitFailure", R"({"msg":[1e400]})", R"(onInitFailure(msg=""))"},
        {"onGetRealNameStatusSuccess", R"({"age":123456789012345678901234567890,"isReal":true})",
         "onGetRealNameStatusSuccess(isReal=true, isAdult=false, age=0)"},
        {"onInitFailure", R"({"msg":null})", R"(onInitFailure(msg="null"))"},
        {"onInitFailure", R"({"msg":false})", R"(onInitFailure(msg="false"))"},
        {"onInitFailure", R"({"msg":{"msg":"inner"}})", R"(onInitFailure(msg=""))"},
        {"onInitFailure", R"({"data":{"msg":"inner"}})", R"(onInitFailure(msg=""))"},
        {"onAdInitFailure", R"({"msg":[1]})", R"(onAdInitFailure(msg=""))"},
        // An array reads as an object without keys.
        {"onLoginFailure", "[1,2]", R"(onLoginFailure(msg=""))"},
        {"onLoginSuccess", R"([{"userId":"u"}])",
         R"(onLoginSuccess(userId="", userName="", vsign="", time=""))"},
        // Receivers without a record never look at the payload.
        {"onExitGame", "", "onExitGame()"},
        {"onInitSuccess", "not json at all", "onInitSuccess()"},
        // No JSON object or array: a warning naming the receiver, and the callback as for "{}".
        {"onLogoutFailure", "", R"(onLogoutFailure(msg=""))", true},
        {"onPayFailure", R"({"orderId":"A1","msg":)", R"(onPayFailure(orderId="", productId=null, msg=""))",
         true},
        {"onGetRealNameStatusFailure", R"({"msg":"unterminated})", R"(onGetRealNameStatusFailure(msg=""))",
         true},
        {"onSubmitRoleInfoFailure", "plain text", R"(onSubmitRoleInfoFailure(msg=""))", true},
        {"onUploadArchivesFileFailure", "42", R"(onUploadArchivesFileFailure(msg=""))", true},
        {"onAdInitFailure", R"({1:"m"})", R"(onAdInitFailure(msg=""))", true},
        {"onAdInitFailure", R"({"msg":01})", R"(onAdInitFailure(msg=""))", true},
        {"onRewardedAdClosed", R"("placementId")",
         R"(onRewardedAdClosed(msg=null, placementId="", isDisconnected=false))", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + " <- " + c.payload);
        // The listener and the log are shared by all rows, so both are emptied first; otherwise
        // the lines of earlier rows would count against this one.
        listener.callbacks.clear();
        world.Log().Clear();
        // True is expected for unreadable payloads too, since the callback still has to run. A
        // failure here leaves the whole test, and the trace above names the row.
        ASSERT_TRUE(listener.ReceiveMessage(c.receiver, c.payload));
        EXPECT_EQ(listener.callbacks, std::vector<std::string>{c.callback});
        auto warnings = Warnings();
        // An assertion rather than an expectation, because warnings[0] is read next and must
        // exist.
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            // With start position 0, rfind can match only at the beginning, so this is a prefix
            // check. The reason inside the parentheses is left open here.
            EXPECT_EQ(
                warnings[0].rfind(std::string(c.receiver) + " payload is not a JSON object or array (", 0),
                0u)
                << warnings[0];
        }
    }
}

// The log is not cleared between the calls, so the four warnings pile up and are compared
// together, in call order.
TEST_F(ReceiverTest, TheWarningSaysWhyThePayloadCannotBeRead) {
    listener.ReceiveMessage("onLoginFailure", "");
    listener.ReceiveMessage("onLoginFailure", "true");
    // The leading space shows that the kind of value is found after skipping whitespace.
    listener.ReceiveMessage("onLoginFailure", " -1.5");
    // The payload includes the inner quotes, so it is a JSON string that happens to contain an
    // object. It must be reported as a string, not unpacked and parsed again.
    listener.ReceiveMessage("onLoginFailure", R"("{}")");
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              Warning("onLoginFailure", "Empty: no JSON found"),
                              Warning("onLoginFailure", "a literal"),
                              Warning("onLoginFailure", "a number"),
                              Warning("onLoginFailure", "a string"),
                          }));
}

// Unlike the tests above, this one addresses the listener by its object's name and lets the engine
// look up the receiver, so it also covers the names under which callbacks can be reached.
TEST_F(ReceiverTest, EveryWireNameReachesItsCallbackOnceThroughTheEnginesDelivery) {
    const char* names[] = {
        "onInitSuccess",
        "onInitFailure",
        "onAdInitSuccess",
        "onAdInitFailure",
        "onLoginSuccess",
        "onLoginFailure",
        "onLogoutSuccess",
        "onLogoutFailure",
        "onExitGame",
        "onContinueGame",
        "onSubmitRoleInfoSuccess",
        "onSubmitRoleInfoFailure",
        "onPaySuccess",
        "onPayFailure",
        "onOpenUserCenterSuccess",
        "onOpenUserCenterFailure",
        "onCloseUserCenter",
        "onRewardedAdStartPlay",
        "onRewardedAdEndPlay",
        "onRewardedAdPlayFailure",
        "onRewardedAdClicked",
        "onRewardedAdReward",
        "onRewardedAdClosed",
        "onInterstitialAdStardPlay",
        "onInterstitialAdEndPlay",
        "onInterstitialAdPlayFailure",
        "onInterstitialAdShow",
        "onInterstitialAdShowFailure",
        "onInterstitialAdClicked",
        "onInterstitialAdClosed",
        "onGetRealNameStatusSuccess",
        "onGetRealNameStatusFailure",
        "onUploadArchivesFileSuccess",
        "onUploadArchivesFileFailure",
        "onDownloadArchivesFileSuccess",
        "onDownloadArchivesFileFailure",
        "onSubmitGameProgressPointSuccess",
        "onSubmitGameProgressPointFailure",
    };
    world.Step();
    for (const char* name : names)
        world.Engine().Messages().Post("SdkListener", name, "{}");
    // A name without a receiver, posted last: it must add a log line but no callback, so the count
    // below still equals the number of names.
    world.Engine().Messages().Post("SdkListener", "onStardPlay", "{}");
    world.Step();
    // Guards the indexing in the loop below, and catches a name that was delivered twice or not at
    // all.
    ASSERT_EQ(listener.callbacks.size(), std::size(names));
    // Cuts "onLoginFailure(msg="")" down to "onLoginFailure". Comparing by position also requires
    // that messages arrive in the order they were posted.
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(listener.callbacks[i].substr(0, listener.callbacks[i].find('(')), names[i]);
    EXPECT_TRUE(world.Log().Contains("Message 'onStardPlay' for 'SdkListener' has no receiver"));
}

// Each text goes through both readers, so one row fixes both results: " -12 " is true as a boolean
// and -12 as an integer.
TEST(PayloadReading, TextsReadAsBooleansAndIntegers) {
    struct Case {
        const char* text;
        bool boolean;
        std::int32_t integer;
    };
    // Only the empty text and "false", in any case and with whitespace around it, read as false;
    // "0" and a lone space are true. An integer is decimal digits with at most one sign, again
    // with whitespace allowed around it, and anything else or out of range gives 0. The lowest
    // value is written as a subtraction because 2147483648 does not fit a 32-bit int before the
    // minus applies.
    const Case cases[] = {
        {"", false, 0},
        {"true", true, 0},
        {" TrUe\t", true, 0},
        {"false", false, 0},
        {"\nFALSE ", false, 0},
        {"0", true, 0},
        {"yes", true, 0},
        {" ", true, 0},
        {"12", true, 12},
        {" -12 ", true, -12},
        {"+7", true, 7},
        {"+-7", true, 0},
        {"--7", true, 0},
        {"1 2", true, 0},
        {"0x10", true, 0},
        {"1e3", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", true, 0},
        {"007", true, 7},
    };
    for (const auto& c : cases) {
        // Names the text in a failure message, since the loop runs every row from the same lines.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zorviksdk::ReadBoolean(c.text), c.boolean);
        EXPECT_EQ(zorviksdk::ReadInt32(c.text), c.integer);
    }
}

} // namespace

} // namespace zorvik
