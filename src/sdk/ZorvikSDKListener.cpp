/*
 * Turns a named message with a JSON payload into a typed callback on the listener. ReceiveMessage
 * and TakeMessage look the name up in kReceivers and call the overload that takes a string_view;
 * that overload reads the keys it needs into a record and calls the overload of the same name that
 * takes the record, or no argument. TakeMessage also publishes its string through takenPayload, so
 * that the parser can let the text go once copied. That slot is a plain global, which ties
 * delivery to the main thread.
 */
#include "sdk/ZorvikSDKListener.h"

#include "runtime/base/Log.h"
#include "sdk/JsonPayload.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

namespace zorvik::zorviksdk {

namespace {

// The payload the engine's delivery handed over, while its receiver runs; null otherwise. Main thread only.
std::string* takenPayload = nullptr;

// The taken payload when `jsonMsg` is it, for the parser to let go once copied; null otherwise.
std::string* TakenPayloadOf(std::string_view jsonMsg) {
    // Reading the slot also clears it, so only the first payload built during a delivery can claim
    // the string; a message read from inside a callback finds null.
    std::string* taken = std::exchange(takenPayload, nullptr);
    // Address and size must both match: a receiver called with some other text must not cause the
    // taken string to be emptied. Without a match the parser still copies the text, but empties
    // nothing.
    return taken && taken->data() == jsonMsg.data() && taken->size() == jsonMsg.size() ? taken : nullptr;
}

// A receiver's payload; an unreadable one is reported once, naming the receiver, and then reads as an
// object without keys, so that the game still learns the outcome.
class Payload : public JsonPayload {
public:
    // The base is built first, so jsonMsg may already refer to released memory when the body runs;
    // the warning therefore uses only receiver and Problem(). A top-level array counts as readable
    // and gives no warning, though its keys read as missing too.
    Payload(std::string_view receiver, std::string_view jsonMsg)
        : JsonPayload(jsonMsg, TakenPayloadOf(jsonMsg)) {
        if (!Readable())
            base::Log::Warning(
                fmt::format("{} payload is not a JSON object or array ({}); every key reads as missing",
                            receiver, Problem()));
    }
};

// A missing "msg" key gives a present but empty text, not nullopt, because Text returns a plain
// string.
ErrorInfo ReadErrorInfo(std::string_view receiver, std::string_view jsonMsg) {
    Payload payload(receiver, jsonMsg);
    ErrorInfo errorInfo;
    errorInfo.msg = payload.Text("msg");
    return errorInfo;
}

// Which keys an ad message is read for; each value adds one key to those of the value before it.
enum class AdKeys { Placement, PlacementAndMessage, PlacementMessageAndNetwork };

// Fields outside the chosen keys keep their defaults. With Placement,
// {"placementId":"p1","msg":"x"} gives placementId "p1" and msg nullopt; with PlacementAndMessage,
// {"placementId":"p1"} gives msg as an empty text.
AdInfo ReadAdInfo(std::string_view receiver, std::string_view jsonMsg, AdKeys keys) {
    Payload payload(receiver, jsonMsg);
    AdInfo adInfo;
    // A numeric id keeps its spelling: 1.50 reads as "1.50".
    adInfo.placementId = payload.Text("placementId");
    // Written as "not Placement", so an enumerator added later would read "msg" as well.
    if (keys != AdKeys::Placement)
        adInfo.msg = payload.Text("msg");
    if (keys == AdKeys::PlacementMessageAndNetwork)
        adInfo.isDisconnected = payload.Boolean("isDisconnected");
    return adInfo;
}

using Receiver = void (ZorvikSDKListener::*)(std::string_view);

// The wire: message names as the native side sends them.
const std::array<std::pair<std::string_view, Receiver>, 38> kReceivers{{
    {"onInitSuccess", &ZorvikSDKListener::onInitSuccess},
    {"onInitFailure", &ZorvikSDKListener::onInitFailure},
    {"onAdInitSuccess", &ZorvikSDKListener::onAdInitSuccess},
    {"onAdInitFailure", &ZorvikSDKListener::onAdInitFailure},
    {"onLoginSuccess", &ZorvikSDKListener::onLoginSuccess},
    {"onLoginFailure", &ZorvikSDKListener::onLoginFailure},
    {"onLogoutSuccess", &ZorvikSDKListener::onLogoutSuccess},
    {"onLogoutFailure", &ZorvikSDKListener::onLogoutFailure},
    {"onExitGame", &ZorvikSDKListener::onExitGame},
    {"onContinueGame", &ZorvikSDKListener::onContinueGame},
    {"onSubmitRoleInfoSuccess", &ZorvikSDKListener::onSubmitRoleInfoSuccess},
    {"onSubmitRoleInfoFailure", &ZorvikSDKListener::onSubmitRoleInfoFailure},
    {"onPaySuccess", &ZorvikSDKListener::onPaySuccess},
    {"onPayFailure", &ZorvikSDKListener::onPayFailure},
    {"onOpenUserCenterSuccess", &ZorvikSDKListener::onOpenUserCenterSuccess},
    {"onOpenUserCenterFailure", &ZorvikSDKListener::onOpenUserCenterFailure},
    {"onCloseUserCenter", &ZorvikSDKListener::onCloseUserCenter},
    {"onRewardedAdStartPlay", &ZorvikSDKListener::onRewardedAdStartPlay},
    {"onRewardedAdEndPlay", &ZorvikSDKListener::onRewardedAdEndPlay},
    {"onRewardedAdPlayFailure", &ZorvikSDKListener::onRewardedAdPlayFailure},
    {"onRewardedAdClicked", &ZorvikSDKListener::onRewardedAdClicked},
    {"onRewardedAdReward", &ZorvikSDKListener::onRewardedAdReward},
    {"onRewardedAdClosed", &ZorvikSDKListener::onRewardedAdClosed},
    {"onInterstitialAdStardPlay", &ZorvikSDKListener::onInterstitialAdStardPlay},
    {"onInterstitialAdEndPlay", &ZorvikSDKListener::onInterstitialAdEndPlay},
    {"onInterstitialAdPlayFailure", &ZorvikSDKListener::onInterstitialAdPlayFailure},
    {"onInterstitialAdShow", &ZorvikSDKListener::onInterstitialAdShow},
    {"onInterstitialAdShowFailure", &ZorvikSDKListener::onInterstitialAdShowFailure},
    {"onInterstitialAdClicked", &ZorvikSDKListener::onInterstitialAdClicked},
    {"onInterstitialAdClosed", &ZorvikSDKListener::onInterstitialAdClosed},
    {"onGetRealNameStatusSuccess", &ZorvikSDKListener::onGetRealNameStatusSuccess},
    {"onGetRealNameStatusFailure", &ZorvikSDKListener::onGetRealNameStatusFailure},
    {"onUploadArchivesFileSuccess", &ZorvikSDKListener::onUploadArchivesFileSuccess},
    {"onUploadArchivesFileFailure", &ZorvikSDKListener::onUploadArchivesFileFailure},
    {"onDownloadArchivesFileSuccess", &ZorvikSDKListener::onDownloadArchivesFileSuccess},
    {"onDownloadArchivesFileFailure", &ZorvikSDKListener::onDownloadArchivesFileFailure},
    {"onSubmitGameProgressPointSuccess", &ZorvikSDKListener::onSubmitGameProgressPointSuccess},
    {"onSubmitGameProgressPointFailure", &ZorvikSDKListener::onSubmitGameProgressPointFailure},
}};

} // namespace

// Returns whether the name is known, not whether the payload could be read: an unreadable payload
// still reaches its receiver and gives true. The payload stays the caller's and is not emptied.
bool ZorvikSDKListener::ReceiveMessage(std::string_view operation, std::string_view payload) {
    // The match is exact and case-sensitive. The Receiver type of the table has already picked the
    // string_view overload of each name.
    auto found = std::find_if(kReceivers.begin(), kReceivers.end(),
                              [operation](const auto& entry) { return entry.first == operation; });
    if (found == kReceivers.end())
        return false;
    (this->*found->second)(payload);
    return true;
}

// Like ReceiveMessage, but consumes the payload, so that a large text need not stay in memory
// while the callback runs.
bool ZorvikSDKListener::TakeMessage(std::string_view operation, std::string& payload) {
    auto found = std::find_if(kReceivers.begin(), kReceivers.end(),
                              [operation](const auto& entry) { return entry.first == operation; });
    // Checked before the move, so that on an unknown name the caller still has its payload intact.
    if (found == kReceivers.end())
        return false;
    // From here the caller's string must not be relied on for its content; the local one is what
    // the parser may empty.
    std::string taken = std::move(payload);
    // Ties the slot to this scope. It is declared after taken and so destroyed before it, which
    // keeps takenPayload from pointing at a dead string, also when a receiver throws.
    struct Handover {
        explicit Handover(std::string& taken) { takenPayload = &taken; }
        // Needed even though TakenPayloadOf clears the slot: receivers that ignore their payload,
        // such as onInitSuccess, never call it.
        ~Handover() { takenPayload = nullptr; }
    } handover(taken);
    (this->*found->second)(taken);
    return true;
}

// The payload is ignored, so a malformed one is neither parsed nor reported.
void ZorvikSDKListener::onInitSuccess(std::string_view) {
    onInitSuccess();
}

// The parsed tree lives only inside ReadErrorInfo and is gone before the typed callback runs; the
// name passed along serves the warning.
void ZorvikSDKListener::onInitFailure(std::string_view jsonMsg) {
    onInitFailure(ReadErrorInfo("onInitFailure", jsonMsg));
}

void ZorvikSDKListener::onAdInitSuccess(std::string_view) {
    onAdInitSuccess();
}

void ZorvikSDKListener::onAdInitFailure(std::string_view jsonMsg) {
    onAdInitFailure(ReadErrorInfo("onAdInitFailure", jsonMsg));
}

void ZorvikSDKListener::onLoginSuccess(std::string_view jsonMsg) {
    // After this line jsonMsg may refer to memory already let go, so the fields must come from
    // payload alone.
    Payload payload("onLoginSuccess", jsonMsg);
    UserInfo userInfo;
    userInfo.userId = payload.Text("userId");
    userInfo.userName = payload.Text("userName");
    userInfo.vsign = payload.Text("vsign");
    userInfo.time = payload.Text("time");
    // userInfo is not used again, so its texts can be moved out. Unlike in the failure receivers,
    // the parsed tree stays alive until this callback returns.
    onLoginSuccess(std::move(userInfo));
}

void ZorvikSDKListener::onLoginFailure(std::string_view jsonMsg) {
    onLoginFailure(ReadErrorInfo("onLoginFailure", jsonMsg));
}

void ZorvikSDKListener::onLogoutSuccess(std::string_view) {
    onLogoutSuccess();
}

void ZorvikSDKListener::onLogoutFailure(std::string_view jsonMsg) {
    onLogoutFailure(ReadErrorInfo("onLogoutFailure", jsonMsg));
}

void ZorvikSDKListener::onExitGame(std::string_view) {
    onExitGame();
}

void ZorvikSDKListener::onContinueGame(std::string_view) {
    onContinueGame();
}

void ZorvikSDKListener::onSubmitRoleInfoSuccess(std::string_view) {
    onSubmitRoleInfoSuccess();
}

void ZorvikSDKListener::onSubmitRoleInfoFailure(std::string_view jsonMsg) {
    onSubmitRoleInfoFailure(ReadErrorInfo("onSubmitRoleInfoFailure", jsonMsg));
}

// All three texts end up present; a key the message lacks gives an empty one.
void ZorvikSDKListener::onPaySuccess(std::string_view jsonMsg) {
    Payload payload("onPaySuccess", jsonMsg);
    PayCallBackInfo payCallBackInfo;
    payCallBackInfo.orderId = payload.Text("orderId");
    payCallBackInfo.productId = payload.Text("productId");
    payCallBackInfo.msg = payload.Text("msg");
    onPaySuccess(std::move(payCallBackInfo));
}

// The native side's failure answer carries no product: productId stays absent.
void ZorvikSDKListener::onPayFailure(std::string_view jsonMsg) {
    Payload payload("onPayFailure", jsonMsg);
    // productId is left nullopt, which a listener can tell from the empty text that a missing key
    // gives in the other two fields.
    PayCallBackInfo payCallBackInfo;
    payCallBackInfo.orderId = payload.Text("orderId");
    payCallBackInfo.msg = payload.Text("msg");
    onPayFailure(std::move(payCallBackInfo));
}

void ZorvikSDKListener::onOpenUserCenterSuccess(std::string_view) {
    onOpenUserCenterSuccess();
}

void ZorvikSDKListener::onOpenUserCenterFailure(std::string_view jsonMsg) {
    onOpenUserCenterFailure(ReadErrorInfo("onOpenUserCenterFailure", jsonMsg));
}

void ZorvikSDKListener::onCloseUserCenter(std::string_view) {
    onCloseUserCenter();
}

// Only the placement is read: msg stays nullopt and isDisconnected false, even if the message
// carries them.
void ZorvikSDKListener::onRewardedAdStartPlay(std::string_view jsonMsg) {
    onRewardedAdStartPlay(ReadAdInfo("onRewardedAdStartPlay", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onRewardedAdEndPlay(std::string_view jsonMsg) {
    onRewardedAdEndPlay(ReadAdInfo("onRewardedAdEndPlay", jsonMsg, AdKeys::Placement));
}

// Reads all three keys, so this callback can tell a missing network from other failures.
void ZorvikSDKListener::onRewardedAdPlayFailure(std::string_view jsonMsg) {
    onRewardedAdPlayFailure(
        ReadAdInfo("onRewardedAdPlayFailure", jsonMsg, AdKeys::PlacementMessageAndNetwork));
}

void ZorvikSDKListener::onRewardedAdClicked(std::string_view jsonMsg) {
    onRewardedAdClicked(ReadAdInfo("onRewardedAdClicked", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onRewardedAdReward(std::string_view jsonMsg) {
    onRewardedAdReward(ReadAdInfo("onRewardedAdReward", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onRewardedAdClosed(std::string_view jsonMsg) {
    onRewardedAdClosed(ReadAdInfo("onRewardedAdClosed", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onInterstitialAdStardPlay(std::string_view jsonMsg) {
    // The lookup in kReceivers is exact, so the message name there has to keep the spelling
    // "Stard" that the native side sends.
    onInterstitialAdStardPlay(ReadAdInfo("onInterstitialAdStardPlay", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onInterstitialAdEndPlay(std::string_view jsonMsg) {
    onInterstitialAdEndPlay(ReadAdInfo("onInterstitialAdEndPlay", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onInterstitialAdPlayFailure(std::string_view jsonMsg) {
    onInterstitialAdPlayFailure(
        ReadAdInfo("onInterstitialAdPlayFailure", jsonMsg, AdKeys::PlacementMessageAndNetwork));
}

void ZorvikSDKListener::onInterstitialAdShow(std::string_view jsonMsg) {
    onInterstitialAdShow(ReadAdInfo("onInterstitialAdShow", jsonMsg, AdKeys::Placement));
}

// The network key is not read here: isDisconnected is false whatever the payload says, so it tells
// nothing about the network.
void ZorvikSDKListener::onInterstitialAdShowFailure(std::string_view jsonMsg) {
    onInterstitialAdShowFailure(
        ReadAdInfo("onInterstitialAdShowFailure", jsonMsg, AdKeys::PlacementAndMessage));
}

void ZorvikSDKListener::onInterstitialAdClicked(std::string_view jsonMsg) {
    onInterstitialAdClicked(ReadAdInfo("onInterstitialAdClicked", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onInterstitialAdClosed(std::string_view jsonMsg) {
    onInterstitialAdClosed(ReadAdInfo("onInterstitialAdClosed", jsonMsg, AdKeys::Placement));
}

void ZorvikSDKListener::onGetRealNameStatusSuccess(std::string_view jsonMsg) {
    Payload payload("onGetRealNameStatusSuccess", jsonMsg);
    RealNameStatusInfo realNameStatusInfo;
    // Any non-empty text other than "false" counts as true: true, "TRUE" and 1 give true, while
    // "False" or a missing key gives false.
    realNameStatusInfo.isReal = payload.Boolean("isReal");
    realNameStatusInfo.isAdult = payload.Boolean("isAdult");
    // 17 and "17" both give 17; a missing key, 17.5 or a value beyond 32 bits gives 0, so 0 can
    // also mean that no age was read.
    realNameStatusInfo.age = payload.Int32("age");
    // Passed without a move, as the record holds two flags and a number and no text.
    onGetRealNameStatusSuccess(realNameStatusInfo);
}

void ZorvikSDKListener::onGetRealNameStatusFailure(std::string_view jsonMsg) {
    onGetRealNameStatusFailure(ReadErrorInfo("onGetRealNameStatusFailure", jsonMsg));
}

void ZorvikSDKListener::onUploadArchivesFileSuccess(std::string_view) {
    onUploadArchivesFileSuccess();
}

void ZorvikSDKListener::onUploadArchivesFileFailure(std::string_view jsonMsg) {
    onUploadArchivesFileFailure(ReadErrorInfo("onUploadArchivesFileFailure", jsonMsg));
}

// Either text is empty when its key is missing, so a success does not by itself mean that both
// places are known.
void ZorvikSDKListener::onDownloadArchivesFileSuccess(std::string_view jsonMsg) {
    Payload payload("onDownloadArchivesFileSuccess", jsonMsg);
    ArchivesInfo archivesInfo;
    archivesInfo.downloadAddress = payload.Text("downloadAddress");
    archivesInfo.filePath = payload.Text("filePath");
    onDownloadArchivesFileSuccess(std::move(archivesInfo));
}

void ZorvikSDKListener::onDownloadArchivesFileFailure(std::string_view jsonMsg) {
    onDownloadArchivesFileFailure(ReadErrorInfo("onDownloadArchivesFileFailure", jsonMsg));
}

void ZorvikSDKListener::onSubmitGameProgressPointSuccess(std::string_view) {
    onSubmitGameProgressPointSuccess();
}

// An unreadable payload still ends in this callback, with an empty msg.
void ZorvikSDKListener::onSubmitGameProgressPointFailure(std::string_view jsonMsg) {
    onSubmitGameProgressPointFailure(ReadErrorInfo("onSubmitGameProgressPointFailure", jsonMsg));
}

} // namespace zorvik::zorviksdk
