/*
 * Finds the manifest a package starts with, spread over several steps so that no frame is held up.
 * In host mode each step first makes sure of the cache lock. One step then looks for the manifest,
 * and later steps compare the bundle files with it, a slice at a time. Host mode ends once the
 * manifest is settled, even if there is none, and skips the bundle check. Outcomes go through End,
 * which tells the package before it closes the operation; only Refused bypasses it.
 */
#include "runtime/assets/InitializationOperation.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/base/Log.h"
#include "runtime/base/Text.h"
#include "runtime/base/WriteFault.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <utility>

namespace zorvik::assets {

namespace {

// Bundles checked per step, so a large manifest does not hold up a frame past the time slice.
constexpr std::size_t BundlesPerStep = 512;

} // namespace

base::Result<std::string> ReadPackageVersionFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return base::Result<std::string>::Fail(
            fmt::format("cannot read the package version file {}", path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    // The version names the manifest file: a line break from an editor is dropped, and anything that is not
    // a plain file name is refused before it becomes a path.
    std::string version = base::TrimmedText(text.str());
    if (auto valid = CheckFileName("package version", version); !valid)
        return base::Result<std::string>::Fail(fmt::format("{}: {}", path.string(), valid.Error()));
    return version;
}

InitializationOperation::InitializationOperation(ResourcePackage& package, EPlayMode mode,
                                                 std::filesystem::path manifestPath)
    : _package(package), _mode(mode), _manifestPath(std::move(manifestPath)) {}

std::shared_ptr<InitializationOperation> InitializationOperation::Refused(ResourcePackage& package,
                                                                          std::string error) {
    // The mode and the empty path are mere fillers, as the operation has failed before its first
    // step. Fail is called directly because End would also set the package's initialization
    // status.
    auto refused = std::make_shared<InitializationOperation>(package, EPlayMode::EditorSimulateMode, "");
    refused->Fail(std::move(error));
    return refused;
}

void InitializationOperation::Work() {
    // A service that throws must still leave the package with a failed status, not a running one.
    try {
        // Nothing is read from the cache before the lock is held. While another process has it,
        // the step stops here and the next one tries again.
        if (_mode == EPlayMode::HostPlayMode && !LockCache())
            return;
        if (!_manifestFound)
            FindManifest();
        else
            CheckBundles();
    } catch (const std::exception& error) {
        End(false, error.what());
    }
}

bool InitializationOperation::LockCache() {
    if (_package.HoldsCacheLock())
        return true;
    // Tested before the folder is made, so a package without an address leaves nothing on disk.
    if (_package.DefaultHostServer().empty()) {
        End(false, "host mode needs the address of the package's remote root");
        return false;
    }
    // The folder holds the lock file; making it when it exists already is harmless to another writer.
    const PackageCache& cache = _package.Cache();
    std::error_code error;
    std::filesystem::create_directories(cache.Root(), error);
    // Three outcomes: an error, true when the lock was taken, false when someone else holds it.
    // Only the error ends the operation.
    auto locked = error ? base::Result<bool>::Fail(
                              base::WriteFault(error.value(), "cannot create", cache.Root(), "cache folder"))
                        : _package.TryLockCache();
    // Tidying waits for the lock, since until then the entries may be in use by another launcher.
    if (locked.Ok() && *locked) {
        for (const std::string& line : cache.RemoveForeignEntries())
            base::Log::Warning(line);
        if (base::Status status = cache.EnsureFolders(); !status.Ok())
            locked = base::Result<bool>::Fail(status.Error());
    }
    if (!locked.Ok()) {
        End(false, locked.Error());
        return false;
    }
    std::string root = cache.Root().string();
    // The flag limits each wait to two messages. The first refused try sets it and logs, further
    // tries find it set and stay silent, and the successful one clears it and logs. A lock taken
    // at the first try logs nothing.
    if (*locked && std::exchange(_waitingForCache, false))
        base::Log::Info(fmt::format("The package cache {} is free now", root));
    else if (!*locked && !std::exchange(_waitingForCache, true))
        base::Log::Info(
            fmt::format("Another launcher is using the package cache {}; waiting until it is done", root));
    return *locked;
}

void InitializationOperation::FindManifest() {
    // Set before the search, so the search runs once whatever its result.
    _manifestFound = true;
    base::Status status;
    if (_mode == EPlayMode::HostPlayMode) {
        status = HostManifest();
    } else if (_mode == EPlayMode::OfflinePlayMode) {
        std::filesystem::path folder = _package.BuiltinFolder();
        auto version = ReadPackageVersionFile(folder / PackageVersionFileName(_package.PackageName()));
        status = version.Ok()
                     ? TakeManifest(folder / ManifestFileName(_package.PackageName(), version.Value()))
                     : base::Status::Fail(version.Error());
    } else if (_manifestPath.empty()) {
        status = base::Status::Fail("editor simulation needs the path of a simulated manifest");
    } else {
        status = TakeManifest(_manifestPath);
    }
    // Host mode ends here because its bundles need not be local yet. In the other modes a manifest
    // that was found leaves the operation running, and the next step starts on the bundles.
    if (!status.Ok())
        End(false, status.Error());
    else if (_mode == EPlayMode::HostPlayMode || !_manifest)
        End(true);
}

// Tries the saved version in the cache, then the built-in files. Success with _manifest still
// empty means that neither has one, which host mode accepts.
base::Status InitializationOperation::HostManifest() {
    const std::string& name = _package.PackageName();
    if (auto saved = _package.Cache().ReadSavedVersion()) {
        std::filesystem::path cached = _package.Cache().ManifestPath(*saved);
        auto status = TakeManifest(cached);
        if (status.Ok())
            return status;
        // A cache file damaged or lost (a power cut, a user's tool) must not stop every start: the manifest
        // update fetches the version again.
        std::error_code error;
        // The outcome of the removal is ignored, as the package goes on without this file either
        // way.
        std::filesystem::remove(cached, error);
        base::Log::Warning(
            fmt::format("The cached manifest of the saved package version {} is unusable ({}); "
                        "the package goes on from the built-in manifest, or none until the "
                        "manifest update",
                        *saved, status.Error()));
    }
    // Without a query service the built-in files count as absent. Once the service reports a
    // version file, though, failing to read it or its manifest is an error and no longer "none".
    IQueryServices* query = _package.QueryServices();
    if (!query || !query->QueryBuiltinAssets(name + "/" + PackageVersionFileName(name)))
        return {};
    auto version = ReadPackageVersionFile(_package.BuiltinFolder() / PackageVersionFileName(name));
    if (!version.Ok())
        return base::Status::Fail(version.Error());
    return TakeManifest(_package.BuiltinFolder() / ManifestFileName(name, version.Value()));
}

base::Status InitializationOperation::TakeManifest(const std::filesystem::path& path) {
    if (path.empty())
        return base::Status::Fail("the package version is not usable as a file name");
    auto manifest = PackageManifest::Load(path);
    if (!manifest.Ok())
        return base::Status::Fail(fmt::format("{}: {}", path.filename().string(), manifest.Error()));
    // The file name alone does not prove whose manifest it is, so the name inside must match too.
    if (manifest->PackageName != _package.PackageName())
        return base::Status::Fail(fmt::format("{} is the manifest of package \"{}\", not \"{}\"",
                                              path.filename().string(), manifest->PackageName,
                                              _package.PackageName()));
    // Assigned only after all the checks, so a rejected file leaves _manifest as it was and
    // HostManifest can try the next source.
    _manifest = std::move(manifest.Value());
    return {};
}

void InitializationOperation::CheckBundles() {
    const auto& bundles = _manifest->Bundles;
    // With 1200 bundles the steps check 512, 512 and 176.
    std::size_t end = std::min(bundles.size(), _nextBundle + BundlesPerStep);
    for (; _nextBundle < end; ++_nextBundle) {
        const BundleInfo& bundle = bundles[_nextBundle];
        // The simulated build puts its bundles beside the manifest, hence the parent folder.
        std::filesystem::path folder =
            _mode == EPlayMode::OfflinePlayMode ? _package.BuiltinFolder() : _manifestPath.parent_path();
        std::error_code error;
        // Only the size is compared; the contents are not read, which keeps the check cheap.
        std::uint64_t size = std::filesystem::file_size(folder / bundle.FileName, error);
        if (error)
            return End(false, fmt::format("bundle {}: {} is missing", bundle.Name, bundle.FileName));
        if (size != bundle.Size)
            return End(false, fmt::format("bundle {}: {} has {} bytes, the manifest says {}", bundle.Name,
                                          bundle.FileName, size, bundle.Size));
    }
    // A manifest without bundles succeeds at once, as both sides are 0.
    if (_nextBundle == bundles.size())
        End(true);
}

void InitializationOperation::End(bool succeeded, std::string error) {
    // The package is told first, so code that reacts to the operation's end finds the package's
    // status already set. After a failure it gets no manifest, even if one was loaded.
    _package.EndInitialization(succeeded ? EOperationStatus::Succeed : EOperationStatus::Failed,
                               succeeded ? std::move(_manifest) : std::nullopt);
    if (succeeded)
        Succeed();
    else
        Fail(std::move(error));
}

} // namespace zorvik::assets
