#pragma once

#include <memory>
#include <string>

namespace zorvik::java {

// The app's own Android activity, as far as the launcher calls it. On a device the JNI implementation calls
// the activity's Java methods; elsewhere DesktopAppActivity stands in. Main thread only.
class AppActivity {
public:
    virtual ~AppActivity() = default;

    // Java "CheckAssetExist(String): boolean": whether `path`, relative to the app's built-in assets, is one
    // of them.
    [[nodiscard]] virtual bool CheckAssetExist(const std::string& path) = 0;

    // The current activity: the one installed by SetCurrent, else a DesktopAppActivity.
    [[nodiscard]] static std::shared_ptr<AppActivity> Current();
    // Installs the activity that Current returns from then on (the platform layer at start, or a test).
    static void SetCurrent(std::shared_ptr<AppActivity> activity);
};

} // namespace zorvik::java
