#pragma once

#include "runtime/java/AppActivity.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace zorvik {

// Asks the app's activity whether a file is among the app's built-in files, and remembers every answer
// (negative ones too) for the rest of the run. Main thread only: it holds no lock.
class BuiltinAssetsHelper {
public:
    BuiltinAssetsHelper() = default;

    // The app's current activity, read on first use and kept for the run.
    [[nodiscard]] static java::AppActivity& Activity();
    // The activity's "CheckAssetExist" answer for `filePath`; each distinct path is asked once.
    [[nodiscard]] static bool FileExists(const std::string& filePath);

private:
    static std::unordered_map<std::string, bool> _cacheData;
    static std::shared_ptr<java::AppActivity> _activity;
};

} // namespace zorvik
