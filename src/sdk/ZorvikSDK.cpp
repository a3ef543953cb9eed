/*
 * Forwards each publisher SDK request from the game to the ZorvikSDKImp singleton with its
 * arguments unchanged. The instance pointer is the only state kept here. No request returns a
 * value: the outcome comes back through the object given to setListener, so that call has to come
 * before the answers the game wants to receive.
 */
#include "sdk/ZorvikSDK.h"

#include "sdk/ZorvikSDKImp.h"

namespace zorvik::zorviksdk {

ZorvikSDK* ZorvikSDK::_instance = nullptr;

// The check and the assignment take no lock, which relies on callers staying on the main thread.
ZorvikSDK& ZorvikSDK::getInstance() {
    // Never deleted: the instance lives until the process ends.
    if (!_instance)
        _instance = new ZorvikSDK();
    return *_instance;
}

void ZorvikSDK::setListener(const engine::ObjectRef<ZorvikSDKListener>& listener) {
    ZorvikSDKImp::getInstance().setListener(listener);
}

void ZorvikSDK::init() {
    ZorvikSDKImp::getInstance().init();
}

void ZorvikSDK::login() {
    ZorvikSDKImp::getInstance().login();
}

void ZorvikSDK::logout() {
    ZorvikSDKImp::getInstance().logout();
}

void ZorvikSDK::exit() {
    ZorvikSDKImp::getInstance().exit();
}

// roleInfo is handed on without being dereferenced, so null reaches ZorvikSDKImp as null.
void ZorvikSDK::submitRoleInfo(const RoleInfo* roleInfo) {
    ZorvikSDKImp::getInstance().submitRoleInfo(roleInfo);
}

void ZorvikSDK::pay(const PayInfo* payInfo) {
    ZorvikSDKImp::getInstance().pay(payInfo);
}

void ZorvikSDK::openUserCenter() {
    ZorvikSDKImp::getInstance().openUserCenter();
}

void ZorvikSDK::playRewardedAd(const Text& placementId) {
    ZorvikSDKImp::getInstance().playRewardedAd(placementId);
}

void ZorvikSDK::playInsterstitialAd(const Text& placementId) {
    ZorvikSDKImp::getInstance().playInsterstitialAd(placementId);
}

// An absent text stays nullopt and an empty one stays empty, since both references go on as they
// are.
void ZorvikSDK::uploadArchivesFile(const Text& filePath, const Text& fileName) {
    ZorvikSDKImp::getInstance().uploadArchivesFile(filePath, fileName);
}

void ZorvikSDK::downloadArchivesFile(bool needDownload, const Text& filePath) {
    ZorvikSDKImp::getInstance().downloadArchivesFile(needDownload, filePath);
}

void ZorvikSDK::closeRightAgeFloatView() {
    ZorvikSDKImp::getInstance().closeRightAgeFloatView();
}

void ZorvikSDK::setAccountChangeClose(bool isClose) {
    ZorvikSDKImp::getInstance().setAccountChangeClose(isClose);
}

void ZorvikSDK::submitGameProgressPoint(const Text& point, const Text& extra) {
    ZorvikSDKImp::getInstance().submitGameProgressPoint(point, extra);
}

} // namespace zorvik::zorviksdk
