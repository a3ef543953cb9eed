/*
 * Turns a content source into a signed package under OUT: bundles, patches, a manifest, signed
 * statements and version files. BuildContent drives the steps. BuildBundles writes into a staging
 * folder, CheckUnpublished ends the build early if the version is already out, then patches and
 * manifest are made, the statements signed and the files placed. The order follows the data: file
 * names and a derived version need the bundle hashes, patches need the staged files, and the
 * release statement needs the final manifest text. Built bundles and source bundles are matched by
 * index.
 */
#include "ContentBuilder.h"

#include "ContentLayout.h"
#include "LaunchLimits.h"
#include "PatchWriter.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/IoPool.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zorvik::content {

namespace {

using assets::BundleStorage;

// Entry i of a build's list describes source.Bundles[i]. MakeManifest and BuildContent pair the
// two lists by index, so a bundle must not be dropped or reordered on the way.
struct BuiltBundle {
    std::string fileName;
    std::string sha256;
    BundleStorage storage = BundleStorage::Plain;
    // Where the build wrote it, before it takes its place.
    std::filesystem::path staged;
    std::uint64_t size = 0;
    bool builtin = true;
};

// A build is made again rather than recovered after a crash, so its files are not flushed one by one.
base::Status WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // A bare file name has an empty parent path, which is no folder to create; error then stays
    // clear and the write goes ahead.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return base::Status::Fail(
            fmt::format("cannot create {}: {}", path.parent_path().string(), error.message()));
    return assets::WriteFileAtomically(path, bytes, assets::FlushPolicy::RenameOnly);
}

// The text goes out byte for byte with no line end added, so a hash taken over the string also
// fits the file.
base::Status WriteText(const std::filesystem::path& path, std::string_view text) {
    return WriteFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The staging folder of a build, inside OUT so that its files are renamed into place; gone with the object.
class StagingFolder {
public:
    // Forms the path and creates nothing. The process id in the name keeps two builds that run at
    // once into the same OUT from deleting each other's files.
    explicit StagingFolder(const std::filesystem::path& out)
        : _path(out / fmt::format(".zorvik-build-{}", ::getpid())) {}
    ~StagingFolder() {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing from
        // the destructor. A folder that was not created in the end is no error.
        std::filesystem::remove_all(_path, error);
    }
    // A copy would delete the folder in its destructor while the first object still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Builds every bundle into the staging folder, a few at a time: each is read, hashed and written in one
// pass, so running several keeps the disk busy while a core hashes.
base::Result<std::vector<BuiltBundle>> BuildBundles(const assets::ContentSource& source,
                                                    const std::filesystem::path& secretKey,
                                                    const std::filesystem::path& staging,
                                                    const BuildProgress& progress) {
    using Built = base::Result<std::vector<BuiltBundle>>;
    // Refuses when a signature is asked for and not up front, so a build in which nothing needs
    // signing gets by without a key. The key path is held by reference, which works because the
    // threads that use the signer are joined before this function returns.
    assets::ModuleSigner signer = [&secretKey](std::span<const std::uint8_t> bytes) {
        if (secretKey.empty())
            return base::Result<std::vector<std::uint8_t>>::Fail(
                "no module signing key: give --secret-key FILE (make a pair with 'zorvik-content keygen "
                "DIR', "
                "which writes DIR/signing.key, and build the launcher with DIR/signing.pub)");
        return Sign(secretKey, bytes);
    };
    // Bundle threads report at the same time. The lock passes their calls to progress one by one,
    // so the callback needs no locking of its own against them; an empty callback is accepted.
    std::mutex progressMutex;
    BuildProgress heard = [&](std::uint64_t bytes, bool fileDone) {
        std::lock_guard lock(progressMutex);
        if (progress)
            progress(bytes, fileDone);
    };
    // Sized before the threads start and not resized afterwards, so each thread can fill its slots
    // without a lock. A slot stays empty until its bundle has been built.
    std::vector<std::optional<base::Result<StoredBundle>>> stored(source.Bundles.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // The frames of a large asset on every core: the bundles' own threads keep the disk busy, these the
    // compressor.
    assets::download::IoPool compressors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) -
                                         1);
    // The bundle threads are all handed this same pool, so several large assets at once share its
    // threads and do not start a set each.
    assets::ForEachIndex forEach = [&compressors](std::size_t count,
                                                  const std::function<void(std::size_t)>& job) {
        compressors.ForEach(count, job);
    };
    auto work = [&] {
        // next++ hands out each index once and in rising order, so no two threads build the same
        // bundle or write the same slot.
        for (std::size_t i; !failed && (i = next++) < source.Bundles.size();) {
            // Staged files are named by index because the final name carries the hash, which is
            // known once the file has been written.
            stored[i] = WriteBundleFile(source, source.Bundles[i], signer,
                                        staging / fmt::format("{}.bundle", i), heard, forEach);
            failed = failed || !stored[i]->Ok();
        }
    };
    // One to four bundles are built at a time; hardware_concurrency may return 0 when it cannot
    // tell, which the lower bound covers. The calling thread is one of the workers, so the loop
    // below starts at 1: 16 cores and 10 bundles give 4 workers, three of them new threads, and a
    // single bundle starts no thread.
    std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < std::min(workers, source.Bundles.size()); ++i)
        threads.emplace_back(work);
    work();
    // The results may be read once the joins are done, which also make the other threads' writes
    // visible here.
    for (auto& thread : threads)
        thread.join();
    std::vector<BuiltBundle> built;
    for (std::size_t i = 0; i < source.Bundles.size(); ++i) {
        const auto& bundle = source.Bundles[i];
        // Bundles are taken in order and a taken one is finished, so the first failure comes before any
        // bundle left unbuilt.
        if (!stored[i]->Ok())
            return Built::Fail(fmt::format("bundle {}: {}", bundle.Name, stored[i]->Error()));
        BuiltBundle entry;
        entry.staged = staging / fmt::format("{}.bundle", i);
        entry.builtin = bundle.Builtin;
        entry.sha256 = (*stored[i])->Sha256;
        entry.size = (*stored[i])->Size;
        // The hash in the name gives changed content a new file name, so the bundles of several
        // package versions can lie side by side in one folder.
        entry.fileName = fmt::format("{}_{}.bundle", bundle.Name, entry.sha256);
        entry.storage = bundle.Storage;
        built.push_back(std::move(entry));
    }
    return built;
}

// Moves the staged bundles to the remote root and copies the built-in ones from there (in the kernel; a copy
// rather than a link, so that whatever later edits the app's files in place cannot reach the server's).
base::Status PlaceBundles(const std::vector<BuiltBundle>& built, const std::filesystem::path& remoteRoot,
                          const std::filesystem::path& builtinFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // create_directories returns false for a folder that already exists, so the error code decides
    // and not the return value.
    for (const fs::path& folder : {remoteRoot, builtinFolder})
        if (fs::create_directories(folder, error); error)
            return base::Status::Fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    for (const auto& bundle : built) {
        fs::path placed = remoteRoot / bundle.fileName;
        // The staged path is gone after this, so whatever reads the staged files, such as
        // WritePatches, has to run earlier.
        fs::rename(bundle.staged, placed, error);
        if (error)
            return base::Status::Fail(fmt::format("cannot write {}: {}", placed.string(), error.message()));
        if (!bundle.builtin)
            continue;
        fs::path copy = builtinFolder / bundle.fileName;
        // A rebuild can find the copy already there; without overwrite_existing, copy_file would
        // report that as an error.
        fs::copy_file(placed, copy, fs::copy_options::overwrite_existing, error);
        if (error)
            return base::Status::Fail(fmt::format("cannot write {}: {}", copy.string(), error.message()));
    }
    return {};
}

// Serves two callers: CheckUnpublished passes no patches and uses the result for comparison alone,
// while BuildContent passes the written patches and publishes the result.
base::Result<assets::PackageManifest> MakeManifest(const assets::ContentSource& source,
                                                   const std::vector<BuiltBundle>& built, std::string version,
                                                   const std::vector<WrittenPatch>& patches) {
    assets::PackageManifest manifest;
    manifest.PackageName = source.PackageName;
    manifest.PackageVersion = std::move(version);
    for (std::uint32_t i = 0; i < built.size(); ++i) {
        const BuiltBundle& bundle = built[i];
        const auto& compression = source.Bundles[i].Compression;
        // Stays default-constructed for a bundle that is not compressed with Zstd. Otherwise it
        // records the library version, level and frame size that go with the stored bytes.
        assets::BundleCodec codec;
        if (compression.Kind == assets::BundleCompression::Method::Zstd)
            codec = {assets::EntryCodec::ZstdVersion(), compression.Level,
                     assets::EntryCodec::DefaultFrameSize};
        manifest.AddBundle(
            {source.Bundles[i].Name, bundle.fileName, bundle.size, bundle.sha256, bundle.storage, codec});
        // Assets name their bundle by the index i, which fits because the bundles are added in the
        // same order. A signed asset gives two entries in the same bundle: location X yields X.sig
        // as a raw file, then X itself.
        for (const auto& asset : source.Bundles[i].Assets) {
            if (asset.Signed)
                manifest.AddAsset({asset.Location + ".sig", assets::AssetKind::RawFile, i});
            manifest.AddAsset({asset.Location, asset.Kind, i});
        }
    }
    for (const WrittenPatch& patch : patches)
        manifest.AddPatch({patch.Bundle, patch.From, patch.FileName, patch.Size, patch.Sha256, patch.Plain});
    // Index comes after the last Add call so that it sees the complete lists. A manifest it
    // refuses is not returned.
    if (auto status = manifest.Index(); !status.Ok())
        return base::Result<assets::PackageManifest>::Fail(status.Error());
    return manifest;
}

// The signed statements of a build.
struct Statements {
    // Both are kept as finished text, since the same signed bytes go into the server's folder and
    // the app's.
    std::string keys;
    std::string release;
};

// The package's files into `folder`, its bundles placed already: the manifest, its hash and release
// statement, then the pointers that make them current (keys statement, version file).
base::Status WritePackage(const std::filesystem::path& folder, const assets::PackageManifest& manifest,
                          const std::string& json, const Statements& statements) {
    const std::string& name = manifest.PackageName;
    const std::string& version = manifest.PackageVersion;
    // The json passed in must be the very string the release statement was made from, because that
    // statement holds its size and hash too.
    std::string hash =
        assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    // Files are written in list order and the first failure returns, so this folder's keys
    // statement and version file are replaced only after its manifest, hash and release statement
    // have been written.
    for (const auto& [file, text] :
         {std::pair{assets::ManifestFileName(name, version), json},
          std::pair{assets::ManifestHashFileName(name, version), hash},
          std::pair{assets::trust::ReleaseStatementFileName(name, version), statements.release},
          std::pair{std::string(assets::trust::KeysStatementFileName), statements.keys},
          std::pair{assets::PackageVersionFileName(name), version}})
        if (auto status = WriteText(folder / file, text); !status.Ok())
            return status;
    return {};
}

// Seconds since the Unix epoch, the unit in which ValidSeconds is added and expiry times are
// compared.
std::int64_t UtcSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives nothing for a file that cannot be read, is no signed statement or holds no release
// statement. HighestReleaseNumber then passes over it, and CheckUnpublished reports release number
// 0.
std::optional<assets::trust::ReleaseStatement> ReadReleaseStatement(const std::filesystem::path& file) {
    auto bytes = assets::ReadWholeFile(file);
    if (!bytes)
        return std::nullopt;
    auto envelope = assets::trust::SignedStatement::Parse(std::string(bytes->begin(), bytes->end()));
    if (!envelope)
        return std::nullopt;
    auto release = assets::trust::ReleaseStatement::Parse(envelope->Signed);
    return release ? std::optional(std::move(release.Value())) : std::nullopt;
}

// The highest release number of `package` among the release statements of every resource version in
// `channel`; 0 when there is none.
std::int64_t HighestReleaseNumber(const std::filesystem::path& channel, std::string_view package) {
    std::int64_t highest = 0;
    // A channel folder that does not exist yet sets error and gives an empty loop, so a first
    // build gets 0 and defaults to release 1. Plain files beside the version folders, such as
    // VERSION.txt, do not open as folders and are passed over in the same way.
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(channel, error))
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(), error)) {
            std::string name = entry.path().filename().string();
            // For package demo, demo_1.0.release.json is read, while demo_1.0.json lacks the
            // ending and is skipped without being parsed.
            if (!name.starts_with(std::string(package) + "_") || !name.ends_with(".release.json"))
                continue;
            if (auto release = ReadReleaseStatement(entry.path()))
                highest = std::max(highest, release->ReleaseNumber);
        }
    return highest;
}

// A keys statement file signed by the root key this build trusts, with its text.
struct RootKeysStatement {
    // The file's text as read. Publishing it passes on the signed bytes unchanged, where text made
    // anew from keys would have to be signed again.
    std::string text;
    assets::trust::KeysStatement keys;
};

// The root a keys statement must be signed by: the given public key, else the one compiled into the tool,
// with the words a refusal names it by.
struct TrustedRoot {
    assets::trust::Ed25519PublicKey key;
    std::string named;
};

base::Result<TrustedRoot> TrustedRootOf(const BuildOptions& options) {
    if (!options.RootPublicKey.empty()) {
        auto key = ReadPublicKey(options.RootPublicKey);
        if (!key)
            return base::Result<TrustedRoot>::Fail(key.Error());
        // Worded before the key is moved into the result below, since KeyId is read from it.
        std::string named =
            fmt::format("the root key {} of {}", key->KeyId(), options.RootPublicKey.string());
        return TrustedRoot{std::move(key.Value()), std::move(named)};
    }
    auto key = assets::trust::Ed25519PublicKey::FromPem(zorvik::RootPublicKeyPem);
    if (!key)
        return base::Result<TrustedRoot>::Fail("the root key compiled into zorvik-content is broken: " +
                                               key.Error());
    std::string named =
        fmt::format("the root key {} compiled into this zorvik-content (give --root-public-key FILE, the "
                    "root.pub your launcher is built with, to check against another)",
                    key->KeyId());
    return TrustedRoot{std::move(key.Value()), std::move(named)};
}

base::Result<RootKeysStatement> ReadRootKeysStatement(const std::filesystem::path& file,
                                                      const TrustedRoot& root) {
    using Read = base::Result<RootKeysStatement>;
    auto bytes = assets::ReadWholeFile(file);
    if (!bytes)
        return Read::Fail(bytes.Error());
    std::string text(bytes->begin(), bytes->end());
    auto envelope = assets::trust::SignedStatement::Parse(text);
    // The signature is checked before the contents are parsed, so the version, keys and expiry
    // used later come from text that the root has signed.
    if (!envelope || !envelope->SignedBy(root.key))
        return Read::Fail(fmt::format("{} is not a keys statement signed by {}", file.string(), root.named));
    auto keys = assets::trust::KeysStatement::Parse(envelope->Signed);
    if (!keys)
        return Read::Fail(fmt::format("{}: {}", file.string(), keys.Error()));
    return RootKeysStatement{std::move(text), std::move(keys.Value())};
}

// Development builds: the keys statement OUT already publishes while it names the release key and outlasts
// the release, so that a rebuild leaves the pointer file alone; else a new one issued with the root key,
// numbered above the old one.
base::Result<std::string> IssuedKeysStatement(const BuildOptions& options, const TrustedRoot& root,
                                              const assets::trust::Ed25519PublicKey& releaseKey,
                                              std::int64_t now, const std::filesystem::path& remoteRoot) {
    // Stays 1 when no statement signed by this root can be read in the folder. A published version
    // 4 that cannot be reused makes it 5.
    std::int64_t version = 1;
    if (auto published =
            ReadRootKeysStatement(remoteRoot / std::string(assets::trust::KeysStatementFileName), root)) {
        // Reuse needs more time left than the release will be valid for. With ValidSeconds at 30
        // days, a statement with 40 days left is published again and one with 20 days left is
        // replaced.
        if (published->keys.Find(releaseKey.KeyId()) && published->keys.Expires > now + options.ValidSeconds)
            return published->text;
        version = published->keys.Version + 1;
    }
    // A new statement lasts 365 days, or ValidSeconds if that is longer. With releases valid for
    // 30 days it can be reused for about 335 days; one that lasted just ValidSeconds would fail
    // the test above at the next build.
    assets::trust::KeysStatement keys{
        version, now + std::max<std::int64_t>(options.ValidSeconds, 365 * 24 * 3600), {releaseKey}};
    return SignStatement(options.RootKey, keys.ToSignedText());
}

// The keys statement to publish: the given one, once it is known to be the root's, to name the release key
// and not to have expired, else one issued here with the root key.
base::Result<std::string> KeysStatementText(const BuildOptions& options,
                                            const assets::trust::Ed25519PublicKey& releaseKey,
                                            std::int64_t now, const std::filesystem::path& remoteRoot) {
    using Text = base::Result<std::string>;
    // Settled first because both ways need the root: to check a given file, and to recognise a
    // statement already published.
    auto root = TrustedRootOf(options);
    if (!root)
        return Text::Fail(root.Error());
    if (options.KeysStatement.empty()) {
        if (options.RootKey.empty())
            return Text::Fail(
                "no keys statement: give --keys FILE, made with the root key by 'zorvik-content sign-keys "
                "FILE --root-key root.key --release-public-key release.pub --number N'");
        return IssuedKeysStatement(options, root.Value(), releaseKey, now, remoteRoot);
    }
    auto given = ReadRootKeysStatement(options.KeysStatement, root.Value());
    if (!given)
        return Text::Fail(given.Error());
    // The release statement is signed with this key, so a keys statement that leaves it out would
    // not vouch for the release.
    if (!given->keys.Find(releaseKey.KeyId()))
        return Text::Fail(fmt::format("{} does not name the release key {}: sign a keys statement that does",
                                      options.KeysStatement.string(), releaseKey.KeyId()));
    // The second of expiry itself counts as expired: Expires equal to now is refused.
    if (given->keys.Expires <= now)
        return Text::Fail(fmt::format("{} has expired: sign a new one", options.KeysStatement.string()));
    return given->text;
}

// Each code module by location with the SHA-256 of its bytes.
base::Result<std::map<std::string, std::string, std::less<>>>
ModuleHashes(const assets::ContentSource& source) {
    std::map<std::string, std::string, std::less<>> modules;
    for (const auto& bundle : source.Bundles)
        for (const auto& asset : bundle.Assets) {
            if (!asset.Signed)
                continue;
            // Hashes the module as it lies in the source folder, without the signature stored
            // beside it. A file that cannot be read fails the call, since a map with a gap would
            // look complete.
            auto bytes = assets::ReadWholeFile(source.Folder / asset.File);
            if (!bytes)
                return base::Result<std::map<std::string, std::string, std::less<>>>::Fail(bytes.Error());
            modules[asset.Location] = assets::download::Sha256Hex(bytes.Value());
        }
    return modules;
}

base::Result<std::string> ReleaseStatementText(const BuildOptions& options,
                                               const assets::ContentSource& source,
                                               const assets::PackageManifest& manifest,
                                               const std::string& json, const std::string& resourceVersion,
                                               std::int64_t releaseNumber, std::int64_t now) {
    auto modules = ModuleHashes(source);
    if (!modules)
        return base::Result<std::string>::Fail(modules.Error());
    assets::trust::ReleaseStatement release;
    release.Package = manifest.PackageName;
    release.ResourceVersion = resourceVersion;
    release.PackageVersion = manifest.PackageVersion;
    release.ReleaseNumber = releaseNumber;
    // Counted from the same now that the keys statement was checked against or issued at.
    release.Expires = now + options.ValidSeconds;
    // Size and hash cover the exact text that WritePackage writes. If the json changed by even one
    // space after this point, the statement would no longer match the manifest.
    release.ManifestSize = json.size();
    release.ManifestSha256 =
        assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    release.Modules = std::move(modules.Value());
    return SignStatement(options.ReleaseKey, release.ToSignedText());
}

// The module lists of the source, by location, with their texts.
base::Result<std::vector<std::pair<std::string, std::string>>>
SourceModuleLists(const assets::ContentSource& source) {
    std::vector<std::pair<std::string, std::string>> lists;
    for (const auto& bundle : source.Bundles)
        for (const auto& asset : bundle.Assets) {
            // Matched by exact name, case included. A source with neither list gives an empty
            // result, which is not an error here.
            if (asset.Location != "AOTDLLList" && asset.Location != "HotUpdateDLLList")
                continue;
            auto bytes = assets::ReadWholeFile(source.Folder / asset.File);
            if (!bytes)
                return base::Result<std::vector<std::pair<std::string, std::string>>>::Fail(bytes.Error());
            lists.emplace_back(asset.Location, std::string(bytes->begin(), bytes->end()));
        }
    return lists;
}

// Whether every launcher could read what the build is about to publish.
base::Status CheckReadable(const assets::ContentSource& source, const assets::PackageManifest& manifest,
                           const std::string& json, const Statements& statements,
                           const std::string& resourceVersion) {
    auto lists = SourceModuleLists(source);
    if (!lists)
        return base::Status::Fail(lists.Error());
    // The three checks run before the loop looks at a result, and the first failure in list order
    // is the one reported.
    for (auto status :
         {CheckSmallFileLimit("VERSION.txt", resourceVersion),
          CheckSmallFileLimit("FORCE_UPDATE_VERSION.txt", source.ForceUpdateVersion),
          CheckLaunchLimits({&manifest, json, statements.keys, statements.release, lists.Value()})})
        if (!status.Ok())
            return status;
    return {};
}

// Hashes the bundles' hashes in bundle order and keeps the first 16 hex digits, which is 64 bits.
// The same stored bundles give the same version again, so a rebuild of unchanged content into the
// same resource version ends as a no-op in CheckUnpublished.
std::string DerivedVersion(const std::vector<BuiltBundle>& built) {
    std::string hashes;
    for (const auto& bundle : built)
        hashes += bundle.sha256;
    return assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(hashes.data()), hashes.size()})
        .substr(0, 16);
}

// Whether two manifests hold the same bundles and assets (patches aside: they depend on which earlier
// versions OUT holds).
bool SameContent(const assets::PackageManifest& published, const assets::PackageManifest& fresh) {
    auto sameBundle = [](const assets::BundleInfo& a, const assets::BundleInfo& b) {
        return a.Name == b.Name && a.FileName == b.FileName && a.Size == b.Size && a.Sha256 == b.Sha256 &&
               a.Storage == b.Storage;
    };
    auto sameAsset = [](const assets::AssetInfo& a, const assets::AssetInfo& b) {
        return a.Location == b.Location && a.Kind == b.Kind && a.Bundle == b.Bundle;
    };
    // With both end iterators given, equal is false for lists of different length. Order counts as
    // well, because assets refer to their bundle by index.
    return std::equal(published.Bundles.begin(), published.Bundles.end(), fresh.Bundles.begin(),
                      fresh.Bundles.end(), sameBundle) &&
           std::equal(published.Assets.begin(), published.Assets.end(), fresh.Assets.begin(),
                      fresh.Assets.end(), sameAsset);
}

// A package version that OUT already holds is never built again with other content, in any resource
// version: every cache that has the version would keep the old, and the built-in files, which every build
// replaces, would change under it. The same content in the same resource version is a no-op
// (`summary.Unchanged`); in another resource version it is published there too.
base::Status CheckUnpublished(const assets::ContentSource& source, const std::vector<BuiltBundle>& built,
                              const std::filesystem::path& channel, const std::string& resourceVersion,
                              const std::string& packageVersion, const std::filesystem::path& out,
                              BuildSummary& summary) {
    std::string manifestName = assets::ManifestFileName(source.PackageName, packageVersion);
    std::optional<assets::PackageManifest> fresh;
    // A missing channel folder sets error and the loop does not run, so a first build passes.
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(channel, error)) {
        std::filesystem::path published = folder.path() / manifestName;
        if (!std::filesystem::exists(published, error))
            continue;
        // Made at the first folder that holds this version and then kept, so a build with a new
        // version number skips the work. Patches are left empty because SameContent does not look
        // at them.
        if (!fresh) {
            auto made = MakeManifest(source, built, packageVersion, {});
            if (!made)
                return base::Status::Fail(made.Error());
            fresh = std::move(made.Value());
        }
        // A published manifest that cannot be loaded is refused like one with other content, as it
        // cannot be shown to be equal.
        auto existing = assets::PackageManifest::Load(published);
        if (!existing || !SameContent(existing.Value(), *fresh))
            return base::Status::Fail(fmt::format(
                "{} already holds package version {} with other content (in resource version {}): a "
                "published version never changes (caches that have it would keep the old one); give the new "
                "content a new package version",
                out.string(), packageVersion, folder.path().filename().string()));
        // The same content under another resource version is allowed. The search goes on, because
        // a later folder may be the one being built or may hold other content.
        if (folder.path().filename() != resourceVersion)
            continue;
        auto release = ReadReleaseStatement(
            folder.path() / assets::trust::ReleaseStatementFileName(source.PackageName, packageVersion));
        // The summary describes what is already published, so its numbers come from the files in
        // OUT. The loop does not stop here, and the remaining folders are still compared.
        summary.ReleaseNumber = release ? release->ReleaseNumber : 0;
        summary.Assets = existing->Assets.size();
        summary.Patches = existing->Patches.size();
        summary.Unchanged = true;
    }
    return {};
}

} // namespace

// Opens WriteText to callers outside this unnamed namespace, with the same creation of missing
// folders and the same unflushed atomic write.
base::Status WriteTextFile(const std::filesystem::path& path, std::string_view text) {
    return WriteText(path, text);
}

// The checks on names, release number, keys and readability come before PlaceBundles and
// WritePackage, so a build they refuse does not reach either.
base::Result<BuildSummary> BuildContent(const BuildOptions& options) {
    using Summary = base::Result<BuildSummary>;
    auto source = assets::ContentSource::Load(options.Source);
    if (!source.Ok())
        return Summary::Fail(source.Error());
    std::string platform = PlatformFolder(options.Platform);
    if (platform.empty())
        return Summary::Fail(
            fmt::format("unknown platform \"{}\" (Android, IPhone, WebGL or PC)", options.Platform));
    // The option wins over the source's own value. The result becomes a folder name under the
    // channel, hence the check as a file name.
    std::string resourceVersion = options.ResourceVersion.value_or(source->ResourceVersion);
    if (auto status = assets::CheckFileName("resource version", resourceVersion); !status.Ok())
        return Summary::Fail(status.Error());
    // Lives to the end of this function, so the staged files are there for patching and placing,
    // and an early return cleans up too.
    StagingFolder staging(options.Out);
    auto built = BuildBundles(source.Value(), options.SecretKey, staging.Path(), options.Progress);
    if (!built.Ok())
        return Summary::Fail(built.Error());
    // The option comes first, then the source's version, then one derived from the bundle hashes.
    // That last case is why the bundles are built before the version is known.
    std::string packageVersion =
        options.PackageVersion.value_or(source->PackageVersion.value_or(DerivedVersion(built.Value())));
    if (auto status = assets::CheckFileName("package version", packageVersion); !status.Ok())
        return Summary::Fail(status.Error());
    std::filesystem::path channel = ChannelFolder(options.Out, platform, source->PackageName);
    BuildSummary summary{packageVersion, resourceVersion, built->size(), 0, 0};
    // Returns on a conflict, or when this content is already published here. In the second case no
    // patches, statements or package files are written.
    if (auto published = CheckUnpublished(source.Value(), built.Value(), channel, resourceVersion,
                                          packageVersion, options.Out, summary);
        !published || summary.Unchanged)
        return published ? Summary(summary) : Summary::Fail(published.Error());
    std::vector<NewBundle> newBundles;
    for (std::size_t i = 0; i < built->size(); ++i)
        newBundles.push_back({source->Bundles[i].Name, (*built)[i].sha256, (*built)[i].staged,
                              (*built)[i].size, (*built)[i].storage, source->Bundles[i].Compression});
    // Reads the staged bundles, so it comes before PlaceBundles moves them away, and before the
    // manifest, which lists the patches.
    auto patches = WritePatches(
        {channel, channel / resourceVersion, source->PackageName, packageVersion, options.PatchVersions},
        newBundles);
    if (!patches.Ok())
        return Summary::Fail(patches.Error());
    auto manifest = MakeManifest(source.Value(), built.Value(), packageVersion, patches.Value());
    if (!manifest.Ok())
        return Summary::Fail(manifest.Error());

    // Serialised once: this one string is hashed, covered by the release statement, checked
    // against the limits and written to both folders.
    std::string json = manifest->ToJson();
    summary.Assets = manifest->Assets.size();
    // Statements past the limit are refused when read, so the highest in OUT is at most the limit and one
    // more never overflows.
    std::int64_t highest = HighestReleaseNumber(channel, source->PackageName);
    // With 41 as the highest number in OUT the default is 42. A given 41 is refused below, while a
    // given 50 is accepted and leaves a gap.
    std::int64_t releaseNumber = options.ReleaseNumber.value_or(highest + 1);
    // Tested before the lower bound. If OUT already holds the limit itself, the default is one
    // past it and the message tells how to recover.
    if (releaseNumber > assets::trust::StatementNumberLimit)
        return Summary::Fail(fmt::format(
            "release number {} is past {}, the highest a release statement may carry{}", releaseNumber,
            assets::trust::StatementNumberLimit,
            options.ReleaseNumber ? ""
                                  : fmt::format(" ({} holds release {}; if a leaked release key signed it, "
                                                "remove that statement from OUT and publish a keys "
                                                "statement without the key)",
                                                options.Out.string(), highest)));
    if (releaseNumber <= highest || releaseNumber < 1)
        return Summary::Fail(
            fmt::format("release number {} must be above {}, the highest in {}: release numbers "
                        "only grow",
                        releaseNumber, highest, options.Out.string()));
    if (options.ReleaseKey.empty())
        return Summary::Fail(
            "no release key: give --release-key FILE (make a pair with 'zorvik-content keygen "
            "--release DIR', which writes DIR/release.key; a keys statement names DIR/release.pub)");
    // The public half is needed to see whether the keys statement names the key that will sign
    // this release.
    auto releaseKey = PublicKeyOf(options.ReleaseKey);
    if (!releaseKey)
        return Summary::Fail(releaseKey.Error());
    // One reading of the clock serves both statements, so their expiry times are reckoned from the
    // same moment.
    std::int64_t now = UtcSeconds();
    Statements statements;
    auto keys = KeysStatementText(options, releaseKey.Value(), now, channel / resourceVersion);
    if (!keys)
        return Summary::Fail(keys.Error());
    statements.keys = std::move(keys.Value());
    auto release = ReleaseStatementText(options, source.Value(), manifest.Value(), json, resourceVersion,
                                        releaseNumber, now);
    if (!release)
        return Summary::Fail(release.Error());
    statements.release = std::move(release.Value());
    summary.ReleaseNumber = releaseNumber;
    // Needs the finished texts of both statements and so comes after signing. It is the last check
    // before files are placed.
    if (auto readable = CheckReadable(source.Value(), manifest.Value(), json, statements, resourceVersion);
        !readable.Ok())
        return Summary::Fail(readable.Error());

    // The app's folder gets the same manifest and statements as the server's but just the bundles
    // marked built-in, so its manifest can name bundles that do not lie beside it.
    std::filesystem::path builtin = BuiltinRoot(options.Out);
    std::filesystem::path builtinPackage =
        builtin / std::string(assets::AssetSystem::BuiltinFolderName()) / source->PackageName;
    for (const auto& status : {PlaceBundles(built.Value(), channel / resourceVersion, builtinPackage),
                               WritePackage(channel / resourceVersion, manifest.Value(), json, statements),
                               WritePackage(builtinPackage, manifest.Value(), json, statements),
                               WriteText(builtin / "VERSION.txt", resourceVersion),
                               WriteText(channel / "FORCE_UPDATE_VERSION.txt", source->ForceUpdateVersion),
                               WriteText(channel / "VERSION.txt", resourceVersion)})
        if (!status.Ok())
            return Summary::Fail(status.Error());
    summary.Patches = manifest->Patches.size();
    return summary;
}

} // namespace zorvik::content
