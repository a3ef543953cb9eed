#pragma once

#include "runtime/java/AppActivity.h"
#include "runtime/java/Class.h"

namespace zorvik::java {

// The app's own activity reached through JNI: each query calls the activity's Java method of the same name.
// A Java failure of the call comes back as JavaError. Main thread only.
class JniAppActivity : public AppActivity {
public:
    explicit JniAppActivity(Object activity) : _activity(std::move(activity)) {}

    [[nodiscard]] bool CheckAssetExist(const std::string& path) override;

    // When a VM is installed and the engine's player holds a current activity, makes it the AppActivity that
    // AppActivity::Current returns and answers true; otherwise changes nothing (the desktop stand-in stays).
    static bool InstallCurrent();

private:
    Object _activity;
};

} // namespace zorvik::java
