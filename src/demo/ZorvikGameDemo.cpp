#include "demo/ZorvikGameDemo.h"

#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "sdk/ZorvikSDK.h"

#include <fmt/format.h>

namespace zorvik {

using zorviksdk::ZorvikSDK;

namespace {

// The message is optional; a missing one is logged as an empty line.
void LogMsg(const zorviksdk::Text& msg) {
    base::Log::Info(msg.value_or(""));
}

// The failure lines of both advert kinds: the headline, the SDK's message, and the network note.
void LogAdFailure(std::string_view headline, const zorviksdk::AdInfo& adInfo) {
    base::Log::Info(headline);
    LogMsg(adInfo.msg);
    // The flag adds a line of its own, so a failure while offline gives three lines: headline,
    // message, network note.
    if (adInfo.isDisconnected)
        base::Log::Info("设备未联网");
}

} // namespace

void ZorvikGameDemo::Deserialize(const engine::Fields& fields) {
    // The current value is passed as the fallback, so a scene without this field keeps the default
    // of true.
    needDownload = fields.Bool("needDownload", needDownload);
}

void ZorvikGameDemo::Start() {
    // Until this has run, this object is not the SDK's listener and its callbacks are not reached
    // through it.
    ZorvikSDK::getInstance().setListener(this);
}

void ZorvikGameDemo::Update() {
    // Reacts to the release of the key, so holding it down does not send a request every frame.
    // The exit() called here is the member function, not the C library's: it asks the SDK and
    // leaves the process running.
    if (engine::Engine::Get().Input().GetKeyUp(engine::Key::Escape))
        exit();
}

void ZorvikGameDemo::init() {
    ZorvikSDK::getInstance().init();
}

void ZorvikGameDemo::login() {
    ZorvikSDK::getInstance().login();
}

void ZorvikGameDemo::logout() {
    ZorvikSDK::getInstance().logout();
}

void ZorvikGameDemo::exit() {
    ZorvikSDK::getInstance().exit();
}

// Levels, ids, amounts and the creation time are all passed as text, even where they are numbers.
// The struct is a local, so the pointer given to the SDK is valid only during the call.
void ZorvikGameDemo::submitRoleInfo() {
    zorviksdk::RoleInfo roleInfo;
    roleInfo.scene = "login";
    roleInfo.roleId = "1";
    roleInfo.roleName = "角色名称";
    roleInfo.roleLevel = "1";
    roleInfo.serverId = "1";
    roleInfo.serverName = "区服名称";
    roleInfo.vipLevel = "0";
    roleInfo.power = "0";
    roleInfo.createTime = "1234567890";
    roleInfo.balance = "0";
    roleInfo.currency = "0";
    ZorvikSDK::getInstance().submitRoleInfo(&roleInfo);
}

// As in submitRoleInfo, the pointer refers to a local and must not be used after the call. Apart
// from the two flags, every field set here is text. The outcome arrives later in onPaySuccess or
// onPayFailure.
void ZorvikGameDemo::pay() {
    zorviksdk::PayInfo payInfo;
    payInfo.productId = "com.xxx.xxx";
    payInfo.orderId = "1234567890";
    payInfo.channel = "1";
    payInfo.extraInfo = "0";
    payInfo.productName = "商品名称";
    payInfo.productDesc = "商品描述";
    payInfo.roleId = "1";
    payInfo.roleName = "角色名称";
    payInfo.roleLevel = "角色等级";
    payInfo.serverId = "1";
    payInfo.serverName = "区服名称";
    payInfo.vipLevel = "0";
    payInfo.power = "0";
    payInfo.balance = "0";
    payInfo.currency = "0";
    payInfo.onlyClientVerify = false;
    payInfo.needResultTips = true;
    ZorvikSDK::getInstance().pay(&payInfo);
}

void ZorvikGameDemo::openUserCenter() {
    ZorvikSDK::getInstance().openUserCenter();
}

void ZorvikGameDemo::playRewardedAd() {
    ZorvikSDK::getInstance().playRewardedAd("");
}

void ZorvikGameDemo::playInsterstitialAd() {
    ZorvikSDK::getInstance().playInsterstitialAd("");
}

void ZorvikGameDemo::uploadArchivesFile() {
    ZorvikSDK::getInstance().uploadArchivesFile("", "");
}

// Unlike the other requests, this one sends a value that the scene can set.
void ZorvikGameDemo::downloadArchivesFile() {
    ZorvikSDK::getInstance().downloadArchivesFile(needDownload, "");
}

void ZorvikGameDemo::closeRightAgeFloatView() {
    ZorvikSDK::getInstance().closeRightAgeFloatView();
}

void ZorvikGameDemo::setAccountChangeClose() {
    ZorvikSDK::getInstance().setAccountChangeClose(false);
}

void ZorvikGameDemo::submitGameProgressPoint() {
    ZorvikSDK::getInstance().submitGameProgressPoint("新手引导", "");
}

// Login waits for this answer, so pressing init alone is enough to reach the login step.
void ZorvikGameDemo::onInitSuccess() {
    login();
}

void ZorvikGameDemo::onInitFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

void ZorvikGameDemo::onAdInitSuccess() {}

void ZorvikGameDemo::onAdInitFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

void ZorvikGameDemo::onLoginSuccess(zorviksdk::UserInfo) {}

void ZorvikGameDemo::onLoginFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

// Logging out leads straight to a new login, so the demo does not stay logged out unless that
// login fails or is given up.
void ZorvikGameDemo::onLogoutSuccess() {
    login();
}

void ZorvikGameDemo::onLogoutFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

// The only place in this class that ends the app: exit() merely asks, and the SDK may answer with
// onContinueGame instead, which changes nothing.
void ZorvikGameDemo::onExitGame() {
    engine::Engine::Get().Quit();
}

void ZorvikGameDemo::onContinueGame() {}

void ZorvikGameDemo::onSubmitRoleInfoSuccess() {
    base::Log::Info("角色信息提交成功");
}

void ZorvikGameDemo::onSubmitRoleInfoFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

// A successful payment leaves no line in the log; only failures are reported.
void ZorvikGameDemo::onPaySuccess(zorviksdk::PayCallBackInfo) {}

void ZorvikGameDemo::onPayFailure(zorviksdk::PayCallBackInfo payCallBackInfo) {
    LogMsg(payCallBackInfo.msg);
}

void ZorvikGameDemo::onOpenUserCenterSuccess() {
    base::Log::Info("个人中心打开成功");
}

void ZorvikGameDemo::onOpenUserCenterFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

void ZorvikGameDemo::onCloseUserCenter() {}

void ZorvikGameDemo::onRewardedAdStartPlay(zorviksdk::AdInfo) {
    base::Log::Info("激励广告开始播放");
}

void ZorvikGameDemo::onRewardedAdEndPlay(zorviksdk::AdInfo) {
    base::Log::Info("激励广告结束播放");
}

// Play failures of both advert kinds go through LogAdFailure because they can carry the network
// flag.
void ZorvikGameDemo::onRewardedAdPlayFailure(zorviksdk::AdInfo adInfo) {
    LogAdFailure("激励广告播放失败", adInfo);
}

void ZorvikGameDemo::onRewardedAdClicked(zorviksdk::AdInfo) {
    base::Log::Info("激励广告被点击了");
}

void ZorvikGameDemo::onRewardedAdReward(zorviksdk::AdInfo) {
    base::Log::Info("激励广告激励回调");
}

void ZorvikGameDemo::onRewardedAdClosed(zorviksdk::AdInfo) {
    base::Log::Info("激励广告被关闭了");
}

void ZorvikGameDemo::onInterstitialAdStardPlay(zorviksdk::AdInfo) {
    base::Log::Info("插屏广告开始播放");
}

void ZorvikGameDemo::onInterstitialAdEndPlay(zorviksdk::AdInfo) {
    base::Log::Info("插屏广告结束播放");
}

void ZorvikGameDemo::onInterstitialAdPlayFailure(zorviksdk::AdInfo adInfo) {
    LogAdFailure("插屏广告播放失败", adInfo);
}

void ZorvikGameDemo::onInterstitialAdShow(zorviksdk::AdInfo) {
    base::Log::Info("插屏广告被展示了");
}

// Does not use LogAdFailure, so isDisconnected is not looked at for a failed show; only the
// headline and the message are logged.
void ZorvikGameDemo::onInterstitialAdShowFailure(zorviksdk::AdInfo adInfo) {
    base::Log::Info("插屏广告展示失败");
    LogMsg(adInfo.msg);
}

void ZorvikGameDemo::onInterstitialAdClicked(zorviksdk::AdInfo) {
    base::Log::Info("插屏广告被点击了");
}

void ZorvikGameDemo::onInterstitialAdClosed(zorviksdk::AdInfo) {
    base::Log::Info("插屏广告被关闭了");
}

// Age and adulthood are logged only for a verified user. The two numbered lines frame the output,
// so a log that has the first without the second shows that the callback did not finish.
void ZorvikGameDemo::onGetRealNameStatusSuccess(zorviksdk::RealNameStatusInfo realNameStatusInfo) {
    base::Log::Info("GameDemo onGetRealNameStatusSuccess -- 1");
    if (realNameStatusInfo.isReal) {
        base::Log::Info("用户已实名认证");
        base::Log::Info(realNameStatusInfo.isAdult ? "用户已成年" : "用户未成年");
        base::Log::Info(fmt::format("用户年龄：{}", realNameStatusInfo.age));
    } else {
        base::Log::Info("用户未实名认证");
    }
    base::Log::Info("GameDemo onGetRealNameStatusSuccess -- 2");
}

void ZorvikGameDemo::onGetRealNameStatusFailure(zorviksdk::ErrorInfo errorInfo) {
    LogMsg(errorInfo.msg);
}

void ZorvikGameDemo::onUploadArchivesFileSuccess() {
    base::Log::Info("游戏存档文件上传成功");
}

// The headline comes first, so the log still tells what failed when the SDK gives no message.
void ZorvikGameDemo::onUploadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) {
    base::Log::Info("游戏存档文件上传失败");
    LogMsg(errorInfo.msg);
}

// The address and path of the archive are ignored, so a successful download leaves no trace in the
// log.
void ZorvikGameDemo::onDownloadArchivesFileSuccess(zorviksdk::ArchivesInfo) {}

void ZorvikGameDemo::onDownloadArchivesFileFailure(zorviksdk::ErrorInfo errorInfo) {
    base::Log::Info("游戏存档文件获取失败");
    LogMsg(errorInfo.msg);
}

void ZorvikGameDemo::onSubmitGameProgressPointSuccess() {
    base::Log::Info("游戏进度打点上报成功");
}

// Follows the same pattern as the archive failures: a fixed headline, then the SDK's message.
void ZorvikGameDemo::onSubmitGameProgressPointFailure(zorviksdk::ErrorInfo errorInfo) {
    base::Log::Info("游戏进度打点上报失败");
    LogMsg(errorInfo.msg);
}

} // namespace zorvik
