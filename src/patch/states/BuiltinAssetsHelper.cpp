#include "patch/states/BuiltinAssetsHelper.h"

#include "runtime/lifetime/Runtime.h"

namespace zorvik {

namespace {

std::unordered_map<std::string, bool> MakeCache() {
    std::unordered_map<std::string, bool> cache;
    // Makes room for 1000 paths up front, so the map does not rehash while it fills to that size.
    cache.reserve(1000);
    return cache;
}

} // namespace

std::unordered_map<std::string, bool> BuiltinAssetsHelper::_cacheData = MakeCache();
std::shared_ptr<java::AppActivity> BuiltinAssetsHelper::_activity;

java::AppActivity& BuiltinAssetsHelper::Activity() {
    if (_activity)
        return *_activity;
    _activity = java::AppActivity::Current();
    // A relaunched activity is another activity, and another run may name other built-in files.
    if (lifetime::Runtime::Exists())
        lifetime::Runtime::AtTeardown([] {
            _activity.reset();
            _cacheData.clear();
        });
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
