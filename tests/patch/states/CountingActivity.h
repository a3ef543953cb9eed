#pragma once

#include "runtime/java/AppActivity.h"
#include "runtime/java/DesktopAppActivity.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorvik::testing_support {

// The desktop activity, counting every "CheckAssetExist" call by path; it can be told to throw.
class CountingActivity : public java::DesktopAppActivity {
public:
    bool CheckAssetExist(const std::string& path) override {
        ++Calls[path];
        if (Throw)
            throw std::runtime_error(*Throw);
        return DesktopAppActivity::CheckAssetExist(path);
    }

    // The one activity of the test process, installed before anything asks for the current activity.
    static CountingActivity& Installed() {
        static std::shared_ptr<CountingActivity> activity = [] {
            auto made = std::make_shared<CountingActivity>();
            java::AppActivity::SetCurrent(made);
            return made;
        }();
        return *activity;
    }

    std::map<std::string, int> Calls;
    std::optional<std::string> Throw;
};

} // namespace zorvik::testing_support
