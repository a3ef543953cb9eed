#pragma once

#include "runtime/engine/Object.h"
#include "sdk/Records.h"
#include "sdk/ZorvikSDKListener.h"

namespace zorvik::zorviksdk {

// The game's entry to the publisher SDK. Every request goes, through ZorvikSDKImp, to the native side and
// returns at once; its outcome comes later through the registered listener's callbacks. Main thread only.
class ZorvikSDK {
public:
    ZorvikSDK() = default;

    // The process-wide instance, made on first use; it lives until the process ends.
    [[nodiscard]] static ZorvikSDK& getInstance();

    // Registers the object that carries `listener` as the addressee of the native side's answers.
    void setListener(const engine::ObjectRef<ZorvikSDKListener>& listener);
    void init();
    void login();
    void logout();
    void exit();
    // `roleInfo` may be null (the absent record).
    void submitRoleInfo(const RoleInfo* roleInfo);
    // `payInfo` may be null (the absent record).
    void pay(const PayInfo* payInfo);
    void openUserCenter();
    void playRewardedAd(const Text& placementId);
    void playInsterstitialAd(const Text& placementId);
    void uploadArchivesFile(const Text& filePath, const Text& fileName);
    void downloadArchivesFile(bool needDownload, const Text& filePath);
    void closeRightAgeFloatView();
    void setAccountChangeClose(bool isClose);
    void submitGameProgressPoint(const Text& point, const Text& extra);

private:
    static ZorvikSDK* _instance;
};

} // namespace zorvik::zorviksdk
