#include "runtime/assets/remote/ClearUnusedCacheFilesOperation.h"

#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/download/CacheNames.h"

#include <fmt/format.h>
#include <set>
#include <system_error>

namespace zorvik::assets {

namespace {

constexpr std::size_t FilesPerStep = 64;

void CollectFiles(const std::filesystem::path& folder, const std::set<std::filesystem::path>& keep,
                  std::vector<std::filesystem::path>& into) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && !keep.contains(entry.path()))
            into.push_back(entry.path());
}

} // namespace

void ClearUnusedCacheFilesOperation::FindUnused() {
    const PackageManifest* manifest = _package.ActiveManifest();
    const PackageCache& cache = _package.Cache();
    std::set<std::filesystem::path> keep;
    auto cached = cache.BundlesByHash();
    for (const BundleInfo& bundle : manifest->Bundles) {
        keep.insert(cache.BundlePath(bundle.FileName));
        // An old file stays until the new one is in place: a patch may still make the new one from it.
        if (!cache.HasBundle(bundle))
            for (const PatchInfo& patch : manifest->PatchesOf(bundle))
                if (auto old = cached.find(patch.From); old != cached.end())
                    keep.insert(old->second);
    }
    keep.insert(cache.ManifestPath(manifest->PackageVersion));
    _unused.emplace();
    CollectFiles(cache.BundlesFolder(), keep, *_unused);
    CollectFiles(cache.ManifestsFolder(), keep, *_unused);
    // Left by killed runs and abandoned downloads. No other process writes into a cache this one holds the
    // lock of, and this one's own writes under temp/ are done within a call.
    if (!download::IncomingInUse::Any(cache.BundlesFolder()))
        CollectFiles(download::IncomingFolder(cache.BundlesFolder()), {}, *_unused);
    CollectFiles(cache.TempFolder(), {}, *_unused);
}

void ClearUnusedCacheFilesOperation::Work() {
    if (!_unused) {
        if (!_package.ActiveManifest())
            return Fail("The package has no active manifest");
        if (!_package.HoldsCacheLock())
            return Fail("The package does not hold its cache lock; only host mode clears the cache");
        FindUnused();
    }
    std::size_t end = std::min(_unused->size(), _next + FilesPerStep);
    for (; _next < end; ++_next) {
        std::error_code error;
        std::filesystem::remove((*_unused)[_next], error);
        if (error)
            return Fail(fmt::format("Cannot remove {} : {}", (*_unused)[_next].string(), error.message()));
    }
    if (_next == _unused->size())
        Succeed();
}

} // namespace zorvik::assets
