#pragma once

#include "runtime/engine/Component.h"
#include "sdk/Records.h"

#include <string_view>

namespace zorvik::zorviksdk {

// The game's side of the SDK: the 38 callbacks that tell the outcome of every request, and the 38 receivers
// of the native side's messages, which share the callbacks' names. The native side addresses its messages to
// the name of the object that carries the listener; the engine's message delivery reaches the receivers (the
// overloads with the text argument) by name, on the main thread, and each receiver reads its payload into a
// record and calls the callback of the same name once.
class ZorvikSDKListener : public engine::Component {
public:
    virtual void onInitSuccess() = 0;
    virtual void onInitFailure(ErrorInfo errorInfo) = 0;
    virtual void onAdInitSuccess() = 0;
    virtual void onAdInitFailure(ErrorInfo errorInfo) = 0;
    virtual void onLoginSuccess(UserInfo userInfo) = 0;
    virtual void onLoginFailure(ErrorInfo errorInfo) = 0;
    virtual void onLogoutSuccess() = 0;
    virtual void onLogoutFailure(ErrorInfo errorInfo) = 0;
    virtual void onExitGame() = 0;
    virtual void onContinueGame() = 0;
    virtual void onSubmitRoleInfoSuccess() = 0;
    virtual void onSubmitRoleInfoFailure(ErrorInfo errorInfo) = 0;
    virtual void onPaySuccess(PayCallBackInfo payCallBackInfo) = 0;
    virtual void onPayFailure(PayCallBackInfo payCallBackInfo) = 0;
    virtual void onOpenUserCenterSuccess() = 0;
    virtual void onOpenUserCenterFailure(ErrorInfo errorInfo) = 0;
    virtual void onCloseUserCenter() = 0;
    virtual void onRewardedAdStartPlay(AdInfo adInfo) = 0;
    virtual void onRewardedAdEndPlay(AdInfo adInfo) = 0;
    virtual void onRewardedAdPlayFailure(AdInfo adInfo) = 0;
    virtual void onRewardedAdClicked(AdInfo adInfo) = 0;
    virtual void onRewardedAdReward(AdInfo adInfo) = 0;
    virtual void onRewardedAdClosed(AdInfo adInfo) = 0;
    virtual void onInterstitialAdStardPlay(AdInfo adInfo) = 0;
    virtual void onInterstitialAdEndPlay(AdInfo adInfo) = 0;
    virtual void onInterstitialAdPlayFailure(AdInfo adInfo) = 0;
    virtual void onInterstitialAdShow(AdInfo adInfo) = 0;
    virtual void onInterstitialAdShowFailure(AdInfo adInfo) = 0;
    virtual void onInterstitialAdClicked(AdInfo adInfo) = 0;
    virtual void onInterstitialAdClosed(AdInfo adInfo) = 0;
    virtual void onGetRealNameStatusSuccess(RealNameStatusInfo realNameStatusInfo) = 0;
    virtual void onGetRealNameStatusFailure(ErrorInfo errorInfo) = 0;
    virtual void onUploadArchivesFileSuccess() = 0;
    virtual void onUploadArchivesFileFailure(ErrorInfo errorInfo) = 0;
    virtual void onDownloadArchivesFileSuccess(ArchivesInfo archivesInfo) = 0;
    virtual void onDownloadArchivesFileFailure(ErrorInfo errorInfo) = 0;
    virtual void onSubmitGameProgressPointSuccess() = 0;
    virtual void onSubmitGameProgressPointFailure(ErrorInfo errorInfo) = 0;

    // Receivers: the wire names of the native side's messages. A payload that is no JSON object or array is
    // logged as a warning and read as an object without keys, so the callback still comes.
    void onInitSuccess(std::string_view jsonMsg);
    void onInitFailure(std::string_view jsonMsg);
    void onAdInitSuccess(std::string_view jsonMsg);
    void onAdInitFailure(std::string_view jsonMsg);
    void onLoginSuccess(std::string_view jsonMsg);
    void onLoginFailure(std::string_view jsonMsg);
    void onLogoutSuccess(std::string_view jsonMsg);
    void onLogoutFailure(std::string_view jsonMsg);
    void onExitGame(std::string_view jsonMsg);
    void onContinueGame(std::string_view jsonMsg);
    void onSubmitRoleInfoSuccess(std::string_view jsonMsg);
    void onSubmitRoleInfoFailure(std::string_view jsonMsg);
    void onPaySuccess(std::string_view jsonMsg);
    void onPayFailure(std::string_view jsonMsg);
    void onOpenUserCenterSuccess(std::string_view jsonMsg);
    void onOpenUserCenterFailure(std::string_view jsonMsg);
    void onCloseUserCenter(std::string_view jsonMsg);
    void onRewardedAdStartPlay(std::string_view jsonMsg);
    void onRewardedAdEndPlay(std::string_view jsonMsg);
    void onRewardedAdPlayFailure(std::string_view jsonMsg);
    void onRewardedAdClicked(std::string_view jsonMsg);
    void onRewardedAdReward(std::string_view jsonMsg);
    void onRewardedAdClosed(std::string_view jsonMsg);
    void onInterstitialAdStardPlay(std::string_view jsonMsg);
    void onInterstitialAdEndPlay(std::string_view jsonMsg);
    void onInterstitialAdPlayFailure(std::string_view jsonMsg);
    void onInterstitialAdShow(std::string_view jsonMsg);
    void onInterstitialAdShowFailure(std::string_view jsonMsg);
    void onInterstitialAdClicked(std::string_view jsonMsg);
    void onInterstitialAdClosed(std::string_view jsonMsg);
    void onGetRealNameStatusSuccess(std::string_view jsonMsg);
    void onGetRealNameStatusFailure(std::string_view jsonMsg);
    void onUploadArchivesFileSuccess(std::string_view jsonMsg);
    void onUploadArchivesFileFailure(std::string_view jsonMsg);
    void onDownloadArchivesFileSuccess(std::string_view jsonMsg);
    void onDownloadArchivesFileFailure(std::string_view jsonMsg);
    void onSubmitGameProgressPointSuccess(std::string_view jsonMsg);
    void onSubmitGameProgressPointFailure(std::string_view jsonMsg);

    // Dispatches a native message to the receiver of that name; false for any other name.
    bool ReceiveMessage(std::string_view operation, std::string_view payload) override;
    // The same for the engine's delivery: the payload is taken over and let go as soon as the receiver has
    // copied it for parsing, so that a large payload is not held by the message, the parser and the record at
    // once.
    bool TakeMessage(std::string_view operation, std::string& payload) override;

protected:
    ZorvikSDKListener() = default;
};

} // namespace zorvik::zorviksdk
