#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/remote/RemoteFetch.h"
#include "runtime/base/Result.h"

#include <optional>
#include <string>

namespace assets {

class ResourcePackage;

// Makes the manifest of one package version the package's active manifest: from the cache when it is there,
// else fetched from the remote root together with its hash file, checked, and cached only whole and verified.
class UpdatePackageManifestOperation : public AsyncOperationBase {
public:
    UpdatePackageManifestOperation(ResourcePackage& package, std::string packageVersion, bool autoSaveVersion,
                                   int timeoutSeconds);

    // Stores the updated version as the package's saved version; only after a success.
    void SavePackageVersion();

protected:
    void Work() override;

private:
    [[nodiscard]] bool TryCachedManifest();
    void ReceiveHash();
    void ReceiveManifest();
    void Apply(std::string json);
    [[nodiscard]] base::Status SaveIfAsked() const;

    ResourcePackage& _package;
    std::string _packageVersion;
    bool _autoSaveVersion;
    int _timeoutSeconds;
    std::optional<RemoteFetch> _fetch;
    std::string _expectedHash;
};

} // namespace assets
