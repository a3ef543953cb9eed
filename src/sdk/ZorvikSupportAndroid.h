#pragma once

#include "runtime/engine/Object.h"
#include "runtime/java/Class.h"
#include "sdk/Records.h"
#include "sdk/ZorvikSDKListener.h"

#include <optional>
#include <string_view>

namespace zorvik::zorviksdk {

// The Android bridge: each request becomes one call of the named Java method on the app's current activity,
// with the records spread into positional arguments (an absent text is a null reference). The activity is
// read once, when the bridge is made, and kept for the rest of the run; the next run (a relaunched activity)
// makes a bridge of its own. A request without an activity logs an error line and
// sends nothing; a failing Java call throws java::JavaError to the caller. Main thread only.
class ZorvikSupportAndroid {
public:
    // Made on first use; throws java::JavaError when the VM lacks the engine's player class.
    [[nodiscard]] static ZorvikSupportAndroid& getInstance();

    void setListener(const engine::ObjectRef<ZorvikSDKListener>& listener);
    void init();
    void login();
    void logout();
    void exit();
    void submitRoleInfo(const RoleInfo* roleInfo);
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
    ZorvikSupportAndroid();
    // The activity, or null after logging that `request` has none.
    const java::Object* Activity(std::string_view request) const;

    static ZorvikSupportAndroid* instance;
    std::optional<java::Object> jo;
};

} // namespace zorvik::zorviksdk
