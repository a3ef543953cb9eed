// Feeds arbitrary payloads to every receiver of the SDK listener: each message must give exactly one
// callback, never crash, and every text the receiver reads must be present (empty at worst). The payload
// reading is also held against the JSON tree of the payload as given: the same texts, a number as written,
// and unreadable exactly when the payload is no JSON object or array.
#include "FuzzSupport.h"
#include "sdk/JsonPayload.h"
#include "sdk/ZorvikSDKListener.h"

#include <array>
#include <cstdint>
#include <simdjson.h>
#include <string_view>

namespace zorvik {

namespace {

using namespace zorviksdk;
using fuzz_support::Require;

// Counts callbacks and checks what they carry. Callbacks without data raise the count directly;
// the others pass their argument to the Check overload for its type, which tests the fields and
// then counts. A new callback must do one or the other, or the count of exactly one fails.
class CountingListener : public ZorvikSDKListener {
public:
    int calls = 0;
    // Must be set before the message is sent, because the pay and ad checks use the name to decide
    // which fields to expect. It views a literal in kNames, so it stays valid.
    std::string_view receiver;

    std::unique_ptr<engine::Component> Clone() const override { return nullptr; }

    void onInitSuccess() override { ++calls; }
    void onInitFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onAdInitSuccess() override { ++calls; }
    void onAdInitFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onLoginSuccess(UserInfo userInfo) override { Check(userInfo); }
    void onLoginFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onLogoutSuccess() override { ++calls; }
    void onLogoutFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onExitGame() override { ++calls; }
    void onContinueGame() override { ++calls; }
    void onSubmitRoleInfoSuccess() override { ++calls; }
    void onSubmitRoleInfoFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onPaySuccess(PayCallBackInfo payCallBackInfo) override { Check(payCallBackInfo); }
    void onPayFailure(PayCallBackInfo payCallBackInfo) override { Check(payCallBackInfo); }
    void onOpenUserCenterSuccess() override { ++calls; }
    void onOpenUserCenterFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onCloseUserCenter() override { ++calls; }
    void onRewardedAdStartPlay(AdInfo adInfo) override { Check(adInfo); }
    void onRewardedAdEndPlay(AdInfo adInfo) override { Check(adInfo); }
    void onRewardedAdPlayFailure(AdInfo adInfo) override { Check(adInfo); }
    void onRewardedAdClicked(AdInfo adInfo) override { Check(adInfo); }
    void onRewardedAdReward(AdInfo adInfo) override { Check(adInfo); }
    void onRewardedAdClosed(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdStardPlay(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdEndPlay(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdPlayFailure(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdShow(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdShowFailure(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdClicked(AdInfo adInfo) override { Check(adInfo); }
    void onInterstitialAdClosed(AdInfo adInfo) override { Check(adInfo); }
    void onGetRealNameStatusSuccess(RealNameStatusInfo realNameStatusInfo) override {
        Check(realNameStatusInfo);
    }
    void onGetRealNameStatusFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onUploadArchivesFileSuccess() override { ++calls; }
    void onUploadArchivesFileFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onDownloadArchivesFileSuccess(ArchivesInfo archivesInfo) override { Check(archivesInfo); }
    void onDownloadArchivesFileFailure(ErrorInfo errorInfo) override { Check(errorInfo); }
    void onSubmitGameProgressPointSuccess() override { ++calls; }
    void onSubmitGameProgressPointFailure(ErrorInfo errorInfo) override { Check(errorInfo); }

private:
    void Check(const ErrorInfo& info) {
        Require(info.msg.has_value());
        ++calls;
    }
    void Check(const UserInfo& info) {
        Require(info.userId && info.userName && info.vsign && info.time);
        ++calls;
    }
    void Check(const PayCallBackInfo& info) {
        Require(info.orderId && info.msg);
        // The comparison works both ways: onPaySuccess must carry a product id, and onPayFailure
        // must not.
        Require(info.productId.has_value() == (receiver == "onPaySuccess"));
        ++calls;
    }
    // The expected fields follow from the end of the receiver's name. A message is present exactly
    // for names ending in "Failure", while isDisconnected may be set only for those ending in
    // "PlayFailure". So onInterstitialAdShowFailure must have a message but leave isDisconnected
    // unset, and onRewardedAdClosed must have neither.
    void Check(const AdInfo& info) {
        Require(info.placementId.has_value());
        bool readsMsg = receiver.ends_with("Failure");
        Require(info.msg.has_value() == readsMsg);
        Require(receiver.ends_with("PlayFailure") || !info.isDisconnected);
        ++calls;
    }
    // No field is required here; only the call itself is counted.
    void Check(const RealNameStatusInfo&) { ++calls; }
    void Check(const ArchivesInfo& info) {
        Require(info.downloadAddress && info.filePath);
        ++calls;
    }
};

// Each name matches one of the listener's 38 overrides, letter for letter. The first input byte
// picks an entry by position, so reordering the table changes which receiver a saved input
// reaches. A size larger than the list would leave empty names at the end.
constexpr std::array<std::string_view, 38> kNames{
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

// Numbers that the tree cannot hold are valid JSON all the same: the reading takes them as written.
bool IsNumberTrouble(simdjson::error_code error) {
    return error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE;
}

// Uses simdjson's tree as the reference for JsonPayload: both read the same payload, then
// readability and each top-level field are compared.
void CheckAgainstTree(std::string_view payload) {
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input, so the payload is copied into a buffer
    // with padding.
    simdjson::padded_string json(payload);
    simdjson::dom::element root;
    auto error = parser.parse(json).get(root);
    JsonPayload reading(payload);
    if (error) {
        // After number trouble either answer passes, since the tree cannot tell whether the rest
        // is valid. Any other parse error means the payload must be unreadable.
        Require(IsNumberTrouble(error) || !reading.Readable());
        return;
    }
    // A lone value such as 42 is valid JSON but must count as unreadable, while [] is readable.
    Require(reading.Readable() == (root.is_object() || root.is_array()));
    simdjson::dom::object object;
    // An array has no named fields, so there is nothing more to compare.
    if (root.get_object().get(object))
        return;
    // A second parser is needed because parsing again with the first would invalidate root and the
    // object being walked.
    simdjson::dom::parser numberParser;
    for (auto field : object) {
        simdjson::dom::element first;
        // at_key returns the first match, so for {"a":1,"a":2} both passes compare against 1: the
        // reading must take the first of duplicate keys.
        Require(!object.at_key(field.key).get(first));
        std::string text = reading.Text(field.key);
        switch (first.type()) {
        case simdjson::dom::element_type::STRING:
            Require(text == first.get_string().value_unsafe());
            break;
        case simdjson::dom::element_type::BOOL:
            Require(text == (first.get_bool().value_unsafe() ? "true" : "false"));
            break;
        case simdjson::dom::element_type::NULL_VALUE:
            Require(text == "null");
            break;
        case simdjson::dom::element_type::ARRAY:
        case simdjson::dom::element_type::OBJECT:
            // Nested values are not given as text; the reading returns an empty string for them.
            Require(text.empty());
            break;
        default: {
            // The text as written is a number with the same value.
            simdjson::padded_string number(text);
            simdjson::dom::element reparsed;
            Require(!numberParser.parse(number).get(reparsed));
            // The tree does not keep a number's spelling, so the text is parsed again and compared
            // by type and value. For 1.0 the text "1" would fail here, as it parses as an integer
            // and not a double.
            Require(reparsed.type() == first.type());
            Require(reparsed.get_double().value_unsafe() == first.get_double().value_unsafe());
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    return 0;
}

// The first byte picks the receiver and the rest is the payload. Byte 40 gives 40 % 38 = 2, which
// is onAdInitSuccess.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no receiver to pick, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    CountingListener listener;
    listener.receiver = kNames[data[0] % kNames.size()];
    Require(listener.ReceiveMessage(listener.receiver, payload));
    Require(listener.calls == 1);
    // Runs for every receiver, even those that take no data, so each input also tests the payload
    // reading.
    CheckAgainstTree(payload);
    return 0;
}

} // namespace zorvik
