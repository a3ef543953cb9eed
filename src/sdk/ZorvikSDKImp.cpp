/*
 * Middle step of a request's path: ZorvikSDK calls in here, and each method passes its arguments
 * on to the ZorvikSupportAndroid singleton. The Android class is named here and not in
 * ZorvikSDK.cpp, which keeps the game's entry apart from the platform side. Nothing is checked,
 * stored or converted on the way, and no request returns a value.
 */
#include "sdk/ZorvikSDKImp.h"

#include "sdk/ZorvikSupportAndroid.h"

namespace zorvik::zorviksdk {

// Separate from ZorvikSDK::_instance: each of the two layers makes its own object on first use.
ZorvikSDKImp* ZorvikSDKImp::_instance = nullptr;

ZorvikSDKImp& ZorvikSDKImp::getInstance() {
    // Never deleted: the instance lives until the process ends.
    if (!_instance)
        _instance = new ZorvikSDKImp();
    return *_instance;
}

void ZorvikSDKImp::setListener(const engine::ObjectRef<ZorvikSDKListener>& listener) {
    ZorvikSupportAndroid::getInstance().setListener(listener);
}

void ZorvikSDKImp::init() {
    ZorvikSupportAndroid::getInstance().init();
}

void ZorvikSDKImp::login() {
    ZorvikSupportAndroid::getInstance().login();
}

void ZorvikSDKImp::logout() {
    ZorvikSupportAndroid::getInstance().logout();
}

void ZorvikSDKImp::exit() {
    ZorvikSupportAndroid::getInstance().exit();
}

void ZorvikSDKImp::submitRoleInfo(const RoleInfo* roleInfo) {
    ZorvikSupportAndroid::getInstance().submitRoleInfo(roleInfo);
}

// payInfo may be null and is not read here; the two flags travel on inside the same record.
void ZorvikSDKImp::pay(const PayInfo* payInfo) {
    ZorvikSupportAndroid::getInstance().pay(payInfo);
}

void ZorvikSDKImp::openUserCenter() {
    ZorvikSupportAndroid::getInstance().openUserCenter();
}

void ZorvikSDKImp::playRewardedAd(const Text& placementId) {
    ZorvikSupportAndroid::getInstance().playRewardedAd(placementId);
}

void ZorvikSDKImp::playInsterstitialAd(const Text& placementId) {
    ZorvikSupportAndroid::getInstance().playInsterstitialAd(placementId);
}

void ZorvikSDKImp::uploadArchivesFile(const Text& filePath, const Text& fileName) {
    ZorvikSupportAndroid::getInstance().uploadArchivesFile(filePath, fileName);
}

void ZorvikSDKImp::downloadArchivesFile(bool needDownload, const Text& filePath) {
    ZorvikSupportAndroid::getInstance().downloadArchivesFile(needDownload, filePath);
}

void ZorvikSDKImp::closeRightAgeFloatView() {
    ZorvikSupportAndroid::getInstance().closeRightAgeFloatView();
}

void ZorvikSDKImp::setAccountChangeClose(bool isClose) {
    ZorvikSupportAndroid::getInstance().setAccountChangeClose(isClose);
}

// Both texts go on by reference, so nullopt is still distinct from the empty text for the next
// layer.
void ZorvikSDKImp::submitGameProgressPoint(const Text& point, const Text& extra) {
    ZorvikSupportAndroid::getInstance().submitGameProgressPoint(point, extra);
}

} // namespace zorvik::zorviksdk
