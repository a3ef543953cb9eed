#pragma once

#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::assets {

// The one place that knows a package's cache folder:
//   <cache root>/<package>/PackageVersion.txt   the saved package version
//   <cache root>/<package>/.lock                locked by the one process that may write into the cache
//   <cache root>/<package>/manifests/<package>_<version>.json
//   <cache root>/<package>/bundles/<bundle file name>
//   <cache root>/<package>/temp/                files being written; never read as content
//   <cache root>/<package>/simulate/            the editor simulation's build
// A file enters manifests/ or bundles/ only whole and verified: its size and SHA-256 checked, written under
// temp/, flushed, then renamed into place (WriteFileAtomically). Names are checked before they become paths.
// What the package's releases have been trusted with is state, not cache: see ReleaseTrustFile.
class PackageCache {
public:
    static constexpr std::string_view TempFolderName = "temp";

    // A name the cache gives entries of its own (the temp folder, the downloader's incoming folder), which
    // no file of a manifest may take.
    [[nodiscard]] static bool IsReservedName(std::string_view fileName);

    PackageCache(const std::filesystem::path& cacheRoot, std::string_view packageName);

    [[nodiscard]] const std::filesystem::path& Root() const { return _root; }
    [[nodiscard]] std::filesystem::path BundlesFolder() const { return _root / "bundles"; }
    [[nodiscard]] std::filesystem::path ManifestsFolder() const { return _root / "manifests"; }
    [[nodiscard]] std::filesystem::path TempFolder() const { return _root / std::string(TempFolderName); }
    [[nodiscard]] std::filesystem::path SimulateFolder() const { return _root / "simulate"; }
    [[nodiscard]] std::filesystem::path VersionPath() const { return _root / "PackageVersion.txt"; }
    // The lock file of the cache lock (CacheLock) that a process holds while it may write into this cache.
    [[nodiscard]] std::filesystem::path LockPath() const { return _root / ".lock"; }
    // Null paths for unsafe names.
    [[nodiscard]] std::filesystem::path BundlePath(std::string_view fileName) const;
    [[nodiscard]] std::filesystem::path ManifestPath(std::string_view packageVersion) const;
    [[nodiscard]] std::filesystem::path TempPath(std::string_view fileName) const;

    [[nodiscard]] base::Status EnsureFolders() const;

    // Removes what the cache never makes where it expects an entry of its own: a folder (or anything but a
    // plain file) under a file's name (a bundle, a manifest, the saved version, the trust record), a file or
    // a link under a folder's name (bundles, manifests, temp, the downloader's incoming folder). A link is
    // removed itself, never followed out of the cache. Everything in the cache can be fetched again, so such
    // an entry costs a download instead of every start. Only the holder of the cache lock may call it.
    // Returns a line for the log per entry removed, or that could not be.
    [[nodiscard]] std::vector<std::string> RemoveForeignEntries() const;

    // The saved package version, or nothing when none was saved.
    [[nodiscard]] std::optional<std::string> ReadSavedVersion() const;
    [[nodiscard]] base::Status SaveVersion(std::string_view version) const;

    // A bundle file of the right size is in the cache (its hash was checked when it entered).
    [[nodiscard]] bool HasBundle(const BundleInfo& bundle) const;
    // The cached bundle files by the SHA-256 their names carry ("<name>_<sha256>.bundle"): the old files a
    // patch can apply to.
    [[nodiscard]] std::map<std::string, std::filesystem::path, std::less<>> BundlesByHash() const;

    // Writes `bytes` into place once their size and hash match.
    [[nodiscard]] base::Status WriteVerified(const std::filesystem::path& destination,
                                             std::span<const std::uint8_t> bytes, std::uint64_t size,
                                             std::string_view sha256) const;
    // Writes `bytes` through a temp file and renames it, for files without a known hash.
    [[nodiscard]] base::Status WriteAtomically(const std::filesystem::path& destination,
                                               std::span<const std::uint8_t> bytes) const;

private:
    [[nodiscard]] bool Inside(const std::filesystem::path& path) const;

    std::filesystem::path _root;
};

} // namespace zorvik::assets
