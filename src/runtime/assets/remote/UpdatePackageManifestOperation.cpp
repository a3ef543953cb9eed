/*
 * Makes one package version's manifest the active one through a polled state machine. The first
 * Work call validates the version and starts the fetches; later calls pass each finished body to
 * Received, which moves _step from Keys to Release to Manifest. CheckRelease fills _release and
 * _floor, and Apply depends on both, so it runs only after a release has been accepted. Outside
 * host mode nothing is fetched and the first call already ends the operation. SetActiveManifest
 * comes directly before Succeed, so a failure leaves the active manifest as it was.
 */
#include "runtime/assets/remote/UpdatePackageManifestOperation.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/ContentLimits.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/trust/SignedStatement.h"
#include "runtime/assets/trust/TrustedRootKey.h"
#include "runtime/base/Log.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace zorvik::assets {

namespace {

// The view borrows the string's storage, so the string must outlive it. Received keeps the body in
// its own parameter until Apply has returned.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Wall-clock time rather than a steady clock, because a statement's expiry is a point in calendar
// time.
std::int64_t UtcSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The statement files are small; reading more than the limit allows is already a refusal.
base::Result<std::string> ReadStatementFile(const std::filesystem::path& path) {
    // The error_code overload turns a file that cannot be examined into a failed Result instead of
    // an exception.
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return base::Result<std::string>::Fail(fmt::format("{}: missing", path.filename().string()));
    // Checked before reading, so an oversize file is never loaded into memory. A file of exactly
    // the limit passes.
    if (size > trust::StatementSizeLimit)
        return base::Result<std::string>::Fail(
            fmt::format("{}: oversize statement: it is larger than {} bytes", path.filename().string(),
                        trust::StatementSizeLimit));
    auto bytes = ReadWholeFile(path);
    if (!bytes)
        return base::Result<std::string>::Fail(bytes.Error());
    return std::string(bytes->begin(), bytes->end());
}

std::string Refused(std::string_view version, std::string_view reason) {
    return fmt::format("The release of package version {} is refused: {}", version, reason);
}

} // namespace

UpdatePackageManifestOperation::UpdatePackageManifestOperation(ResourcePackage& package,
                                                               std::string packageVersion,
                                                               bool autoSaveVersion, int timeoutSeconds)
    : _package(package), _packageVersion(std::move(packageVersion)), _autoSaveVersion(autoSaveVersion),
      _timeoutSeconds(timeoutSeconds) {}

// A failure to save is only logged here: the operation has already succeeded and its manifest is
// in use.
void UpdatePackageManifestOperation::SavePackageVersion() {
    if (Status() != EOperationStatus::Succeed)
        return;
    if (auto saved = _package.Cache().SaveVersion(_packageVersion); !saved)
        base::Log::Warning(saved.Error());
}

// With auto-save off there is nothing to do, and the default Status lets Apply go on to activate
// the manifest.
base::Status UpdatePackageManifestOperation::SaveIfAsked() const {
    return _autoSaveVersion ? _package.Cache().SaveVersion(_packageVersion) : base::Status();
}

void UpdatePackageManifestOperation::Work() {
    if (_started) {
        // A step may end within this call and leave the next one's answer already here.
        while (!IsDone()) {
            // The slot is filled whenever its step is reached: StartFetches fills keys and
            // release, and CheckRelease either leaves a manifest fetch in place or ends the
            // operation.
            std::optional<RemoteFetch>& fetch = FetchOf(_step);
            if (!fetch->Poll())
                return;
            // Moved into a local first, so the slot can be emptied while the error or body is
            // still needed below.
            RemoteFetch done = std::move(*fetch);
            fetch.reset();
            if (!done.Ok())
                return FetchFailed(done);
            Received(done.Body());
        }
        return;
    }
    // Set before the checks, so the setup below runs once. Polling starts with the next call of
    // Work.
    _started = true;
    // The version becomes part of cache paths and request names, so it must pass as a file name
    // before any of them is built.
    if (auto valid = CheckFileName("package version", _packageVersion); !valid)
        return Fail(valid.Error());
    // Without a remote root no other version can be obtained, so only the one the package already
    // works with is accepted.
    if (_package.PlayMode() != EPlayMode::HostPlayMode) {
        if (_package.GetPackageVersion() != _packageVersion)
            return Fail(fmt::format("The package has no manifest of version {}", _packageVersion));
        if (_package.PlayMode() == EPlayMode::OfflinePlayMode)
            return CheckBuiltinRelease();
        return Succeed();
    }
    // One deadline for the step's requests together, however many it makes and whether they overlap.
    _deadline = RemoteFetch::Deadline::Starting(_timeoutSeconds);
    StartFetches();
}

void UpdatePackageManifestOperation::StartFetches() {
    // The version query has usually sent this request already; MakeFetch hands over the package's
    // prefetched requests so that it can be picked up.
    _keysFetch.emplace(MakeFetch(std::string(trust::KeysStatementFileName), trust::StatementSizeLimit));
    _releaseFetch.emplace(MakeFetch(trust::ReleaseStatementFileName(_package.PackageName(), _packageVersion),
                                    trust::StatementSizeLimit));
    // Before the release is known only the build's own limit bounds the manifest; the release's size and
    // hash are checked once it is believed, exactly as for a manifest fetched after it.
    std::error_code error;
    // A lookup error counts as absent and leads to a fetch. When a copy exists the request is held
    // back until CheckRelease can compare that copy with the release.
    if (!std::filesystem::exists(_package.Cache().ManifestPath(_packageVersion), error))
        _manifestFetch.emplace(
            MakeFetch(ManifestFileName(_package.PackageName(), _packageVersion), ManifestSizeLimit()));
}

// A fetch made later gets no fresh time. With a timeout of 60 seconds and statements that took 20,
// a manifest requested from CheckRelease has 40 left.
RemoteFetch UpdatePackageManifestOperation::MakeFetch(std::string fileName, std::size_t maxBytes) {
    return RemoteFetch(_package.DefaultHostServer(), _package.FallbackHostServer(), std::move(fileName), "",
                       _deadline, maxBytes, &_package.Prefetched());
}

std::optional<RemoteFetch>& UpdatePackageManifestOperation::FetchOf(Step step) {
    switch (step) {
    case Step::Keys:
        return _keysFetch;
    case Step::Release:
        return _releaseFetch;
    case Step::Manifest:
        break;
    }
    return _manifestFetch;
}

void UpdatePackageManifestOperation::FetchFailed(const RemoteFetch& fetch) {
    bool manifest = _step == Step::Manifest;
    // Tested first, because an oversize body must be reported as a refused release and not as a
    // missing statement or a plain fetch error.
    if (fetch.TooLarge())
        return Fail(Refused(
            _packageVersion,
            fmt::format("{}: {}", manifest ? "manifest mismatch" : "oversize statement", fetch.Error())));
    if (!manifest)
        return Fail(fmt::format("{}: missing signed statement: {}", fetch.FileName(), fetch.Error()));
    Fail(fetch.Error());
}

void UpdatePackageManifestOperation::Received(std::string body) {
    switch (_step) {
    case Step::Keys:
        // Only kept for now: CheckStatements judges the keys and the release together, once the
        // release text is here.
        _keysText = std::move(body);
        _step = Step::Release;
        return;
    case Step::Release:
        return CheckRelease(body);
    case Step::Manifest:
        // The bytes are matched against the release before they are parsed. The false tells Apply
        // that they are not in the cache yet.
        if (auto matches = trust::CheckManifest(_release->Release, Bytes(body)); !matches)
            return Fail(Refused(_packageVersion, matches.Error()));
        return Apply(Bytes(body), false);
    }
}

void UpdatePackageManifestOperation::CheckRelease(const std::string& releaseText) {
    // AcceptedFloor also sets _storedFloor, which Apply later compares with the raised floor.
    trust::Freshness freshness{AcceptedFloor(), UtcSeconds()};
    auto release =
        trust::CheckStatements(trust::TrustedRootKey(), _keysText, releaseText, _package.PackageName(),
                               _packageVersion, _package.ResourceVersion(), freshness);
    if (!release)
        return Fail(Refused(_packageVersion, release.Error()));
    _release = std::move(release.Value());
    // Kept so that Apply raises the same floor this release was checked against, without reading
    // the state file again.
    _floor = freshness.Floor;
    _step = Step::Manifest;
    // Refused before a byte of it is used: the box says to check the network, this line says what is wrong.
    if (std::uint64_t size = _release->Release.ManifestSize; size > ManifestSizeLimit())
        return Fail(
            fmt::format("the server's manifest is larger than {} bytes, the most this launcher reads: the "
                        "release of package version {} names a manifest of {} bytes",
                        ManifestSizeLimit(), _packageVersion, size));
    // The manifest was requested at the start; Work's loop polls it next, possibly within the same
    // call.
    if (_manifestFetch)
        return;
    // True means that Apply has ended the operation, whether it succeeded or failed.
    if (TryCachedManifest())
        return;
    // The cached copy is gone or differs. The release now gives the exact size, so a longer body
    // is cut off as too large.
    _manifestFetch.emplace(
        MakeFetch(ManifestFileName(_package.PackageName(), _packageVersion), _release->Release.ManifestSize));
}

trust::TrustFloor UpdatePackageManifestOperation::AcceptedFloor() {
    auto stored = _package.TrustFile().Read();
    // Left empty when the file cannot be read, which makes Apply write a new one.
    _storedFloor = stored ? std::optional(stored.Value()) : std::nullopt;
    std::optional<trust::TrustedRelease> builtin = BuiltinFloorRelease();
    if (!stored)
        base::Log::Warning(
            fmt::format("{}: the floor of accepted releases falls back to {}", stored.Error(),
                        builtin ? fmt::format("the built-in release {} (keys statement {})",
                                              builtin->Release.ReleaseNumber, builtin->Keys.Version)
                                : std::string("nothing, as the app has no built-in release")));
    trust::TrustFloor floor = _storedFloor.value_or(trust::TrustFloor{});
    // The built-in release counts even when the state file was readable, so an app update that
    // ships a newer release can lift the floor.
    return builtin ? builtin->Raise(floor) : floor;
}

// A problem with the built-in release is only a warning here, because the downloaded release can
// still be judged without it. An app with no built-in version file yields nothing, silently.
std::optional<trust::TrustedRelease> UpdatePackageManifestOperation::BuiltinFloorRelease() const {
    const std::string& name = _package.PackageName();
    IQueryServices* query = _package.QueryServices();
    if (!query || !query->QueryBuiltinAssets(name + "/" + PackageVersionFileName(name)))
        return std::nullopt;
    // The built-in version comes from its own file, as it may differ from the version being
    // updated to.
    auto version = ReadPackageVersionFile(_package.BuiltinFolder() / PackageVersionFileName(name));
    auto release = version ? CheckBuiltinStatements(version.Value())
                           : base::Result<trust::TrustedRelease>::Fail(version.Error());
    if (!release) {
        base::Log::Warning(fmt::format("The built-in release sets no floor: {}", release.Error()));
        return std::nullopt;
    }
    return std::move(release.Value());
}

// The nullopt freshness leaves out both floor and clock. AcceptedFloor relies on that, since it
// calls this while the floor is still being worked out.
base::Result<trust::TrustedRelease>
UpdatePackageManifestOperation::CheckBuiltinStatements(const std::string& packageVersion) const {
    std::filesystem::path folder = _package.BuiltinFolder();
    const std::string& name = _package.PackageName();
    auto keys = ReadStatementFile(folder / std::string(trust::KeysStatementFileName));
    auto releaseText = ReadStatementFile(folder / trust::ReleaseStatementFileName(name, packageVersion));
    // When both files fail, the error of the keys statement is the one reported.
    if (!keys || !releaseText)
        return base::Result<trust::TrustedRelease>::Fail(
            Refused(packageVersion, keys ? releaseText.Error() : keys.Error()));
    // Built-in statements ship inside the app: an installed app keeps running offline after they expire.
    auto release = trust::CheckStatements(trust::TrustedRootKey(), keys.Value(), releaseText.Value(), name,
                                          packageVersion, "", std::nullopt);
    if (!release)
        return base::Result<trust::TrustedRelease>::Fail(Refused(packageVersion, release.Error()));
    return release;
}

bool UpdatePackageManifestOperation::TryCachedManifest() {
    // The cached copy is used only when it is the very manifest the release names.
    auto bytes = ReadWholeFile(_package.Cache().ManifestPath(_packageVersion));
    // A missing or differing copy is no failure: the caller fetches the manifest, and Apply writes
    // it to this same path.
    if (!bytes || !trust::CheckManifest(_release->Release, bytes.Value()))
        return false;
    Apply(bytes.Value(), true);
    return true;
}

// Works on the app's own files alone: it writes nothing to the cache and leaves the stored floor
// untouched.
void UpdatePackageManifestOperation::CheckBuiltinRelease() {
    auto release = CheckBuiltinStatements(_packageVersion);
    if (!release)
        return Fail(release.Error());
    const std::string& name = _package.PackageName();
    auto manifest = ReadWholeFile(_package.BuiltinFolder() / ManifestFileName(name, _packageVersion));
    if (!manifest)
        return Fail(Refused(_packageVersion, manifest.Error()));
    if (auto matches = trust::CheckManifest(release->Release, manifest.Value()); !matches)
        return Fail(Refused(_packageVersion, matches.Error()));
    // Parsed only after the bytes have matched the release.
    auto parsed = PackageManifest::Parse(std::string(manifest->begin(), manifest->end()));
    if (!parsed)
        return Fail(parsed.Error());
    _package.SetActiveManifest(std::move(parsed.Value()),
                               std::make_shared<const trust::ReleaseStatement>(std::move(release->Release)));
    Succeed();
}

// The order matters: manifest file, floor, saved version, activation. Each step returns on
// failure, so a later one never builds on something that was not stored.
void UpdatePackageManifestOperation::Apply(std::span<const std::uint8_t> json, bool cached) {
    auto manifest = PackageManifest::Parse(std::string(json.begin(), json.end()));
    if (!manifest)
        return Fail(manifest.Error());
    // The earlier check ties the bytes to the release; this one compares the names written inside
    // them.
    if (manifest->PackageName != _package.PackageName() || manifest->PackageVersion != _packageVersion)
        return Fail(
            fmt::format("The manifest of version {} names another package or version", _packageVersion));
    const PackageCache& cache = _package.Cache();
    if (auto folders = cache.EnsureFolders(); !folders)
        return Fail(folders.Error());
    const trust::ReleaseStatement& release = _release->Release;
    // A cached copy was matched by TryCachedManifest just before, so writing it again would gain
    // nothing.
    if (!cached)
        if (auto written = cache.WriteVerified(cache.ManifestPath(_packageVersion), json,
                                               release.ManifestSize, release.ManifestSha256);
            !written)
            return Fail(written.Error());
    // The floor rises before the version is saved: a release once used can never be undercut. It is written
    // only when it changes, so an ordinary start costs no write.
    trust::TrustFloor raised = _release->Raise(_floor);
    // An empty _storedFloor differs from any floor, so a missing or damaged state file is always
    // rewritten here.
    if (raised != _storedFloor)
        if (auto saved = _package.TrustFile().Save(raised); !saved)
            return Fail(saved.Error());
    // Saved after the manifest is in the cache, so the saved version does not name a manifest that
    // failed to be written.
    if (auto saved = SaveIfAsked(); !saved)
        return Fail(saved.Error());
    _package.SetActiveManifest(std::move(manifest.Value()),
                               std::make_shared<const trust::ReleaseStatement>(release));
    Succeed();
}

} // namespace zorvik::assets
