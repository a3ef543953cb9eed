#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/PlayMode.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace assets {

class ResourcePackage;

// A package's initialization: finds the manifest of the run mode (the simulation build's, the built-in
// files', or in host mode the cache's, else the built-in files', else none yet) and, where all content must
// already be local, checks that every bundle file is there with its size. Ends with the package's
// initialization status set to the same outcome.
class InitializationOperation : public AsyncOperationBase {
public:
    InitializationOperation(ResourcePackage& package, EPlayMode mode, std::filesystem::path manifestPath);
    // An operation that has already failed with `error` and leaves the package alone.
    [[nodiscard]] static std::shared_ptr<InitializationOperation> Refused(ResourcePackage& package,
                                                                          std::string error);

protected:
    void Work() override;

private:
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
};

} // namespace assets
