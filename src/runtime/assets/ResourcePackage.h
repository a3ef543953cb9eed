#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/BundleBytes.h"
#include "runtime/assets/CacheLock.h"
#include "runtime/assets/InitializeParameters.h"
#include "runtime/assets/PackageCache.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/PlayMode.h"
#include "runtime/assets/PrefetchedRequests.h"
#include "runtime/assets/ReleaseTrustFile.h"
#include "runtime/assets/download/Downloader.h"
#include "runtime/assets/trust/ReleaseStatement.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorvik::assets {

class AssetHandle;
class InitializationOperation;
class RawFileHandle;
class SceneHandle;

// Where a bundle's file is to be read from.
struct BundleLocation {
    enum class Source { Missing, Cache, Builtin, Simulate };
    Source From = Source::Missing;
    std::filesystem::path Path;
};

// One content package: its manifest, where its files are (cache, built-in files, simulation build), the
// services it was handed and the bundles loaded from it. Owned by AssetSystem for the rest of the process;
// main thread only. Each initialization starts afresh on the same object.
//
// The remote side (package version, manifest update, downloader, cache clearing) builds on: Cache() for every
// path and verified write, HostServers(), ActiveManifest()/SetActiveManifest(), LocateBundle() to tell what
// is missing, and AssetSystem::StartOperation for its own operations.
class ResourcePackage {
public:
    explicit ResourcePackage(std::string name);
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage&) = delete;
    ResourcePackage& operator=(const ResourcePackage&) = delete;

    [[nodiscard]] const std::string& PackageName() const { return _name; }

    // Starts an initialization; a second one while the first is under way is refused (the returned operation
    // has failed). The package takes the services in `parameters`.
    [[nodiscard]] std::shared_ptr<InitializationOperation> InitializeAsync(InitializeParameters parameters);
    // None before the first initialization, then the outcome of the latest one (Processing while it runs).
    [[nodiscard]] EOperationStatus InitializeStatus() const { return _initializeStatus; }
    [[nodiscard]] std::optional<EPlayMode> PlayMode() const { return _playMode; }

    // The services and remote roots of the latest initialization (null/empty when its mode has none).
    [[nodiscard]] IDecryptionServices* DecryptionServices() const { return _decryption.get(); }
    [[nodiscard]] IQueryServices* QueryServices() const { return _query.get(); }
    [[nodiscard]] const std::string& DefaultHostServer() const { return _defaultHostServer; }
    [[nodiscard]] const std::string& FallbackHostServer() const { return _fallbackHostServer; }
    // The resource version the remote roots serve: a release statement that names another is refused. Empty
    // (until set): any, for a caller that does not know it. Kept across initializations.
    void SetResourceVersion(std::string version) { _resourceVersion = std::move(version); }
    [[nodiscard]] const std::string& ResourceVersion() const { return _resourceVersion; }

    // Requests sent ahead for the remote side's later steps; dropped by each initialization, whose remote
    // roots may differ.
    [[nodiscard]] PrefetchedRequests& Prefetched() { return _prefetched; }

    [[nodiscard]] PackageCache& Cache() { return _cache; }
    [[nodiscard]] const PackageCache& Cache() const { return _cache; }
    // What the package's releases have been trusted with, kept under the state root.
    [[nodiscard]] const ReleaseTrustFile& TrustFile() const { return _trustFile; }
    // Takes the lock of the cache between processes without waiting; once taken it is held for the life of
    // the package, since the package may write into its cache at any time (downloads, repairs, clearing).
    // True once held, false while another process holds it. Host mode's initialization takes it.
    [[nodiscard]] base::Result<bool> TryLockCache() { return _cacheLock.TryAcquire(); }
    [[nodiscard]] bool HoldsCacheLock() const { return _cacheLock.Held(); }
    // <built-in files>/<AssetSystem::BuiltinFolderName()>/<package>.
    [[nodiscard]] std::filesystem::path BuiltinFolder() const;

    // The manifest the package works with, or null before one is known (host mode with nothing local).
    [[nodiscard]] const PackageManifest* ActiveManifest() const { return _manifest ? &*_manifest : nullptr; }
    // Replaces the manifest (after a manifest update) and the signed release that vouched for it; bundles
    // loaded from the old one are dropped when unused.
    void SetActiveManifest(PackageManifest manifest,
                           std::shared_ptr<const trust::ReleaseStatement> release = nullptr);
    // The signed release of the active manifest, or null when none vouched for it (before a manifest update,
    // and always in editor simulation, whose content is built on the spot).
    [[nodiscard]] const trust::ReleaseStatement* ActiveRelease() const { return _release.get(); }
    // The active manifest's package version, or empty.
    [[nodiscard]] std::string GetPackageVersion() const;

    // Where a bundle of the active manifest can be read: the cache (whole and of the right size), then the
    // built-in files (host mode asks the query service; a built-in file found damaged in this process is not
    // one), else missing.
    [[nodiscard]] BundleLocation LocateBundle(const BundleInfo& bundle) const;

    // Loads by location from the active manifest; the handles are awaitable and end with a status.
    [[nodiscard]] std::shared_ptr<RawFileHandle> LoadRawFileAsync(std::string_view location,
                                                                  int priority = 0);
    [[nodiscard]] std::shared_ptr<AssetHandle> LoadAssetAsync(std::string_view location, int priority = 0);
    // Single mode: the scene replaces the active one (objects kept across scene changes stay).
    [[nodiscard]] std::shared_ptr<SceneHandle> LoadSceneAsync(std::string_view location,
                                                              bool activateOnLoad = true, int priority = 100);
    // Drops every loaded bundle that no handle uses any more.
    void UnloadUnusedAssets();
    [[nodiscard]] std::size_t LoadedBundleCount() const { return _loadedBundles.size(); }

    // The bundle that holds `location` (kind checked), loaded now or already loaded. Used by the handles,
    // which ask again in their next step while the archive is null: a damaged built-in file is being fetched.
    // The first read of a bundle file in the process checks its size and SHA-256. A damaged cached file fails
    // the load, is removed and so counts as missing for the next downloader. A damaged built-in file is named
    // in a warning and, in host mode, fetched from the remote root into the cache like a missing file; only
    // when it cannot be had does the load fail, with an error that names it.
    [[nodiscard]] base::Result<std::shared_ptr<const BundleArchive>> LoadBundleOf(std::string_view location,
                                                                                  AssetKind kind);

private:
    friend class InitializationOperation;
    void BeginInitialization(InitializeParameters parameters);
    void EndInitialization(EOperationStatus status, std::optional<PackageManifest> manifest);
    // Checks a cached bundle's stored bytes against the manifest's SHA-256, once per file name and process;
    // a damaged file is removed and logged.
    [[nodiscard]] base::Status CheckCachedBundle(const BundleInfo& bundle, const std::filesystem::path& path,
                                                 const BundleBytes& bytes);
    // Why a built-in bundle file is not the one the manifest names (size or SHA-256), or nothing when it is.
    [[nodiscard]] std::optional<std::string> BuiltinDamage(const BundleInfo& bundle,
                                                           const std::filesystem::path& path) const;
    // A damaged built-in file: warned about, then fetched into the cache in host mode (the archive stays
    // null meanwhile), else a failure naming it.
    [[nodiscard]] base::Result<std::shared_ptr<const BundleArchive>>
    RepairBuiltin(const BundleInfo& bundle, const std::filesystem::path& path, const std::string& damage);
    // Moves on a fetch of a damaged built-in file: nothing while it runs (or when there is none), else its
    // failure; a success leaves the file in the cache.
    [[nodiscard]] std::optional<base::Status> PollRepair(const BundleInfo& bundle);

    std::string _name;
    PackageCache _cache;
    ReleaseTrustFile _trustFile;
    CacheLock _cacheLock;
    EOperationStatus _initializeStatus = EOperationStatus::None;
    std::optional<EPlayMode> _playMode;
    std::unique_ptr<IDecryptionServices> _decryption;
    std::unique_ptr<IQueryServices> _query;
    std::string _defaultHostServer;
    std::string _fallbackHostServer;
    std::string _resourceVersion;
    PrefetchedRequests _prefetched;
    std::filesystem::path _builtinFilesPath;
    std::filesystem::path _simulateFolder;
    std::optional<PackageManifest> _manifest;
    std::shared_ptr<const trust::ReleaseStatement> _release;
    // By bundle file name.
    std::map<std::string, std::shared_ptr<const BundleArchive>, std::less<>> _loadedBundles;
    // Cached bundle files whose SHA-256 this process has checked: the first read checks, later reads trust,
    // and nothing hashes the whole cache at start.
    std::set<std::string, std::less<>> _verifiedBundles;
    // Built-in bundle files found damaged in this process, by file name: never read again, so a downloader
    // counts them as missing.
    std::map<std::string, std::string, std::less<>> _damagedBuiltins;
    // Fetches of damaged built-in files under way, by file name.
    std::map<std::string, std::shared_ptr<download::Downloader>, std::less<>> _repairs;
};

} // namespace zorvik::assets
