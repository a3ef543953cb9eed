#pragma once

#include "runtime/java/AppActivity.h"

namespace zorvik::java {

// Off Android: answers from the engine's built-in files folder (Application::builtinFilesPath) as it is at
// the time of the call. A path that is absolute or leaves the folder is never there.
class DesktopAppActivity : public AppActivity {
public:
    [[nodiscard]] bool CheckAssetExist(const std::string& path) override;
};

} // namespace zorvik::java
