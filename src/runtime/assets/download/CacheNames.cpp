/*
 * Builds the incoming folder's path, checks names for cache files, and keeps a process-wide list,
 * guarded by a mutex, of the cache folders in use.
 */
#include "runtime/assets/download/CacheNames.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zorvik::assets::download {

namespace {

std::mutex inUseMutex;
std::vector<std::filesystem::path> inUse;

std::filesystem::path Normal(const std::filesystem::path& folder) {
    return folder.lexically_normal();
}

} // namespace

IncomingInUse::IncomingInUse(const std::filesystem::path& cacheDir) : _cacheDir(Normal(cacheDir)) {
    std::lock_guard lock(inUseMutex);
    inUse.push_back(_cacheDir);
}

IncomingInUse::~IncomingInUse() {
    std::lock_guard lock(inUseMutex);
    // Removes one entry only: with two objects on the same folder, Any stays true until both are
    // gone.
    inUse.erase(std::find(inUse.begin(), inUse.end(), _cacheDir));
}

bool IncomingInUse::Any(const std::filesystem::path& cacheDir) {
    std::lock_guard lock(inUseMutex);
    return std::find(inUse.begin(), inUse.end(), Normal(cacheDir)) != inUse.end();
}

std::filesystem::path IncomingFolder(const std::filesystem::path& cacheDir) {
    return cacheDir / IncomingFolderName();
}

bool IsCacheFileName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before
    // it.
    return !name.empty() && name != "." && name != ".." && name != IncomingFolderName() &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace zorvik::assets::download
