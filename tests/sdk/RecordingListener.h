/*
 * Gives the tests a listener that writes down what it was told instead of acting on it. Each
 * callback joins its own name to the rendered record and hands the line to Record, which appends
 * it to one public vector. Tests then compare that vector with expected text, so a wrong callback,
 * a wrong field and a wrong order all show up as a plain string difference.
 */
#pragma once

#include "sdk/ZorvikSDKListener.h"

#include <string>
#include <vector>

namespace zorvik::sdk_testing {

// A text as the tests write it: null for absent, otherwise quoted.
std::string Quote(const zorviksdk::Text& text);
// The overload is chosen by the record's type, so a callback just passes on its argument. Each
// result carries its own parentheses, which is why callbacks without a record have to spell out
// "()" themselves.
std::string Render(const zorviksdk::ErrorInfo& info);
std::string Render(const zorviksdk::UserInfo& info);
std::string Render(const zorviksdk::PayCallBackInfo& info);
std::string Render(const zorviksdk::RealNameStatusInfo& info);
std::string Render(const zorviksdk::AdInfo& info);
std::string Render(const zorviksdk::ArchivesInfo& info);

// A listener that records every callback with its record, as "onLoginSuccess(userId=\"u\", ...)".
class RecordingListener : public engine::ComponentOf<RecordingListener, zorviksdk::ZorvikSDKListener> {
public:
    // Oldest first. Nothing in this class empties it, so a test that runs several cases on one
    // listener clears it between them.
    std::vector<std::string> callbacks;

    // The text before the parenthesis must equal the callback's name: the delivery test cuts each
    // line at the first '(' and compares the rest with the name it posted.
    void onInitSuccess() override { Record("onInitSuccess()"); }
    void onInitFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onInitFailure" + Render(errorInfo));
    }
    void onAdInitSuccess() override { Record("onAdInitSuccess()"); }
    void onAdInitFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onAdInitFailure" + Render(errorInfo));
    }
    void onLoginSuccess(zorviksdk::UserInfo userInfo) override {
        Record("onLoginSuccess" + Render(userInfo));
    }
    void onLoginFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onLoginFailure" + Render(errorInfo));
    }
    void onLogoutSuccess() override { Record("onLogoutSuccess()"); }
    void onLogoutFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onLogoutFailure" + Render(errorInfo));
    }
    void onExitGame() override { Record("onExitGame()"); }
    void onContinueGame() override { Record("onContinueGame()"); }
    void onSubmitRoleInfoSuccess() override { Record("onSubmitRoleInfoSuccess()"); }
    void onSubmitRoleInfoFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onSubmitRoleInfoFailure" + Render(errorInfo));
    }
    void onPaySuccess(zorviksdk::PayCallBackInfo payCallBackInfo) override {
        Record("onPaySuccess" + Render(payCallBackInfo));
    }
    // Success and failure share one record type but not the same filled fields. For a failure the
    // tests expect productId=null even when the payload holds a productId, and rendering the whole
    // record is what makes that visible.
    void onPayFailure(zorviksdk::PayCallBackInfo payCallBackInfo) override {
        Record("onPayFailure" + Render(payCallBackInfo));
    }
    void onOpenUserCenterSuccess() override { Record("onOpenUserCenterSuccess()"); }
    void onOpenUserCenterFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onOpenUserCenterFailure" + Render(errorInfo));
    }
    void onCloseUserCenter() override { Record("onCloseUserCenter()"); }
    // The ad callbacks all render the full AdInfo, including fields that a given callback leaves
    // unset. A start of play with placementId "p" is thus expected as (msg=null, placementId="p",
    // isDisconnected=false).
    void onRewardedAdStartPlay(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdStartPlay" + Render(adInfo));
    }
    void onRewardedAdEndPlay(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdEndPlay" + Render(adInfo));
    }
    void onRewardedAdPlayFailure(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdPlayFailure" + Render(adInfo));
    }
    void onRewardedAdClicked(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdClicked" + Render(adInfo));
    }
    void onRewardedAdReward(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdReward" + Render(adInfo));
    }
    void onRewardedAdClosed(zorviksdk::AdInfo adInfo) override {
        Record("onRewardedAdClosed" + Render(adInfo));
    }
    // The spelling "Stard" is also the name the tests post and expect back, so the method, the
    // recorded text and the tests have to change together.
    void onInterstitialAdStardPlay(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdStardPlay" + Render(adInfo));
    }
    void onInterstitialAdEndPlay(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdEndPlay" + Render(adInfo));
    }
    void onInterstitialAdPlayFailure(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdPlayFailure" + Render(adInfo));
    }
    void onInterstitialAdShow(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdShow" + Render(adInfo));
    }
    void onInterstitialAdShowFailure(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdShowFailure" + Render(adInfo));
    }
    void onInterstitialAdClicked(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdClicked" + Render(adInfo));
    }
    void onInterstitialAdClosed(zorviksdk::AdInfo adInfo) override {
        Record("onInterstitialAdClosed" + Render(adInfo));
    }
    // This record has no text fields, so a missing key shows as false or 0 and cannot be told from
    // a payload that says so.
    void onGetRealNameStatusSuccess(zorviksdk::RealNameStatusInfo realNameStatusInfo) override {
        Record("onGetRealNameStatusSuccess" + Render(realNameStatusInfo));
    }
    void onGetRealNameStatusFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onGetRealNameStatusFailure" + Render(errorInfo));
    }
    void onUploadArchivesFileSuccess() override { Record("onUploadArchivesFileSuccess()"); }
    void onUploadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onUploadArchivesFileFailure" + Render(errorInfo));
    }
    void onDownloadArchivesFileSuccess(zorviksdk::ArchivesInfo archivesInfo) override {
        Record("onDownloadArchivesFileSuccess" + Render(archivesInfo));
    }
    void onDownloadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onDownloadArchivesFileFailure" + Render(errorInfo));
    }
    void onSubmitGameProgressPointSuccess() override { Record("onSubmitGameProgressPointSuccess()"); }
    void onSubmitGameProgressPointFailure(zorviksdk::ErrorInfo errorInfo) override {
        Record("onSubmitGameProgressPointFailure" + Render(errorInfo));
    }

private:
    // Taken by value and moved, so the freshly joined line goes into the vector without a second
    // copy.
    void Record(std::string line) { callbacks.push_back(std::move(line)); }
};

} // namespace zorvik::sdk_testing
