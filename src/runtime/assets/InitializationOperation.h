#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/PlayMode.h"
#include "runtime/base/Result.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace zorvik::assets {

// The package version a version file names (a trailing line break dropped); refused unless it is a plain
// file name.
[[nodiscard]] base::Result<std::string> ReadPackageVersionFile(const std::filesystem::path& path);

class ResourcePackage;

// A package's initialization: finds the manifest of the run mode (the simulation build's, the built-in
// files', or in host mode the cache's, else the built-in files', else none yet) and, where all content must
// already be local, checks that every bundle file is there with its size. Host mode first takes the cache's
// lock, waiting without blocking while another launcher holds it; a cached manifest that cannot be read is
// removed with a warning and the built-in one (or none) is used instead. Ends with the package's
// initialization status set to the same outcome.
class InitializationOperation : public AsyncOperationBase {
public:
    InitializationOperation(ResourcePackage& package, EPlayMode mode, std::filesystem::path manifestPath);
    // An operation that has already failed with `error` and leaves the package alone.
    [[nodiscard]] static std::shared_ptr<InitializationOperation> Refused(ResourcePackage& package,
                                                                          std::string error);

    // True while host mode waits for another process to release the package's cache lock (CacheLock); the
    // operation tries again in each frame's step.
    [[nodiscard]] bool WaitsForCache() const { return _waitingForCache; }

protected:
    void Work() override;

private:
    // True once the package holds its cache lock; false while it waits, or after ending the operation.
    [[nodiscard]] bool LockCache();
    void FindManifest();
    void CheckBundles();
    void End(bool succeeded, std::string error = {});
    [[nodiscard]] base::Status HostManifest();
    [[nodiscard]] base::Status TakeManifest(const std::filesystem::path& path);

    ResourcePackage& _package;
    EPlayMode _mode;
    std::filesystem::path _manifestPath;
    std::optional<PackageManifest> _manifest;
    std::size_t _nextBundle = 0;
    bool _manifestFound = false;
    bool _waitingForCache = false;
};

} // namespace zorvik::assets
