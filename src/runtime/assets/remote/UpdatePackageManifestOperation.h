#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/remote/RemoteFetch.h"
#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/base/Result.h"

#include <optional>
#include <span>
#include <string>

namespace zorvik::assets {

class ResourcePackage;

// Makes the manifest of one package version the package's active manifest, once its signed release is
// believed. Host mode fetches the keys statement and the release statement from the remote root and checks
// them against the root key and the floor of accepted releases (no rollback, no expiry); then the manifest
// comes from the cache when the copy there is the one the release names, else from the remote root, checked
// against the release and cached only whole and verified. Offline mode checks the built-in statements and
// manifest. A refused release changes nothing in the cache.
class UpdatePackageManifestOperation : public AsyncOperationBase {
public:
    UpdatePackageManifestOperation(ResourcePackage& package, std::string packageVersion, bool autoSaveVersion,
                                   int timeoutSeconds);

    // Stores the updated version as the package's saved version; only after a success.
    void SavePackageVersion();

protected:
    void Work() override;

private:
    enum class Step { Keys, Release, Manifest };

    void Fetch(Step step, std::string fileName, std::size_t maxBytes);
    void Received();
    // A fetch that failed: a body past its limit is a refusal, a statement that cannot be had is missing.
    void FetchFailed();
    void CheckRelease(const std::string& releaseText);
    // The floor a downloaded release is held to: the state file's over the verified built-in release, which
    // is the first floor of a fresh install and the fallback when the file is missing or damaged (warned).
    [[nodiscard]] trust::TrustFloor AcceptedFloor();
    [[nodiscard]] std::optional<trust::TrustedRelease> BuiltinFloorRelease() const;
    [[nodiscard]] base::Result<trust::TrustedRelease>
    CheckBuiltinStatements(const std::string& packageVersion) const;
    void CheckBuiltinRelease();
    [[nodiscard]] bool TryCachedManifest();
    void Apply(std::span<const std::uint8_t> json, bool cached);
    [[nodiscard]] base::Status SaveIfAsked() const;

    ResourcePackage& _package;
    std::string _packageVersion;
    bool _autoSaveVersion;
    int _timeoutSeconds;
    RemoteFetch::Deadline _deadline;
    std::optional<RemoteFetch> _fetch;
    Step _step = Step::Keys;
    std::string _keysText;
    std::optional<trust::TrustedRelease> _release;
    trust::TrustFloor _floor;
    // As read from the state file, or nothing when it was missing or damaged.
    std::optional<trust::TrustFloor> _storedFloor;
};

} // namespace zorvik::assets
