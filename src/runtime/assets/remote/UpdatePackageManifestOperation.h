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
//
// The three requests overlap: the keys statement is usually in flight already (sent beside the package
// version's query), and the release statement goes out with the manifest when the cache holds no manifest of
// that version. Their answers are judged in the order keys, release, manifest, as if fetched one by one: a
// manifest is never used, written or even parsed before the release that names it has been believed.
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

    void StartFetches();
    [[nodiscard]] RemoteFetch MakeFetch(std::string fileName, std::size_t maxBytes);
    [[nodiscard]] std::optional<RemoteFetch>& FetchOf(Step step);
    void Received(std::string body);
    // A fetch that failed: a body past its limit is a refusal, a statement that cannot be had is missing.
    void FetchFailed(const RemoteFetch& fetch);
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
    bool _started = false;
    std::optional<RemoteFetch> _keysFetch;
    std::optional<RemoteFetch> _releaseFetch;
    std::optional<RemoteFetch> _manifestFetch;
    Step _step = Step::Keys;
    std::string _keysText;
    std::optional<trust::TrustedRelease> _release;
    trust::TrustFloor _floor;
    // As read from the state file, or nothing when it was missing or damaged.
    std::optional<trust::TrustFloor> _storedFloor;
};

} // namespace zorvik::assets
