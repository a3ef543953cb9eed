/*
 * Forwards the game's SDK requests to Java methods of the current activity. The first getInstance
 * call makes the one bridge, whose constructor reads the activity into jo. A request then asks
 * Activity for that object and sends its Java call, or sends nothing when the answer is null. The
 * calls bring no result back here: outcomes arrive later as messages to the object whose name
 * setListener handed to Java, so set the listener before making a request whose outcome matters.
 */
#include "sdk/ZorvikSupportAndroid.h"

#include "runtime/base/Log.h"
#include "runtime/engine/GameObject.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/JavaVm.h"
#include "runtime/lifetime/Runtime.h"

#include <fmt/format.h>

namespace zorvik::zorviksdk {

ZorvikSupportAndroid* ZorvikSupportAndroid::instance = nullptr;

ZorvikSupportAndroid& ZorvikSupportAndroid::getInstance() {
    // No lock guards the check and the creation; use from the main thread alone is what keeps this
    // to one bridge.
    if (instance)
        return *instance;
    // When the constructor throws, the assignment does not happen and instance stays null, so the
    // next call tries again.
    instance = new ZorvikSupportAndroid();
    // The bridge lives as long as the run: an activity relaunched in a cached process is another activity,
    // and a handle to the finished one would send the requests there (and keep it, and the class loader of a
    // reloaded library, alive).
    if (lifetime::Runtime::Exists())
        lifetime::Runtime::AtTeardown([] {
            delete instance;
            // Without this reset the next getInstance would hand out the deleted bridge instead of
            // making one that reads the new activity.
            instance = nullptr;
        });
    return *instance;
}

// Without a Java VM (a desktop build that hosts none) there is no activity either.
ZorvikSupportAndroid::ZorvikSupportAndroid() {
    if (java::Vm::Available())
        jo = java::EnginePlayer::CurrentActivity();
}

// The result points into jo, so it is valid only while the bridge lives; use it at once and do not
// store it.
const java::Object* ZorvikSupportAndroid::Activity(std::string_view request) const {
    if (jo)
        return &*jo;
    base::Log::Error(fmt::format("call {} error, current activity is null", request));
    return nullptr;
}

// Sends only the name of the listener's object, as it is at this moment. After renaming the
// object, call this again, or Java keeps the old name.
void ZorvikSupportAndroid::setListener(const engine::ObjectRef<ZorvikSDKListener>& listener) {
    if (!listener) {
        base::Log::Error("set ZorvikSDKListener error, listener is null");
        return;
    }
    const std::string& name = listener->Owner().Name();
    if (!jo) {
        base::Log::Error("set ZorvikSDKListener error, current activity is null");
        return;
    }
    java::Call(*jo, "setEngineGameObjectName", name);
}

void ZorvikSupportAndroid::init() {
    // The Java method is named by a string that the C++ compiler cannot check, so a mismatch with
    // the Java side shows only when the call runs.
    if (auto* activity = Activity("init"))
        java::Call(*activity, "requestSdkInit");
}

void ZorvikSupportAndroid::login() {
    if (auto* activity = Activity("login"))
        java::Call(*activity, "requestSdkLogin");
}

void ZorvikSupportAndroid::logout() {
    if (auto* activity = Activity("logout"))
        java::Call(*activity, "requestSdkLogout");
}

void ZorvikSupportAndroid::exit() {
    // Only passes the request on; nothing here ends the process.
    if (auto* activity = Activity("exit"))
        java::Call(*activity, "requestSdkExitGame");
}

// The record is checked before the activity, so a null record logs its own error and Activity is
// not asked.
void ZorvikSupportAndroid::submitRoleInfo(const RoleInfo* roleInfo) {
    if (!roleInfo) {
        base::Log::Error("call submitRoleInfo error, roleInfo is null");
        return;
    }
    const RoleInfo& r = *roleInfo;
    // The eleven values are matched by position: their order has to follow the Java method's
    // parameters, and swapping two of the same type would still compile.
    if (auto* activity = Activity("submitRoleInfo"))
        java::Call(*activity, "requestSdkSubmitRoleInfo", r.scene, r.roleId, r.roleName, r.roleLevel,
                   r.serverId, r.serverName, r.vipLevel, r.power, r.createTime, r.balance, r.currency);
}

void ZorvikSupportAndroid::pay(const PayInfo* payInfo) {
    if (!payInfo) {
        base::Log::Error("call pay error, payInfo is null");
        return;
    }
    const PayInfo& p = *payInfo;
    // Fifteen positional values, product and order first, then the role. The role part is not the
    // list of submitRoleInfo: it has no scene and no createTime.
    if (auto* activity = Activity("pay"))
        java::Call(*activity, "requestSdkPay", p.productId, p.orderId, p.channel, p.extraInfo, p.productName,
                   p.productDesc, p.roleId, p.roleName, p.roleLevel, p.serverId, p.serverName, p.vipLevel,
                   p.power, p.balance, p.currency);
}

void ZorvikSupportAndroid::openUserCenter() {
    if (auto* activity = Activity("openUserCenter"))
        java::Call(*activity, "requestSdkUserCenter");
}

void ZorvikSupportAndroid::playRewardedAd(const Text& placementId) {
    if (auto* activity = Activity("playRewardedAd"))
        java::Call(*activity, "requestSdkRewardAd", placementId);
}

void ZorvikSupportAndroid::playInsterstitialAd(const Text& placementId) {
    if (auto* activity = Activity("playInsterstitialAd"))
        java::Call(*activity, "requestSdkInterstitialAd", placementId);
}

void ZorvikSupportAndroid::uploadArchivesFile(const Text& filePath, const Text& fileName) {
    if (auto* activity = Activity("uploadArchivesFile"))
        java::Call(*activity, "requestSdkUploadArchivesFile", filePath, fileName);
}

void ZorvikSupportAndroid::downloadArchivesFile(bool needDownload, const Text& filePath) {
    if (auto* activity = Activity("downloadArchivesFile"))
        java::Call(*activity, "requestSdkDownloadArchivesFile", needDownload, filePath);
}

void ZorvikSupportAndroid::closeRightAgeFloatView() {
    if (auto* activity = Activity("closeRightAgeFloatView"))
        java::Call(*activity, "requestSdkCloseRightAgeFloatView");
}

void ZorvikSupportAndroid::setAccountChangeClose(bool isClose) {
    if (auto* activity = Activity("setAccountChangeClose"))
        java::Call(*activity, "requestSdkCloseAccountChange", isClose);
}

void ZorvikSupportAndroid::submitGameProgressPoint(const Text& point, const Text& extra) {
    if (auto* activity = Activity("submitGameProgressPoint"))
        java::Call(*activity, "requestSdkGameProgressPoint", point, extra);
}

} // namespace zorvik::zorviksdk
