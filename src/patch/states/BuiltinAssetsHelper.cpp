#include "patch/states/BuiltinAssetsHelper.h"

namespace zorvik {

namespace {

std::unordered_map<std::string, bool> MakeCache() {
    std::unordered_map<std::string, bool> cache;
    cache.reserve(1000);
    return cache;
}

} // namespace

std::unordered_map<std::string, bool> BuiltinAssetsHelper::_cacheData = MakeCache();
std::shared_ptr<java::AppActivity> BuiltinAssetsHelper::_activity;

java::AppActivity& BuiltinAssetsHelper::Activity() {
    if (!_activity)
        _activity = java::AppActivity::Current();
    return *_activity;
}

bool BuiltinAssetsHelper::FileExists(const std::string& filePath) {
    if (auto found = _cacheData.find(filePath); found != _cacheData.end())
        return found->second;
    bool exists = Activity().CheckAssetExist(filePath);
    _cacheData.emplace(filePath, exists);
    return exists;
}

} // namespace zorvik
