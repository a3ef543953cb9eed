#include "runtime/assets/remote/UpdatePackageManifestOperation.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Log.h"
#include "runtime/base/Text.h"

#include <fmt/format.h>
#include <fstream>
#include <span>
#include <sstream>

namespace assets {

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

UpdatePackageManifestOperation::UpdatePackageManifestOperation(ResourcePackage& package,
                                                               std::string packageVersion,
                                                               bool autoSaveVersion, int timeoutSeconds)
    : _package(package), _packageVersion(std::move(packageVersion)), _autoSaveVersion(autoSaveVersion),
      _timeoutSeconds(timeoutSeconds) {}

void UpdatePackageManifestOperation::SavePackageVersion() {
    if (Status() != EOperationStatus::Succeed)
        return;
    if (auto saved = _package.Cache().SaveVersion(_packageVersion); !saved)
        base::Log::Warning(saved.Error());
}

base::Status UpdatePackageManifestOperation::SaveIfAsked() const {
    return _autoSaveVersion ? _package.Cache().SaveVersion(_packageVersion) : base::Status();
}

void UpdatePackageManifestOperation::Work() {
    if (_fetch) {
        if (!_fetch->Poll())
            return;
        if (!_fetch->Ok())
            return Fail(_fetch->Error());
        return _expectedHash.empty() ? ReceiveHash() : ReceiveManifest();
    }
    if (auto valid = CheckFileName("package version", _packageVersion); !valid)
        return Fail(valid.Error());
    if (_package.PlayMode() != EPlayMode::HostPlayMode) {
        if (_package.GetPackageVersion() != _packageVersion)
            return Fail(fmt::format("The package has no manifest of version {}", _packageVersion));
        return Succeed();
    }
    if (TryCachedManifest())
        return;
    _fetch.emplace(_package.DefaultHostServer(), _package.FallbackHostServer(),
                   ManifestHashFileName(_package.PackageName(), _packageVersion), "", _timeoutSeconds);
}

bool UpdatePackageManifestOperation::TryCachedManifest() {
    // A manifest only ever enters the cache verified, so the cached copy of this version is the one to use.
    std::ifstream file(_package.Cache().ManifestPath(_packageVersion), std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    auto manifest = PackageManifest::Parse(text.str());
    if (!manifest || manifest->PackageVersion != _packageVersion)
        return false;
    // Saved first: a failure must leave the package on the manifest it had.
    if (auto saved = SaveIfAsked(); !saved) {
        Fail(saved.Error());
        return true;
    }
    _package.SetActiveManifest(std::move(manifest.Value()));
    Succeed();
    return true;
}

void UpdatePackageManifestOperation::ReceiveHash() {
    _expectedHash = base::TrimmedText(_fetch->Body());
    if (!download::IsSha256Hex(_expectedHash))
        return Fail(fmt::format("The manifest hash file of version {} is not a SHA-256", _packageVersion));
    _fetch.emplace(_package.DefaultHostServer(), _package.FallbackHostServer(),
                   ManifestFileName(_package.PackageName(), _packageVersion), "", _timeoutSeconds,
                   ZORVIK_MANIFEST_LIMIT);
}

void UpdatePackageManifestOperation::ReceiveManifest() {
    std::string json = _fetch->Body();
    if (!download::SameDigest(download::Sha256Hex(Bytes(json)), _expectedHash))
        return Fail(fmt::format("The manifest of version {} does not match its hash", _packageVersion));
    Apply(std::move(json));
}

void UpdatePackageManifestOperation::Apply(std::string json) {
    auto manifest = PackageManifest::Parse(json);
    if (!manifest)
        return Fail(manifest.Error());
    if (manifest->PackageName != _package.PackageName() || manifest->PackageVersion != _packageVersion)
        return Fail(
            fmt::format("The manifest of version {} names another package or version", _packageVersion));
    const PackageCache& cache = _package.Cache();
    if (auto folders = cache.EnsureFolders(); !folders)
        return Fail(folders.Error());
    if (auto written =
            cache.WriteVerified(cache.ManifestPath(_packageVersion), Bytes(json), json.size(), _expectedHash);
        !written)
        return Fail(written.Error());
    if (auto saved = SaveIfAsked(); !saved)
        return Fail(saved.Error());
    _package.SetActiveManifest(std::move(manifest.Value()));
    Succeed();
}

} // namespace assets
