/*
 * Keeps one package's files in a folder of its own below the cache root: bundles, manifests,
 * temporary files and the saved version. The path methods check a name before joining it to a
 * folder and answer a refused name with an empty path. Writes of contents meet in WriteAtomically,
 * which checks the destination, creates the folders and then writes by way of a temporary path.
 * Queries treat what they cannot read as absent. RemoveForeignEntries clears away entries of the
 * wrong kind, so that files and folders can be created in their place.
 */
#include "runtime/assets/PackageCache.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/ContentLimits.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/download/CacheNames.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/base/WriteFault.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::assets {

// A package name that cannot be a file name throws std::invalid_argument. Nothing on the disk is
// touched here; the folders come with EnsureFolders.
PackageCache::PackageCache(const std::filesystem::path& cacheRoot, std::string_view packageName)
    : _root(cacheRoot / std::string(packageName)) {
    if (auto status = CheckFileName("package name", packageName); !status.Ok())
        throw std::invalid_argument(status.Error());
}

// The manifest parser asks this about each bundle and patch file, so a manifest cannot claim a
// name that the cache needs for a folder.
bool PackageCache::IsReservedName(std::string_view fileName) {
    return fileName == TempFolderName || fileName == download::IncomingFolderName();
}

std::filesystem::path PackageCache::BundlePath(std::string_view fileName) const {
    if (!CheckFileName("bundle file name", fileName).Ok())
        return {};
    return BundlesFolder() / std::string(fileName);
}

std::filesystem::path PackageCache::ManifestPath(std::string_view packageVersion) const {
    if (!CheckFileName("package version", packageVersion).Ok())
        return {};
    // The package name is not stored separately: the constructor made it the last part of `_root`,
    // and it is taken from there.
    return ManifestsFolder() / ManifestFileName(_root.filename().string(), packageVersion);
}

std::filesystem::path PackageCache::TempPath(std::string_view fileName) const {
    if (!CheckFileName("file name", fileName).Ok())
        return {};
    return TempFolder() / TemporaryFileName(fileName);
}

// Maps the hash in each bundle's file name to its path. Only names are read, not contents, so an
// entry says what a file should hold and not that it does. A missing folder gives an empty map,
// and an error on the way ends the walk with what was found so far.
std::map<std::string, std::filesystem::path, std::less<>> PackageCache::BundlesByHash() const {
    constexpr std::string_view extension = ".bundle";
    constexpr std::size_t hashLength = 64;
    std::map<std::string, std::filesystem::path, std::less<>> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(BundlesFolder(), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // The size test comes first and keeps the index below from wrapping: hash and extension
        // take 71 characters, so a name needs at least 72. In "ui_", 64 digits and ".bundle", 74
        // characters long, the underscore is found at 74 - 7 - 64 - 1 = 2.
        if (name.size() <= hashLength + extension.size() || !name.ends_with(extension) ||
            name[name.size() - extension.size() - hashLength - 1] != '_' || !it->is_regular_file(error))
            continue;
        std::string hash = name.substr(name.size() - extension.size() - hashLength, hashLength);
        // When two files carry the same hash, emplace keeps the one listed first, and the order of
        // a listing is not fixed.
        if (download::IsSha256Hex(hash))
            files.emplace(std::move(hash), it->path());
    }
    return files;
}

base::Status PackageCache::EnsureFolders() const {
    std::error_code error;
    for (const auto& folder : {BundlesFolder(), ManifestsFolder(), TempFolder()}) {
        // Also creates missing parent folders, and a folder that is already there is no error, so
        // this can run before every write.
        std::filesystem::create_directories(folder, error);
        if (error)
            return base::Status::Fail(
                base::WriteFault(error.value(), "cannot create", folder, "cache folder"));
    }
    return {};
}

namespace {

enum class Expected { File, Folder };

// A line for the log when `path` is there but not of the expected kind, after removing it; empty otherwise.
std::string RemoveUnlike(const std::filesystem::path& path, Expected expected) {
    std::error_code error;
    // Looks at the link itself and not at its target, so a link to a proper file or folder still
    // counts as the wrong kind.
    auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status))
        return {};
    bool fits = expected == Expected::File ? std::filesystem::is_regular_file(status)
                                           : std::filesystem::is_directory(status);
    if (fits)
        return {};
    std::string what = std::filesystem::is_symlink(status)        ? "a link"
                       : std::filesystem::is_directory(status)    ? "a folder"
                       : std::filesystem::is_regular_file(status) ? "a file"
                                                                  : "a special file";
    std::string wanted = expected == Expected::File ? "a file" : "a folder";
    // remove_all never follows a link: a link goes itself, a folder's links go without their targets.
    std::filesystem::remove_all(path, error);
    if (error)
        return fmt::format("The package cache holds {} at {}, where {} belongs, and it cannot be removed: {}",
                           what, path.string(), wanted, error.message());
    return fmt::format(
        "The package cache held {} at {}, where {} belongs; removed it, and what belongs there is "
        "fetched again",
        what, path.string(), wanted);
}

} // namespace

// Returns one line for the log per misplaced entry, whether it was removed or could not be.
std::vector<std::string> PackageCache::RemoveForeignEntries() const {
    std::vector<std::string> lines;
    auto check = [&](const std::filesystem::path& path, Expected expected) {
        if (std::string line = RemoveUnlike(path, expected); !line.empty())
            lines.push_back(std::move(line));
    };
    check(VersionPath(), Expected::File);
    // The folders are checked before their contents are listed below, so a link in place of a
    // folder is gone by then and its target is not walked. A folder that is missing simply lists
    // nothing.
    for (const auto& folder : {BundlesFolder(), ManifestsFolder(), TempFolder()})
        check(folder, Expected::Folder);
    check(download::IncomingFolder(BundlesFolder()), Expected::Folder);
    // The files of these folders are the cache's own: only plain files are. An entry that the listing itself
    // reports as a plain file needs no lstat, so a cache of tens of thousands of bundles costs none per
    // bundle at every start; what the listing leaves open is looked at as before.
    for (const auto& folder : {BundlesFolder(), ManifestsFolder()}) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code typeError;
            // The link question has to come first, because `is_regular_file` follows links and
            // would accept one that leads to a file. An error in either call counts as not plain
            // and sends the entry to the closer check.
            bool plainFile =
                !it->is_symlink(typeError) && !typeError && it->is_regular_file(typeError) && !typeError;
            // The incoming folder is allowed among the bundles and was checked as a folder above;
            // without this exception it would be removed for not being a file.
            if (!plainFile && it->path().filename() != download::IncomingFolderName())
                check(it->path(), Expected::File);
        }
    }
    return lines;
}

std::optional<std::string> PackageCache::ReadSavedVersion() const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(VersionPath(), error))
        return std::nullopt;
    int fd = ::open(VersionPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the longest version allowed: a read that fills the whole buffer shows
    // that the file is too long, and it is refused rather than cut off.
    char text[PackageVersionLengthLimit + 1];
    ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got <= 0 || static_cast<std::size_t>(got) == sizeof text)
        return std::nullopt;
    std::string version(text, static_cast<std::size_t>(got));
    if (!CheckFileName("package version", version).Ok())
        return std::nullopt;
    return version;
}

base::Status PackageCache::SaveVersion(std::string_view version) const {
    if (auto status = CheckFileName("package version", version); !status.Ok())
        return status;
    // Each start saves the version it works with, usually the one saved already; a durable write costs a
    // flush to the disk (tens of milliseconds on a busy one), so the same text is not written again.
    if (ReadSavedVersion() == version)
        return {};
    // Reached also when no version could be read, since an empty optional equals no text. A
    // damaged version file is thus replaced.
    return WriteAtomically(VersionPath(),
                           {reinterpret_cast<const std::uint8_t*>(version.data()), version.size()});
}

// Compares kind and size only. A file of the right length with other contents passes, as hashing
// every bundle at each start would mean reading the whole cache.
bool PackageCache::HasBundle(const BundleInfo& bundle) const {
    std::filesystem::path path = BundlePath(bundle.FileName);
    // One stat for kind and size: the start asks this of every bundle the manifest lists.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) == bundle.Size;
}

bool PackageCache::Inside(const std::filesystem::path& path) const {
    // Works on the text of the paths alone. With the root /c/p, the path /c/p/../q/f becomes
    // /c/q/f, which is ../q/f seen from the root, and is refused for its first part.
    auto relative = path.lexically_normal().lexically_relative(_root.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

base::Status PackageCache::WriteVerified(const std::filesystem::path& destination,
                                         std::span<const std::uint8_t> bytes, std::uint64_t size,
                                         std::string_view sha256) const {
    // The size is compared first because it costs nothing, while the hash has to read all the
    // bytes. Nothing is written unless both agree.
    if (bytes.size() != size)
        return base::Status::Fail(
            fmt::format("{}: size {} instead of {}", destination.filename().string(), bytes.size(), size));
    if (std::string hash = download::Sha256Hex(bytes); hash != sha256)
        return base::Status::Fail(
            fmt::format("{}: SHA-256 {} instead of {}", destination.filename().string(), hash, sha256));
    return WriteAtomically(destination, bytes);
}

base::Status PackageCache::WriteAtomically(const std::filesystem::path& destination,
                                           std::span<const std::uint8_t> bytes) const {
    if (!Inside(destination))
        return base::Status::Fail(
            fmt::format("{} is outside the cache {}", destination.string(), _root.string()));
    // The temporary file needs its folder as much as the destination does, so the folders are
    // created before either path is used.
    if (auto status = EnsureFolders(); !status.Ok())
        return status;
    return WriteFileAtomically(destination, bytes, FlushPolicy::Durable,
                               TempPath(destination.filename().string()), "cache folder");
}

} // namespace zorvik::assets
