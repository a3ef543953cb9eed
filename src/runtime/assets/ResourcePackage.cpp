/*
 * Takes a package through initialization and then supplies the bundles its assets live in. Loads
 * run as operations; a raw file's calls LoadBundleOf, which looks the asset up in the manifest,
 * picks the bundle's place, checks its bytes, parses it and keeps the archive under its file name.
 * When a built-in file is damaged in host mode, a download starts and the same call gives an empty
 * pointer until that ends. Loading needs an initialization that ended in Succeed and a manifest.
 * Archives are shared, so a handle can go on using one the package has dropped.
 */
#include "runtime/assets/ResourcePackage.h"

#include "runtime/assets/AssetHandle.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/BundleReader.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/RawFileHandle.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/web/UrlEncoding.h"

#include <fmt/format.h>

namespace zorvik::assets {

namespace {

// The priority is set before the operation is handed over, so it already counts when the operation
// is first considered.
template <typename Handle> std::shared_ptr<Handle> Start(std::shared_ptr<Handle> handle, int priority) {
    handle->SetPriority(priority);
    AssetSystem::StartOperation(handle);
    return handle;
}

} // namespace

ResourcePackage::ResourcePackage(std::string name)
    : _name(std::move(name)), _cache(AssetSystem::CacheRoot(), _name),
      _trustFile(AssetSystem::StateRoot(), _name), _cacheLock(_cache.LockPath()) {}

ResourcePackage::~ResourcePackage() = default;

std::shared_ptr<InitializationOperation> ResourcePackage::InitializeAsync(InitializeParameters parameters) {
    // Refused before anything is reset, so the initialization under way keeps its parameters and
    // state.
    if (_initializeStatus == EOperationStatus::Processing)
        return InitializationOperation::Refused(*this, "the package is already initializing");
    // The mode is the index of the alternative held, so the order of types in InitializeParameters
    // must match the numbers of EPlayMode: simulate 0, offline 1, host 2.
    EPlayMode mode = static_cast<EPlayMode>(parameters.index());
    std::filesystem::path manifestPath;
    if (auto* simulate = std::get_if<EditorSimulateModeParameters>(&parameters))
        manifestPath = simulate->SimulateManifestFilePath;
    // This call moves the parameters away, so the mode and the manifest path are taken from them
    // beforehand.
    BeginInitialization(std::move(parameters));
    auto operation = std::make_shared<InitializationOperation>(*this, mode, manifestPath);
    AssetSystem::StartOperation(operation);
    return operation;
}

// Drops the content and settings of an earlier initialization, so that a change of mode leaves no
// server, decryption or query service behind. While the status is Processing, LoadBundleOf refuses
// every load; EndInitialization sets the final one. The records of verified and damaged files are
// not reset here.
void ResourcePackage::BeginInitialization(InitializeParameters parameters) {
    _initializeStatus = EOperationStatus::Processing;
    _playMode = static_cast<EPlayMode>(parameters.index());
    _manifest.reset();
    _release.reset();
    _loadedBundles.clear();
    _decryption.reset();
    _query.reset();
    _prefetched.Clear();
    _defaultHostServer.clear();
    _fallbackHostServer.clear();
    _simulateFolder.clear();
    _builtinFilesPath =
        engine::Engine::Exists() ? engine::Engine::Get().App().builtinFilesPath : std::filesystem::path();
    if (auto* simulate = std::get_if<EditorSimulateModeParameters>(&parameters)) {
        _simulateFolder = std::filesystem::path(simulate->SimulateManifestFilePath).parent_path();
    } else if (auto* offline = std::get_if<OfflinePlayModeParameters>(&parameters)) {
        _decryption = std::move(offline->DecryptionServices);
    } else if (auto* host = std::get_if<HostPlayModeParameters>(&parameters)) {
        _decryption = std::move(host->DecryptionServices);
        _query = std::move(host->QueryServices);
        _defaultHostServer = std::move(host->DefaultHostServer);
        // Without a fallback the default server is used for both. The member is read, not the
        // parameter, because the line before has already moved the parameter's text out.
        _fallbackHostServer =
            host->FallbackHostServer.empty() ? _defaultHostServer : std::move(host->FallbackHostServer);
    }
}

// The manifest may be empty even with Succeed; LoadBundleOf then fails with "has no manifest yet"
// until SetActiveManifest provides one.
void ResourcePackage::EndInitialization(EOperationStatus status, std::optional<PackageManifest> manifest) {
    _initializeStatus = status;
    _manifest = std::move(manifest);
}

std::filesystem::path ResourcePackage::BuiltinFolder() const {
    return _builtinFilesPath / std::string(AssetSystem::BuiltinFolderName()) / _name;
}

// Archives already loaded stay: they are found by file name, so bundles that did not change
// between the two manifests are not read again.
void ResourcePackage::SetActiveManifest(PackageManifest manifest,
                                        std::shared_ptr<const trust::ReleaseStatement> release) {
    _manifest = std::move(manifest);
    _release = std::move(release);
}

std::string ResourcePackage::GetPackageVersion() const {
    return _manifest ? _manifest->PackageVersion : std::string();
}

// Simulate and offline modes name the one place the file can be without looking whether it is
// there; a missing file shows up when it is read or checked. Host mode prefers the cache, then the
// built-in files, and gives the default, Missing, when neither has it. A mode not yet set is
// treated as host.
BundleLocation ResourcePackage::LocateBundle(const BundleInfo& bundle) const {
    using Source = BundleLocation::Source;
    switch (_playMode.value_or(EPlayMode::HostPlayMode)) {
    case EPlayMode::EditorSimulateMode:
        return {Source::Simulate, _simulateFolder / bundle.FileName};
    case EPlayMode::OfflinePlayMode:
        return {Source::Builtin, BuiltinFolder() / bundle.FileName};
    case EPlayMode::HostPlayMode:
        break;
    }
    if (_cache.HasBundle(bundle))
        return {Source::Cache, _cache.BundlePath(bundle.FileName)};
    // A built-in file once found damaged is passed over even if the query service lists it, so the
    // bundle can then come only from the cache, where its repair is downloaded.
    if (!_damagedBuiltins.contains(bundle.FileName) && _query &&
        _query->QueryBuiltinAssets(fmt::format("{}/{}", _name, bundle.FileName)))
        return {Source::Builtin, BuiltinFolder() / bundle.FileName};
    return {};
}

// The location is copied into the handle, because the load goes on after this call returns and the
// caller's view may be gone by then.
std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileAsync(std::string_view location, int priority) {
    return Start(std::make_shared<RawFileHandle>(*this, std::string(location)), priority);
}

std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(std::string_view location, int priority) {
    return Start(std::make_shared<AssetHandle>(*this, std::string(location)), priority);
}

std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneAsync(std::string_view location, bool activateOnLoad,
                                                             int priority) {
    return Start(std::make_shared<SceneHandle>(this, std::string(location), activateOnLoad), priority);
}

void ResourcePackage::UnloadUnusedAssets() {
    // A count of 1 means that the map is the last owner. With two handles on a bundle the count is
    // 3, and the archive goes only after both have let go.
    std::erase_if(_loadedBundles, [](const auto& entry) { return entry.second.use_count() == 1; });
}

base::Status ResourcePackage::CheckCachedBundle(const BundleInfo& bundle, const std::filesystem::path& path,
                                                const BundleBytes& bytes) {
    // A plain bundle's bytes are the file's; any other way's are hashed from the file, which the read has
    // just brought into memory.
    auto digest = bundle.Storage == BundleStorage::Plain
                      ? base::Result<std::string>(download::Sha256Hex(bytes))
                      : download::Sha256HexOfFile(path);
    // A hash that could not be computed says nothing about the content, so the file is left in
    // place; only a finished hash that differs removes it.
    if (!digest.Ok())
        return base::Status::Fail(fmt::format("bundle {}: {}", bundle.Name, digest.Error()));
    if (*digest == bundle.Sha256)
        return {};
    // Of the right size but other bytes (a power cut, a disk fault, a user's tool): removed, so that the next
    // count of missing files fetches it again.
    std::error_code error;
    std::filesystem::remove(path, error);
    base::Log::Warning(
        fmt::format("The cached bundle {} is damaged: its SHA-256 is {}, the manifest says {}; {}",
                    path.string(), *digest, bundle.Sha256,
                    error ? "it cannot be removed: " + error.message() : "removed, to be downloaded again"));
    return base::Status::Fail(fmt::format(
        "bundle {}: the cached file {} is damaged (SHA-256 {} instead of {}); it is downloaded again",
        bundle.Name, bundle.FileName, *digest, bundle.Sha256));
}

// Gives the reason the file is unusable, or nothing when it is whole. The size is compared first
// because it costs no reading: a file of 998 bytes where the manifest says 1000 is reported
// without being hashed.
std::optional<std::string> ResourcePackage::BuiltinDamage(const BundleInfo& bundle,
                                                          const std::filesystem::path& path) const {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return fmt::format("it cannot be read: {}", error.message());
    if (size != bundle.Size)
        return fmt::format("it has {} bytes, the manifest says {}", size, bundle.Size);
    // Built-in files are not on a hot path: hashed from the file, whatever the bundle's storage way.
    auto digest = download::Sha256HexOfFile(path);
    if (!digest.Ok())
        return digest.Error();
    if (!download::SameDigest(*digest, bundle.Sha256))
        return fmt::format("its SHA-256 is {}, the manifest says {}", *digest, bundle.Sha256);
    return std::nullopt;
}

// Starts fetching a good copy into the cache and returns success with an empty pointer, which
// tells the caller to ask again later. Outside host mode, or without a server, the damage is
// returned as a failure at once.
base::Result<std::shared_ptr<const BundleArchive>>
ResourcePackage::RepairBuiltin(const BundleInfo& bundle, const std::filesystem::path& path,
                               const std::string& damage) {
    using Loaded = base::Result<std::shared_ptr<const BundleArchive>>;
    // Recorded before anything can fail, since LocateBundle relies on it to skip this file in host
    // mode. emplace keeps the first reason if the file is already listed, as when an offline load
    // is tried again.
    _damagedBuiltins.emplace(std::string(bundle.FileName), damage);
    bool fetch = _playMode == EPlayMode::HostPlayMode && !_defaultHostServer.empty();
    base::Log::Warning(
        fmt::format("The built-in bundle {} is damaged ({}); {}", path.string(), damage,
                    fetch ? "it is fetched from the server" : "there is no server to fetch it from"));
    if (!fetch)
        return Loaded::Fail(fmt::format("bundle {}: the built-in file {} is damaged ({})", bundle.Name,
                                        path.string(), damage));
    if (auto folders = _cache.EnsureFolders(); !folders)
        return Loaded::Fail(folders.Error());
    download::DownloaderOptions options;
    options.cacheDir = _cache.BundlesFolder();
    std::vector<download::DownloadFile> files{
        {fmt::format("{}/{}", _defaultHostServer, web::EncodeUrlPath(bundle.FileName)),
         std::string(bundle.FileName), static_cast<std::int64_t>(bundle.Size), std::string(bundle.Sha256)}};
    auto downloader = download::Downloader::Create(std::move(files), std::move(options));
    _repairs.emplace(std::string(bundle.FileName), downloader);
    // Set before Begin so that no error is missed. The name is copied because the bundle belongs
    // to the manifest, which may be replaced while the download runs. Errors are appended to the
    // recorded damage, and PollRepair reports both together.
    downloader->SetErrorHook(
        [this, name = std::string(bundle.FileName)](const std::string&, const std::string& error) {
            _damagedBuiltins[name] += "; the server's copy failed: " + error;
        });
    downloader->Begin();
    return std::shared_ptr<const BundleArchive>();
}

// Nothing means either that no repair exists or that it is still running; LoadBundleOf tells these
// apart by looking in _repairs. A finished repair is erased, so its outcome is given once, and
// later loads go straight on to LocateBundle.
std::optional<base::Status> ResourcePackage::PollRepair(const BundleInfo& bundle) {
    auto repair = _repairs.find(bundle.FileName);
    if (repair == _repairs.end() || !repair->second->IsDone())
        return std::nullopt;
    // The status is read before the erase, which gives up the package's hold on the downloader.
    bool fetched = repair->second->Status() == download::DownloadStatus::Succeeded;
    _repairs.erase(repair);
    if (fetched)
        return base::Status();
    return base::Status::Fail(fmt::format("bundle {}: the built-in file {} is damaged and cannot be had from "
                                          "the server ({})",
                                          bundle.Name, (BuiltinFolder() / bundle.FileName).string(),
                                          _damagedBuiltins[std::string(bundle.FileName)]));
}

// Has three outcomes: an archive, a failure, or success with an empty pointer while a repair runs,
// so callers must test the pointer as well as the result. The steps go from the loaded archives to
// a running repair and only then to the disk.
base::Result<std::shared_ptr<const BundleArchive>> ResourcePackage::LoadBundleOf(std::string_view location,
                                                                                 AssetKind kind) {
    using Loaded = base::Result<std::shared_ptr<const BundleArchive>>;
    if (_initializeStatus != EOperationStatus::Succeed)
        return Loaded::Fail(fmt::format("package {} is not initialized", _name));
    if (!_manifest)
        return Loaded::Fail(fmt::format("package {} has no manifest yet", _name));
    const AssetInfo* asset = _manifest->FindAsset(location);
    if (!asset)
        return Loaded::Fail(fmt::format("package {} has no asset {}", _name, location));
    if (asset->Kind != kind)
        return Loaded::Fail(
            fmt::format("asset {} is a {}, not a {}", location, KindName(asset->Kind), KindName(kind)));
    const BundleInfo& bundle = _manifest->BundleOf(*asset);
    // Keyed by file name, which carries the content's hash: after a manifest update a bundle of the same name
    // but new content is read anew, never answered from the archive of the old version.
    if (auto loaded = _loadedBundles.find(bundle.FileName); loaded != _loadedBundles.end())
        return loaded->second;
    // After a successful repair the load carries on below, where LocateBundle now looks for the
    // fetched file in the cache.
    if (auto repaired = PollRepair(bundle)) {
        if (!repaired->Ok())
            return Loaded::Fail(repaired->Error());
    } else if (_repairs.contains(bundle.FileName)) {
        return std::shared_ptr<const BundleArchive>();
    }
    BundleLocation where;
    // The query service is supplied with the parameters and may throw; the exception is turned
    // into a failed load here.
    try {
        where = LocateBundle(bundle);
    } catch (const std::exception& error) {
        return Loaded::Fail(
            fmt::format("bundle {}: the query service failed: {}", bundle.Name, error.what()));
    }
    if (where.From == BundleLocation::Source::Missing)
        return Loaded::Fail(fmt::format("bundle {} ({}) is neither in the cache nor among the built-in files",
                                        bundle.Name, bundle.FileName));
    // Hashing is done once per file name, so a bundle that was unloaded and is loaded again skips
    // it. Built-in files are checked before they are read, cached ones after, because a plain
    // bundle's hash is taken from the bytes just read. Simulate files are not checked.
    bool unverified = !_verifiedBundles.contains(bundle.FileName);
    if (where.From == BundleLocation::Source::Builtin && unverified)
        if (auto damage = BuiltinDamage(bundle, where.Path))
            return RepairBuiltin(bundle, where.Path, *damage);
    auto bytes = ReadBundleBytes(bundle, where.Path, _decryption.get());
    if (!bytes.Ok())
        return Loaded::Fail(bytes.Error());
    if (where.From == BundleLocation::Source::Cache && unverified) {
        if (auto whole = CheckCachedBundle(bundle, where.Path, *bytes); !whole.Ok())
            return Loaded::Fail(whole.Error());
        _verifiedBundles.emplace(bundle.FileName);
    }
    if (where.From == BundleLocation::Source::Builtin)
        _verifiedBundles.emplace(bundle.FileName);
    // Parse takes the bytes over, so the check of a cached bundle has to come before it.
    auto archive = BundleArchive::Parse(std::move(bytes.Value()));
    if (!archive.Ok())
        return Loaded::Fail(fmt::format("{} (bundle {})", archive.Error(), bundle.Name));
    auto shared = std::make_shared<const BundleArchive>(std::move(archive.Value()));
    // Stored only once it has been parsed, so a failed load leaves nothing behind in the map and
    // the next one starts again from the file.
    _loadedBundles.emplace(std::string(bundle.FileName), shared);
    return shared;
}

} // namespace zorvik::assets
