#pragma once

#include "runtime/engine/Component.h"
#include "sdk/ZorvikSDKListener.h"

namespace zorvik {

// The SDK's test screen: one operation per request, sending fixed sample values (for the demo scene's
// buttons), and a listener that logs what the native side answers. It registers its own object with the SDK
// when it starts; the Escape key sends the exit request, and the app quits when the native side answers
// onExitGame.
class ZorvikGameDemo : public engine::ComponentOf<ZorvikGameDemo, zorviksdk::ZorvikSDKListener> {
public:
    // The first argument of the archive download request.
    bool needDownload = true;

    void Deserialize(const engine::Fields& fields) override;
    void Start() override;
    void Update() override;

    void init();
    void login();
    void logout();
    void exit();
    void submitRoleInfo();
    void pay();
    void openUserCenter();
    void playRewardedAd();
    void playInsterstitialAd();
    void uploadArchivesFile();
    void downloadArchivesFile();
    void closeRightAgeFloatView();
    void setAccountChangeClose();
    void submitGameProgressPoint();

    void onInitSuccess() override;
    void onInitFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onAdInitSuccess() override;
    void onAdInitFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onLoginSuccess(zorviksdk::UserInfo userInfo) override;
    void onLoginFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onLogoutSuccess() override;
    void onLogoutFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onExitGame() override;
    void onContinueGame() override;
    void onSubmitRoleInfoSuccess() override;
    void onSubmitRoleInfoFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onPaySuccess(zorviksdk::PayCallBackInfo payCallBackInfo) override;
    void onPayFailure(zorviksdk::PayCallBackInfo payCallBackInfo) override;
    void onOpenUserCenterSuccess() override;
    void onOpenUserCenterFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onCloseUserCenter() override;
    void onRewardedAdStartPlay(zorviksdk::AdInfo adInfo) override;
    void onRewardedAdEndPlay(zorviksdk::AdInfo adInfo) override;
    void onRewardedAdPlayFailure(zorviksdk::AdInfo adInfo) override;
    void onRewardedAdClicked(zorviksdk::AdInfo adInfo) override;
    void onRewardedAdReward(zorviksdk::AdInfo adInfo) override;
    void onRewardedAdClosed(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdStardPlay(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdEndPlay(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdPlayFailure(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdShow(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdShowFailure(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdClicked(zorviksdk::AdInfo adInfo) override;
    void onInterstitialAdClosed(zorviksdk::AdInfo adInfo) override;
    void onGetRealNameStatusSuccess(zorviksdk::RealNameStatusInfo realNameStatusInfo) override;
    void onGetRealNameStatusFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onUploadArchivesFileSuccess() override;
    void onUploadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onDownloadArchivesFileSuccess(zorviksdk::ArchivesInfo archivesInfo) override;
    void onDownloadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) override;
    void onSubmitGameProgressPointSuccess() override;
    void onSubmitGameProgressPointFailure(zorviksdk::ErrorInfo errorInfo) override;
};

} // namespace zorvik
