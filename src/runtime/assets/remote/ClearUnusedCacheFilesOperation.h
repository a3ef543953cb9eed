#pragma once

#include "runtime/assets/AsyncOperation.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace zorvik::assets {

class ResourcePackage;

// Removes the package's cached bundles and manifests that its active manifest no longer names, and the stale
// files under bundles/.incoming and temp/ that no live transfer of this process owns, a few files per step.
// Without an active manifest nothing is removed: an unknown manifest cannot vouch for anything. Only a
// package that holds its cache lock (host mode) clears.
class ClearUnusedCacheFilesOperation : public AsyncOperationBase {
public:
    explicit ClearUnusedCacheFilesOperation(ResourcePackage& package) : _package(package) {}

protected:
    void Work() override;

private:
    void FindUnused();

    ResourcePackage& _package;
    std::optional<std::vector<std::filesystem::path>> _unused;
    std::size_t _next = 0;
};

} // namespace zorvik::assets
