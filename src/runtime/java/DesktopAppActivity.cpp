#include "runtime/java/DesktopAppActivity.h"

#include "runtime/engine/Engine.h"

#include <filesystem>

namespace zorvik::java {

namespace {

std::shared_ptr<AppActivity>& Installed() {
    static std::shared_ptr<AppActivity> activity;
    return activity;
}

bool StaysInside(const std::filesystem::path& relative) {
    if (relative.empty() || relative.is_absolute())
        return false;
    // Any ".." part refuses the path, even in "a/../b", which would end up inside the folder.
    for (const auto& part : relative)
        if (part == "..")
            return false;
    return true;
}

} // namespace

std::shared_ptr<AppActivity> AppActivity::Current() {
    if (!Installed())
        Installed() = std::make_shared<DesktopAppActivity>();
    return Installed();
}

void AppActivity::SetCurrent(std::shared_ptr<AppActivity> activity) {
    Installed() = std::move(activity);
}

bool DesktopAppActivity::CheckAssetExist(const std::string& path) {
    std::filesystem::path relative(path);
    if (!engine::Engine::Exists() || !StaysInside(relative))
        return false;
    std::error_code error;
    // The overload with an error code returns false on a file system error instead of throwing.
    return std::filesystem::is_regular_file(engine::Engine::Get().App().builtinFilesPath / relative, error);
}

} // namespace zorvik::java
