#pragma once

#include "runtime/assets/AsyncOperation.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace assets {

class ResourcePackage;

// Removes the package's cached bundles and manifests that its active manifest no longer names, a few files
// per step. Without an active manifest nothing is removed: an unknown manifest cannot vouch for anything.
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

} // namespace assets
